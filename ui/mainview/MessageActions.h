#pragma once
// What the main window's commands and the main view do to messages and folders in the store:
// moving, deleting, emptying the wastebasket, read marks. No widgets here: the view and the
// window call these and then update what they show. Every change that the phone must learn of
// goes through journalSeam().

#include "store/MessageList.h"

#include <QList>
#include <QString>

namespace tv {

// The message behind a conversation entry: the sent list for an outgoing entry, else the inbox,
// looked up by EntryId. Gives the folder (3 or 1) and the record; false when it is not there.
bool MessageBehindEntry(const MessageRecord& entry, int* folderId, MessageRecord* message);

// Moves one message of `fromFolder` to `toFolder`: a copy with a new LocalId and FolderId goes
// to the target list, the message leaves its list, and the move is queued for the phone with
// RecordMove(EntryId, from, to, 1). A conversation entry moves the message behind it.
// Returns the new LocalId, or -1 when nothing moved (missing message, target Conversations or
// Outbox, or the folder it is already in).
std::int32_t MoveMessage(int fromFolder, std::int32_t localId, int toFolder);

// Deletes one message as the Delete command does in `currentFolder`: to the wastebasket, or for
// good in the wastebasket itself. False when the message was not found.
bool DeleteMessage(int currentFolder, std::int32_t localId);

// Moves every message of the thread of `number` (inbox and sent, found through the conversation
// list) to the wastebasket. Returns the number of messages moved.
int DeleteConversation(const QString& number);

// Removes every message of the wastebasket and every folder below Deleted (with its sub-folders
// and their messages). Returns true when a folder was removed.
bool EmptyWastebasket();

// Sets the read bit of a message in `folderId` (a conversation entry's message behind it) and
// queues the read mark for the phone. False when the message was not found.
bool SetReadState(int folderId, std::int32_t localId, bool read);

// Folders: create below `parentId` (0 = top level), rename, remove (into Deleted, or for good
// when it lies there already). Each returns false for a system folder or a missing folder.
std::int32_t CreateFolder(int parentId, const QString& name);
bool RenameFolder(int folderId, const QString& name);
bool RemoveFolder(int folderId);

// The recipient text of a message: its RecipientText with carriage returns as ",", else
// "number<name>" of its first correspondent, else that number.
QString RecipientTextOf(const MessageRecord& message);
// What the send window's recipient setter keeps of a recipient text: the text before the first
// "<", without double quotes, quoted again when it holds a ",".
QString FirstRecipient(QString recipientText);

} // namespace tv
