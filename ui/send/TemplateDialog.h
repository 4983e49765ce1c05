#pragma once
// "Templates": the editor of one message template (its name and text).

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace tv {

class CTemplateDlg : public QDialog {
    Q_OBJECT
public:
    CTemplateDlg(const QString& name, const QString& text, QWidget* parent = nullptr);
    QString Name() const;
    QString Text() const;

private:
    QLineEdit* m_name;
    QPlainTextEdit* m_text;
};

// Opens the dialog on `name` and `text`; on OK both hold what the user entered.
bool RunTemplateDialog(QWidget* parent, QString* name, QString* text);

} // namespace tv
