/*
 * Builds the default DialogServices entries and keeps one process-wide copy of them. Each default
 * entry is a lambda over a Qt standard dialog or over the link singletons. dialogServices creates
 * that copy on its first call, and ResetDialogServices overwrites the same object with fresh
 * defaults. The file also holds helpers the dialogs share: the language-text fallback, file-dialog
 * folders remembered in the profile, file-type filters, vendor page addresses and the host's IPv4
 * address. OpenAboveParent delays opening a dialog until its owner window's first Show event,
 * using a one-shot event filter.
 */
#include "ui/dialogs/DialogServices.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "device/BluetoothLink.h"
#include "device/DeviceLink.h"
#include "platform/Launcher.h"
#include "platform/Profile.h"
#include "rules/Http.h"
#include "ui/Translate.h"
#include "ui/dialogs/UsbStartDialog.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHostAddress>
#include <QInputDialog>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

bool IsWebAddress(const QString& text)
{
    // StrictMode turns malformed input into an invalid URL instead of a repaired one, and a bare
    // word such as "download" parses with no host, so the host test rejects it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"https"_s || url.scheme() == u"http"_s);
}

DialogServices Defaults()
{
    DialogServices s;
    // Each icon maps to the matching QMessageBox static, and all three boxes carry the program's
    // name as their title.
    s.showMessage = [](QWidget* parent, DialogServices::Icon icon, const QString& text) {
        switch (icon) {
        case DialogServices::Icon::Information:
            QMessageBox::information(parent, u"Tellvane"_s, text);
            break;
        case DialogServices::Icon::Warning:
            QMessageBox::warning(parent, u"Tellvane"_s, text);
            break;
        case DialogServices::Icon::Error:
            QMessageBox::critical(parent, u"Tellvane"_s, text);
            break;
        }
    };
    s.askYesNo = [](QWidget* parent, const QString& text) {
        // Only an explicit Yes gives true; No, or any other way of closing the box, gives false.
        return QMessageBox::question(parent, u"Tellvane"_s, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    s.askText = [](QWidget* parent, const QString& title, const QString& label,
                   const QString& initial) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
        // `ok` tells Cancel apart from an accepted empty line: an empty text that the user
        // confirmed comes back as an empty string, not as nullopt.
        if (!ok) return std::nullopt;
        return text;
    };
    s.pickSoundFile = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getOpenFileName(parent, QString(), folder, SoundFileFilter());
    };
    s.pickFont = [](QWidget* parent, const QFont& current) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, parent);
        if (!ok) return std::nullopt;
        return font;
    };
    s.open = [](const QString& pathOrUrl) { return OpenWithDefaultHandler(pathOrUrl); };
    // A failed adapter start maps to -1, which keeps the header's rule that a negative value means
    // failure.
    s.startBluetoothServer = [] { return bluetoothLink().StartBluetooth() ? deviceLink().BluetoothPort() : -1; };
    s.bluetoothActive = [] { return deviceLink().BluetoothMode(); };
    s.bluetoothPort = [] { return deviceLink().BluetoothPort(); };
    s.bluetoothPeer = [] { return deviceLink().BluetoothPeer(); };
    s.chooseUsb = [](QWidget* parent) { OpenUsbStartDialog(parent); };
    s.phoneAppVersion = [] {
        // The version is written while the link comes up; once the main window calls the phone
        // connected it no longer changes, so reading it then does not race the connection thread.
        return linkState().connected ? deviceLink().AppVersion() : QString();
    };
    s.systemLanguageId = [] { return SystemLanguageId(); };
    s.hostAddress = [] { return DefaultHostAddress(); };
    return s;
}

// Opens its dialog once the window it watches has been shown; goes with the dialog.
class OpenWhenShown : public QObject {
public:
    // The filter object is a child of the dialog, so it is deleted together with the dialog.
    OpenWhenShown(QWidget* watched, QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first Show counts: the filter removes itself and schedules its own deletion, so
        // later showings of the window do not open the dialog again.
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // After the window's own showing has run to its end.
            QTimer::singleShot(0, m_dialog, [dialog = m_dialog] { dialog->open(); });
            deleteLater();
        }
        // Returning false lets the Show event still reach the window.
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
};

} // namespace

void OpenAboveParent(QDialog* dialog)
{
    // The owner is the parent's top-level window, because only that window could cover the dialog;
    // with no parent, or with an owner already visible, the dialog opens at once.
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner || owner->isVisible()) {
        dialog->open();
        return;
    }
    new OpenWhenShown(owner, dialog);
}

DialogServices& dialogServices()
{
    // This function-local static is built on the first call; ResetDialogServices assigns over this
    // same object, so references taken earlier stay valid.
    static DialogServices services = Defaults();
    return services;
}

void ResetDialogServices()
{
    dialogServices() = Defaults();
}

QString TextOr(int id, const QString& english)
{
    const QString text = GetText(id);
    // An empty table text counts as missing, so an empty translation also falls back to English.
    return text.isEmpty() ? english : text;
}

QString LastFileFolder(const QString& kind, const QString& fallback)
{
    const QString folder = openProfile()->value(u"FileDialogs/"_s + kind).toString();
    // A stored folder that has since been removed, or that is now a file, also yields `fallback`.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void RememberFileFolder(const QString& kind, const QString& chosenFile)
{
    // A cancelled dialog passes an empty name, which leaves the remembered folder unchanged.
    if (chosenFile.isEmpty()) return;
    openProfile()->setValue(u"FileDialogs/"_s + kind, QFileInfo(chosenFile).absolutePath());
}

QString FileTypeFilter(int textId, const QString& extension)
{
    // The extension "Wav" gives "(*.WAV *.wav)".
    return GetText(textId) + u" (*."_s + extension.toUpper() + u" *."_s + extension.toLower() + u')';
}

QString SoundFileFilter()
{
    return FileTypeFilter(kMainWindowTexts + 103, u"wav"_s);
}

QString VendorSite()
{
    return WebPage({});
}

QString VendorPage(const QString& page)
{
    return WebPage(page);
}

QString AppDownloadPage()
{
    // Trimming keeps surrounding spaces in the profile from making an otherwise valid address fail
    // IsWebAddress.
    const QString page = openProfile()->value(u"settings/AppDownloadPage"_s).toString().trimmed();
    return IsWebAddress(page) ? page : VendorPage(u"download.aspx"_s);
}

QString DefaultHostAddress()
{
    // Interfaces are taken in the order Qt lists them and the first qualifying IPv4 address wins,
    // so with several adapters up the result depends on that order; IPv6 addresses are skipped.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        }
    }
    return {};
}

} // namespace tv
