#pragma once
// The export and import dialogs. Each fills its job, hands it to the connection thread through
// jobState (1 export, 2 import) and shows what the job reports through the job channel; Cancel sets
// jobState to 0 at any time, which a running job notices before its next message or item.
//
// CExportDlg (dialog 199, "Export"): the folders with the count of messages written to each.
// CImportDlg (dialog 200, "Import..."): the folders of the file to choose from, then the count of
// messages imported into each; an import waits for a phone. The file is read on a thread of its own
// while the dialog shows its busy bar (a large or hostile file never freezes the window); at the
// end the dialog says how many messages were new, already there, and skipped, and why.
//
// RunExportCommand / RunImportCommand are the main window's commands: the file dialog first, then
// the dialog, modal.

#include "core/Notices.h"
#include "exchange/ImportReading.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tv {

class ExportJob;
class ImportJob;

class CExportDlg : public QDialog, public NoticeHandler {
    Q_OBJECT
public:
    // `path` is the file the user chose.
    CExportDlg(ExportJob& job, const QString& path, QWidget* parent = nullptr);
    ~CExportDlg() override;

    // Prepares the job and hands it over; false (after a message box) when the file cannot be
    // written: the dialog is then not shown.
    bool Start();
    std::intptr_t HandleNotice(Notice& notice) override;

    QTreeWidget* List() const { return m_list; }

    // Cancel: takes the job back (jobState 0) and closes.
    void reject() override;

private:
    ExportJob& m_job;
    QTreeWidget* m_list;
    QLabel* m_file;
};

class CImportDlg : public QDialog, public NoticeHandler {
    Q_OBJECT
public:
    CImportDlg(ImportJob& job, const QString& path, QWidget* parent = nullptr);
    ~CImportDlg() override;

    // Starts reading the file; its folders are offered when it has been read. False when the
    // reading could not start; a file that cannot be used is reported in a message box later, and
    // the dialog closes.
    bool Open();
    // The file is still being read.
    bool Reading() const { return m_reading.Running(); }
    std::intptr_t HandleNotice(Notice& notice) override;

    QListWidget* Choice() const { return m_choice; }
    QTreeWidget* Progress() const { return m_progress; }
    QCheckBox* DeleteFirst() const { return m_deleteFirst; }
    QPushButton* StartButton() const { return m_start; }
    QProgressBar* BusyBar() const { return m_busy; }

    // Cancel: takes the job back (jobState 0) and closes.
    void reject() override;

private:
    void start();
    void read(const ParsedImport& parsed);
    void closeWithout(); // closes without touching jobState: the dialog handed nothing over

    ImportJob& m_job;
    QString m_path;
    ImportReading m_reading;
    bool m_handedOver = false;
    QLabel* m_deviceName;
    QLabel* m_exportDate;
    QListWidget* m_choice;
    QTreeWidget* m_progress;
    QCheckBox* m_deleteFirst;
    QPushButton* m_start;
    QProgressBar* m_busy;
    int m_count = 0;
};

void RunExportCommand(QWidget* owner);
void RunImportCommand(QWidget* owner);

} // namespace tv
