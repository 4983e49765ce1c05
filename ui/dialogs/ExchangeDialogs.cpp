/*
 * Holds the export and import dialogs and the two menu commands that start them. Each dialog is
 * attached to the job channel for its whole life and handles the jobs' notices in HandleNotice:
 * per-folder progress, finishing with a count, and failure. The shared linkState().jobState hands
 * a job over: export sets it to 1 after Prepare succeeds, import sets it to 2 when the user
 * presses Start, and Cancel sets it back to 0. Import works in two phases: folder choices arrive
 * as notices while the file is read, and read() adopts the parsed result before Start is enabled.
 */
#include "ui/dialogs/ExchangeDialogs.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "exchange/ExportJob.h"
#include "exchange/ImportJob.h"
#include "exchange/JobChannel.h"
#include "store/Store.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// This item-data role holds a folder's id on the rows of both lists, and progress notices find
// their row by it, not by the row's text.
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kCancelControl = 2; // the number every dialog's Cancel button has

QTreeWidget* folderCountList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    SetControlId(list, 1013);
    list->setColumnCount(2);
    list->setHeaderLabels({TextOr(315, u"Folder"_s), TextOr(316, u"Objects"_s)});
    list->setRootIsDecorated(false);
    list->header()->setSectionResizeMode(QHeaderView::Stretch);
    return list;
}

QString savedText(int count)
{
    // A count of 12 gives "12 Items saved!".
    return u"%1 %2"_s.arg(count).arg(TextOr(320, u"Items saved!"_s));
}

// The user's Documents folder; the home folder where there is none (the file dialog would otherwise
// open in the program's working folder).
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString xmlFilter()
{
    return FileTypeFilter(kMainWindowTexts + 100, u"xml"_s);
}

QString csvFilter()
{
    return FileTypeFilter(kMainWindowTexts + 101, u"csv"_s);
}

} // namespace

// ---- Export ---------------------------------------------------------------------------------------

CExportDlg::CExportDlg(ExportJob& job, const QString& path, QWidget* parent) : QDialog(parent), m_job(job)
{
    setWindowTitle(u"Export"_s);
    auto* layout = new QVBoxLayout(this);
    m_file = new QLabel(this);
    QFont bold = m_file->font();
    bold.setBold(true);
    m_file->setFont(bold);
    const QString name = QFileInfo(path).fileName();
    // Long names are shortened in the middle to 360 pixels so that both the start and the
    // extension stay visible, and the tooltip keeps the full path.
    m_file->setText(m_file->fontMetrics().elidedText(name, Qt::ElideMiddle, 360));
    m_file->setToolTip(path);
    layout->addWidget(m_file);
    m_list = folderCountList(this);
    for (const FolderRecord& f : store().folders.Records()) {
        // The Conversations folder gets no row, so progress notices for its id match nothing.
        if (f.FolderId == folder::Conversations) continue;
        auto* row = new QTreeWidgetItem(m_list, {f.Name, QString()});
        row->setData(0, kFolderRole, f.FolderId);
    }
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), kCancelControl);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExportDlg::reject);
    layout->addWidget(buttons);
    resize(420, 360);
    TranslateDialog(this, 199);
    m_job.SetTarget(path);
    // The dialog is attached from construction and detached in the destructor, so its notices stop
    // when it is destroyed.
    jobChannel().Attach(this);
}

CExportDlg::~CExportDlg()
{
    jobChannel().Detach(this);
}

bool CExportDlg::Start()
{
    // Any nonzero result from Prepare is a failure: jobState stays untouched, no job is handed
    // over, and the caller skips exec.
    if (m_job.Prepare() != 0) {
        dialogServices().showMessage(this, DialogServices::Icon::Error, m_job.ErrorText());
        return false;
    }
    // Storing 1 is the hand-over; it has to come after Prepare succeeds, because reject compares
    // jobState against this value.
    linkState().jobState = 1;
    return true;
}

std::intptr_t CExportDlg::HandleNotice(Notice& n)
{
    if (n.message != UM_JOB_PROGRESS) return 0;
    // wParam carries either a finish or fail code or a folder id. Finishing accepts the dialog,
    // while a failure leaves it open until Cancel.
    if (n.wParam == kJobFinished) {
        dialogServices().showMessage(this, DialogServices::Icon::Information, savedText(int(n.lParam)));
        accept();
    } else if (n.wParam == kJobFailed) {
        dialogServices().showMessage(this, DialogServices::Icon::Error, m_job.ErrorText());
    } else {
        // Here lParam is the folder's running total, so the cell is overwritten, unlike import,
        // which adds one per notice.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_list->topLevelItem(i);
            if (row->data(0, kFolderRole).toInt() == int(n.wParam))
                row->setText(1, QString::number(n.lParam));
        }
    }
    return 0;
}

void CExportDlg::reject()
{
    // Taken back before the connection thread took it, the job never runs: its file is closed here.
    int due = 1;
    // compare_exchange_strong makes the check and the reset one atomic step, so the thread cannot
    // take the job between them; if the thread has already taken it, jobState is simply set to 0.
    if (linkState().jobState.compare_exchange_strong(due, 0))
        m_job.Abandon();
    else
        linkState().jobState = 0;
    QDialog::reject();
}

// ---- Import ---------------------------------------------------------------------------------------

CImportDlg::CImportDlg(ImportJob& job, const QString& path, QWidget* parent) : QDialog(parent), m_job(job)
{
    setWindowTitle(u"Import..."_s);
    auto* layout = new QVBoxLayout(this);
    m_deviceName = new QLabel(this);
    QFont bold = m_deviceName->font();
    bold.setBold(true);
    bold.setPointSize(10);
    m_deviceName->setFont(bold);
    m_exportDate = new QLabel(this);
    QFont small = m_exportDate->font();
    // The export-date line uses 85% of the default font size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_exportDate->setFont(small);
    layout->addWidget(m_deviceName);
    layout->addWidget(m_exportDate);

    m_choice = new QListWidget(this);
    SetControlId(m_choice, 1074);
    layout->addWidget(m_choice);
    m_progress = folderCountList(this);
    m_progress->hide();
    layout->addWidget(m_progress);
    m_busy = new QProgressBar(this);
    SetControlId(m_busy, 1043);
    m_busy->setRange(0, 0); // an endless bar
    m_busy->setTextVisible(false);
    m_busy->hide();
    layout->addWidget(m_busy);
    m_deleteFirst = new QCheckBox(u"Delete all SMS items before importing"_s, this);
    SetControlId(m_deleteFirst, 1084);
    layout->addWidget(m_deleteFirst);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), kCancelControl);
    // Start stays disabled until read() has adopted the parsed file.
    m_start = buttons->addButton(u"Start"_s, QDialogButtonBox::ActionRole);
    SetControlId(m_start, 1083);
    connect(m_start, &QPushButton::clicked, this, &CImportDlg::start);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImportDlg::reject);
    layout->addWidget(buttons);
    resize(420, 420);
    TranslateDialog(this, 200);
    // The path is only stored here; reading begins in Open.
    m_path = path;
    jobChannel().Attach(this);
}

CImportDlg::~CImportDlg()
{
    jobChannel().Detach(this);
}

bool CImportDlg::Open()
{
    // Each call to Open empties the list and disables Start before a new read begins.
    m_choice->clear();
    m_start->setEnabled(false);
    m_busy->show();
    m_deviceName->setText(TextOr(32211, u"Reading the file..."_s));
    // read() runs when parsing ends; a false return means the read did not begin, and
    // RunImportCommand then never shows the dialog.
    return m_reading.Start(m_path, [this](const ParsedImport& parsed) { read(parsed); });
}

void CImportDlg::read(const ParsedImport& parsed)
{
    m_busy->hide();
    // Another import (one asked for over D-Bus) took the job while the file was read.
    if (linkState().jobState != 0) {
        dialogServices().showMessage(this, DialogServices::Icon::Error,
                                     TextOr(32212, u"An export or import is already running"_s));
        closeWithout();
        return;
    }
    // A nonzero result from Adopt is a failure; the error is shown and the dialog closes.
    if (m_job.Adopt(parsed) != 0) {
        dialogServices().showMessage(this, DialogServices::Icon::Error, m_job.ErrorText());
        closeWithout();
        return;
    }
    m_deviceName->setText(m_job.DeviceName());
    m_exportDate->setText(m_job.ExportDate());
    m_start->setEnabled(true);
}

void CImportDlg::closeWithout()
{
    // This closes through QDialog::reject directly, so jobState is never touched.
    QDialog::reject();
}

void CImportDlg::start()
{
    // Only checked entries are sent, and each gets a progress row with count "0" under the same
    // folder id.
    std::vector<int> selected;
    m_progress->clear();
    for (int i = 0; i < m_choice->count(); ++i) {
        QListWidgetItem* entry = m_choice->item(i);
        if (entry->checkState() != Qt::Checked) continue;
        const int id = entry->data(kFolderRole).toInt();
        selected.push_back(id);
        auto* row = new QTreeWidgetItem(m_progress, {entry->text(), u"0"_s});
        row->setData(0, kFolderRole, id);
    }
    m_job.SetSelection(std::move(selected), m_deleteFirst->isChecked());
    m_choice->hide();
    m_progress->show();
    m_start->setEnabled(false);
    m_count = 0;
    // m_handedOver is set before jobState becomes 2, so every Cancel from here on resets jobState.
    m_handedOver = true;
    linkState().jobState = 2;
}

std::intptr_t CImportDlg::HandleNotice(Notice& n)
{
    switch (n.message) {
    case UM_IMPORT_FOLDER: {
        // The entry starts checked; text2 is the folder's display name and text holds its id as a
        // string, so "3" becomes item data 3.
        auto* entry = new QListWidgetItem(n.text2, m_choice);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Checked);
        entry->setData(kFolderRole, n.text.toInt());
        break;
    }
    case UM_IMPORT_BUSY:
        // A nonzero wParam shows the endless bar, and zero hides it.
        m_busy->setVisible(n.wParam != 0);
        break;
    case UM_JOB_PROGRESS:
        // After a failure the saved-count summary is shown only if lParam is above 0; a failure
        // with lParam 0 shows just the error. Both cases then accept.
        if (n.wParam == kJobFinished || n.wParam == kJobFailed) {
            const QString text = savedText(int(n.lParam)) + u'\n' + m_job.Report().Text();
            if (n.wParam == kJobFailed) {
                dialogServices().showMessage(this, DialogServices::Icon::Error, m_job.ErrorText());
                if (n.lParam > 0) dialogServices().showMessage(this, DialogServices::Icon::Information, text);
            } else {
                dialogServices().showMessage(this, DialogServices::Icon::Information, text);
            }
            accept();
            break;
        }
        // Any other wParam is a folder id, and each notice stands for one item, so the cell is
        // incremented rather than set.
        for (int i = 0; i < m_progress->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_progress->topLevelItem(i);
            if (row->data(0, kFolderRole).toInt() == int(n.wParam))
                row->setText(1, QString::number(row->text(1).toInt() + 1));
        }
        // m_count counts every progress notice, including those whose folder has no row.
        ++m_count;
        break;
    default:
        break;
    }
    return 0;
}

void CImportDlg::reject()
{
    // Only the dialog's own job is taken back; while it reads the file, no job is its yet.
    if (m_handedOver) linkState().jobState = 0;
    QDialog::reject();
}

// ---- Commands -------------------------------------------------------------------------------------

void RunExportCommand(QWidget* owner)
{
    // The proposed name is the current device's name in the last export folder, still without an
    // extension.
    const QString proposed =
        LastFileFolder(u"export"_s, documentsFolder()) + u'/' + currentSettings().CurDeviceName;
    QString type;
    QString path = QFileDialog::getSaveFileName(owner, TextOr(11700, u"Export"_s), proposed,
                                                xmlFilter() + u";;"_s + csvFilter(), &type);
    if (path.isEmpty()) return;
    // The extension selects the form: a name without one of the two (a phone's name may hold a
    // dot) takes that of the chosen type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A device named "Pixel.7" gives the suffix "7", so the chosen type's extension is appended;
    // comparing `type` with csvFilter() works because the same call built the filter list.
    if (suffix != u"xml"_s && suffix != u"csv"_s) path += type == csvFilter() ? u".csv"_s : u".xml"_s;
    // This runs after the extension is settled, so the stored folder is the final path's folder.
    RememberFileFolder(u"export"_s, path);
    CExportDlg dialog(exportJob(), path, owner);
    // If Prepare fails, no dialog is shown and jobState stays untouched.
    if (dialog.Start()) dialog.exec();
}

void RunImportCommand(QWidget* owner)
{
    // The import dialog offers XML files only, though export can also write CSV.
    const QString path = QFileDialog::getOpenFileName(
        owner, TextOr(11800, u"Import..."_s), LastFileFolder(u"import"_s, documentsFolder()), xmlFilter());
    if (path.isEmpty()) return;
    RememberFileFolder(u"import"_s, path);
    CImportDlg dialog(importJob(), path, owner);
    if (dialog.Open()) dialog.exec();
}

} // namespace tv
