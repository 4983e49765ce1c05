/*
 * Puts the program's icon in the notification area with a three-item menu whose actions only emit
 * signals for the owner to handle. A repeating one-second timer calls RefreshState, which picks a
 * picture from linkState() and changes the icon and emits stateChanged only when the chosen state
 * name differs from the last one. trayAreaPresent holds one replaceable function-local static that
 * asks the desktop by default.
 */
#include "app/window/TrayIcon.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "app/window/AppIcons.h"
#include "ui/Translate.h"

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kTickMs = 1000;
constexpr int kBalloonMs = 15000;
// Balloon text is cut to 255 characters and the tooltip to 127.
constexpr int kBalloonChars = 255;
constexpr int kTipChars = 127;

} // namespace

// Callers get a reference to the single static function object, so assigning through it changes
// the answer for the whole process.
std::function<bool()>& trayAreaPresent()
{
    static std::function<bool()> present = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return present;
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    QAction* open = m_menu.addAction(u"Open Tellvane"_s, this, &TrayIcon::openRequested);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold); // the default item
    m_menu.addAction(u"Go to Website"_s, this, &TrayIcon::websiteRequested);
    m_menu.addSeparator();
    m_menu.addAction(u"Exit"_s, this, &TrayIcon::exitRequested);
    m_menu.setObjectName(u"trayMenu"_s);
    TranslateMenu(&m_menu, kTrayMenuTexts);

    m_icon.setContextMenu(&m_menu);
    m_icon.setIcon(appIcon(AppIcon::Program));
    m_icon.setToolTip(GetText(175).left(kTipChars));
    // A single click (Trigger) and a double click both ask to open the window; other activation
    // reasons are ignored.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            Q_EMIT openRequested();
    });
    // The icon is shown only if a tray exists at construction; ShowBalloon checks visibility, so
    // it returns false otherwise.
    if (QSystemTrayIcon::isSystemTrayAvailable()) m_icon.show();

    // The first tick shows the program icon; from then on the picture follows the state.
    m_firstTick.setSingleShot(true);
    connect(&m_firstTick, &QTimer::timeout, this, [this] {
        m_icon.setIcon(appIcon(AppIcon::Program));
        m_icon.setToolTip(GetText(175).left(kTipChars));
    });
    // Both timers start together at 1000 ms: the first fires once, the second repeats.
    m_firstTick.start(kTickMs);
    connect(&m_stateTick, &QTimer::timeout, this, &TrayIcon::RefreshState);
    m_stateTick.start(kTickMs);
}

bool TrayIcon::ShowBalloon(const QString& text)
{
    if (!m_icon.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
    m_icon.showMessage(u"Tellvane"_s, text.left(kBalloonChars), QSystemTrayIcon::Information, kBalloonMs);
    return true;
}

void TrayIcon::RefreshState()
{
    const LinkState& link = linkState();
    AppIcon picture = AppIcon::NotConnected;
    QString name = u"not connected"_s;
    // New message takes precedence over connected-away, which takes precedence over plain
    // connected; anything else is "not connected".
    if (link.newMessageArrived) {
        picture = AppIcon::NewMessage;
        name = u"new message"_s;
    } else if (link.connected && link.autoReplyActive) {
        picture = AppIcon::ConnectedAway;
        name = u"connected away"_s;
    } else if (link.connected) {
        picture = AppIcon::Program;
        name = u"connected"_s;
    }
    // The tooltip is set again on every tick, before the unchanged-state check returns.
    m_icon.setToolTip(GetText(175).left(kTipChars));
    // m_stateName starts empty, so the first RefreshState always sets the icon and emits
    // stateChanged.
    if (name == m_stateName) return;
    m_stateName = name;
    m_icon.setIcon(appIcon(picture));
    Q_EMIT stateChanged(link.newMessageArrived);
}

} // namespace tv
