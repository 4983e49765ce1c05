#include "bluetooth/common/ServerBase.h"

#include "bluetooth/common/BlueFrame.h"
#include "bluetooth/common/DriverSide.h"
#include "core/RecordText.h"

namespace blue {

QString ServerBase::ConnectedTo() const
{
    std::lock_guard lock(m_lock);
    return m_peer;
}

QString ServerBase::LastError() const
{
    std::lock_guard lock(m_lock);
    return m_lastError;
}

void ServerBase::setError(const QString& text)
{
    std::lock_guard lock(m_lock);
    m_lastError = text;
}

void ServerBase::openLog(bool logging, const QString& logFolder, const void* libraryFunction)
{
    PlaceLog(m_log, logFolder, libraryFunction);
    m_logging = logging;
    m_log.SetEnabled(logging);
}

void ServerBase::log(const QString& text, bool now)
{
    if (m_logging) m_log.Write(text, now);
}

QString ServerBase::SendText(const QString& command)
{
    const DriverLog::FlushAtEnd flush(m_log);
    QByteArray payload;
    if (!exchange(command, payload)) return {};
    const std::optional<QString> text = DecodeUtf8(payload);
    if (!text) {
        setError(QStringLiteral("The phone's reply is not valid UTF-8"));
        log(QStringLiteral("BT Recv: invalid UTF-8"));
        return {};
    }
    // The text leaves the library zero-terminated: a NUL would end it there, and with it every
    // record of a batch behind it. It becomes U+FFFD, as wherever else a text cannot hold it.
    QString reply = *text;
    if (reply.contains(QChar(0))) {
        reply.replace(QChar(0), QChar(tv::kReplacementCharacter));
        log(QStringLiteral("BT Recv: NUL replaced"), false);
    }
    log(QStringLiteral("BT Recv:") + tv::LogExcerpt(reply), false);
    return reply;
}

QByteArray ServerBase::SendBinary(const QString& command)
{
    const DriverLog::FlushAtEnd flush(m_log);
    QByteArray payload;
    if (!exchange(command, payload)) return {};
    log(QStringLiteral("BT Recv binary:") + QString::number(payload.size()), false);
    return payload;
}

} // namespace blue
