/*
 * Builds the ribbon. The top row holds the application-menu button, a quick Print button, a single
 * tab, the style menu and About. Below it sits a row of captioned panels of large and small tool
 * buttons. Every button and menu entry for a command shares one QAction, which Action creates on
 * first use and caches by command number. Enabling, checking or changing the icon of that action
 * therefore changes every place it appears, and triggering it emits commandTriggered with the
 * number. Captions come from the language layer by text id, falling back to built-in text when the
 * result is empty. SetRecentList, SetSyncImage, SetAutoReplyActive and SetLook later update those
 * shared actions.
 */
#include "ui/ribbon/Ribbon.h"

#include "core/Language.h"
#include "ui/Translate.h"
#include "ui/ribbon/Commands.h"
#include "ui/ribbon/Looks.h"
#include "ui/ribbon/RibbonIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Ties a command to its caption text id, fallback caption and picture.
struct CommandLook {
    int command;
    int textId;
    const char16_t* fallback;
    int pictureIndex; // RibbonPicture, -1 none
};

// Captions of the ribbon buttons (texts of the language layer) and their pictures.
const CommandLook kButtons[] = {
    {cmd::New, 184, u"New", int(RibbonPicture::New)},
    {cmd::Reply, 185, u"Reply", int(RibbonPicture::Reply)},
    {cmd::Forward, 186, u"Forward", int(RibbonPicture::Forward)},
    {cmd::Delete, 187, u"Delete", int(RibbonPicture::Delete)},
    {cmd::Paste, 20203, u"Paste", int(RibbonPicture::Paste)},
    {cmd::Cut, 20201, u"Cut", int(RibbonPicture::Cut)},
    {cmd::Copy, 20202, u"Copy", int(RibbonPicture::Copy)},
    {cmd::Call, 349, u"Call", int(RibbonPicture::Call)},
    {cmd::Search, 188, u"Search", int(RibbonPicture::Search)},
    {cmd::AutoReply, 430, u"Auto Reply", int(RibbonPicture::AutoReplyOff)},
    {cmd::Sync, 189, u"Sync ", int(RibbonPicture::Sync)},
    {cmd::Groups, 338, u"Groups", int(RibbonPicture::Groups)},
    {cmd::Rules, 190, u"Rules", int(RibbonPicture::Rules)},
    {cmd::Settings, 191, u"Settings", int(RibbonPicture::Settings)},
};

} // namespace

QString Ribbon::Caption(int id, const QString& fallback)
{
    const QString text = GetText(id);
    // An empty result from the language layer, for example for an id it lacks, selects the
    // fallback.
    return text.isEmpty() ? fallback : text;
}

Ribbon::Ribbon(bool showGroups, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ribbon"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Tab row: application button, quick-access Print, the "SMS" tab, Style and About at the right.
    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(u"ribbonTabs"_s);
    tabRow->setAttribute(Qt::WA_StyledBackground);
    auto* tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(6, 4, 6, 0);
    tabs->setSpacing(4);

    m_appMenu = new QMenu(this);
    m_appMenu->setObjectName(u"applicationMenu"_s);
    // Menu entries reuse the shared action, so this text replaces the caption that Action set from
    // kButtons. Buttons holding the same action keep the short icon text that Action set.
    const auto appEntry = [this](int command, int textId, const QString& fallback) {
        QAction* a = Action(command);
        a->setText(Caption(textId, fallback));
        m_appMenu->addAction(a);
    };
    appEntry(cmd::New, 20100, u"&New..."_s);
    appEntry(cmd::Reply, 20101, u"&Reply..."_s);
    appEntry(cmd::Forward, 20102, u"&Forward..."_s);
    m_appMenu->addSeparator();
    appEntry(cmd::SendAgain, 20103, u"Send &again..."_s);
    m_appMenu->addSeparator();
    appEntry(cmd::Delete, 20106, u"&Delete..."_s);
    m_appMenu->addSeparator();
    QMenu* printMenu = m_appMenu->addMenu(Caption(20104, u"&Print"_s));
    printMenu->setIcon(ribbonIcon(RibbonPicture::Print));
    printMenu->setToolTipsVisible(true);
    printMenu->setTitle(Caption(20104, u"&Print"_s));
    const QString printSection = Caption(3267, u"Preview and print the document"_s);
    printMenu->addSection(printSection);
    // The menu sizes itself by its entries only: a longer section title (the German one) was cut.
    printMenu->setMinimumWidth(printMenu->fontMetrics().horizontalAdvance(printSection) + 40);
    QAction* print = Action(cmd::Print);
    print->setIcon(ribbonIcon(RibbonPicture::Print));
    // All ampersands are removed, so this entry has no mnemonic; the same text id with the
    // ampersand kept titles the submenu.
    print->setText(Caption(20104, u"Print..."_s).remove(u'&'));
    printMenu->addAction(print);
    QAction* preview = Action(cmd::PrintPreview);
    preview->setText(Caption(20105, u"Print preview..."_s));
    printMenu->addAction(preview);
    m_appMenu->addSeparator();
    appEntry(cmd::EmptyWastebasket, 20107, u"Empty wastebasket..."_s);
    Action(cmd::EmptyWastebasket)->setIcon(ribbonIcon(RibbonPicture::EmptyWastebasket));
    m_appMenu->addSeparator();
    appEntry(cmd::Import, 20108, u"&Import..."_s);
    appEntry(cmd::Export, 20109, u"&Export..."_s);
    Action(cmd::Export)->setIcon(ribbonIcon(RibbonPicture::Export));
    m_appMenu->addSeparator();
    appEntry(cmd::Rules, 20110, u"R&ules..."_s);
    appEntry(cmd::Settings, 20111, u"S&ettings..."_s);
    m_appMenu->addSeparator();
    m_recentMenu = m_appMenu->addMenu(Caption(325, u"Recent List"_s));
    m_recentMenu->setObjectName(u"recentList"_s);
    m_recentMenu->setMinimumWidth(300);
    m_appMenu->addSeparator();
    appEntry(cmd::Exit, 23102, u"E&xit"_s);
    // Must come after m_recentMenu is created, because SetRecentList fills it. With no entries the
    // menu shows only the greyed "none" entry.
    SetRecentList({});

    m_appButton = new QToolButton(tabRow);
    m_appButton->setObjectName(u"applicationButton"_s);
    m_appButton->setToolTip(Caption(3260, u"File"_s));
    m_appButton->setText(Caption(3260, u"File"_s));
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_appButton->setFixedSize(45, 32);
    m_appButton->setMenu(m_appMenu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setStyleSheet(u"color: white; font-weight: bold;"_s);
    tabs->addWidget(m_appButton);

    auto* quickPrint = new QToolButton(tabRow);
    quickPrint->setDefaultAction(Action(cmd::Print));
    quickPrint->setIcon(ribbonIcon(RibbonPicture::Print));
    quickPrint->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quickPrint->setIconSize(QSize(16, 16));
    quickPrint->setObjectName(u"quickPrint"_s);
    tabs->addWidget(quickPrint);

    auto* tabBar = new QTabBar(tabRow);
    tabBar->addTab(u"SMS"_s); // this caption is not translated
    tabBar->setDrawBase(false);
    tabs->addWidget(tabBar, 0, Qt::AlignBottom);
    tabs->addStretch(1);

    m_styleMenu = new QMenu(this);
    m_styleMenu->setObjectName(u"styleMenu"_s);
    m_lookGroup = new QActionGroup(this);
    for (int look = kLookBlue; look <= kLookAqua; ++look) {
        // Look numbers also serve as command numbers here; they lie within LookFirst to LookLast,
        // which Enabled always allows.
        QAction* a = Action(look);
        // Text ids run from kMainWindowTexts + 200 for blue to + 203 for aqua; silver (3217) uses
        // + 202. LookMenuText gives the fallback.
        a->setText(Caption(kMainWindowTexts + 200 + look - kLookBlue, LookMenuText(look)));
        a->setCheckable(true);
        m_lookGroup->addAction(a);
        m_styleMenu->addAction(a);
    }
    auto* styleButton = new QToolButton(tabRow);
    styleButton->setObjectName(u"styleButton"_s);
    styleButton->setText(Caption(3286, u"Style"_s));
    styleButton->setToolTip(Caption(3287, u"Modify Visual Style"_s) + u"\n"_s +
                            Caption(3288, u"Choose one of the themes"_s));
    styleButton->setIcon(ribbonIcon(RibbonPicture::Style));
    styleButton->setIconSize(QSize(16, 16));
    styleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    styleButton->setMenu(m_styleMenu);
    styleButton->setPopupMode(QToolButton::InstantPopup);
    tabs->addWidget(styleButton);

    auto* aboutButton = new QToolButton(tabRow);
    aboutButton->setObjectName(u"aboutButton"_s);
    aboutButton->setDefaultAction(Action(cmd::About));
    Action(cmd::About)->setIcon(ribbonIcon(RibbonPicture::About));
    Action(cmd::About)->setToolTip(Caption(11600, u"About Tellvane"_s)); // the About dialog's caption
    aboutButton->setIconSize(QSize(16, 16));
    aboutButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // About is entered into m_buttons by hand because largeButton and smallButton do not build it.
    m_buttons.insert(cmd::About, aboutButton);
    tabs->addWidget(aboutButton);
    outer->addWidget(tabRow);

    // The panels of the "SMS" tab.
    auto* panels = new QWidget(this);
    panels->setObjectName(u"ribbonPanels"_s);
    panels->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(4, 3, 4, 2);
    row->setSpacing(0);

    auto* tools = new QWidget;
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    for (int c : {cmd::New, cmd::Reply, cmd::Forward, cmd::Delete})
        toolsRow->addWidget(largeButton(c, tools));
    row->addWidget(panel(Caption(330, u"SMS Tools"_s), tools));

    auto* clip = new QWidget;
    auto* clipGrid = new QGridLayout(clip);
    clipGrid->setContentsMargins(0, 0, 0, 0);
    clipGrid->setSpacing(1);
    clipGrid->addWidget(largeButton(cmd::Paste, clip), 0, 0, 2, 1);
    clipGrid->addWidget(smallButton(cmd::Cut, clip), 0, 1);
    clipGrid->addWidget(smallButton(cmd::Copy, clip), 1, 1);
    // "Clipboard\nd": the caption, then the key tip after the line break.
    const QString clipCaption =
        Caption(3275, u"Clipboard\\nd"_s).replace(u"\\n"_s, u"\n"_s).section(u'\n', 0, 0);
    row->addWidget(panel(clipCaption, clip));

    auto* more = new QWidget;
    auto* moreRow = new QHBoxLayout(more);
    moreRow->setContentsMargins(0, 0, 0, 0);
    for (int c : {cmd::Call, cmd::Search, cmd::AutoReply, cmd::Sync})
        moreRow->addWidget(largeButton(c, more));
    row->addWidget(panel(Caption(329, u"Tools"_s), more));

    auto* setup = new QWidget;
    auto* setupRow = new QHBoxLayout(setup);
    setupRow->setContentsMargins(0, 0, 0, 0);
    // The Groups button appears only when the constructor is asked for it.
    if (showGroups) setupRow->addWidget(largeButton(cmd::Groups, setup));
    for (int c : {cmd::Rules, cmd::Settings})
        setupRow->addWidget(largeButton(c, setup));
    row->addWidget(panel(Caption(194, u"Settings"_s), setup));
    row->addStretch(1);
    outer->addWidget(panels);
}

QAction* Ribbon::Action(int command)
{
    // A null result from value means the command has no action yet.
    if (QAction* a = m_actions.value(command)) return a;
    auto* a = new QAction(this);
    a->setData(command);
    // Each command appears at most once in kButtons, so at most one pass sets a caption and
    // picture. Other commands get their text from whoever calls Action.
    for (const CommandLook& look : kButtons)
        if (look.command == command) {
            // Buttons show the short caption; menus may give the action a longer text.
            a->setText(Caption(look.textId, QString::fromUtf16(look.fallback)));
            // Trimming drops trailing blanks, such as the one in "Sync ", from the caption buttons
            // show.
            a->setIconText(a->text().trimmed());
            a->setIcon(ribbonIcon(RibbonPicture(look.pictureIndex)));
        }
    // The command is captured by value, so each action's lambda reports its own number.
    connect(a, &QAction::triggered, this, [this, command] { Q_EMIT commandTriggered(command); });
    m_actions.insert(command, a);
    return a;
}

QToolButton* Ribbon::largeButton(int command, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    QAction* a = Action(command);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(54);
    b->setAutoRaise(true);
    // m_buttons keeps the most recent button made for a command.
    m_buttons.insert(command, b);
    return b;
}

QToolButton* Ribbon::smallButton(int command, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(Action(command));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttons.insert(command, b);
    // Only these small buttons switch between text and icon-only in showSmallCaptions.
    m_smallButtons << b;
    return b;
}

// sizeHint shrinks once the captions are hidden, so the width at which they were hidden is
// remembered. Captions return only when the ribbon is at least that wide again, which stops them
// flipping back and forth at one width.
void Ribbon::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Too narrow for every caption (the German ones, the Groups button), the small clipboard buttons
    // show their icons only, with the caption as tooltip, so that the large buttons keep theirs.
    if (m_smallCaptions && width() < sizeHint().width())
        showSmallCaptions(false);
    else if (!m_smallCaptions && width() >= m_widthWithCaptions)
        showSmallCaptions(true);
}

void Ribbon::showSmallCaptions(bool show)
{
    // Recorded before the switch, while sizeHint still counts the captions.
    if (!show) m_widthWithCaptions = sizeHint().width();
    for (QToolButton* b : m_smallButtons)
        b->setToolButtonStyle(show ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_smallCaptions = show;
}

QWidget* Ribbon::panel(const QString& caption, QWidget* content)
{
    auto* frame = new QFrame;
    frame->setObjectName(u"ribbonPanel"_s);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(4, 2, 4, 1);
    v->setSpacing(1);
    // The frame becomes the content's parent and owner; callers create the content without a
    // parent.
    content->setParent(frame);
    v->addWidget(content, 1);
    auto* label = new QLabel(caption, frame);
    label->setObjectName(u"panelCaption"_s);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    // Panel captions use 90 percent of the label's point size.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    label->setFont(f);
    v->addWidget(label);
    return frame;
}

void Ribbon::SetRecentList(const QStringList& entries)
{
    // At most RecentLast - RecentFirst + 1 = 10 entries are kept, and any extra ones are dropped.
    m_recent = entries.mid(0, cmd::RecentLast - cmd::RecentFirst + 1);
    // clear empties the menu. The recent actions belong to the ribbon and are reused through
    // Action, while the greyed entry made by addAction belongs to the menu.
    m_recentMenu->clear();
    m_recentMenu->addSection(Caption(325, u"Recent List"_s));
    for (int i = 0; i < m_recent.size(); ++i) {
        QAction* a = Action(cmd::RecentFirst + i);
        // Mnemonics run 1 to 9, and the tenth entry gets 0 because (9 + 1) % 10 is 0.
        a->setText(u"&%1 %2"_s.arg((i + 1) % 10).arg(m_recent[i]));
        m_recentMenu->addAction(a);
    }
    // An empty list still opens and says so: a greyed entry without a command.
    if (m_recent.isEmpty()) {
        QAction* none = m_recentMenu->addAction(Caption(kMainWindowTexts + 4, u"No recently used numbers"_s));
        none->setObjectName(u"recentListEmpty"_s);
        none->setEnabled(false);
    }
}

void Ribbon::SetSyncImage(int imageIndex)
{
    m_syncImage = imageIndex;
    // Index 16 selects the running picture; every other value selects the idle one.
    Action(cmd::Sync)->setIcon(
        ribbonIcon(imageIndex == 16 ? RibbonPicture::SyncRunning : RibbonPicture::Sync));
}

void Ribbon::SetAutoReplyActive(bool active)
{
    Action(cmd::AutoReply)
        ->setIcon(ribbonIcon(active ? RibbonPicture::AutoReplyOn : RibbonPicture::AutoReplyOff));
}

void Ribbon::SetLook(int look)
{
    // Only the action whose number equals look is checked. A value outside 3215 to 3218 leaves all
    // four unchecked.
    for (int l = kLookBlue; l <= kLookAqua; ++l)
        Action(l)->setChecked(l == look);
}

} // namespace tv
