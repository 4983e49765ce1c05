#pragma once
// CConvInfoDlg: tells the user that the Conversations folder is not updated while the phone is
// synchronised, with "Don't show this again" (setting Warning1). Once that is set the dialog
// closes itself at once, as if OK was pressed.

#include <QDialog>

class QCheckBox;

namespace tv {

class CConvInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConvInfoDlg(QWidget* parent = nullptr);

    // Shows the dialog modal to its parent without waiting; with Warning1 set it only accepts.
    void Open();
    int exec() override;
    void accept() override;

    QCheckBox* DontShowBox() const { return m_dontShow; }

private:
    QCheckBox* m_dontShow = nullptr;
};

} // namespace tv
