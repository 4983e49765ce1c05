#include "app/window/WindowSeams.h"

#include "core/LogWriter.h"
#include "store/Store.h"
#include "ui/dialogs/ExchangeDialogs.h"
#include "ui/dialogs/SettingsSheet.h"
#include "ui/dialogs/SmallDialogs.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

std::function<void(QWidget*)> later(const QString& what)
{
    return [what](QWidget* owner) {
        Log().Write(what + u" requested; this window is not part of the program yet"_s);
        QMessageBox::information(owner, u"Tellvane"_s, what + u" is not available in this version."_s);
    };
}

WindowSeams defaults()
{
    WindowSeams s;
    s.openSendWindow = [](QWidget* owner, const SendRequest& r) {
        Log().Write(u"Send window requested for: "_s + r.recipientText);
        QMessageBox::information(owner, u"Tellvane"_s,
                                 u"The send window is not available in this version."_s);
    };
    s.openRules = later(u"Rules"_s);
    s.openGroups = later(u"Groups"_s);
    s.openExport = [](QWidget* owner) { RunExportCommand(owner); };
    s.openImport = [](QWidget* owner) { RunImportCommand(owner); };
    s.openCall = [](QWidget* owner, const QString&) { later(u"Make a Call"_s)(owner); };
    s.openFavourite = [](QWidget* owner, const QString&, const QString&) { later(u"Favorites"_s)(owner); };
    s.toggleAutoReply = later(u"Auto Reply"_s);
    s.openAbout = [](QWidget* owner) {
        AboutDialog about(owner);
        about.exec();
    };
    s.openSettings = [](QWidget* owner) { return RunSettingsCommand(owner); };
    s.selectFolder = [](QWidget* owner, int current) {
        SelectFolderDialog::Options options;
        options.startFolder = current;
        SelectFolderDialog dialog(store().folders.Records(), options, owner);
        return dialog.exec() == QDialog::Accepted ? dialog.SelectedFolder() : 0;
    };
    s.ask = [](QWidget* owner, const QString& text, bool okCancel) {
        if (okCancel)
            return QMessageBox::warning(owner, u"Tellvane"_s, text, QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Cancel) == QMessageBox::Ok;
        return QMessageBox::warning(owner, u"Tellvane"_s, text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    };
    return s;
}

} // namespace

WindowSeams& windowSeams()
{
    static WindowSeams seams = defaults();
    return seams;
}

void ResetWindowSeams()
{
    windowSeams() = defaults();
}

} // namespace tv
