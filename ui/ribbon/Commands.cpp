/*
 * Decides, per command number, whether that command is enabled for one Context snapshot; numbers
 * with no case and the clipboard-editing commands are disabled.
 */
#include "ui/ribbon/Commands.h"

namespace tv::cmd {
namespace {

bool conversationStyle(const Context& c)
{
    return c.listStyle == 1 || c.listStyle == 2;
}
bool isUserFolder(int id)
{
    // True for ids outside 1 to 6 other than 0, for example 7 or -1; 3 and 0 give false.
    return id != 0 && (id < 1 || id > 6);
}

} // namespace

bool Enabled(int command, const Context& c)
{
    const bool inConversations = c.currentFolder == 6;
    // Forwarding needs a found target without the administrator bit, plus either a context-menu
    // message or exactly one selected row.
    const bool forwardRule =
        c.hasTarget && !c.targetIsAdmin && (c.contextMessage != -1 || c.selectedCount == 1);
    // Every look command from 3210 to 3218 and every recent-list slot is always enabled.
    if (command >= LookFirst && command <= LookLast) return true;
    if (command >= RecentFirst && command <= RecentLast) return true;
    switch (command) {
    case New:
    case EmptyWastebasket:
    case MarkRead:
    case MarkUnread:
    case Search:
    case Rules:
    case Settings:
    case Groups:
    case About:
    case Exit:
    case OpenWindow:
    case Website:
    case TrayExit:
        return true;
    case Reply:
        // Balloon and chat styles (1 and 2) enable Reply even when there is no target.
        return conversationStyle(c) || forwardRule;
    case Forward:
        return forwardRule;
    case SendAgain:
        return (c.currentFolder == 3 || c.currentFolder == 4 || inConversations) && c.hasTarget;
    case Delete:
        return inConversations || c.hasTarget;
    case Print:
    case PrintPreview:
        return inConversations || c.selectedCount == 1;
    case Copy:
        return c.copyAvailable;
    case MoveTo:
        return !inConversations;
    case AddToFavorites:
        return c.selectedCount < 2;
    case Call:
    case AutoReply:
    case Sync:
        return c.connected;
    case Cancel:
        return c.syncRunning;
    case Import:
    case Export:
        return c.connected && !c.syncRunning;
    case NewFolder:
        return c.menuFolder != 6;
    case Rename:
    case Remove:
        return isUserFolder(c.contextFolder);
    case Conversation:
        return inConversations;
    case SaveAppointment:
    case SaveNote:
    case Cut:
    case Paste:
    case Undo:
    case SelectAll:
    default:
        return false;
    }
}

} // namespace tv::cmd
