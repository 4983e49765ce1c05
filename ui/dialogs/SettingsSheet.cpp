/*
 * Builds the settings sheet from four pages, Basic, Style, Connection and Advanced. Each page
 * holds a reference to the one SettingsRecord, fills its controls from it in Fill and writes them
 * back in its Apply steps. Edits reach the record only when the sheet's accept runs those steps in
 * a fixed order and saves between them; a chosen font, removed pairings and the spelling
 * dictionary are instead written through the record's font saving, the pairings store and the
 * profile. The Connection page decides whether OK is enabled, and RunSettingsCommand shows the
 * sheet modally, then saves and reloads the shared record whether or not it was accepted.
 */
#include "ui/dialogs/SettingsSheet.h"

#include "core/Language.h"
#include "core/Notices.h"
#include "contacts/AddressBookReader.h"
#include "contacts/ContactStore.h"
#include "device/LinkIdentity.h"
#include "device/Pairings.h"
#include "platform/DataPaths.h"
#include "platform/DesktopNotifications.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/send/Spelling.h"
#include "platform/Profile.h"
#include "view/HtmlPages.h"
#include "view/Themes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QFontDatabase>
#include <QHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The phone-side app asks for five digits; "TVL" and more than seven characters no longer fit the
// 20 bytes the listener reads, so a longer code could never be accepted.
constexpr int kMaxWifiCodeLength = 7;
// Shown in the password field while the stored password is kept; never the password itself.
const QString kKeptPasswordMask = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"_s;
// "Spelling:", "By the language of the program and of the text", its tool tip.
constexpr int kSpellingTexts = 33200;

// A language of the list by its name in itself ("Čeština", "Русский"), as its speakers look for it;
// the list's own name where no font here could draw the native one.
QString NativeLanguageName(int position)
{
    // position is an index into LanguageList() and must lie inside it.
    const LanguageListEntry& entry = LanguageList().at(position);
    // Only these codes have a native spelling; every other code returns the list's own name at the
    // next check.
    static const QHash<QString, QString> native = {
        {u"CZ"_s, u"Čeština"_s}, {u"HI"_s, u"हिन्दी"_s}, {u"RU"_s, u"Русский"_s},
        {u"ID"_s, u"Bahasa Indonesia"_s}, {u"HE"_s, u"עברית"_s}, {u"GR"_s, u"Ελληνικά"_s},
    };
    const QString name = native.value(entry.code);
    if (name.isEmpty()) return entry.name;
    // When no installed font family covers the script (no Devanagari font for HI, say), the native
    // name would draw as empty boxes, so the list's name is used; CZ and ID are not checked
    // because their names are in Latin letters.
    static const QHash<QString, QFontDatabase::WritingSystem> scripts = {
        {u"HI"_s, QFontDatabase::Devanagari}, {u"RU"_s, QFontDatabase::Cyrillic},
        {u"HE"_s, QFontDatabase::Hebrew}, {u"GR"_s, QFontDatabase::Greek},
    };
    if (scripts.contains(entry.code) && QFontDatabase::families(scripts.value(entry.code)).isEmpty())
        return entry.name;
    return name;
}

// The places in LanguageList() ordered by the native names.
QList<int> LanguagesByNativeName()
{
    // Starts from 0..n-1, so the sorted result maps each combo slot back to a place in the list.
    QList<int> order;
    for (int i = 0; i < int(LanguageList().size()); ++i)
        order.append(i);
    // A fixed English collator gives the same order whatever the program's or system's language,
    // and stable_sort keeps list order for names that compare equal.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    std::stable_sort(order.begin(), order.end(), [&collator](int a, int b) {
        return collator.compare(NativeLanguageName(a), NativeLanguageName(b)) < 0;
    });
    return order;
}

// A controlId of 0 leaves the box without a control id, and so outside what TranslateDialog can
// match by id.
QCheckBox* AddCheck(QLayout* layout, const QString& text, const QString& name, QWidget* parent,
                    int controlId = 0)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    if (controlId) SetControlId(box, controlId);
    layout->addWidget(box);
    return box;
}

QLabel* LinkLabel(const QString& text, const QString& url, QWidget* parent)
{
    // Both the address and the text are escaped, so quotes or ampersands cannot break the anchor
    // markup.
    auto* label =
        new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(url.toHtmlEscaped(), text.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Activated links are opened through dialogServices; the label itself is not set to open
    // external links.
    QObject::connect(label, &QLabel::linkActivated, parent,
                     [](const QString& link) { dialogServices().open(link); });
    return label;
}

// One warning box per problem, in order; an empty list shows nothing.
void ShowProblems(QWidget* parent, const QStringList& problems)
{
    for (const QString& problem : problems)
        dialogServices().showMessage(parent, DialogServices::Icon::Warning, problem);
}

// Uses the widget's own screen, then the primary screen, then 96 when there is no screen at all.
int ScreenDpiY(const QWidget* widget)
{
    if (widget && widget->screen()) return qRound(widget->screen()->logicalDotsPerInchY());
    if (QGuiApplication::primaryScreen())
        return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    return 96;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Basic

BasicSettingsPage::BasicSettingsPage(SettingsRecord& record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(u"basicPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* notify = new QGroupBox(u"New messages and calls"_s, this);
    SetControlId(notify, 1036);
    auto* notifyLayout = new QVBoxLayout(notify);
    m_trayMessage = AddCheck(notifyLayout, u"Show message on systemtray"_s, u"trayMessage"_s, notify, 1050);
    auto* soundRow = new QHBoxLayout;
    m_playSound = new QCheckBox(u"Play a sound"_s, notify);
    m_playSound->setObjectName(u"playSound"_s);
    SetControlId(m_playSound, 1051);
    m_pickFile = new QPushButton(u"Pick File..."_s, notify);
    m_pickFile->setObjectName(u"pickFile"_s);
    SetControlId(m_pickFile, 1034);
    soundRow->addWidget(m_playSound);
    soundRow->addStretch(1);
    soundRow->addWidget(m_pickFile);
    notifyLayout->addLayout(soundRow);
    m_soundFile = new QLabel(notify);
    m_soundFile->setObjectName(u"soundFile"_s);
    m_soundFile->setIndent(22);
    m_soundFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette muted = m_soundFile->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_soundFile->setPalette(muted);
    notifyLayout->addWidget(m_soundFile);
    m_notificationPanel =
        AddCheck(notifyLayout, u"Show in Notification Panel"_s, u"notificationPanel"_s, notify, 1031);
    m_incomingCalls = AddCheck(notifyLayout, u"Show Incoming Calls"_s, u"incomingCalls"_s, notify, 1035);
    m_desktopNotifications =
        AddCheck(notifyLayout, u"Show as desktop notifications"_s, u"desktopNotifications"_s, notify, 1091);
    // Offered only where the desktop's notification service can show the Reply and Call buttons.
    const auto offerDesktop = [this](bool usable) {
        m_desktopNotifications->setEnabled(usable);
        m_desktopNotifications->setToolTip(usable ? QString() : GetText(kSettingsWindowTexts + 200));
    };
    offerDesktop(desktopNotifications().Usable());
    // Reruns offerDesktop whenever the notification service's usability changes; the checkbox is
    // the context object, so the connection ends when the checkbox is destroyed.
    connect(&desktopNotifications(), &DesktopNotifications::usableChanged, m_desktopNotifications, offerDesktop);
    layout->addWidget(notify);

    auto* window = new QGroupBox(u"Window"_s, this);
    SetControlId(window, 1089);
    auto* windowLayout = new QVBoxLayout(window);
    m_hideMinimized = AddCheck(windowLayout, u"Hide when minimized"_s, u"hideMinimized"_s, window, 1029);
    layout->addWidget(window);

    auto* conversations = new QGroupBox(TextOr(221, u"Conversations"_s), this);
    SetControlId(conversations, 1042);
    auto* grid = new QGridLayout(conversations);
    auto* styleLabel = new QLabel(u"Style:"_s, conversations);
    SetControlId(styleLabel, 1055);
    m_listStyle = new QComboBox(conversations);
    m_listStyle->setObjectName(u"listStyle"_s);
    m_listStyle->addItems({TextOr(222, u"List"_s), TextOr(223, u"Balloon"_s), TextOr(224, u"Chat"_s)});
    styleLabel->setBuddy(m_listStyle);
    grid->addWidget(styleLabel, 0, 0);
    grid->addWidget(m_listStyle, 0, 1);
    auto* fontLabel = new QLabel(u"Font:"_s, conversations);
    SetControlId(fontLabel, 1088);
    m_fontSample = new QLabel(conversations);
    m_fontSample->setObjectName(u"fontSample"_s);
    m_selectFont = new QPushButton(u"Select font..."_s, conversations);
    m_selectFont->setObjectName(u"selectFont"_s);
    SetControlId(m_selectFont, 1056);
    grid->addWidget(fontLabel, 1, 0);
    grid->addWidget(m_fontSample, 1, 1);
    grid->addWidget(m_selectFont, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(conversations);
    layout->addStretch(1);

    // Keeps Pick File enabled exactly while Play a sound is checked.
    connect(m_playSound, &QCheckBox::toggled, m_pickFile, &QWidget::setEnabled);
    connect(m_pickFile, &QPushButton::clicked, this, &BasicSettingsPage::PickSoundFile);
    connect(m_selectFont, &QPushButton::clicked, this, &BasicSettingsPage::SelectFont);
    // Fill runs after every control exists and is connected.
    Fill();
}

void BasicSettingsPage::Fill()
{
    m_trayMessage->setChecked(m_record.TrayMessage);
    m_playSound->setChecked(m_record.PlaySound);
    // Set explicitly because setChecked on a box that is already in that state emits no toggled,
    // and the pick button would keep its old state.
    m_pickFile->setEnabled(m_record.PlaySound);
    // m_soundPath keeps the path as stored; the label below only shows it with native separators.
    m_soundPath = m_record.SoundFile;
    m_soundFile->setText(QDir::toNativeSeparators(m_soundPath));
    m_hideMinimized->setChecked(m_record.HideMinimized);
    m_notificationPanel->setChecked(m_record.ShowNotificationPanel);
    m_incomingCalls->setChecked(m_record.ShowIncomingCalls);
    m_desktopNotifications->setChecked(m_record.UseDesktopNotifications);
    // A stored style out of range is pulled into the combo: 5 shows as 2 (Chat), -1 as 0 (List).
    m_listStyle->setCurrentIndex(std::clamp(m_record.ListStyle, 0, 2));
    ShowFont();
}

void BasicSettingsPage::Apply()
{
    m_record.TrayMessage = m_trayMessage->isChecked();
    m_record.PlaySound = m_playSound->isChecked();
    m_record.SoundFile = m_soundPath;
    m_record.HideMinimized = m_hideMinimized->isChecked();
    m_record.ShowNotificationPanel = m_notificationPanel->isChecked();
    m_record.ShowIncomingCalls = m_incomingCalls->isChecked();
    m_record.UseDesktopNotifications = m_desktopNotifications->isChecked();
    // The combo index is stored as is, in the order List 0, Balloon 1, Chat 2.
    m_record.ListStyle = m_listStyle->currentIndex();
}

void BasicSettingsPage::PickSoundFile()
{
    // Start beside the current sound; else where a sound was last chosen; else the program's own
    // sounds; else the desktop's.
    QString folder = QFileInfo(m_soundPath).absolutePath();
    if (m_soundPath.isEmpty() || !QFileInfo(folder).isDir())
        folder = LastFileFolder(u"sound"_s, paths().programFolder + u"Media"_s);
    if (!QFileInfo(folder).isDir()) folder = u"/usr/share/sounds"_s;
    const QString chosen = dialogServices().pickSoundFile(this, folder);
    if (chosen.isEmpty()) return;
    // Remembers the folder of the chosen file for the next pick, under the same "sound" key used
    // above.
    RememberFileFolder(u"sound"_s, chosen);
    m_soundPath = chosen;
    m_soundFile->setText(QDir::toNativeSeparators(chosen));
    // Choosing a file switches the sound on, and through toggled enables Pick File too.
    m_playSound->setChecked(true);
}

int BasicSettingsPage::DpiY() const
{
    return ScreenDpiY(this);
}

void BasicSettingsPage::SelectFont()
{
    // The picker starts from the stored font and returns no value when the user cancels.
    const std::optional<QFont> font =
        dialogServices().pickFont(this, QFontFromLogFont(m_record.ConversationFont, DpiY()));
    if (!font) return;
    QString error;
    // The font is saved through the record at once, not in Apply; on failure the error is shown
    // and ShowFont then shows whatever font the record holds.
    if (!m_record.SaveFont(LogFontFromQFont(*font, DpiY()), &error))
        dialogServices().showMessage(this, DialogServices::Icon::Error, error);
    ShowFont();
}

void BasicSettingsPage::ShowFont()
{
    const QFont font = QFontFromLogFont(m_record.ConversationFont, DpiY());
    QFont shown = font;
    // A 20 pt font is drawn at 14 pt in the sample, while the text below still reads "20 pt".
    if (shown.pointSizeF() > 14) shown.setPointSizeF(14); // the sample must fit its row
    m_fontSample->setFont(shown);
    // A pixel-sized font (from a positive stored height) is labelled in px instead.
    const QString size = font.pointSizeF() > 0 ? QString::number(qRound(font.pointSizeF())) + u" pt"_s
                                               : QString::number(font.pixelSize()) + u" px"_s;
    m_fontSample->setText(font.family() + u", "_s + size);
}

// ---------------------------------------------------------------------------------------------
// Style

StyleSettingsPage::StyleSettingsPage(SettingsRecord& record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(u"stylePage"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    m_themes = new QListWidget(this);
    m_themes->setObjectName(u"themeList"_s);
    m_themes->setMaximumWidth(170);
    layout->addWidget(m_themes);
    m_preview = new QTextBrowser(this);
    m_preview->setObjectName(u"themePreview"_s);
    m_preview->setOpenLinks(false);
    m_preview->setMinimumSize(260, 200);
    layout->addWidget(m_preview, 1);
    // Every change of row previews the picture file stored in the new item.
    connect(m_themes, &QListWidget::currentRowChanged, this, [this] { ShowPreview(SelectedTheme()); });
    Fill();
}

void StyleSettingsPage::Fill()
{
    m_themes->clear();
    // Both sides are made absolute, so a stored relative path still matches the theme's file.
    const QString active = QFileInfo(m_record.ActiveTheme).absoluteFilePath();
    int selected = -1;
    for (const QString& name : ThemeNames()) {
        const QString file = QFileInfo(ThemePicturePath(name)).absoluteFilePath();
        auto* item = new QListWidgetItem(name, m_themes);
        item->setData(Qt::UserRole, file);
        // count() - 1 is the row of the item just added.
        if (file == active) selected = m_themes->count() - 1;
    }
    // Selecting the row fires currentRowChanged and so the preview; with no match, the stored
    // theme is previewed directly and no row is selected.
    if (selected >= 0)
        m_themes->setCurrentRow(selected);
    else
        ShowPreview(m_record.ActiveTheme);
}

void StyleSettingsPage::ShowPreview(const QString& theme)
{
    // Remembered even when rendering fails, so it always names the theme last asked for.
    m_previewTheme = theme;
    // The page goes through its file, as the message view's does; a page that could not be
    // written is not shown.
    if (!RenderPreview(theme)) {
        m_preview->clear();
        return;
    }
    QFile page(PreviewPagePath());
    if (!page.open(QIODevice::ReadOnly)) {
        m_preview->clear();
        return;
    }
    const QByteArray bytes = page.readAll();
    auto decode = QStringDecoder(QStringDecoder::Utf16LE); // skips the byte-order mark
    // The base URL lets relative links in the page, such as pictures, resolve beside the page
    // file.
    m_preview->document()->setBaseUrl(QUrl::fromLocalFile(PreviewPagePath()));
    m_preview->setHtml(decode(bytes));
}

QString StyleSettingsPage::SelectedTheme() const
{
    const QListWidgetItem* item = m_themes->currentItem();
    // An empty string when no row is current.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void StyleSettingsPage::Apply()
{
    // With no picture chosen (or none installed) the stored one stays.
    const QString theme = SelectedTheme();
    if (!theme.isEmpty()) m_record.ActiveTheme = theme;
}

// ---------------------------------------------------------------------------------------------
// Connection

ConnectionSettingsPage::ConnectionSettingsPage(SettingsRecord& record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(u"connectionPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // The group makes the three link choices exclusive; Fill turns exclusivity off for a moment.
    m_links = new QButtonGroup(this);

    auto* wifiBox = new QGroupBox(this);
    auto* wifiLayout = new QGridLayout(wifiBox);
    m_wifi = new QRadioButton(GetText(kSettingsWindowTexts), wifiBox);
    m_wifi->setObjectName(u"wifi"_s);
    m_codeLabel = new QLabel(GetText(kSettingsWindowTexts + 1), wifiBox);
    m_code = new QLineEdit(wifiBox);
    m_code->setObjectName(u"wifiCode"_s);
    // Longer codes cannot be typed at all, so the stored code never exceeds seven characters from
    // here.
    m_code->setMaxLength(kMaxWifiCodeLength);
    m_code->setPlaceholderText(u"12345"_s);
    m_codeLabel->setBuddy(m_code);
    wifiLayout->addWidget(m_wifi, 0, 0, 1, 2);
    wifiLayout->addWidget(m_codeLabel, 1, 0);
    m_code->setMaximumWidth(160);
    wifiLayout->addWidget(m_code, 1, 1);
    wifiLayout->setColumnStretch(2, 1);
    layout->addWidget(wifiBox);

    auto* btBox = new QGroupBox(this);
    auto* btLayout = new QVBoxLayout(btBox);
    m_bluetooth = new QRadioButton(u"Bluetooth"_s, btBox);
    m_bluetooth->setObjectName(u"bluetooth"_s);
    m_bluetoothState = new QLabel(btBox);
    m_bluetoothState->setObjectName(u"bluetoothState"_s);
    m_bluetoothState->setIndent(22);
    m_bluetoothLink = LinkLabel(GetText(kSettingsWindowTexts + 2), VendorPage(u"bluetooth.aspx"_s), btBox);
    m_bluetoothLink->setObjectName(u"bluetoothLink"_s);
    m_bluetoothLink->setIndent(22);
    btLayout->addWidget(m_bluetooth);
    btLayout->addWidget(m_bluetoothState);
    btLayout->addWidget(m_bluetoothLink);
    layout->addWidget(btBox);

    auto* usbBox = new QGroupBox(this);
    auto* usbLayout = new QVBoxLayout(usbBox);
    m_usb = new QRadioButton(u"USB"_s, usbBox);
    m_usb->setObjectName(u"usb"_s);
    m_usbLink =
        LinkLabel(TextOr(419, u"Read more about USB-connection"_s), VendorPage(u"usbdriver.aspx"_s), usbBox);
    m_usbLink->setIndent(22);
    usbLayout->addWidget(m_usb);
    usbLayout->addWidget(m_usbLink);
    layout->addWidget(usbBox);

    m_address = new QLabel(this);
    m_address->setObjectName(u"hostAddress"_s);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_address);

    auto* pairingBox = new QGroupBox(GetText(32008), this);
    pairingBox->setObjectName(u"pairings"_s);
    auto* pairingLayout = new QGridLayout(pairingBox);
    m_pairings = new QTreeWidget(pairingBox);
    m_pairings->setObjectName(u"pairingList"_s);
    m_pairings->setRootIsDecorated(false);
    m_pairings->setHeaderLabels({GetText(32012), GetText(32013), GetText(32014)});
    m_pairings->setMinimumHeight(90);
    m_removePairing = new QPushButton(GetText(32009), pairingBox);
    m_removePairing->setObjectName(u"removePairing"_s);
    m_removePairing->setEnabled(false);
    auto* pairingNote = new QLabel(GetText(32015), pairingBox);
    pairingNote->setWordWrap(true);
    pairingLayout->addWidget(m_pairings, 0, 0, 2, 1);
    pairingLayout->addWidget(m_removePairing, 0, 1, Qt::AlignTop);
    pairingLayout->addWidget(pairingNote, 2, 0, 1, 2);
    pairingLayout->setColumnStretch(0, 1);
    layout->addWidget(pairingBox, 1);
    // Remove is enabled only while at least one pairing is selected.
    connect(m_pairings, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_removePairing->setEnabled(!m_pairings->selectedItems().isEmpty()); });
    connect(m_removePairing, &QPushButton::clicked, this, &ConnectionSettingsPage::RemovePairing);

    m_links->addButton(m_wifi);
    m_links->addButton(m_bluetooth);
    m_links->addButton(m_usb);
    connect(m_links, &QButtonGroup::buttonClicked, this, &ConnectionSettingsPage::LinkChosen);
    // Each edit of the code rechecks OK, because an empty code with Wi-Fi chosen disables it.
    connect(m_code, &QLineEdit::textChanged, this, [this] { Q_EMIT okAllowedChanged(OkAllowed()); });
    Fill();
}

void ConnectionSettingsPage::Fill()
{
    m_code->setText(m_record.WifiCode);
    // Wi-Fi counts as chosen only with a code and neither USB nor Bluetooth; a stored code with
    // USB enabled shows USB, with the code kept in the field.
    const bool wifi = !m_record.WifiCode.isEmpty() && !m_record.EnableUSB && !m_record.EnableBT;
    // No radio at all is a valid state (no code and no other link): allow it while filling.
    m_links->setExclusive(false);
    m_wifi->setChecked(wifi);
    m_usb->setChecked(m_record.EnableUSB);
    m_bluetooth->setChecked(m_record.EnableBT);
    m_links->setExclusive(true);
    // The code field follows the Wi-Fi radio; setChecked does not fire buttonClicked, so this is
    // called directly.
    UpdateCodeState();

    RefreshLinkState();
    FillPairings();
    Q_EMIT okAllowedChanged(OkAllowed());
}

void ConnectionSettingsPage::FillPairings()
{
    m_pairings->clear();
    for (const PairedPhone& phone : pairings().Paired()) {
        // Pairings marked for removal stay hidden while the sheet is open, even when the list is
        // rebuilt.
        if (m_removedPairings.contains(phone.id)) continue;
        auto* item = new QTreeWidgetItem(m_pairings);
        item->setText(0, phone.name.isEmpty() ? phone.id : phone.name);
        item->setText(1, phone.id);
        // Encrypted pairings show a short form of the key fingerprint after an en dash.
        item->setText(2, phone.encrypted ? GetText(32010) + u" \u2013 "_s + ShortFingerprint(phone.fingerprint)
                                         : GetText(32011));
        // The identifier is kept in the item's data because column 0 may show the name instead.
        item->setData(0, Qt::UserRole, phone.id);
    }
    m_pairings->resizeColumnToContents(0);
    m_removePairing->setEnabled(false);
}

void ConnectionSettingsPage::RemovePairing()
{
    // Only marks the pairing; it leaves the pairings store in Apply, so Cancel leaves every
    // pairing in place.
    for (QTreeWidgetItem* item : m_pairings->selectedItems()) {
        m_removedPairings.append(item->data(0, Qt::UserRole).toString());
        delete item;
    }
    // Deleting the items empties the selection, which normally disables the button again.
    m_removePairing->setEnabled(!m_pairings->selectedItems().isEmpty());
}

void ConnectionSettingsPage::RefreshLinkState()
{
    // The address line is hidden when no host address is known.
    const QString address = dialogServices().hostAddress();
    m_address->setVisible(!address.isEmpty());
    m_address->setText(TextOr(345, u"Your computer's IP is"_s) + u' ' + address);

    m_bluetoothState->clear();
    m_bluetoothLink->setVisible(true);
    // While Bluetooth listens with no peer, the state shows its port; once a peer is connected,
    // its name is shown and the help link is hidden.
    if (dialogServices().bluetoothActive()) {
        const QString peer = dialogServices().bluetoothPeer();
        if (peer.isEmpty()) {
            m_bluetoothState->setText(FormatText1(317, QString::number(dialogServices().bluetoothPort())));
        } else {
            m_bluetoothState->setText(FormatText1(319, peer));
            m_bluetoothLink->setVisible(false);
        }
    }
    // The state line takes no room when it has no text.
    m_bluetoothState->setVisible(!m_bluetoothState->text().isEmpty());
}

void ConnectionSettingsPage::UpdateCodeState()
{
    const bool wifi = m_wifi->isChecked();
    m_code->setEnabled(wifi);
    m_codeLabel->setEnabled(wifi);
}

void ConnectionSettingsPage::LinkChosen(QAbstractButton* button)
{
    UpdateCodeState();
    if (button == m_wifi) m_code->setFocus();
    // Choosing USB lets dialogServices handle the USB setup for this page at once.
    if (button == m_usb) dialogServices().chooseUsb(this);
    Q_EMIT okAllowedChanged(OkAllowed());
}

bool ConnectionSettingsPage::OkAllowed() const
{
    // OK is refused only for Wi-Fi with an empty code: Wi-Fi with "12345" allows it, and Bluetooth
    // with an empty code does too.
    return !m_wifi->isChecked() || !m_code->text().isEmpty();
}

void ConnectionSettingsPage::Apply()
{
    // The code is kept even when another link is chosen: the phone may still announce itself.
    m_record.WifiCode = m_code->text();
    m_record.EnableBT = m_bluetooth->isChecked();
    m_record.EnableUSB = m_usb->isChecked();
    // A failed removal is shown only when it gives a reason; the rest of the list is still
    // processed.
    for (const QString& id : std::as_const(m_removedPairings)) {
        QString why;
        if (!pairings().Remove(id, &why) && !why.isEmpty())
            dialogServices().showMessage(this, DialogServices::Icon::Warning, why);
    }
    // Cleared, so that a later Apply does not try the same removals again.
    m_removedPairings.clear();
    // Tells the status display that the link settings may have changed.
    notices().SendStatus(status::LinkPane);
}

// ---------------------------------------------------------------------------------------------
// Advanced

AdvancedSettingsPage::AdvancedSettingsPage(SettingsRecord& record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(u"advancedPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* options = new QGroupBox(GetText(kSettingsWindowTexts + 100), this);
    auto* optionsLayout = new QVBoxLayout(options);
    m_syncConnect = AddCheck(optionsLayout, GetText(kSettingsWindowTexts + 101), u"syncConnect"_s, options);
    m_dlr = AddCheck(optionsLayout, GetText(kSettingsWindowTexts + 102), u"deliveryReport"_s, options);
    m_logging = AddCheck(optionsLayout, GetText(kSettingsWindowTexts + 103), u"enableLogging"_s, options);
    m_outlook =
        AddCheck(optionsLayout, GetText(kSettingsWindowTexts + 104), u"syncOutlookContacts"_s, options);
    // The desktop's address book: a vCard file, or a folder of them.
    m_addressBook = new QLineEdit(options);
    m_addressBook->setObjectName(u"addressBook"_s);
    // With the field empty, the placeholder shows the default address book path.
    m_addressBook->setPlaceholderText(DefaultAddressBookPath());
    m_addressBook->setToolTip(GetText(kSettingsWindowTexts + 105));
    optionsLayout->addWidget(m_addressBook);
    m_autoStart = AddCheck(optionsLayout, GetText(kSettingsWindowTexts + 106), u"autoStart"_s, options);
    m_autoStart->setToolTip(GetText(kSettingsWindowTexts + 107));
    layout->addWidget(options);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    auto* languageRow = new QHBoxLayout;
    m_language = new QComboBox(this);
    m_language->setObjectName(u"language"_s);
    // By the name each language has in itself, whatever the program's language; an entry keeps
    // its place in the language list as its data.
    for (int position : LanguagesByNativeName())
        m_language->addItem(NativeLanguageName(position), position);
    m_editLanguage = new QPushButton(GetText(kSettingsWindowTexts + 108), this);
    m_editLanguage->setObjectName(u"editLanguage"_s);
    languageRow->addWidget(m_language, 1);
    languageRow->addWidget(m_editLanguage);
    form->addRow(GetText(kSettingsWindowTexts + 109), languageRow);

    // The dictionaries found on this computer; the first entry follows the languages.
    m_spelling = new QComboBox(this);
    m_spelling->setObjectName(u"spellingDictionary"_s);
    // The first entry has an empty string as data, which means no dictionary is pinned.
    m_spelling->addItem(GetText(kSpellingTexts + 1), QString());
    for (const InstalledDictionary& d : InstalledDictionaries(DictionaryFolders()))
        m_spelling->addItem(DictionaryDisplayName(d.name) + u" - "_s + d.name, d.name);
    m_spelling->setToolTip(GetText(kSpellingTexts + 2));
    form->addRow(GetText(kSpellingTexts), m_spelling);

    m_password = new QLineEdit(this);
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(GetText(kSettingsWindowTexts + 110));
    m_password->setToolTip(GetText(kSettingsWindowTexts + 111));
    form->addRow(GetText(kSettingsWindowTexts + 112), m_password);

    auto* contactsRow = new QHBoxLayout;
    m_resetContacts = new QPushButton(GetText(kSettingsWindowTexts + 113), this);
    m_resetContacts->setObjectName(u"resetContacts"_s);
    contactsRow->addWidget(m_resetContacts);
    contactsRow->addStretch(1);
    form->addRow(GetText(kSettingsWindowTexts + 114), contactsRow);
    layout->addLayout(form);
    layout->addStretch(1);

    // Filled before connecting, so setting the stored language does not count as a change and
    // shows no notice.
    Fill();
    connect(m_language, &QComboBox::currentIndexChanged, this, &AdvancedSettingsPage::LanguageChanged);
    connect(m_editLanguage, &QPushButton::clicked, this, &AdvancedSettingsPage::EditLanguage);
    connect(m_resetContacts, &QPushButton::clicked, this, &AdvancedSettingsPage::ResetContactsAsked);
}

void AdvancedSettingsPage::Fill()
{
    m_syncConnect->setChecked(m_record.SyncConnect);
    m_dlr->setChecked(m_record.DLR);
    m_logging->setChecked(m_record.EnableLogging);
    m_outlook->setChecked(m_record.SyncOutlookContacts);
    m_addressBook->setText(m_record.AddressBookPath);
    // AutoStartState is 1 for on, 0 for off and -1 when it cannot be set; in the -1 case the box
    // is shown unchecked and disabled.
    m_autoStart->setChecked(m_record.AutoStartState == 1);
    m_autoStart->setEnabled(m_record.AutoStartState != -1);
    // The position the record and the system language select now; the language is stored only when
    // the user moves away from it.
    m_preselected = LanguageListPosition(m_record.LangCode, dialogServices().systemLanguageId());
    // Blocks signals until Fill returns, so a later Fill also shows no language notice.
    const QSignalBlocker quiet(m_language);
    m_language->setCurrentIndex(m_language->findData(m_preselected));
    // Position 0 cannot be edited, so Edit is disabled for it.
    m_editLanguage->setEnabled(m_preselected > 0);
    const QString dictionary = openProfile()->value(QString::fromLatin1(kSpellDictionaryKey)).toString();
    const int shown = m_spelling->findData(dictionary);
    // A stored dictionary that is no longer installed gives -1 from findData and shows the first
    // entry.
    m_spelling->setCurrentIndex(std::max(shown, 0));
    // Only a hash is stored: the field stands for the kept password until it is edited.
    m_password->setText(m_record.HasPassword() ? kKeptPasswordMask : QString());
    // Cleared so that only a real edit marks the password as changed.
    m_password->setModified(false);
}

int AdvancedSettingsPage::LanguagePosition() const
{
    // -1 when the combo has no current entry; otherwise the list position kept as the entry's
    // data.
    return m_language->currentIndex() < 0 ? -1 : m_language->currentData().toInt();
}

void AdvancedSettingsPage::LanguageChanged()
{
    m_editLanguage->setEnabled(LanguagePosition() > 0);
    // The restart notice is shown once per page, however often the language changes.
    if (m_languageNoticeShown) return;
    m_languageNoticeShown = true;
    dialogServices().showMessage(
        this, DialogServices::Icon::Information,
        TextOr(159, u"This setting will have effect the next time Tellvane is started."_s));
}

void AdvancedSettingsPage::EditLanguage()
{
    // Opens each file EditLanguageFiles gives for the chosen language, one after another.
    for (const QString& file : EditLanguageFiles(LanguagePosition()))
        dialogServices().open(file);
}

void AdvancedSettingsPage::ResetContactsAsked()
{
    const QString question =
        TextOr(348, u"Do you like to remove all contacts stored in Tellvane? (This will not "
                    u"affect the contacts on your device)"_s);
    // Contacts are reset at once, on a Yes, not when the sheet is accepted.
    if (dialogServices().askYesNo(this, question)) ResetContacts();
}

void AdvancedSettingsPage::ApplyOptions()
{
    m_record.SyncConnect = m_syncConnect->isChecked();
    m_record.DLR = m_dlr->isChecked();
    m_record.EnableLogging = m_logging->isChecked();
    m_record.SyncOutlookContacts = m_outlook->isChecked();
    // Surrounding spaces are trimmed, so a path of blanks is stored as empty.
    m_record.AddressBookPath = m_addressBook->text().trimmed();
}

QStringList AdvancedSettingsPage::ApplyAutoStart()
{
    // Nothing is registered when auto start cannot be set or the box still matches the stored
    // state; for example, stored 0 with the box checked registers 1.
    if (m_record.AutoStartState == -1 || m_autoStart->isChecked() == (m_record.AutoStartState == 1))
        return {};
    // The problems of the registration are returned for the sheet to show.
    return m_record.RegisterAutoStart(m_autoStart->isChecked() ? 1 : 0);
}

void AdvancedSettingsPage::ApplyPasswordAndLanguage()
{
    // The mask shown for a kept password is never stored, because isModified stays false until the
    // user edits the field.
    if (m_password->isModified()) m_record.SetPassword(m_password->text());
    // Only a choice the user made is stored: leaving the preselection alone keeps `LangCode` 0
    // ("follow the system") instead of pinning today's system language.
    const int position = LanguagePosition();
    // A position outside the list (-1 for no entry) leaves LangCode alone, like an unchanged
    // preselection.
    if (position != m_preselected && position >= 0 && position < LanguageList().size())
        m_record.LangCode = LanguageList().at(position).storedCode;
    const QString dictionary = m_spelling->currentData().toString();
    const auto profile = openProfile();
    // The profile is written only on a change; choosing the first entry removes the key instead of
    // storing an empty name.
    if (dictionary != profile->value(QString::fromLatin1(kSpellDictionaryKey)).toString()) {
        if (dictionary.isEmpty())
            profile->remove(QString::fromLatin1(kSpellDictionaryKey));
        else
            profile->setValue(QString::fromLatin1(kSpellDictionaryKey), dictionary);
    }
}

// ---------------------------------------------------------------------------------------------
// The sheet

SettingsSheet::SettingsSheet(SettingsRecord& record, QWidget* parent) : QDialog(parent), m_record(record)
{
    setObjectName(u"settingsSheet"_s);
    setWindowTitle(TextOr(194, u"Settings"_s));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(false);
    // Pages are created without a parent; addTab reparents each to the tab widget.
    m_basic = new BasicSettingsPage(record);
    m_style = new StyleSettingsPage(record);
    m_connection = new ConnectionSettingsPage(record);
    m_advanced = new AdvancedSettingsPage(record);
    m_tabs->addTab(m_basic, TextOr(192, u"Basic"_s));
    m_tabs->addTab(m_style, TextOr(323, u"Style"_s));
    m_tabs->addTab(m_connection, TextOr(309, u"Connection"_s));
    m_tabs->addTab(m_advanced, TextOr(193, u"Advanced"_s));
    layout->addWidget(m_tabs, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    // OK follows the Connection page's rule from the start and after every change of link or code.
    connect(m_connection, &ConnectionSettingsPage::okAllowedChanged, OkButton(), &QWidget::setEnabled);
    OkButton()->setEnabled(m_connection->OkAllowed());
    // The link state is read again each time the Connection tab is shown, so it reflects the
    // moment of viewing.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index) == m_connection) m_connection->RefreshLinkState();
    });

    // The Style page is not passed to TranslateDialog.
    TranslateDialog(m_basic, BasicSettingsPage::kDialogNumber);
    TranslateDialog(m_connection, ConnectionSettingsPage::kDialogNumber);
    TranslateDialog(m_advanced, AdvancedSettingsPage::kDialogNumber);
    resize(560, 500);
}

QPushButton* SettingsSheet::OkButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

void SettingsSheet::accept()
{
    // Even when reached through the default button, accept does nothing while the Wi-Fi code is
    // missing.
    if (!m_connection->OkAllowed()) return;
    m_basic->Apply();
    m_style->Apply();
    m_connection->Apply();
    m_advanced->ApplyOptions();
    // The record is saved after the options and again after password and language, and the
    // problems of each save are shown on their own; auto start comes last, after both saves.
    ShowProblems(this, m_record.Save());
    m_advanced->ApplyPasswordAndLanguage();
    ShowProblems(this, m_record.Save());
    ShowProblems(this, m_advanced->ApplyAutoStart());
    QDialog::accept();
}

bool RunSettingsCommand(QWidget* parent, const std::function<void()>& accepted)
{
    bool ok = false;
    {
        // The sheet is destroyed at the end of this block, before the callback runs.
        SettingsSheet sheet(settingsRecord(), parent);
        ok = sheet.exec() == QDialog::Accepted;
    }
    if (ok && accepted) accepted();
    SettingsRecord& record = settingsRecord();
    // Whether or not the sheet was accepted, the record is saved, replaced by a fresh one, reset
    // and loaded again; the problems of the save and the load are shown together.
    QStringList problems = record.Save();
    record = SettingsRecord();
    record.Reset();
    problems += record.Load();
    ShowProblems(parent, problems);
    return ok;
}

} // namespace tv
