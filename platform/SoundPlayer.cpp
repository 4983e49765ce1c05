#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <canberra.h>

using namespace Qt::StringLiterals;

namespace tv {

struct SoundPlayer::Context {
    ca_context* context = nullptr;
    int createResult = CA_SUCCESS;
};

SoundPlayer::SoundPlayer() : m_context(std::make_unique<Context>())
{
    m_context->createResult = ca_context_create(&m_context->context);
    if (m_context->createResult == CA_SUCCESS)
        ca_context_change_props(m_context->context, CA_PROP_APPLICATION_NAME, "Tellvane",
                                CA_PROP_APPLICATION_ID, "org.tellvane.Tellvane", nullptr);
}

SoundPlayer::~SoundPlayer()
{
    if (m_context->context) ca_context_destroy(m_context->context);
}

SoundPlayer::Result SoundPlayer::Play(const QString& path, QString* error)
{
    std::lock_guard guard(m_lock);
    const QString key = path.isEmpty() ? u"message-new-instant"_s : path;
    QString why;
    int result = m_context->createResult;
    if (result == CA_SUCCESS && !path.isEmpty() && !QFileInfo(path).isReadable()) {
        why = u"the file cannot be read"_s;
    } else if (result == CA_SUCCESS) {
        const QByteArray name = QFile::encodeName(path);
        result = path.isEmpty()
                     ? ca_context_play(m_context->context, m_nextId++, CA_PROP_EVENT_ID,
                                       "message-new-instant", CA_PROP_EVENT_DESCRIPTION, "New SMS", nullptr)
                     : ca_context_play(m_context->context, m_nextId++, CA_PROP_MEDIA_FILENAME,
                                       name.constData(), CA_PROP_EVENT_DESCRIPTION, "New SMS", nullptr);
    }
    if (why.isEmpty() && result != CA_SUCCESS) why = QString::fromUtf8(ca_strerror(result));
    if (why.isEmpty()) {
        m_failed.remove(key);
        return Result::Played;
    }
    if (m_failed.contains(key)) return Result::FailedBefore;
    m_failed.insert(key);
    if (error) *error = why;
    return Result::Failed;
}

SoundPlayer& soundPlayer()
{
    static SoundPlayer player;
    return player;
}

} // namespace tv
