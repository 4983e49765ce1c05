#pragma once
// Runs tv_platform_helper as the second process of a test and reads its report lines.

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStringList>

namespace tv::test {

class HelperProcess {
public:
    explicit HelperProcess(const QStringList& arguments)
    {
        m_process.setProgram(binFolder() + QStringLiteral("/tv_platform_helper"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool started() { return m_process.waitForStarted(10000); }

    // The next report line, without its line end; empty when the helper ended or said nothing in time.
    QByteArray line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
        }
        return m_process.readLine().trimmed();
    }

    // Lets the helper give up what it holds and end; its exit code, or -1.
    int finish()
    {
        m_process.closeWriteChannel();
        return exitCode();
    }
    int exitCode()
    {
        if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit) return -1;
        return m_process.exitCode();
    }
    // Ends the helper the hard way, as a crash would.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

} // namespace tv::test
