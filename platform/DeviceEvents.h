#pragma once
// USB devices coming and going, the trigger of the USB link's check.
//
// Source: a udev monitor on the "usb" subsystem (whole devices, not their interfaces), read in the
// user-interface thread through a socket notifier. Built when libudev is present (TELLVANE_HAVE_UDEV);
// where udev or its monitor is missing the object is silent: constructing it never fails and never
// blocks. Tests feed events through Inject.

#include <QObject>
#include <QString>
#include <memory>

namespace tv {

class DeviceEvents : public QObject {
    Q_OBJECT
public:
    explicit DeviceEvents(QObject* parent = nullptr);
    ~DeviceEvents() override;

    bool IsListening() const;

    // The code the log line "OnDeviceChange:" shows, as the Windows device broadcasts number them:
    // "add" 0x8000 (device arrival), "remove" 0x8004 (removal complete), anything else 7 (device
    // nodes changed).
    static int EventCode(const QString& action);

public Q_SLOTS:
    void Inject(const QString& action, const QString& device = QString());

Q_SIGNALS:
    // action is udev's word ("add", "remove", "bind", ...), device the device's system path.
    void deviceChanged(int eventCode, const QString& action, const QString& device);

private:
    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
};

} // namespace tv
