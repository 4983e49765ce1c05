#pragma once
// What the main window shows for the phone's calls and new SMS: the call window, "Make a Call",
// the new-message pop-up and the notification window, each following its
// setting of the Basic page; new SMS and missed calls go to the desktop's notifications instead
// when the user chose so and the desktop offers them. The main window hands it the call and SMS notifications.

#include "core/Notices.h"

#include <QString>
#include <cstdint>
#include <memory>

class QWidget;

namespace tv {

class CCall;
class CCallDlg;
class CCoolMsg;
class CNotificationManager;
class DesktopNotifier;

class IncomingAlerts {
public:
    // `owner` is the main window: owner of "Make a Call" and the windows opened from entries.
    explicit IncomingAlerts(QWidget* owner);
    ~IncomingAlerts();

    // UM_CALL_STATE and UM_INCOMING_SMS; any notice prunes entries whose message was dealt with.
    void Handle(const Notice& notice);
    // The pop-up: a new SMS (`messageId` the inbox message its delete mark deletes), or a notice of
    // our own (-1: nothing to delete).
    void ShowPopup(const QString& title, const QString& body, const QString& picturePath = {},
                   std::int32_t messageId = -1);
    // After the main window acted on a pop-up click.
    void ResetPopup();
    // "Make a Call" with `number` as its initial number (kept when empty).
    void ShowMakeCall(const QString& number);
    void SetLook(int look);

    CCall& CallWindow() { return *m_call; }
    CCallDlg& CallDialog() { return *m_callDialog; }
    CCoolMsg& Popup() { return *m_popup; }
    CNotificationManager& Panel() { return *m_panel; }
    DesktopNotifier& Desktop() { return *m_desktop; }

private:
    void callState(int code);
    void incomingSms(const Notice& notice);
    void keepPopupClearOfCall();

    QWidget* m_owner;
    std::unique_ptr<CCall> m_call;
    std::unique_ptr<CCoolMsg> m_popup;
    std::unique_ptr<CNotificationManager> m_panel;
    std::unique_ptr<DesktopNotifier> m_desktop;
    CCallDlg* m_callDialog = nullptr; // a child of the owner
};

} // namespace tv
