#pragma once
// The driver library bluemux, loaded at run time and bound by name (bluetooth/include/BlueDriver.h
// holds the interface). Loaded once per process; it stays loaded until the process ends.

#include "device/BluetoothBinding.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tv {

class BluetoothDriver : public BluetoothBinding {
public:
    // `libraryPath`: the library file; empty = "libbluemux.so" beside the program, or in the
    // installed program's private library folder.
    explicit BluetoothDriver(QString libraryPath = {});

    // Loads and binds the eight entry points. false with `loadError` set when the library cannot
    // be loaded; false with it empty when an entry point is missing (then every later call fails
    // the same way: nothing unbound is ever called).
    bool Load(QString* loadError);
    bool Loaded() const;

    int CreateServer(bool logging, const QString& logFolder);
    int StopServer();
    int GetPort();
    QString GetErrorMsg();

    bool IsConnected() override;
    QString ConnectedTo() override;
    QString SendCommand(const QString& command) override;
    QByteArray SendBinCommand(const QString& command) override;

private:
    struct Entries;
    QString m_path;
    mutable std::mutex m_lock;
    void* m_handle = nullptr;
    bool m_bound = false;
    std::atomic<std::shared_ptr<Entries>> m_entries;
};

} // namespace tv
