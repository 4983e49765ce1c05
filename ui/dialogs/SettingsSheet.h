#pragma once
// The settings sheet: four pages (Basic, Style, Connection, Advanced) over the settings record.
// Each page fills its controls from the record when the sheet opens and copies them back when the
// sheet is closed with OK; nothing changes on Cancel (the font is the exception: "Select font..."
// writes "font.dat" at once). OK copies the pages in tab order; the Advanced page saves the record
// before it copies the password and the language, and the sheet saves again after all pages.

#include "core/Settings.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace tv {

// "Basic": notifications, the window, the conversation style and font.
class BasicSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 186;
    explicit BasicSettingsPage(SettingsRecord& record, QWidget* parent = nullptr);
    void Fill();
    void Apply();

    QCheckBox* TrayMessageBox() const { return m_trayMessage; }
    QCheckBox* PlaySoundBox() const { return m_playSound; }
    QPushButton* PickFileButton() const { return m_pickFile; }
    QLabel* SoundFileLabel() const { return m_soundFile; }
    QCheckBox* HideMinimizedBox() const { return m_hideMinimized; }
    QCheckBox* NotificationPanelBox() const { return m_notificationPanel; }
    QCheckBox* IncomingCallsBox() const { return m_incomingCalls; }
    QCheckBox* DesktopNotificationsBox() const { return m_desktopNotifications; }
    QComboBox* ListStyleBox() const { return m_listStyle; }
    QPushButton* SelectFontButton() const { return m_selectFont; }
    QLabel* FontSample() const { return m_fontSample; }

private:
    void PickSoundFile();
    void SelectFont();
    void ShowFont();
    int DpiY() const;

    SettingsRecord& m_record;
    QString m_soundPath;
    QCheckBox* m_trayMessage = nullptr;
    QCheckBox* m_playSound = nullptr;
    QPushButton* m_pickFile = nullptr;
    QLabel* m_soundFile = nullptr;
    QCheckBox* m_hideMinimized = nullptr;
    QCheckBox* m_notificationPanel = nullptr;
    QCheckBox* m_incomingCalls = nullptr;
    QCheckBox* m_desktopNotifications = nullptr;
    QComboBox* m_listStyle = nullptr;
    QPushButton* m_selectFont = nullptr;
    QLabel* m_fontSample = nullptr;
};

// "Style": the background pictures of the message views, with a preview of the chosen one.
class StyleSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit StyleSettingsPage(SettingsRecord& record, QWidget* parent = nullptr);
    void Fill();
    void Apply();

    QListWidget* ThemeList() const { return m_themes; }
    // The preview page as the message view shows it; the picture it was last made for.
    QTextBrowser* Preview() const { return m_preview; }
    QString PreviewTheme() const { return m_previewTheme; }
    // The full path of the selected picture; empty when none is selected.
    QString SelectedTheme() const;

private:
    void ShowPreview(const QString& theme);

    SettingsRecord& m_record;
    QListWidget* m_themes = nullptr;
    QTextBrowser* m_preview = nullptr;
    QString m_previewTheme;
};

// "Connection": the link (Wi-Fi with its code, Bluetooth, USB) and this computer's address.
class ConnectionSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 320;
    explicit ConnectionSettingsPage(SettingsRecord& record, QWidget* parent = nullptr);
    void Fill();
    // The parts that change while the sheet is open: this computer's address and the Bluetooth
    // server's state. Run again whenever the page is shown.
    void RefreshLinkState();
    void Apply();
    // Whether the sheet's OK may be pressed: not while Wi-Fi is chosen without a code.
    bool OkAllowed() const;

    QRadioButton* WifiRadio() const { return m_wifi; }
    QRadioButton* BluetoothRadio() const { return m_bluetooth; }
    QRadioButton* UsbRadio() const { return m_usb; }
    QLineEdit* CodeField() const { return m_code; }
    QLabel* CodeLabel() const { return m_codeLabel; }
    QLabel* BluetoothLabel() const { return m_bluetoothState; }
    QLabel* BluetoothLink() const { return m_bluetoothLink; }
    QLabel* AddressLabel() const { return m_address; }
    // The paired phones (device/Pairings.h); "Remove" takes the selected one off the list, and OK
    // removes its pairing, so that its next connection is a new pairing.
    QTreeWidget* PairingList() const { return m_pairings; }
    QPushButton* RemovePairingButton() const { return m_removePairing; }

Q_SIGNALS:
    void okAllowedChanged(bool allowed);

private:
    void LinkChosen(QAbstractButton* button);
    void UpdateCodeState();
    void FillPairings();
    void RemovePairing();

    SettingsRecord& m_record;
    QButtonGroup* m_links = nullptr;
    QRadioButton* m_wifi = nullptr;
    QRadioButton* m_bluetooth = nullptr;
    QRadioButton* m_usb = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_bluetoothState = nullptr;
    QLabel* m_bluetoothLink = nullptr;
    QLabel* m_usbLink = nullptr;
    QLabel* m_address = nullptr;
    QTreeWidget* m_pairings = nullptr;
    QPushButton* m_removePairing = nullptr;
    QStringList m_removedPairings;
};

// "Advanced": synchronisation, delivery reports, logging, address-book contacts, the language,
// the start-up password and removing the stored contacts.
class AdvancedSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 187;
    explicit AdvancedSettingsPage(SettingsRecord& record, QWidget* parent = nullptr);
    void Fill();
    // The options, then (after the sheet's intermediate save) the password and the language.
    void ApplyOptions();
    void ApplyPasswordAndLanguage();

    QCheckBox* SyncConnectBox() const { return m_syncConnect; }
    QCheckBox* DeliveryReportBox() const { return m_dlr; }
    QCheckBox* LoggingBox() const { return m_logging; }
    QCheckBox* OutlookBox() const { return m_outlook; }
    QLineEdit* AddressBookEdit() const { return m_addressBook; }
    QCheckBox* AutoStartBox() const { return m_autoStart; }
    // Registers or unregisters the automatic start when the box differs from the loaded state.
    QStringList ApplyAutoStart();
    // The languages by their own names; each item's data is its place in LanguageList().
    QComboBox* LanguageBox() const { return m_language; }
    // The place in LanguageList() of the chosen language.
    int LanguagePosition() const;
    QPushButton* EditLanguageButton() const { return m_editLanguage; }
    // "By language" (data empty), then each dictionary installed (data: its name, "de_DE").
    QComboBox* SpellingBox() const { return m_spelling; }
    QLineEdit* PasswordField() const { return m_password; }
    QPushButton* ResetContactsButton() const { return m_resetContacts; }

private:
    void LanguageChanged();
    void EditLanguage();
    void ResetContactsAsked();

    SettingsRecord& m_record;
    int m_preselected = 0;
    bool m_languageNoticeShown = false;
    QCheckBox* m_syncConnect = nullptr;
    QCheckBox* m_dlr = nullptr;
    QCheckBox* m_logging = nullptr;
    QCheckBox* m_outlook = nullptr;
    QLineEdit* m_addressBook = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QComboBox* m_language = nullptr;
    QPushButton* m_editLanguage = nullptr;
    QComboBox* m_spelling = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_resetContacts = nullptr;
};

class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    explicit SettingsSheet(SettingsRecord& record, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const;
    BasicSettingsPage* Basic() const { return m_basic; }
    StyleSettingsPage* Style() const { return m_style; }
    ConnectionSettingsPage* Connection() const { return m_connection; }
    AdvancedSettingsPage* Advanced() const { return m_advanced; }

    void accept() override;

private:
    SettingsRecord& m_record;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    BasicSettingsPage* m_basic = nullptr;
    StyleSettingsPage* m_style = nullptr;
    ConnectionSettingsPage* m_connection = nullptr;
    AdvancedSettingsPage* m_advanced = nullptr;
};

// The main window's "Settings..." command: shows the sheet on the process-wide record; after OK
// runs `accepted` (the main view re-applies its list style and re-renders the shown message); then,
// after OK or Cancel, saves the record and replaces it with a fresh one loaded from the profile, so
// that the record always says what is stored. True when the sheet ended with OK.
bool RunSettingsCommand(QWidget* parent, const std::function<void()>& accepted = {});

} // namespace tv
