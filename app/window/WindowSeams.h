#pragma once
// The windows the main window's commands open that belong to other parts of the program (the
// send window, rules, groups, calls, favourites, export and import, the auto reply). Each is a
// replaceable function; until its window exists the default says so to the user and logs the
// request, so a command never fails silently.

#include "store/MessageList.h"

#include <QString>
#include <functional>

class QWidget;

namespace tv {

struct SendRequest {
    enum Kind { New, Reply, Forward, SendAgain, Recipient } kind = New;
    QString recipientText; // already reduced to what the send window's setter keeps
    QString text;
    std::int32_t replyToId = -1; // Reply: the message answered
    std::int32_t draftId = -1;   // Send again from Drafts: the draft that sending removes
};

struct WindowSeams {
    std::function<void(QWidget* owner, const SendRequest&)> openSendWindow;
    std::function<void(QWidget* owner)> openRules;
    std::function<void(QWidget* owner)> openGroups;
    std::function<void(QWidget* owner)> openExport;
    std::function<void(QWidget* owner)> openImport;
    std::function<void(QWidget* owner, const QString& number)> openCall;
    std::function<void(QWidget* owner, const QString& name, const QString& number)> openFavourite;
    std::function<void(QWidget* owner)> toggleAutoReply;
    std::function<void(QWidget* owner)> openAbout;
    std::function<bool(QWidget* owner)> openSettings; // true after OK
    // The folder chosen for "Move to...", preset with `current`; 0 on Cancel.
    std::function<int(QWidget* owner, int current)> selectFolder;
    // Yes/No and OK/Cancel questions; true for Yes or OK.
    std::function<bool(QWidget* owner, const QString& text, bool okCancel)> ask;
    // The connection guide, modal.
    std::function<void(QWidget* owner)> runConnectionGuide;
};

// The process-wide seams, with the defaults described above.
WindowSeams& windowSeams();
void ResetWindowSeams();

} // namespace tv
