#pragma once
// The connection guide shown at first start: install the phone-side app, choose the link, then the
// link's own step (the Wi-Fi code and this computer's address, the Bluetooth server, the USB cable).
// Finishing stores the choice, clears `ShowGuide` and saves the settings; Cancel changes nothing,
// so the guide comes again at the next start.

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv {

class SettingsRecord;

class ConnectionGuide : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 325;
    enum class Link { Bluetooth, Wifi, Usb };

    explicit ConnectionGuide(SettingsRecord& record, QWidget* parent = nullptr);

    int Step() const { return m_step; }
    Link ChosenLink() const;
    // True on the last page of the chosen link, where "Next >" reads "Finish".
    bool OnLastPage() const;

    QLabel* Title() const { return m_title; }
    // The Wi-Fi page's QR code and the text it carries (device/LinkIdentity.h, PairingQrText).
    QLabel* PairingCode() const { return m_pairingCode; }
    QString PairingText() const { return m_pairingText; }
    QLabel* Text() const { return m_text; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* OpenFolderButton() const { return m_openFolder; }
    QPushButton* QrCodeButton() const { return m_qrCode; }
    QRadioButton* LinkRadio(Link link) const;
    QLineEdit* CodeField() const { return m_code; }
    QPushButton* LinkButton() const { return m_linkButton; }
    // The page the link button opens now.
    QString LinkButtonTarget() const;

    void Next();
    void Back();

private:
    void ShowStep();
    void ShowPairingCode(const QString& address);
    void Finish();

    SettingsRecord& m_record;
    int m_step = 1;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_after = nullptr;
    QLabel* m_pairingHint = nullptr;
    QLabel* m_pairingCode = nullptr; // the QR code with this PC's address, port and certificate
    QString m_pairingText;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_qrCode = nullptr;
    QButtonGroup* m_links = nullptr;
    QRadioButton* m_bluetooth = nullptr;
    QRadioButton* m_wifi = nullptr;
    QRadioButton* m_usb = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_linkButton = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Start-up's use of the guide: shows it modally on the process-wide record, then tells the main
// window to refresh its link pane. True when the guide was finished.
bool RunConnectionGuide(QWidget* parent);

} // namespace tv
