#pragma once
// What the dialogs ask of the rest of the program: message boxes, file and font pickers, opening
// files and web pages, and the parts of the link that are built elsewhere (the Bluetooth server,
// the debug-bridge start dialog). Each entry has a working default; the main window may replace the
// link entries when those parts exist, and tests replace the interactive ones so that no modal box
// blocks them.

#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tv {

struct DialogServices {
    enum class Icon { Information, Warning, Error };

    // A message box with an OK button.
    std::function<void(QWidget* parent, Icon icon, const QString& text)> showMessage;
    // A Yes/No question with No preselected; true for Yes.
    std::function<bool(QWidget* parent, const QString& text)> askYesNo;
    // One line of text (a folder's name) under `title` and `label`, starting as `initial`;
    // nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                         const QString& initial)>
        askText;
    // A file dialog for wave files (SoundFileFilter) starting in `folder`, or at a file there, which
    // it preselects; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> pickSoundFile;
    // The font dialog on `current`; nothing when cancelled.
    std::function<std::optional<QFont>(QWidget* parent, const QFont& current)> pickFont;
    // Opens a file, a folder or a web page with the desktop's default handler.
    std::function<bool(const QString& pathOrUrl)> open;

    // The Bluetooth server (started by the connection guide): the port it listens on, or a negative
    // value when the adapter could not be started.
    std::function<int()> startBluetoothServer;
    // The Bluetooth link's state for the Connection page: whether the server runs, its port, and
    // the address of the connected phone (empty while none is connected).
    std::function<bool()> bluetoothActive;
    std::function<int()> bluetoothPort;
    std::function<QString()> bluetoothPeer;
    // USB chosen: switches the device link to USB mode and opens the debug-bridge start dialog.
    std::function<void(QWidget* parent)> chooseUsb;
    // The phone-side app's version as the phone reported it; empty before it answered.
    std::function<QString()> phoneAppVersion;
    // The system's language identifier (the language list's preselection when `LangCode` is 0).
    std::function<int()> systemLanguageId;
    // This computer's IPv4 address as the phone should use it; empty when there is none.
    std::function<QString()> hostAddress;
};

// The process-wide services, filled with the defaults on first use.
DialogServices& dialogServices();
// Puts every entry back to its default.
void ResetDialogServices();

// Opens a window-modal dialog above its parent's window. While that window is not on screen yet
// (the start-up restores the last folder before the main window shows) the dialog waits for it:
// shown first, the parent would cover it.
void OpenAboveParent(QDialog* dialog);

// The language table's text, or `english` when the table has none for this number.
QString TextOr(int id, const QString& english);

// The folder a file dialog of one kind ("sound", "program") opens in: where the user last chose a
// file of that kind, while that folder exists; `fallback` otherwise. Kept in the profile, so that
// it lasts from one run to the next.
QString LastFileFolder(const QString& kind, const QString& fallback);
void RememberFileFolder(const QString& kind, const QString& chosenFile);

// A file dialog's file type: the name of language text `textId` and both cases of `extension`
// (the file dialog matches names case-sensitively here), e.g. "Wave Files (*.WAV *.wav)".
QString FileTypeFilter(int textId, const QString& extension);
// The sound pickers' file type.
QString SoundFileFilter();

// The vendor web site (one configuration value, profile key "settings/VendorSite", the site of the
// rules' mail request too: rules/Http.h), with a trailing "/".
QString VendorSite();
// A page of the vendor web site ("bluetooth.aspx", "usbdriver.aspx").
QString VendorPage(const QString& page);
// Where the phone-side app is downloaded: the profile value "settings/AppDownloadPage" when it is
// an http or https address, else the vendor site's download page.
QString AppDownloadPage();

// The first IPv4 address of an interface that is up and not the loopback; empty when there is none.
QString DefaultHostAddress();

} // namespace tv
