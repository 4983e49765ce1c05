/*
 * A step-by-step dialog that sets up the phone link and writes the choice into the settings record
 * it was given. Step 1 offers the APK folder and a QR code, and step 2 the choice of Bluetooth,
 * Wi-Fi or USB. Step 3 is a page for the chosen link, and for Wi-Fi only, step 4 shows this
 * computer's address and a pairing QR code. Next and Back only change m_step and call ShowStep,
 * which sets every control's visibility and text from the step and the chosen link. Next on the
 * last page calls Finish, which saves the record and accepts the dialog.
 */
#include "ui/dialogs/ConnectionGuide.h"

#include "core/Language.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "device/LinkIdentity.h"
#include "platform/DataPaths.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/dialogs/QrCode.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kMaxWifiCodeLength = 7; // see the Connection page

QString Text404()
{
    return TextOr(404, u"Install the Tellvane app on your Android phone. Scan the QR code with the phone to "
                       u"open the download page, or copy the installation file from the program's \"apk\" "
                       u"folder to the phone and open it there."_s);
}

} // namespace

ConnectionGuide::ConnectionGuide(SettingsRecord& record, QWidget* parent) : QDialog(parent), m_record(record)
{
    setObjectName(u"connectionGuide"_s);
    setWindowTitle(GetText(kSettingsWindowTexts + 400));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    header->setPalette(white);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(22, 18, 22, 16);
    headerLayout->setSpacing(8);
    m_title = new QLabel(header);
    m_title->setObjectName(u"title"_s);
    QFont big = m_title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.45);
    m_title->setFont(big);
    SetControlId(m_title, 1023);
    m_text = new QLabel(header);
    m_text->setObjectName(u"text"_s);
    m_text->setWordWrap(true);
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 3);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetControlId(m_text, 1065);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_text);
    layout->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(22, 16, 22, 12);
    body->setSpacing(10);

    auto* installRow = new QHBoxLayout;
    m_openFolder = new QPushButton(GetText(kSettingsWindowTexts + 401), this);
    m_openFolder->setObjectName(u"openFolder"_s);
    m_qrCode = new QPushButton(u"QR-code..."_s, this);
    m_qrCode->setObjectName(u"qrCode"_s);
    installRow->addWidget(m_openFolder);
    installRow->addWidget(m_qrCode);
    installRow->addStretch(1);
    body->addLayout(installRow);

    // The group makes the three radios exclusive, and Bluetooth is checked so the dialog starts
    // with that link.
    m_links = new QButtonGroup(this);
    m_bluetooth = new QRadioButton(u"I would like to use a bluetooth connection"_s, this);
    m_bluetooth->setObjectName(u"guideBluetooth"_s);
    m_wifi = new QRadioButton(u"I would like to use a Wi-Fi connection"_s, this);
    m_wifi->setObjectName(u"guideWifi"_s);
    m_usb = new QRadioButton(u"I would like to connect with a USB-cable"_s, this);
    m_usb->setObjectName(u"guideUsb"_s);
    for (QRadioButton* radio : {m_bluetooth, m_wifi, m_usb}) {
        m_links->addButton(radio);
        body->addWidget(radio);
    }
    m_bluetooth->setChecked(true);

    // The field starts from the saved Wi-Fi code and is limited to kMaxWifiCodeLength characters.
    // Its edits rerun ShowStep so that Next follows whether the field is empty.
    m_code = new QLineEdit(m_record.WifiCode, this);
    m_code->setObjectName(u"guideCode"_s);
    m_code->setMaxLength(kMaxWifiCodeLength);
    m_code->setMaximumWidth(160);
    m_code->setPlaceholderText(u"12345"_s);
    m_codeLabel = new QLabel(GetText(kSettingsWindowTexts + 1), this);
    m_codeLabel->setBuddy(m_code);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_codeLabel);
    codeRow->addWidget(m_code);
    codeRow->addStretch(1);
    body->addLayout(codeRow);

    m_address = new QLabel(this);
    m_address->setObjectName(u"guideAddress"_s);
    QFont addressFont = m_address->font();
    addressFont.setBold(true);
    addressFont.setPointSizeF(addressFont.pointSizeF() * 1.6);
    m_address->setFont(addressFont);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(m_address);
    m_after = new QLabel(this);
    m_after->setWordWrap(true);
    body->addWidget(m_after);
    m_pairingHint = new QLabel(GetText(32017), this);
    m_pairingHint->setWordWrap(true);
    body->addWidget(m_pairingHint);
    m_pairingCode = new QLabel(this);
    m_pairingCode->setObjectName(u"pairingQr"_s);
    body->addWidget(m_pairingCode, 0, Qt::AlignHCenter);

    // A flat button shown as a link: its text takes the palette's link colour, and
    // LinkButtonTarget picks the page it opens.
    m_linkButton = new QPushButton(this);
    m_linkButton->setObjectName(u"linkButton"_s);
    m_linkButton->setFlat(true);
    m_linkButton->setCursor(Qt::PointingHandCursor);
    QPalette link = m_linkButton->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    m_linkButton->setPalette(link);
    m_linkButton->setStyleSheet(u"QPushButton { text-align: left; padding: 2px 0; border: none; }"_s);
    body->addWidget(m_linkButton, 0, Qt::AlignLeft);
    body->addStretch(1);
    layout->addLayout(body, 1);

    auto* rule2 = new QFrame(this);
    rule2->setFrameShape(QFrame::HLine);
    rule2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule2);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 10, 22, 14);
    m_back = new QPushButton(u"< Back"_s, this);
    m_back->setObjectName(u"back"_s);
    m_next = new QPushButton(this);
    m_next->setObjectName(u"next"_s);
    m_next->setDefault(true);
    m_cancel = new QPushButton(GetText(kSettingsWindowTexts + 402), this);
    m_cancel->setObjectName(u"cancel"_s);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(10);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &ConnectionGuide::Back);
    connect(m_next, &QPushButton::clicked, this, &ConnectionGuide::Next);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Opens the "apk" folder under the program folder.
    connect(m_openFolder, &QPushButton::clicked, this,
            [] { dialogServices().open(paths().programFolder + u"apk"_s); });
    connect(m_qrCode, &QPushButton::clicked, this, [this] {
        QrCodeDialog qr(this);
        qr.exec();
    });
    connect(m_linkButton, &QPushButton::clicked, this, [this] { dialogServices().open(LinkButtonTarget()); });
    connect(m_code, &QLineEdit::textChanged, this, [this] { ShowStep(); });

    setMinimumSize(520, 400);
    // The first ShowStep hides the controls of the other steps before the dialog is shown.
    ShowStep();
    TranslateDialog(this, kDialogNumber);
}

ConnectionGuide::Link ConnectionGuide::ChosenLink() const
{
    // Reads the radios directly, so the user can change the link only on step 2, where they are
    // visible. If neither Wi-Fi nor USB is checked, the answer is Bluetooth.
    if (m_wifi->isChecked()) return Link::Wifi;
    if (m_usb->isChecked()) return Link::Usb;
    return Link::Bluetooth;
}

QRadioButton* ConnectionGuide::LinkRadio(Link link) const
{
    switch (link) {
    case Link::Wifi:
        return m_wifi;
    case Link::Usb:
        return m_usb;
    case Link::Bluetooth:
        break;
    }
    return m_bluetooth;
}

bool ConnectionGuide::OnLastPage() const
{
    // Wi-Fi needs the address page, so its last step is 4; Bluetooth and USB end on their link
    // page, step 3.
    return m_step >= (ChosenLink() == Link::Wifi ? 4 : 3);
}

QString ConnectionGuide::LinkButtonTarget() const
{
    // Opens the Bluetooth page on step 2 and for Bluetooth on step 3. The USB driver page is
    // chosen only past step 2 with USB or Wi-Fi, and with Wi-Fi the button is hidden there.
    return VendorPage(m_bluetooth->isChecked() || m_step < 3 ? u"bluetooth.aspx"_s : u"usbdriver.aspx"_s);
}

void ConnectionGuide::Next()
{
    // Next does nothing while disabled, which happens on the Wi-Fi code page while the code is
    // empty.
    if (!m_next->isEnabled()) return;
    if (OnLastPage()) {
        Finish();
        return;
    }
    ++m_step;
    // Each Next that enters step 3 with Bluetooth starts the server again. Its port, kept as a
    // property of the text label, lets ShowStep show either the port or the failure text.
    if (m_step == 3 && ChosenLink() == Link::Bluetooth) {
        // The server runs from here on, so the phone can find the PC while the user reads the page.
        const int port = dialogServices().startBluetoothServer();
        m_text->setProperty("bluetoothPort", port);
    }
    ShowStep();
}

void ConnectionGuide::Back()
{
    // Step 1 is the first page; Back stops there.
    if (m_step <= 1) return;
    --m_step;
    ShowStep();
}

void ConnectionGuide::ShowStep()
{
    const Link link = ChosenLink();
    const bool linkPage = m_step == 3;
    m_openFolder->setVisible(m_step == 1);
    m_qrCode->setVisible(m_step == 1);
    for (QRadioButton* radio : {m_bluetooth, m_wifi, m_usb})
        radio->setVisible(m_step == 2);
    m_code->setVisible(linkPage && link == Link::Wifi);
    // isVisibleTo looks at the field's state within the dialog, so it answers correctly while the
    // dialog itself is still hidden, as in the constructor.
    m_codeLabel->setVisible(m_code->isVisibleTo(this));
    m_address->setVisible(m_step == 4);
    m_after->setVisible(m_step == 4);
    m_pairingHint->setVisible(m_step == 4);
    m_pairingCode->setVisible(m_step == 4);
    // The link button shows on the choice page and on the Bluetooth and USB pages; its text names
    // USB only on the USB page.
    m_linkButton->setVisible(m_step == 2 || (linkPage && link != Link::Wifi));
    m_linkButton->setText(linkPage && link == Link::Usb ? TextOr(419, u"Read more about USB-connection"_s)
                                                        : TextOr(420, u"Is my Bluetooth supported?"_s));
    m_back->setEnabled(m_step > 1);
    m_next->setText(OnLastPage() ? TextOr(409, u"Finish"_s) : TextOr(415, u"Next >"_s));
    // Next is disabled only on the Wi-Fi code page while the code is empty.
    m_next->setEnabled(!(linkPage && link == Link::Wifi && m_code->text().isEmpty()));

    switch (m_step) {
    case 1:
        m_title->setText(TextOr(403, u"Install APK"_s));
        m_text->setText(Text404());
        break;
    case 2:
        m_title->setText(TextOr(405, u"How do you want to connect to the device?"_s));
        m_text->setText(GetText(kSettingsWindowTexts + 403));
        break;
    case 3:
        if (link == Link::Bluetooth) {
            m_title->setText(TextOr(414, u"Bluetooth Connection"_s));
            const int port = m_text->property("bluetoothPort").toInt();
            // A positive port means the server started. %i in the text is replaced by the port, so
            // port 4 gives "Bluetooth is started on port 4." with the built-in text; 0 or less
            // shows the failure text.
            if (port > 0)
                m_text->setText(TextOr(413, u"Bluetooth is started on port %i."_s)
                                    .replace(u"%i"_s, QString::number(port)));
            else
                m_text->setText(TextOr(412, u"Tellvane was unable to initiate the bluetooth adapter."_s));
        } else if (link == Link::Wifi) {
            m_title->setText(TextOr(406, u"Wi-Fi Connection Code"_s));
            m_text->setText(TextOr(407,
                                   u"Enter the connection code that the Tellvane app on your phone shows. "
                                   u"The phone announces itself on the network with this code, and "
                                   u"Tellvane accepts only a phone that knows it."_s));
        } else {
            m_title->setText(TextOr(417, u"USB Connection"_s));
            m_text->setText(TextOr(418,
                                   u"Connect the phone with a USB cable and switch on USB debugging in the "
                                   u"phone's developer options. Tellvane reaches the app through the "
                                   u"Android debug bridge."_s));
        }
        break;
    // Step 4 is reached only with Wi-Fi. An empty host address shows as "-".
    default: {
        m_title->setText(TextOr(408, u"Wi-Fi IP-address"_s));
        m_text->setText(TextOr(410, u"Your phone finds this computer at the address:"_s));
        const QString address = dialogServices().hostAddress();
        m_address->setText(address.isEmpty() ? u"-"_s : address);
        m_after->setText(TextOr(411,
                                u"The phone and this computer must be on the same network. Press Finish, "
                                u"then connect from the phone."_s));
        // Runs after the step 4 visibility above, so it can hide the hint and the QR picture again
        // when there is nothing to show.
        ShowPairingCode(address);
        break;
    }
    }
}

void ConnectionGuide::ShowPairingCode(const QString& address)
{
    const std::shared_ptr<const LinkIdentity> identity = deviceLink().Identity();
    // The pairing text needs a valid link identity and a non-empty address. It is built from the
    // address, the saved Wi-Fi port and the certificate fingerprint; otherwise it stays empty.
    m_pairingText = identity && identity->IsValid() && !address.isEmpty()
                        ? PairingQrText(address, m_record.wifiport, CertificateFingerprint(identity->certificateDer))
                        : QString();
    const QrMatrix matrix = EncodeQr(m_pairingText);
    // A matrix of size 0 gives an empty picture and hides both the picture and its hint.
    m_pairingCode->setPixmap(matrix.size > 0 ? QPixmap::fromImage(QrImage(matrix, 3)) : QPixmap());
    m_pairingHint->setVisible(matrix.size > 0);
    m_pairingCode->setVisible(matrix.size > 0);
}

void ConnectionGuide::Finish()
{
    // Each link sets its own enable flag. Bluetooth and Wi-Fi send the connection-settings notice,
    // while USB calls chooseUsb with the dialog as parent instead.
    switch (ChosenLink()) {
    case Link::Bluetooth:
        m_record.EnableBT = true;
        notices().Send(UM_CONNECTION_SETTINGS);
        break;
    case Link::Usb:
        m_record.EnableUSB = true;
        dialogServices().chooseUsb(this);
        break;
    case Link::Wifi:
        // USB keeps its former value: choosing Wi-Fi here only turns Bluetooth off.
        m_record.EnableBT = false;
        m_record.WifiCode = m_code->text();
        notices().Send(UM_CONNECTION_SETTINGS);
        break;
    }
    // ShowGuide is cleared on every finish. Each problem that Save returns is shown as its own
    // warning, and the dialog still closes as accepted.
    m_record.ShowGuide = false;
    for (const QString& problem : m_record.Save())
        dialogServices().showMessage(this, DialogServices::Icon::Warning, problem);
    dialogServices().showMessage(
        this, DialogServices::Icon::Information,
        TextOr(416, u"You can now connect from the phone: open the Tellvane app there and start the "
                    u"connection. The status bar shows when the phone is connected; Settings..., page "
                    u"Connection, changes how it connects."_s));
    accept();
}

bool RunConnectionGuide(QWidget* parent)
{
    // The guide edits the shared settings record in place; Finish saves it.
    ConnectionGuide guide(settingsRecord(), parent);
    const bool finished = guide.exec() == QDialog::Accepted;
    // The link pane is refreshed whether the guide finished or was cancelled; only Finish makes
    // the result true.
    notices().PostStatus(status::LinkPane);
    return finished;
}

} // namespace tv
