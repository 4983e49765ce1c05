#pragma once
// The idle time from the desktop's D-Bus services, for Wayland sessions (where no program may watch
// another's input):
//
// 1. The desktop's idle monitor where it offers one: org.gnome.Mutter.IdleMonitor on the session
//    bus, object /org/gnome/Mutter/IdleMonitor/Core, GetIdletime() -> t, milliseconds since the last
//    input.
// 2. Else logind's idle hint of our session: org.freedesktop.login1 on the system bus, object
//    /org/freedesktop/login1/session/auto, interface org.freedesktop.login1.Session, properties
//    IdleHint (b) and IdleSinceHintMonotonic (t, CLOCK_MONOTONIC microseconds). The desktop raises
//    the hint only after its own idle delay, so the time counts from then: 0 while the hint is down,
//    the time since it went up otherwise. Coarser, never longer than the truth.
//
// Each IdleTime() asks the first source that answers; a call waits at most kCallLimit, so a hung
// service costs the main thread that long per tick, no more. Services are never started for us.

#include "platform/IdleMonitor.h"

#include <QDBusConnection>

namespace tv {

class DBusIdleMonitor final : public IdleMonitor {
public:
    static constexpr std::chrono::milliseconds kCallLimit{250};

    DBusIdleMonitor(); // the session and the system bus
    DBusIdleMonitor(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

    std::optional<std::chrono::milliseconds> IdleTime() override;

private:
    std::optional<std::chrono::milliseconds> desktopIdleTime();
    std::optional<std::chrono::milliseconds> logindIdleTime();

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
};

} // namespace tv
