/*
 * Builds a notice dialog: a painted white header, a sunken separator, then the notice text, a
 * "don't show again" box and an OK button. Open and exec both check setting Warning1 first and,
 * when it is set, accept at once without showing anything. accept stores Warning1 whenever the box
 * is checked, so every later opening is skipped.
 */
#include "ui/notify/ConvInfoDlg.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/ribbon/RibbonIcons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kDialogNumber = 317;

// The white band above the separator: the synchronisation picture and "Synchronization in progress...".
class Header : public QWidget {
public:
    explicit Header(QWidget* parent) : QWidget(parent)
    {
        m_picture = ribbonIcon(RibbonPicture::SyncRunning).pixmap(32, 32);
        m_text = GetText(342);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        // 42 pixels leave 5 above and 5 below the 32-pixel picture drawn at y = 5.
        setFixedHeight(42);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawPixmap(1 + 8, 5, m_picture);
        p.setPen(Qt::black);
        // The left margin of 1 + 8, the 32-pixel picture and a 10-pixel gap put the text at x =
        // 51.
        const int x = 1 + 8 + 32 + 10;
        p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QPixmap m_picture;
    QString m_text;
};

} // namespace

CConvInfoDlg::CConvInfoDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"convInfoDlg"_s);
    setWindowTitle(GetText(128));
    auto* layout = new QVBoxLayout(this);
    // No side or top margin, so the header and separator reach the dialog's edges; the body below
    // carries its own margins.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(new Header(this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 14, 16, 0);
    body->setSpacing(12);
    auto* text = new QLabel(GetText(12501), this);
    text->setObjectName(u"convInfoText"_s);
    text->setWordWrap(true);
    body->addWidget(text);
    m_dontShow = new QCheckBox(GetText(kNoticeWindowTexts), this);
    m_dontShow->setObjectName(u"dontShowAgain"_s);
    body->addWidget(m_dontShow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConvInfoDlg::accept);
    body->addWidget(buttons);
    layout->addLayout(body);
    setMinimumWidth(380);
    TranslateDialog(this, kDialogNumber);
}

void CConvInfoDlg::Open()
{
    if (currentSettings().Warning1) {
        accept();
        return;
    }
    OpenAboveParent(this);
}

int CConvInfoDlg::exec()
{
    if (currentSettings().Warning1) {
        accept();
        // result() now holds QDialog::Accepted, which the caller receives as if OK had been
        // pressed.
        return result();
    }
    return QDialog::exec();
}

void CConvInfoDlg::accept()
{
    if (m_dontShow->isChecked()) {
        settingsRecord().Warning1 = true;
        settingsRecord().Save();
    }
    QDialog::accept();
}

} // namespace tv
