// The main window's commands: what each does and when it is enabled (ui/ribbon/Commands.h).

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Settings.h"
#include "app/window/MainWindow.h"
#include "app/window/IncomingAlerts.h"
#include "app/window/StatusPanes.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "sync/SyncCommands.h"
#include "ui/Translate.h"
#include "ui/mainview/FolderTree.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageActions.h"
#include "ui/mainview/MessageModel.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/conversation/ConversationView.h"
#include "ui/ribbon/Looks.h"
#include "view/Themes.h"
#include "ui/ribbon/Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>
#include <QTextBrowser>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace tv {

// Gathers everything the enabling rules read into one value, so that the ribbon, the context menus
// and RunCommand all judge a command by the same state.
cmd::Context MainWindow::CommandContext() const
{
    cmd::Context c;
    const Settings s = currentSettings();
    c.listStyle = s.ListStyle;
    c.currentFolder = m_view->CurrentFolder();
    c.contextMessage = m_view->ContextMessage();
    c.selectedCount = m_view->SelectedCount();
    MessageRecord target;
    c.hasTarget = m_view->TargetMessage(&target);
    c.targetIsAdmin = c.hasTarget && (target.Flags & flags::Admin);
    // While a conversation view is shown, Copy depends on selected bubbles; otherwise it depends
    // on a text selection in the message browser.
    if (auto* pane = qobject_cast<ConversationPane*>(m_view->ConversationView()))
        c.copyAvailable = pane->Bubbles()->SelectedCount() > 0;
    else
        c.copyAvailable = m_view->Browser()->textCursor().hasSelection();
    c.connected = linkState().connected;
    // A sync counts as running only while syncState is -1.
    c.syncRunning = linkState().syncState == -1;
    const int drop = m_view->Tree()->DropHighlightFolder();
    // The folder a folder command acts on is the right-clicked folder first, then the tree's drop
    // highlight, then the shown folder. For example, with m_contextFolder 0, drop 7 and current 3,
    // menuFolder is 7.
    c.menuFolder = m_contextFolder != 0 ? m_contextFolder : drop != 0 ? drop : c.currentFolder;
    c.contextFolder = m_contextFolder;
    return c;
}

// Computes the context once and applies each command's rule to every ribbon action and to every
// context menu item. The ribbon's actions also carry the keyboard shortcuts, so a disabled command
// cannot be run from the keyboard either.
void MainWindow::UpdateCommands()
{
    const cmd::Context c = CommandContext();
    for (int command : m_ribbon->Commands())
        m_ribbon->Action(command)->setEnabled(cmd::Enabled(command, c));
    // A context menu stays null until ListMenu or FolderMenu first builds it, so menus that were
    // never opened are skipped.
    for (QMenu* menu : {m_listMenu[0], m_listMenu[1], m_folderMenu})
        if (menu)
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) a->setEnabled(cmd::Enabled(a->data().toInt(), c));
    // The auto-reply state comes straight from the link state rather than from a rule.
    m_ribbon->SetAutoReplyActive(linkState().autoReplyActive);
}

namespace {

// A context menu's own entry for a command: the menu's text, translated with the menu, while the
// ribbon and the application menu keep theirs.
void addCommandEntry(QMenu* menu, MainWindow* window, int command, const QString& text)
{
    // The command number is stored in the action's data, which is how UpdateCommands finds the
    // rule for a context-menu item.
    QAction* a = menu->addAction(text);
    a->setData(command);
    // The trigger goes through RunCommand, so the enabling rule is checked again when the item is
    // clicked.
    QObject::connect(a, &QAction::triggered, window, [window, command] { window->RunCommand(command); });
}

} // namespace

QMenu* MainWindow::ListMenu(bool unread)
{
    // Slot 0 holds the menu for unread rows and slot 1 the menu for read rows. The reference lets
    // the menu built on first use be stored in place.
    QMenu*& menu = m_listMenu[unread ? 0 : 1];
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(unread ? u"listMenuUnread"_s : u"listMenuRead"_s);
        const auto entry = [this, menu](int command, const QString& text) {
            addCommandEntry(menu, this, command, text);
        };
        // The first entry switches with the row's state: an unread row offers Mark as read and a
        // read row offers Mark as unread.
        entry(unread ? cmd::MarkRead : cmd::MarkUnread, unread ? u"Mark as read"_s : u"Mark as unread"_s);
        entry(cmd::MoveTo, u"Move to..."_s);
        menu->addSeparator();
        entry(cmd::Reply, u"Reply..."_s);
        entry(cmd::SendAgain, u"Send again..."_s);
        entry(cmd::Forward, u"Forward..."_s);
        menu->addSeparator();
        entry(cmd::Delete, u"Delete"_s);
        menu->addSeparator();
        entry(cmd::AddToFavorites, u"Add to favorites"_s);
        entry(cmd::SaveAppointment, u"Save as Appointment.."_s);
        entry(cmd::SaveNote, u"Save as Note..."_s);
        // The two list menus use text sets 0 and 1 of kListMenuTexts; the folder menu below uses
        // set 4.
        TranslatePopup(menu, unread ? 0 : 1, kListMenuTexts);
        // There is no calendar or notes program to save to: entries that could never work are
        // not offered (they stay in the menu, hidden, so that the texts keep their numbers).
        for (QAction* a : menu->actions())
            if (a->data().toInt() == cmd::SaveAppointment || a->data().toInt() == cmd::SaveNote) a->setVisible(false);
    }
    // The enabling state is refreshed on every request, just before the caller shows the menu,
    // because selection and folder may have changed since the last time.
    UpdateCommands();
    return menu;
}

QMenu* MainWindow::FolderMenu()
{
    if (!m_folderMenu) {
        m_folderMenu = new QMenu(this);
        m_folderMenu->setObjectName(u"folderMenu"_s);
        addCommandEntry(m_folderMenu, this, cmd::NewFolder, u"New Folder"_s);
        addCommandEntry(m_folderMenu, this, cmd::Rename, u"Rename"_s);
        addCommandEntry(m_folderMenu, this, cmd::Remove, u"Remove"_s);
        TranslatePopup(m_folderMenu, 4, kListMenuTexts);
    }
    UpdateCommands();
    return m_folderMenu;
}

void MainWindow::installAccelerators()
{
    // Binds keys to the ribbon's own action and adds that action to the window, so the keys work
    // anywhere in the window and follow the action's enabled state.
    const auto bind = [this](int command, std::initializer_list<QKeySequence> keys) {
        QAction* a = m_ribbon->Action(command);
        a->setShortcuts(QList<QKeySequence>(keys));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    };
    // Each editing command takes both its Ctrl key and its older Insert/Delete/Backspace
    // alternative.
    bind(cmd::Copy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    bind(cmd::Cut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    bind(cmd::Paste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    bind(cmd::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    bind(cmd::Conversation, {QKeySequence(Qt::Key_F4)});
    // F6 and Shift+F6 walk the panes: tree, list, message area.
    const auto pane = [this](bool forward) {
        QList<QWidget*> panes = {m_view->Tree(), m_view->List(), m_view->Browser()};
        // at stays -1 when focus is in none of the three panes.
        int at = -1;
        for (int i = 0; i < panes.size(); ++i)
            if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget()) at = i;
        // For example, forward from the message area (at 2) gives (2+1)%3 = 0, the tree. Backward
        // with no pane focused gives (-1+2+1)%3 = 2, the message area. Backward from the tree
        // gives (0+2)%3 = 2.
        const int next =
            (at + (forward ? 1 : panes.size() - 1) + (at < 0 && !forward ? 1 : 0)) % panes.size();
        panes[next]->setFocus(Qt::ShortcutFocusReason);
    };
    connect(new QShortcut(QKeySequence(Qt::Key_F6), this), &QShortcut::activated, this,
            [pane] { pane(true); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this), &QShortcut::activated, this,
            [pane] { pane(false); });
}

// Refreshes the enabling state first so the check uses the current selection. Looks and recent
// entries are number ranges handled before the switch. An unknown command returns false without a
// final refresh.
bool MainWindow::RunCommand(int command)
{
    UpdateCommands();
    if (!cmd::Enabled(command, CommandContext())) return false;
    WindowSeams& seams = windowSeams();
    if (command >= cmd::LookFirst && command <= cmd::LookLast) {
        ApplyLookCommand(command);
        return true;
    }
    if (command >= cmd::RecentFirst && command <= cmd::RecentLast) {
        const QStringList recent = m_ribbon->RecentList();
        const int i = command - cmd::RecentFirst;
        // The entry is read after its last backslash; RefreshRecentList strips backslashes, so
        // this is the whole entry. An index past the list opens nothing but still reports true.
        const QString text = i < recent.size() ? recent[i].section(u'\\', -1) : QString();
        if (!text.isEmpty()) {
            SendRequest r;
            r.kind = SendRequest::Recipient;
            r.recipientText = FirstRecipient(text);
            seams.openSendWindow(this, r);
        }
        return true;
    }
    switch (command) {
    case cmd::New:
    case cmd::Reply:
    case cmd::Forward:
    case cmd::SendAgain:
        runSendWindow(command);
        break;
    case cmd::Delete:
        runDelete();
        break;
    case cmd::EmptyWastebasket:
        // If the user declines the question, nothing is emptied.
        if (!seams.ask(this, GetText(169), true)) break;
        // The tree is rebuilt only when EmptyWastebasket reports success, but a shown Deleted
        // folder is refilled either way.
        if (EmptyWastebasket()) m_view->BuildTree();
        if (m_view->CurrentFolder() == folder::Deleted) m_view->FillList();
        break;
    case cmd::Print:
    case cmd::PrintPreview:
        runPrint(command == cmd::PrintPreview);
        break;
    case cmd::Copy:
        if (auto* pane = qobject_cast<ConversationPane*>(m_view->ConversationView()))
            pane->Bubbles()->CopySelected();
        else
            m_view->Browser()->copy();
        break;
    case cmd::MarkRead:
    case cmd::MarkUnread:
        runMarkRead(command == cmd::MarkRead);
        break;
    case cmd::MoveTo: {
        // A right-clicked row becomes the selection before the folder is chosen, so it is the row
        // that moves.
        if (m_view->ContextMessage() != -1) m_view->SelectLocalId(m_view->ContextMessage(), true);
        m_view->SetContextMessage(-1);
        const int target = seams.selectFolder(this, m_view->CurrentFolder());
        // A target of 0 or less moves nothing.
        if (target > 0) m_view->MoveMessages(m_view->SelectedLocalIds(), target);
        break;
    }
    case cmd::AddToFavorites: {
        MessageRecord m;
        m_view->TargetMessage(&m);
        seams.openFavourite(this, m.Name, m.Number);
        break;
    }
    case cmd::Search:
        m_view->ToggleSearchBar();
        break;
    case cmd::Call: {
        MessageRecord m;
        QString number;
        // A number is passed only for a target in the Conversations folder; elsewhere the call
        // window opens with an empty number.
        if (m_view->CurrentFolder() == folder::Conversations && m_view->TargetMessage(&m)) number = m.Number;
        seams.openCall(this, number);
        break;
    }
    case cmd::AutoReply:
        seams.toggleAutoReply(this);
        break;
    case cmd::Sync:
        StartSync(); // also the user's word for a removal the last run held back
        break;
    case cmd::Cancel:
        CancelSync();
        break;
    case cmd::Rules:
        seams.openRules(this);
        break;
    case cmd::Settings:
        // Only when the settings dialog reports true is the view sent a list-changed notice and
        // the selected message shown again, so new display settings take effect.
        if (seams.openSettings(this)) {
            Notice restyle{UM_LIST_CHANGED, -6, 0};
            m_view->HandleNotice(restyle);
            m_view->ShowSelectedMessage(true);
        }
        break;
    case cmd::Groups:
        seams.openGroups(this);
        break;
    case cmd::Import:
        seams.openImport(this);
        break;
    case cmd::Export:
        // Holding Ctrl while choosing Export opens the import window instead.
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
            seams.openImport(this);
        else
            seams.openExport(this);
        break;
    case cmd::NewFolder: {
        const int parent = m_contextFolder;
        // The new folder goes under m_contextFolder, which is 0 unless the folder menu is open. A
        // negative id means the folder was not created, and the user only hears a beep.
        const std::int32_t id = CreateFolder(parent, GetText(327));
        if (id < 0) {
            QApplication::beep();
            break;
        }
        m_view->BuildTree();
        m_view->ShowFolder(id, true);
        // The new folder is selected and its name opened for editing straight away.
        m_view->Tree()->BeginRename(m_view->Tree()->ItemOf(id));
        break;
    }
    case cmd::Rename:
        m_view->Tree()->BeginRename(m_view->Tree()->ItemOf(m_contextFolder));
        break;
    case cmd::Remove: {
        const int removed = m_contextFolder;
        if (!RemoveFolder(removed)) break;
        m_view->BuildTree();
        FolderRecord f;
        // If the shown folder no longer exists after the removal, the view falls back to the
        // Deleted folder.
        if (!store().folders.FindById(m_view->CurrentFolder(), &f)) m_view->ShowFolder(folder::Deleted, true);
        break;
    }
    case cmd::Conversation: {
        // The conversation of the selected row: in the grouped list, its group opened and chosen.
        MessageRecord m;
        if (m_view->TargetMessage(&m)) m_view->SelectLocalId(m.LocalId);
        break;
    }
    case cmd::About:
        seams.openAbout(this);
        break;
    case cmd::Exit:
    // Exit from the menus and from the tray both end the program for good, not just hide the
    // window.
    case cmd::TrayExit:
        Exit();
        break;
    case cmd::OpenWindow:
        BringToFront();
        break;
    default:
        return false;
    }
    UpdateCommands();
    return true;
}

// Builds the send request from the target message. New never looks for a target, and for the other
// kinds a missing target still opens the window with only the kind set.
void MainWindow::runSendWindow(int command)
{
    SendRequest r;
    MessageRecord m;
    const bool found = command != cmd::New && m_view->TargetMessage(&m);
    switch (command) {
    case cmd::Reply:
        r.kind = SendRequest::Reply;
        if (found) {
            r.replyToId = m.LocalId;
            r.recipientText = FirstRecipient(RecipientTextOf(m));
        }
        break;
    case cmd::Forward:
        r.kind = SendRequest::Forward;
        if (found) r.text = m.Text;
        break;
    case cmd::SendAgain:
        r.kind = SendRequest::SendAgain;
        if (found) {
            r.text = m.Text;
            r.recipientText = FirstRecipient(RecipientTextOf(m));
            // Send again from Drafts passes the draft's id along with its text and recipient.
            if (m_view->CurrentFolder() == folder::Drafts) r.draftId = m.LocalId;
        }
        break;
    default:
        break;
    }
    windowSeams().openSendWindow(this, r);
    // The read-state update runs only after the send window has been opened, and only for a Reply
    // that had a target.
    if (command == cmd::Reply && found) {
        // Answering a message the list still shows as unread tells the phone it has been read.
        const QList<std::int32_t> sel = m_view->SelectedLocalIds();
        // Only the first selected row is checked.
        const MessageRecord* row =
            sel.isEmpty() ? nullptr : m_view->Model()->RecordAt(m_view->Model()->IndexOfLocalId(sel.front()));
        if (row && ShowsUnread(row->Flags)) {
            int folderId = m_view->CurrentFolder();
            MessageRecord behind = *row;
            // In Conversations the row stands for a message in another folder, so that message and
            // its folder are the ones reported.
            if (folderId == folder::Conversations) MessageBehindEntry(*row, &folderId, &behind);
            // Each journal hook is called only if it has been set.
            if (journalSeam().RecordReadState) journalSeam().RecordReadState(behind.EntryId, folderId, 1);
            if (journalSeam().AddSeen) journalSeam().AddSeen(behind.EntryId, folderId, 1);
        }
    }
    m_view->SetContextMessage(-1);
}

void MainWindow::runDelete()
{
    // Deletes either a whole conversation thread or the selected rows, depending on the shown
    // folder and whether anything is selected.
    MainView& v = *m_view;
    const int current = v.CurrentFolder();
    if (v.ContextMessage() != -1) {
        // A right-clicked row becomes the selection and the context mark is cleared before
        // anything is deleted.
        v.SelectLocalId(v.ContextMessage(), true);
        v.SetContextMessage(-1);
    }
    if (current == folder::Conversations && v.SelectedCount() == 0) {
        // No row chosen: the whole thread of the chosen correspondent, or in the list the thread of
        // the row under the cursor (a group header's first row). The hidden list's cursor is not
        // consulted beside a conversation view: a bubble click left it on another thread.
        QString number;
        if (auto* pane = qobject_cast<ConversationPane*>(v.ConversationView())) {
            number = pane->Bubbles()->Number();
        } else {
            const QModelIndex at = v.List()->currentIndex();
            // On a group header, its first child row stands for the thread.
            QModelIndex first = v.Model()->IsGroup(at) ? v.Model()->index(0, 0, at.siblingAtColumn(0)) : at;
            if (const MessageRecord* entry = v.Model()->RecordAt(first)) number = entry->Number;
        }
        // Nothing is deleted if no number was found or the user declines.
        if (number.isEmpty() || !windowSeams().ask(this, GetText(440), false)) return;
        DeleteConversation(number);
        // The Conversations folder is reloaded through a notice rather than by removing rows one
        // by one.
        Notice reload{UM_RELOAD_FOLDER, folder::Conversations, 0};
        v.HandleNotice(reload);
        linkState().newMessageArrived = false;
        return;
    }
    // Every selected row in turn (the selection is read once: removing rows moves it).
    QList<std::int32_t> ids = v.SelectedLocalIds();
    // With nothing selected, the target row alone is deleted; with no target either, nothing is.
    if (ids.isEmpty() && v.TargetLocalId() != -1) ids << v.TargetLocalId();
    for (std::int32_t id : ids) {
        DeleteMessage(current, id); // a message the list no longer holds only loses its row
        v.RemoveRow(id);
    }
    // After a deletion the new-message flag is cleared.
    linkState().newMessageArrived = false;
}

void MainWindow::runMarkRead(bool read)
{
    MainView& v = *m_view;
    const std::int32_t context = v.ContextMessage();
    if (context == -1) return; // without a context message nothing is marked
    const QList<std::int32_t> selected = v.SelectedLocalIds();
    // ids holds the context message first, then every selected id. For example, context 5 and
    // selection {8, 9} give ids 5, 8, 9 and a limit of 3, so all three are marked.
    QList<std::int32_t> ids = {context};
    ids += selected;
    const int limit = int(selected.size()) + 1;
    for (int i = 0; i < ids.size() && i < limit; ++i) {
        // A row is redrawn only when its read state was changed.
        if (SetReadState(v.CurrentFolder(), ids[i], read)) v.RefreshRecord(ids[i]);
    }
    // The selection is cleared only if there was one.
    if (!selected.isEmpty()) v.List()->clearSelection();
    v.SetContextMessage(-1);
}

void MainWindow::runPrint(bool preview)
{
    // In the Conversations folder the conversation view prints, with its print options.
    if (auto* pane = qobject_cast<ConversationPane*>(m_view->ConversationView())) {
        pane->PrintConversation(preview);
        return;
    }
    QTextDocument* document = m_view->Browser()->document();
    if (preview) {
        QPrintPreviewDialog dialog(this);
        // The preview renders the document again on each paint request, for example when page
        // settings change.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [document](QPrinter* printer) { document->print(printer); });
        dialog.exec();
        return;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // The document is printed only if the dialog was accepted.
    if (dialog.exec() == QDialog::Accepted) document->print(&printer);
}

void MainWindow::ApplyLookCommand(int look)
{
    m_look = look;
    ApplyLook(look);
    m_ribbon->SetLook(look);
    // The first call, made from the constructor, only applies the stored look. Later calls also
    // set the theme, redraw the message and save the settings.
    if (!m_firstLook) {
        settingsRecord().ActiveTheme = ThemeForLook(look);
        m_view->ShowSelectedMessage(true);
        settingsRecord().Save();
        update();
    }
    m_firstLook = false;
    // The profile is written on every call, including the first.
    openProfile()->setValue(u"Workspace/ApplicationLook"_s, look);
}

void MainWindow::RefreshRecentList()
{
    // Newest first: the front of the recent-numbers list is the most recent recipient.
    QStringList entries;
    for (const Contact& c : recentNumbers().Contacts()) {
        // An entry reads "number <name>", or just the number when there is no name. Backslashes
        // are removed because RunCommand reads an entry after its last backslash.
        QString text = c.name.isEmpty() ? c.number : c.number + u" <"_s + c.name + u">"_s;
        text.remove(u'\\');
        // Empty and duplicate texts are skipped, and the list stops at 10 entries.
        if (!text.isEmpty() && !entries.contains(text)) entries << text;
        if (entries.size() == 10) break;
    }
    auto profile = openProfile();
    // The old group is removed first, so a shorter list leaves no stale EntryN keys behind.
    profile->remove(u"RecentList"_s);
    for (int i = 0; i < entries.size(); ++i)
        profile->setValue(u"RecentList/Entry%1"_s.arg(i + 1), entries[i]);
    m_ribbon->SetRecentList(entries);
}

void MainWindow::popupAction(const Notice& notice)
{
    const int what = int(notice.wParam);
    if (what == 99) {
        // The message of the pop-up or entry clicked, never simply the newest one.
        const std::int32_t id = std::int32_t(notice.lParam);
        // The message is deleted from the Inbox, and its row removed only if the deletion
        // succeeded while the Inbox is shown.
        if (id != -1 && DeleteMessage(folder::Inbox, id) && m_view->CurrentFolder() == folder::Inbox)
            m_view->RemoveRow(id);
    } else if (what == 98) {
        // What 98 shows the folder named in the settings.
        m_view->ShowFolder(currentSettings().Folder, true);
    } else {
        BringToFront();
        // Any other action brings the window up; a message id other than -1 also opens the Inbox
        // and selects that message.
        if (notice.lParam != -1) {
            m_view->ShowFolder(folder::Inbox, true);
            m_view->SelectLocalId(std::int32_t(notice.lParam));
        }
    }
    // Every branch resets the pop-up and clears the new-message flag.
    m_alerts->ResetPopup();
    linkState().newMessageArrived = false;
}

} // namespace tv
