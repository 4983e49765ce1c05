#pragma once
// The first reading of an import file, on a thread of its own: a large or hostile file (or a slow
// disk) must never hold up the user-interface thread, which also answers D-Bus. The result comes
// back on the thread this object lives on, through its event loop; an object destroyed before
// that stops the reading at its next chunk and waits for the thread, so no thread outlives it.

#include "exchange/ImportJob.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace tv {

class ImportReading : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const ParsedImport&)>;

    explicit ImportReading(QObject* parent = nullptr) : QObject(parent) {}
    ~ImportReading() override;

    // Reads `path` (ReadImportFile) and calls `done` with the result on this object's thread.
    // False when a reading is still running (nothing started).
    bool Start(const QString& path, Done done);
    bool Running() const { return m_running; }

private:
    void stopAndJoin();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false; // touched only on this object's thread
};

} // namespace tv
