#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <canberra.h>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// ALSA, which libcanberra falls back to without a sound server, writes every failure to open a
// device to stderr, several lines per sound on a machine without one. Its messages are caught
// instead and the last one becomes part of the reason a sound failed, which the caller logs once.
std::mutex alsaLock;
QString alsaMessage;

void alsaError(const char*, int, const char*, int, const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::lock_guard guard(alsaLock);
    alsaMessage = QString::fromLocal8Bit(text);
}

QString takeAlsaMessage()
{
    std::lock_guard guard(alsaLock);
    return std::exchange(alsaMessage, QString());
}

void catchAlsaMessages()
{
    // The library canberra's ALSA back end uses; only its error hook is needed, so it is looked up
    // at run time rather than built against.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&alsaError);
    // Kept loaded: the hook lives in it.
}

} // namespace

struct SoundPlayer::Context {
    ca_context* context = nullptr;
    int createResult = CA_SUCCESS;
};

SoundPlayer::SoundPlayer() : m_context(std::make_unique<Context>())
{
    static std::once_flag alsaHook;
    std::call_once(alsaHook, catchAlsaMessages);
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
    const QString alsa = takeAlsaMessage();
    if (why.isEmpty() && result != CA_SUCCESS)
        why = QString::fromUtf8(ca_strerror(result)) + (alsa.isEmpty() ? QString() : u" (ALSA: "_s + alsa + u')');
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
