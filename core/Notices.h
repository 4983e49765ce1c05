#pragma once
// The internal notifications by which worker threads, dialogs and the device link tell the main
// window (or, without a screen, the headless controller) that something happened.
//
// Send: the caller waits until the handler has run on the owner's thread and gets its result.
// Post: queued; the caller goes on at once.
// A handler must never wait for a worker: a worker may be blocked in Send.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <cstdint>

namespace tv {

inline constexpr int WM_USER = 0x400;
inline constexpr int UM_LIST_CHANGED = WM_USER + 2;
inline constexpr int UM_RECORD_CHANGED = WM_USER + 3;
inline constexpr int UM_INCOMING_SMS = WM_USER + 4;
inline constexpr int UM_APPLY_RULES = WM_USER + 6;
inline constexpr int UM_REBUILD_VIEWS = WM_USER + 7;
inline constexpr int UM_STATUS = WM_USER + 8;
inline constexpr int UM_LINK_STATUS = WM_USER + 9;
inline constexpr int UM_REBUILD_TREE = WM_USER + 14;
inline constexpr int UM_FOLDER_ID_CHANGED = WM_USER + 15;
inline constexpr int UM_RELOAD_FOLDER = WM_USER + 17;
inline constexpr int UM_JUMP_COMMAND = WM_USER + 18;
inline constexpr int UM_CONNECTION_SETTINGS = WM_USER + 20;
inline constexpr int UM_CALL_STATE = WM_USER + 27;
inline constexpr int UM_COUNT_TARGET = WM_USER + 34;
inline constexpr int UM_FOCUS_LIST = WM_USER + 35;
inline constexpr int UM_RECENT_CHANGED = WM_USER + 41; // a send put its recipients at the front of the recent numbers
inline constexpr int UM_PAIRING = WM_USER + 60; // wParam a pairing:: code, text the phone's identifier
inline constexpr int UM_POPUP_ACTION = WM_USER + 212;

// Codes of UM_PAIRING (wParam).
namespace pairing {
inline constexpr int Waiting = 1;    // a phone waits for the user's answer (text = identifier)
inline constexpr int KeyChanged = 2; // a paired phone came with another key and was refused (text2 = name)
} // namespace pairing

// Codes of UM_STATUS (wParam).
namespace status {
inline constexpr int Info = 1;          // text in the information field; empty = "Ready"
inline constexpr int MessageCount = 2;  // pane 2
inline constexpr int BusyPane = 3;      // pane 3
inline constexpr int CounterPane = 4;   // pane 4
inline constexpr int BusyStop = 50;
inline constexpr int BusyStart = 51;
inline constexpr int BluetoothEnabled = 52; // wParam2 = port
inline constexpr int ConnectionDisabled = 53;
inline constexpr int ConnectedBluetooth = 54;
inline constexpr int MissingTranslations = 55;
inline constexpr int ConnectedWifi = 56; // text = IPv4 address
inline constexpr int ShowMessage = 57;   // text = a message for a box
inline constexpr int CodeGuessing = 70;  // the Wi-Fi listener pauses: someone tries connection codes
inline constexpr int LinkPane = 60;
inline constexpr int SyncButtonImage = 99; // lParam = image index
} // namespace status

// One notification: the message, its two numbers, and the text or object it carries.
struct Notice {
    int message = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    QString text;      // the text the message carries in wParam or lParam, where it carries one
    QString text2;     // the second text, where the message carries two (UM_INCOMING_SMS)
    std::any payload;  // a record given up by the sender (UM_APPLY_RULES)
};

class NoticeHandler {
public:
    virtual ~NoticeHandler() = default;
    virtual std::intptr_t HandleNotice(Notice& notice) = 0;
};

// Delivers notices to the one handler on the thread of a QObject that owns it (the main window's
// or the headless controller's thread). With no handler set, notices are dropped and Send gives 0.
class NoticeBus : public QObject {
    Q_OBJECT
public:
    // `owner` lives on the thread where the handler must run; the bus moves itself there.
    void SetHandler(NoticeHandler* handler, QObject* owner);
    void ClearHandler();

    std::intptr_t Send(Notice notice);
    void Post(Notice notice);

    // Shorthands for the most common forms.
    std::intptr_t Send(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    void Post(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    std::intptr_t SendStatus(int code, const QString& text = {});
    void PostStatus(int code, std::intptr_t lParam = 0, const QString& text = {});

private:
    std::intptr_t deliver(Notice& notice);

    NoticeHandler* m_handler = nullptr;
    QPointer<QObject> m_owner;
};

NoticeBus& notices();

} // namespace tv
