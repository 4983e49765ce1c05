/*
 * Supplies the default implementation of every window seam and keeps the process-wide set.
 * windowSeams() builds that set from defaults() on its first call and then returns the same
 * object, so any replacement assigned into it lasts until ResetWindowSeams copies a fresh
 * defaults() over it. Most defaults open the matching dialog modally with the given owner; the
 * send window and call defaults add their own routing.
 */
#include "app/window/WindowSeams.h"

#include "app/window/IncomingAlerts.h"
#include "app/window/MainWindow.h"

#include "core/LogWriter.h"
#include "core/Settings.h"
#include "store/Store.h"
#include "ui/call/CallDialog.h"
#include "ui/contacts/FavouritesDialog.h"
#include "ui/contacts/GroupDialog.h"
#include "ui/dialogs/ConnectionGuide.h"
#include "ui/dialogs/ExchangeDialogs.h"
#include "ui/dialogs/SettingsSheet.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/mainview/MessageActions.h"
#include "ui/rules/AutoReplyDialog.h"
#include "ui/rules/RulesDialog.h"
#include "ui/send/SendSms.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

WindowSeams defaults()
{
    // Every member is given a function, so no seam is empty after defaults() or a reset.
    WindowSeams s;
    s.openSendWindow = [](QWidget* owner, const SendRequest& r) {
        QString recipients = r.recipientText;
        MessageRecord draft;
        // A draft keeps every recipient it was saved with, not only the first.
        if (r.draftId >= 0 && store().drafts.FindById(r.draftId, &draft)) recipients = RecipientTextOf(draft);
        OpenSendWindow(r.replyToId, r.draftId, recipients, r.text, owner);
    };
    s.openRules = [](QWidget* owner) { RunRulesDialog(owner); };
    s.openGroups = [](QWidget* owner) {
        CGroupDialog dialog(owner);
        dialog.exec();
    };
    s.openExport = [](QWidget* owner) { RunExportCommand(owner); };
    s.openImport = [](QWidget* owner) { RunImportCommand(owner); };
    s.openCall = [](QWidget* owner, const QString& number) {
        // "Make a Call" belongs to the main window, which keeps its number between openings.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<MainWindow*>(top)) return main->Alerts().ShowMakeCall(number);
        CCallDlg dialog(owner);
        dialog.SetInitialNumber(number);
        dialog.exec();
    };
    s.openFavourite = [](QWidget* owner, const QString& name, const QString& number) {
        RunFavouritesDialog(owner, name, number);
    };
    s.toggleAutoReply = [](QWidget* owner) { ToggleAutoReply(owner); };
    s.openAbout = [](QWidget* owner) {
        AboutDialog about(owner);
        about.exec();
    };
    // Passes on RunSettingsCommand's result, true after OK.
    s.openSettings = [](QWidget* owner) { return RunSettingsCommand(owner); };
    s.selectFolder = [](QWidget* owner, int current) {
        SelectFolderDialog::Options options;
        options.startFolder = current;
        SelectFolderDialog dialog(store().folders.Records(), options, owner);
        // 0 on Cancel; on acceptance the dialog's chosen folder is returned, with the dialog
        // opened at `current`.
        return dialog.exec() == QDialog::Accepted ? dialog.SelectedFolder() : 0;
    };
    // Both boxes make the negative button the default, and any answer other than OK or Yes, such
    // as closing the box, gives false.
    s.ask = [](QWidget* owner, const QString& text, bool okCancel) {
        if (okCancel)
            return QMessageBox::warning(owner, u"Tellvane"_s, text, QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Cancel) == QMessageBox::Ok;
        return QMessageBox::warning(owner, u"Tellvane"_s, text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    };
    s.runConnectionGuide = [](QWidget* owner) {
        // The guide works on the live settings record and runs modally.
        ConnectionGuide guide(settingsRecord(), owner);
        guide.exec();
    };
    return s;
}

} // namespace

WindowSeams& windowSeams()
{
    // A function-local static, initialised once on the first call.
    static WindowSeams seams = defaults();
    return seams;
}

void ResetWindowSeams()
{
    // The whole struct is replaced, so every seam returns to its default at once, including ones
    // that were never changed.
    windowSeams() = defaults();
}

} // namespace tv
