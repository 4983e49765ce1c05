#include "exchange/ImportReading.h"

#include <QMetaObject>

namespace tv {

ImportReading::~ImportReading()
{
    stopAndJoin();
}

void ImportReading::stopAndJoin()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

bool ImportReading::Start(const QString& path, Done done)
{
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join(); // the last reading has handed its result over
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this, path, done = std::move(done)]() mutable {
        ParsedImport parsed = ReadImportFile(path, &m_stop);
        // Queued to this object: dropped with it when it goes first (its destructor waits for us).
        QMetaObject::invokeMethod(
            this,
            [this, parsed = std::move(parsed), done = std::move(done)] {
                m_running = false;
                if (!m_stop) done(parsed);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace tv
