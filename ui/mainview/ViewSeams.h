#pragma once
// Where the main view meets parts of the program that are built elsewhere: the synchronisation
// journal (which carries local moves and read marks to the phone) and the message renderer.
// Each is a replaceable function; the defaults keep the view fully usable without them.

#include "store/MessageList.h"

#include <QString>
#include <functional>

namespace tv {

struct JournalSeam {
    // Queues a move (kind 1), folder creation (3), rename (4) or removal (5) for the phone.
    std::function<void(const QString& entryId, int fromFolder, int toFolder, int kind)> RecordMove;
    // Queues a changed read mark for the phone.
    std::function<void(const QString& entryId, int folderId, int read)> RecordReadState;
    // Remembers a message the user has seen during this synchronisation run.
    std::function<void(const QString& entryId, int folderId, int read)> AddSeen;
};

// The process-wide journal seam. Until the synchronisation code installs itself, calls are only
// written to the program log, so local changes still work but do not reach the phone.
JournalSeam& journalSeam();

// Renders one message as an HTML page for the message area; `writtenHere` when the message was
// written on this side (its name is the recipient's, see WrittenHere). The default shows the fields
// as escaped plain text; the rendering code replaces it with the templated page.
using MessageRenderer = std::function<QString(const MessageRecord&, bool writtenHere)>;
MessageRenderer& messageRenderer();
QString PlainMessagePage(const MessageRecord& message, bool writtenHere);

// Whether a message shown in the folder `folderId` was written here rather than received: everything
// in Sent Items, Drafts and the Outbox, and the conversation entries of sent messages.
bool WrittenHere(const MessageRecord& message, int folderId);

} // namespace tv
