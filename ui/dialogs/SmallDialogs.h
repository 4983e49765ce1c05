#pragma once
// The small modal dialogs of the main program: About, the print options and the folder chooser.
// Each carries its control numbers ("controlId") so that TranslateDialog can give it the texts
// of the user's language.

#include "store/FolderList.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace tv {

// "About Tellvane": the program's version, the phone-side app's version, and buttons that open
// the logs folder and the data folder in the file manager.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 100;
    explicit AboutDialog(QWidget* parent = nullptr);

    QString AppVersionText() const;

private:
    QLabel* m_appVersion = nullptr;
};

// "Print...": the first day to print or copy, and whether to copy to the clipboard instead.
class PrintOptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 328;
    explicit PrintOptionsDialog(QWidget* parent = nullptr, const QDate& fromDate = {});

    // Valid only after OK.
    QDate FromDate() const { return m_chosenDate; }
    bool CopyToClipboard() const { return m_chosenCopy; }

    QDateEdit* DateField() const { return m_date; }
    QCheckBox* CopyBox() const { return m_copy; }

    void accept() override;

private:
    QDateEdit* m_date = nullptr;
    QCheckBox* m_copy = nullptr;
    QDate m_chosenDate;
    bool m_chosenCopy = false;
};

// "Select Folder": the folder tree without Conversations. OK is enabled only while the selected
// folder differs from the one the dialog was opened with; that folder is shown greyed and is not
// selected, so the dialog opens with nothing selected and OK grey. "New Folder" makes a folder
// under the selected one (at the top without a selection) and selects it.
class SelectFolderDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 312;
    struct Options {
        int startFolder = 1; // 0: none (every folder may be chosen)
        bool showSyncBox = false; // "Enabled when synchronizing"
        bool syncBoxChecked = false;
        QString deviceName; // shown in the header band; CurDeviceName when empty
        // Makes a folder (parent 0: at the top); its identifier, or a negative value when it could
        // not be made. Empty: the store's folder list, as the folder tree's "New Folder" does.
        std::function<std::int32_t(int parentId, const QString& name)> createFolder;
    };
    SelectFolderDialog(const std::vector<FolderRecord>& folders, const Options& options,
                       QWidget* parent = nullptr);

    // The selected folder after OK (the start folder before).
    int SelectedFolder() const { return m_selected; }
    bool SyncBoxChecked() const;

    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* OkButton() const;
    QPushButton* NewFolderButton() const { return m_newFolder; }
    QCheckBox* SyncBox() const { return m_syncBox; }
    // Selects the item of a folder; false when the tree has none.
    bool SelectFolder(int folderId);

    void accept() override;

private:
    void FillTree(const std::vector<FolderRecord>& folders);
    int CurrentFolder() const;
    void NewFolder();

    std::function<std::int32_t(int, const QString&)> m_createFolder;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_newFolder = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QCheckBox* m_syncBox = nullptr;
    int m_start = 1;
    int m_selected = 1;
};

} // namespace tv
