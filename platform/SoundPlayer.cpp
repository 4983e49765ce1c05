#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QLoggingCategory>

#if TELLVANE_HAVE_CANBERRA
#include <canberra.h>
#endif

Q_LOGGING_CATEGORY(lcSound, "tellvane.platform.sound", QtWarningMsg)

namespace tv {

struct SoundPlayer::Context {
#if TELLVANE_HAVE_CANBERRA
    ca_context* handle = nullptr;
    ~Context()
    {
        if (handle) ca_context_destroy(handle);
    }
#endif
};

SoundPlayer::SoundPlayer() = default;
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::Play(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return false;
    std::lock_guard lock(m_mutex);
#if TELLVANE_HAVE_CANBERRA
    if (!m_context) {
        m_context = std::make_unique<Context>();
        if (ca_context_create(&m_context->handle) != CA_SUCCESS) m_context->handle = nullptr;
    }
    if (!m_context->handle) return true;
    const QByteArray file = info.absoluteFilePath().toLocal8Bit();
    const int r = ca_context_play(m_context->handle, 0, CA_PROP_MEDIA_FILENAME, file.constData(),
                                  CA_PROP_EVENT_DESCRIPTION, "Tellvane", nullptr);
    if (r != CA_SUCCESS) qCInfo(lcSound) << "not played:" << ca_strerror(r);
#else
    qCInfo(lcSound) << "no sound service in this build";
#endif
    return true;
}

SoundPlayer& soundPlayer()
{
    static SoundPlayer player;
    return player;
}

} // namespace tv
