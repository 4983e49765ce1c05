/*
 * Builds three small dialogs: About (the program icon, version labels and buttons that open the
 * logs and data folders), Print options (a start date and a clipboard box, read into chosen fields
 * only on OK), and Select Folder. Select Folder fills a tree from folder records level by level,
 * shows the start folder greyed and unselectable, and enables OK only while another folder is
 * selected. Its New Folder button creates a folder through the caller's creator function, or by
 * default through CreateFolder followed by a tree-rebuild notice, and then selects the new folder.
 * Each dialog tags its controls with SetControlId and finally passes itself to TranslateDialog
 * with its dialog number.
 */
#include "ui/dialogs/SmallDialogs.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "ui/Translate.h"
#include "core/Notices.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/mainview/MessageActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Id of the Conversations folder. FillTree never adds it, so its child folders find no parent item
// and go to the top level.
constexpr int kConversationsFolder = 6;
// Item data role holding each folder's id. NewFolder and FillTree write it; CurrentFolder and
// SelectFolder read it back.
constexpr int kFolderRole = Qt::UserRole + 1;
// "Name of the new folder:", "The folder could not be made."
constexpr int kNewFolderTexts = 33210;

// The white band at the top of a dialog: a picture and one line of bold text cut with an ellipsis.
class HeaderBand : public QWidget {
public:
    HeaderBand(const QIcon& icon, const QString& text, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_text(text)
    {
        // 58 pixels fit the 48-pixel picture drawn at y 5, with 5 pixels to spare below it.
        setFixedHeight(58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString Text() const { return m_text; }

protected:
    // Draws a white band with the picture at x 8 and the text from x 64 to 8 pixels short of the
    // right edge, cut with an ellipsis to fit. For example, a width of 340 leaves a 268-pixel text
    // area. The bottom line, in the palette's Mid colour, separates the band from the body.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        m_icon.paint(&p, QRect(8, 5, 48, 48));
        QFont bold(u"Arial"_s);
        bold.setPointSize(8);
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(QColor(0x20, 0x20, 0x20));
        const QRect textRect(64, 0, width() - 72, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(bold).elidedText(m_text, Qt::ElideRight, textRect.width()));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    QIcon m_icon;
    QString m_text;
};

// Uses the desktop theme's icon of that name when there is one, otherwise the style's standard
// pixmap.
QIcon ThemedIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// A system folder 1-5 has a picture of its own, every user folder the plain folder.
QIcon FolderIcon(int folderId)
{
    switch (folderId) {
    case 1:
        return ThemedIcon(u"mail-folder-inbox"_s, QStyle::SP_DirHomeIcon);
    case 2:
        return ThemedIcon(u"user-trash"_s, QStyle::SP_TrashIcon);
    case 3:
        return ThemedIcon(u"mail-folder-sent"_s, QStyle::SP_DirLinkIcon);
    case 4:
        return ThemedIcon(u"document-edit"_s, QStyle::SP_FileDialogDetailedView);
    case 5:
        return ThemedIcon(u"mail-folder-outbox"_s, QStyle::SP_ArrowUp);
    default:
        return ThemedIcon(u"folder"_s, QStyle::SP_DirIcon);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// About

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"aboutDialog"_s);
    setWindowTitle(u"About Tellvane"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);

    auto* icon = new QLabel(this);
    QIcon programIcon = QApplication::windowIcon();
    // Falls back to the style's computer icon when the application has no window icon.
    if (programIcon.isNull()) programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(programIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* version = new QLabel(u"Tellvane Version 7.5.9.8"_s, this);
    QFont big = version->font();
    big.setBold(true);
    // Scales the label's own size, so a 9-point font becomes 11.7 points.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    version->setFont(big);
    column->addWidget(version);
    auto* platform = new QLabel(GetText(kSettingsWindowTexts + 300), this);
    SetControlId(platform, 1064);
    column->addWidget(platform);
    column->addSpacing(8);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_appVersion = new QLabel(dialogServices().phoneAppVersion(), this);
    m_appVersion->setObjectName(u"appVersion"_s);
    m_appVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetControlId(m_appVersion, 1099);
    form->addRow(GetText(kSettingsWindowTexts + 301), m_appVersion);
    column->addLayout(form);
    column->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    auto* logs = new QPushButton(GetText(kSettingsWindowTexts + 302), this);
    logs->setObjectName(u"logFiles"_s);
    SetControlId(logs, 1083);
    auto* database = new QPushButton(GetText(kSettingsWindowTexts + 303), this);
    database->setObjectName(u"databaseFiles"_s);
    SetControlId(database, 1009);
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setDefault(true);
    SetControlId(ok, 1);
    buttons->addWidget(logs);
    buttons->addWidget(database);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    layout->addLayout(column, 1);

    // The file manager reports a logs folder that does not exist yet itself.
    connect(logs, &QPushButton::clicked, this, [] { dialogServices().open(paths().logsFolder()); });
    connect(database, &QPushButton::clicked, this, [] { dialogServices().open(paths().dataFolder); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(440);
    TranslateDialog(this, kDialogNumber);
}

QString AboutDialog::AppVersionText() const
{
    return m_appVersion->text();
}

// ---------------------------------------------------------------------------------------------
// Print options

PrintOptionsDialog::PrintOptionsDialog(QWidget* parent, const QDate& fromDate) : QDialog(parent)
{
    setObjectName(u"printOptionsDialog"_s);
    setWindowTitle(GetText(kSettingsWindowTexts + 304));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    auto* form = new QFormLayout;
    auto* label = new QLabel(GetText(kSettingsWindowTexts + 305), this);
    SetControlId(label, 1095);
    // With no valid date given, starts one month before today. QDate::addMonths clamps the day, so
    // 31 March becomes the last day of February.
    m_date = new QDateEdit(fromDate.isValid() ? fromDate : QDate::currentDate().addMonths(-1), this);
    m_date->setObjectName(u"fromDate"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    SetControlId(m_date, 1024);
    form->addRow(label, m_date);
    layout->addLayout(form);
    m_copy = new QCheckBox(GetText(kSettingsWindowTexts + 306), this);
    m_copy->setObjectName(u"copyToClipboard"_s);
    SetControlId(m_copy, 1094);
    layout->addWidget(m_copy);
    layout->addSpacing(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(300);
    TranslateDialog(this, kDialogNumber);
}

// The chosen date and box state are taken only here, so they are set only when the dialog ends
// with OK.
void PrintOptionsDialog::accept()
{
    m_chosenDate = m_date->date();
    m_chosenCopy = m_copy->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Select Folder

SelectFolderDialog::SelectFolderDialog(const std::vector<FolderRecord>& folders, const Options& options,
                                       QWidget* parent)
    : QDialog(parent), m_start(options.startFolder), m_selected(options.startFolder)
{
    setObjectName(u"selectFolderDialog"_s);
    setWindowTitle(GetText(kSettingsWindowTexts + 307));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);

    // An empty device name in the options falls back to the settings record's current device name.
    const QString device = options.deviceName.isEmpty() ? settingsRecord().CurDeviceName : options.deviceName;
    auto* header = new HeaderBand(ThemedIcon(u"phone"_s, QStyle::SP_DriveNetIcon), device, this);
    header->setObjectName(u"header"_s);
    layout->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 0, 14, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(u"folderTree"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(17, 17));
    m_tree->setUniformRowHeights(true);
    SetControlId(m_tree, 1000);
    body->addWidget(m_tree, 1);

    m_syncBox = new QCheckBox(GetText(kSettingsWindowTexts + 308), this);
    m_syncBox->setObjectName(u"syncBox"_s);
    m_syncBox->setChecked(options.syncBoxChecked);
    m_syncBox->setVisible(options.showSyncBox);
    SetControlId(m_syncBox, 1008);
    body->addWidget(m_syncBox);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Standard ids: 1 for OK and 2 for Cancel.
    SetControlId(OkButton(), 1);
    SetControlId(m_buttons->button(QDialogButtonBox::Cancel), 2);
    // A rule being written may need a folder that does not exist yet.
    m_newFolder = m_buttons->addButton(TextOr(327, u"New Folder"_s), QDialogButtonBox::ActionRole);
    m_newFolder->setObjectName(u"newFolder"_s);
    connect(m_newFolder, &QPushButton::clicked, this, &SelectFolderDialog::NewFolder);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    body->addWidget(m_buttons);
    layout->addLayout(body, 1);

    // Without a creator in the options, a default one calls CreateFolder, treats a negative id as
    // failure, and posts UM_REBUILD_TREE only when creation succeeds.
    m_createFolder = options.createFolder;
    if (!m_createFolder) {
        m_createFolder = [](int parentId, const QString& name) {
            const std::int32_t id = CreateFolder(parentId, name);
            if (id >= 0) notices().Post(UM_REBUILD_TREE); // the main window's tree shows it too
            return id;
        };
    }
    FillTree(folders);
    m_tree->expandAll();
    // OK starts disabled. The selection handler below enables it only for a selected folder that
    // is neither 0 (nothing selected) nor the start folder.
    OkButton()->setEnabled(false);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { OkButton()->setEnabled(CurrentFolder() != 0 && CurrentFolder() != m_start); });
    // A double-click accepts only while OK is enabled, so double-clicking the start folder does
    // nothing.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (OkButton()->isEnabled()) accept();
    });
    // For the start folder, SelectFolder clears the selection and only scrolls to it, so the
    // dialog opens with nothing selected.
    SelectFolder(m_start);
    resize(340, 420);
    TranslateDialog(this, kDialogNumber);
}

void SelectFolderDialog::NewFolder()
{
    // The new folder goes under the selected folder, or under 0 when nothing is selected, matching
    // where its tree item is placed below.
    const int parent = CurrentFolder();
    const std::optional<QString> name =
        dialogServices().askText(this, TextOr(327, u"New Folder"_s), TextOr(kNewFolderTexts, u"Name of the new folder:"_s),
                                 TextOr(327, u"New Folder"_s));
    // A cancelled prompt (no value) or a blank name ends without creating anything. The trimmed
    // name is used both for creation and for the item text.
    if (!name || name->trimmed().isEmpty()) return;
    const std::int32_t id = m_createFolder(parent, name->trimmed());
    if (id < 0) {
        dialogServices().showMessage(this, DialogServices::Icon::Error,
                                     TextOr(kNewFolderTexts + 1, u"The folder could not be made."_s));
        return;
    }
    // The item goes under the selected item, or at the top level when there is no selection, which
    // is the same case as parent 0 above.
    QTreeWidgetItem* under = m_tree->selectedItems().isEmpty() ? nullptr : m_tree->selectedItems().first();
    auto* item = under ? new QTreeWidgetItem(under) : new QTreeWidgetItem(m_tree);
    item->setText(0, name->trimmed());
    item->setIcon(0, FolderIcon(id));
    item->setData(0, kFolderRole, id);
    if (under) under->setExpanded(true);
    // The new id differs from the start folder's, so selecting it normally enables OK through the
    // selection handler.
    SelectFolder(id);
    m_tree->scrollToItem(item);
}

void SelectFolderDialog::FillTree(const std::vector<FolderRecord>& folders)
{
    m_tree->clear();
    QHash<int, QTreeWidgetItem*> items;
    // Level by level, so that a parent is in the tree before its children; a folder whose parent is
    // missing (or is Conversations) goes to the top level rather than disappearing.
    for (int level = 0;; ++level) {
        bool any = false;
        for (const FolderRecord& folder : folders) {
            if (folder.Level != level) continue;
            // Set before the skips below, so a level holding only Conversations or already-added
            // ids still lets the next level run.
            any = true;
            // With a duplicate folder id, only its first record becomes an item.
            if (folder.FolderId == kConversationsFolder || items.contains(folder.FolderId)) continue;
            // Level-0 records always go to the top level, whatever their ParentId.
            QTreeWidgetItem* parent = level == 0 ? nullptr : items.value(folder.ParentId, nullptr);
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            const QString system = SystemFolderName(folder.FolderId);
            // Folders 1-5 show the system name when SystemFolderName gives one. Any other
            // resulting empty text falls back to the record's name on the next line.
            item->setText(0, folder.FolderId <= 5 && !system.isEmpty() ? system : folder.Name);
            if (item->text(0).isEmpty()) item->setText(0, folder.Name);
            item->setIcon(0, FolderIcon(folder.FolderId));
            item->setData(0, kFolderRole, folder.FolderId);
            // Where the messages are already: shown for orientation, never chosen.
            // (Not disabled: that would disable its subfolders too.)
            if (folder.FolderId == m_start) {
                // Only the selectable flag is removed, and the text is drawn in the Disabled text
                // colour, so its subfolders stay selectable.
                item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
                item->setForeground(0, m_tree->palette().brush(QPalette::Disabled, QPalette::Text));
            }
            items.insert(folder.FolderId, item);
        }
        if (!any) break;
    }
}

// Returns 0 when nothing is selected, so 0 doubles as "no folder" in every check in this dialog.
int SelectFolderDialog::CurrentFolder() const
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(0, kFolderRole).toInt();
}

// Returns false without changing the selection when no item carries that id. Otherwise it stops at
// the first matching item.
bool SelectFolderDialog::SelectFolder(int folderId)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kFolderRole).toInt() != folderId) continue;
        if (folderId == m_start) {
            // The start folder cannot be chosen: nothing is selected, and OK is grey.
            m_tree->clearSelection();
            m_tree->scrollToItem(*it);
        } else {
            // Sets the current item and also selects it, so selectedItems(), which CurrentFolder
            // reads, includes it.
            m_tree->setCurrentItem(*it);
            (*it)->setSelected(true);
        }
        return true;
    }
    return false;
}

QPushButton* SelectFolderDialog::OkButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

bool SelectFolderDialog::SyncBoxChecked() const
{
    return m_syncBox->isChecked();
}

// Repeats OK's rule for every way of accepting. m_selected starts as the start folder and changes
// only here, so after Cancel it still equals the start folder.
void SelectFolderDialog::accept()
{
    const int folder = CurrentFolder();
    if (folder == 0 || folder == m_start) return;
    m_selected = folder;
    QDialog::accept();
}

} // namespace tv
