/*
 * Watches udev for whole USB devices coming and going, and turns each event into deviceChanged
 * with a code in the Windows numbering. The constructor sets up the udev context, monitor and
 * socket notifier, and keeps them in a Monitor only when every step worked. Without libudev,
 * Monitor is empty and events arrive only through Inject, which real events also pass through.
 */
#include "platform/DeviceEvents.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#ifdef TELLVANE_HAVE_UDEV
#include <libudev.h>
#endif

using namespace Qt::StringLiterals;

namespace tv {
namespace {
Q_LOGGING_CATEGORY(lcDevice, "tellvane.platform", QtWarningMsg)
}

#ifdef TELLVANE_HAVE_UDEV
struct DeviceEvents::Monitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;

    // The notifier goes first, while its descriptor still belongs to a live monitor; the context
    // is released last.
    ~Monitor()
    {
        delete notifier;
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};
#else
struct DeviceEvents::Monitor {};
#endif

DeviceEvents::DeviceEvents(QObject* parent) : QObject(parent)
{
#ifdef TELLVANE_HAVE_UDEV
    auto m = std::make_unique<Monitor>();
    m->context = udev_new();
    if (m->context) m->monitor = udev_monitor_new_from_netlink(m->context, "udev");
    // On any failure `m` is destroyed here, freeing what was made, and m_monitor stays null, so
    // IsListening reports false.
    if (!m->monitor || udev_monitor_filter_add_match_subsystem_devtype(m->monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(m->monitor) < 0) {
        qCDebug(lcDevice) << "no udev monitor: device events off";
        return;
    }
    const int fd = udev_monitor_get_fd(m->monitor);
    // The notifier has no Qt parent: the Monitor owns it and deletes it.
    m->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    udev_monitor* monitor = m->monitor;
    connect(m->notifier, &QSocketNotifier::activated, this, [this, monitor] {
        // The monitor's socket does not block: take every event that is waiting.
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            const char* action = udev_device_get_action(device);
            const char* path = udev_device_get_syspath(device);
            // A missing action or path becomes an empty string, which EventCode maps to 7.
            Inject(action ? QString::fromUtf8(action) : QString(),
                   path ? QString::fromUtf8(path) : QString());
            udev_device_unref(device);
        }
    });
    // Stored only after the whole set-up has succeeded.
    m_monitor = std::move(m);
#endif
}

DeviceEvents::~DeviceEvents() = default;

bool DeviceEvents::IsListening() const
{
    return m_monitor != nullptr;
}

int DeviceEvents::EventCode(const QString& action)
{
    if (action == u"add"_s) return 0x8000;    // DBT_DEVICEARRIVAL
    if (action == u"remove"_s) return 0x8004; // DBT_DEVICEREMOVECOMPLETE
    // Every other action, such as "bind" or "change", lands here.
    return 0x0007;                            // DBT_DEVNODES_CHANGED
}

void DeviceEvents::Inject(const QString& action, const QString& device)
{
    Q_EMIT deviceChanged(EventCode(action), action, device);
}

} // namespace tv
