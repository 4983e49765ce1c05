#include "app/window/IncomingAlerts.h"

#include "app/window/AlertWindows.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Settings.h"
#include "device/EventStream.h"
#include "platform/DesktopNotifications.h"
#include "store/Store.h"
#include "sync/ConnectionThread.h"
#include "ui/call/CallDialog.h"
#include "ui/call/CallTracker.h"
#include "ui/call/CallWindow.h"
#include "ui/notify/CoolMsg.h"
#include "ui/notify/DesktopNotifier.h"
#include "ui/notify/NotificationManager.h"
#include "view/HtmlPages.h"

#include <QApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tv {

IncomingAlerts::IncomingAlerts(QWidget* owner)
    : m_owner(owner), m_call(std::make_unique<CCall>()), m_popup(std::make_unique<CCoolMsg>()),
      m_panel(std::make_unique<CNotificationManager>()),
      m_desktop(std::make_unique<DesktopNotifier>(desktopNotifications())), m_callDialog(new CCallDlg(owner))
{
    for (QWidget* window : {static_cast<QWidget*>(m_call.get()), static_cast<QWidget*>(m_popup.get()),
                            static_cast<QWidget*>(m_panel.get())})
        MakeAlertWindow(window);
    m_popup->action = [](int what, std::int32_t id) { notices().Post(UM_POPUP_ACTION, what, id); };
    // The desktop's buttons do what the entries' buttons do.
    m_panel->popupAction = m_desktop->popupAction = [](int what, std::int32_t id) {
        notices().Post(UM_POPUP_ACTION, what, id);
    };
    m_panel->reply = m_desktop->reply = [this](const QString& number, std::int32_t replyTo) {
        SendRequest request;
        request.kind = SendRequest::Reply;
        request.recipientText = number;
        request.replyToId = replyTo;
        windowSeams().openSendWindow(m_owner, request);
    };
    m_panel->call = m_desktop->call = [this](const QString& number) { windowSeams().openCall(m_owner, number); };
    m_desktop->fallback = [this](DesktopNotifier::Kind kind, const QString& number, std::int32_t localId) {
        if (kind == DesktopNotifier::Kind::Call)
            m_panel->AddNotification(CNotificationPanel::MissedCall, number, 0);
        else if (localId != -1)
            m_panel->AddNotification(CNotificationPanel::NewSms, number, localId);
    };
}

IncomingAlerts::~IncomingAlerts() = default;

void IncomingAlerts::SetLook(int look)
{
    m_call->SetLook(look);
    m_panel->SetLook(look);
}

void IncomingAlerts::Handle(const Notice& notice)
{
    if (notice.message == UM_CALL_STATE)
        callState(int(notice.wParam));
    else if (notice.message == UM_INCOMING_SMS)
        incomingSms(notice);
    m_panel->PruneHandled();
    m_desktop->PruneHandled();
}

void IncomingAlerts::callState(int code)
{
    // A call the PC placed or answered stays shown until the tracker sees its end; the phone's
    // "no call" comes with every ping while it is going on.
    CallTracker& call = callTracker();
    call.Event(code);
    switch (code) {
    case callEvent::Ringing:
        if (currentSettings().ShowIncomingCalls && !call.InCall()) {
            m_call->ShowCaller(connectionThread().Caller());
            keepPopupClearOfCall();
        }
        break;
    case callEvent::Ended:
        if (!call.InCall()) m_call->hide();
        break;
    case callEvent::Missed: {
        const QString caller = connectionThread().Caller();
        if (currentSettings().ShowNotificationPanel) {
            if (m_desktop->InUse())
                m_desktop->MissedCall(caller);
            else
                m_panel->AddNotification(CNotificationPanel::MissedCall, caller, 0);
        }
        if (!call.InCall()) m_call->hide();
        // The automatic reply to the caller is the main controller's, which saw this notice first
        // and also runs without a window: answering here too would answer twice.
        Log().Write(u"Missed call: "_s + caller);
        break;
    }
    case callEvent::Idle:
        if (!call.InCall()) m_call->hide();
        break;
    default:
        break;
    }
}

void IncomingAlerts::incomingSms(const Notice& notice)
{
    const Settings settings = currentSettings();
    if (!notice.text.isEmpty()) {
        // First form: "number\tname" and the body, and the message in lParam. The sound is the
        // rules' (one per SMS, a rule's own or the default), which run for every new SMS.
        // The desktop's notification comes with the second form, which names the message.
        if (!settings.TrayMessage || m_desktop->InUse()) return;
        const int tab = notice.text.indexOf(u'\t');
        const QString number = tab < 0 ? notice.text : notice.text.left(tab);
        const QString name = tab < 0 ? QString() : notice.text.mid(tab + 1);
        QString page;
        QString picture = SenderPicture(name, number, page);
        // The generic mail picture is the pop-up's own mark; only a contact's picture is shown.
        if (picture.endsWith(u"/MAIL.PNG"_s, Qt::CaseInsensitive)) picture.clear();
        if (!m_owner->isActiveWindow()) ShowPopup(number, notice.text2, picture, std::int32_t(notice.lParam));
        return;
    }
    const std::int32_t id = std::int32_t(notice.lParam);
    MessageRecord message;
    if (!store().inbox.FindById(id, &message)) return;
    if (m_desktop->InUse()) {
        // In place of the entry, and of the pop-up where that would have shown.
        if (settings.ShowNotificationPanel || (settings.TrayMessage && !m_owner->isActiveWindow()))
            m_desktop->NewSms(message.Number, id);
    } else if (settings.ShowNotificationPanel) {
        m_panel->AddNotification(CNotificationPanel::NewSms, message.Number, id);
    }
}

void IncomingAlerts::ShowPopup(const QString& title, const QString& body, const QString& picturePath,
                               std::int32_t messageId)
{
    m_popup->SetPicture(picturePath);
    m_popup->SetText(title, body, messageId);
    keepPopupClearOfCall();
}

// Both stand at the bottom right: the pop-up must never cover Answer and Hang up.
void IncomingAlerts::keepPopupClearOfCall()
{
    if (!m_call->isVisible() || !m_popup->isVisible()) return;
    if (m_popup->geometry().intersects(m_call->geometry()))
        m_popup->move(m_popup->x(), m_call->y() - m_popup->height() - 10);
}

void IncomingAlerts::ResetPopup()
{
    m_popup->Reset();
}

void IncomingAlerts::ShowMakeCall(const QString& number)
{
    if (!number.isEmpty()) m_callDialog->SetInitialNumber(number);
    m_callDialog->exec();
}

} // namespace tv
