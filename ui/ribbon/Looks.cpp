/*
 * Turns a look number into colours, then into an application palette and a style sheet that
 * addresses widgets by object name. ColoursOf is the single source of colours: LookStyleSheet and
 * ApplyLook both call it, and an unknown number falls back to blue. ApplyLook first switches to
 * Fusion, then sets the palette, then the style sheet, so the sheet's rules win on the widgets it
 * names. LookMenuText supplies the menu captions that the ribbon falls back to.
 */
#include "ui/ribbon/Looks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace tv {

LookColours ColoursOf(int look)
{
    // The values inside each brace follow the field order of LookColours: frame, frameEdge,
    // tabText, panelTop, panelBottom, accent, text, dark.
    switch (look) {
    case kLookBlack:
        return {QColor(0x2b, 0x2e, 0x33), QColor(0x16, 0x18, 0x1b),
                QColor(0xee, 0xf0, 0xf3), QColor(0x45, 0x4a, 0x52),
                QColor(0x33, 0x37, 0x3d), QColor(0xe0, 0x8a, 0x1e),
                QColor(0xe8, 0xea, 0xee), true};
    case kLookSilver:
        return {QColor(0xe9, 0xec, 0xf0), QColor(0xb9, 0xbf, 0xc8),
                QColor(0x2d, 0x33, 0x3c), QColor(0xfb, 0xfc, 0xfd),
                QColor(0xe1, 0xe5, 0xea), QColor(0x6b, 0x77, 0x88),
                QColor(0x20, 0x24, 0x2a), false};
    case kLookAqua:
        return {QColor(0xdd, 0xf1, 0xf3), QColor(0x9c, 0xcf, 0xd6),
                QColor(0x0d, 0x4f, 0x5c), QColor(0xf7, 0xfd, 0xfe),
                QColor(0xd3, 0xee, 0xf2), QColor(0x13, 0x9a, 0xab),
                QColor(0x10, 0x2a, 0x30), false};
    case kLookBlue:
    default:
        return {QColor(0xdf, 0xe9, 0xf5), QColor(0xa7, 0xbf, 0xdd),
                QColor(0x15, 0x42, 0x8b), QColor(0xfa, 0xfc, 0xff),
                QColor(0xdb, 0xe7, 0xf6), QColor(0x2b, 0x6c, 0xd0),
                QColor(0x1b, 0x23, 0x30), false};
    }
}

QString LookMenuText(int look)
{
    switch (look) {
    case kLookBlue:
        return u"&Blue Style"_s;
    case kLookBlack:
        return u"B&lack Style"_s;
    case kLookSilver:
        return u"&Silver Style"_s;
    case kLookAqua:
        return u"&Aqua Style"_s;
    default:
        return {};
    }
}

QString LookStyleSheet(int look)
{
    const LookColours c = ColoursOf(look);
    // QColor::name gives the "#rrggbb" form, which style sheets accept.
    const auto n = [](const QColor& col) { return col.name(); };
    // Only the message area uses this colour. Dark looks get the same colour that ApplyLook gives
    // to the Base role, and light looks get white.
    const QColor base = c.dark ? QColor(0x22, 0x24, 0x28) : QColor(Qt::white);
    QString css;
    css += u"#ribbon { background: %1; border-bottom: 1px solid %2; }"_s.arg(n(c.frame), n(c.frameEdge));
    css += u"#ribbonTabs { background: %1; }"_s.arg(n(c.frame));
    css += u"#ribbonTabs QTabBar::tab { color: %1; padding: 4px 18px; margin-top: 2px; border: 1px solid "
           u"transparent;"
           u" border-top-left-radius: 4px; border-top-right-radius: 4px; }"_s.arg(n(c.tabText));
    // %1 appears twice and QString::arg fills every occurrence, so the selected tab's bottom
    // border takes its own background colour and the tab merges into the panels below it.
    css +=
        u"#ribbonTabs QTabBar::tab:selected { background: %1; border-color: %2; border-bottom-color: %1; }"_s
            .arg(n(c.panelTop), n(c.frameEdge));
    css += u"#ribbonPanels { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
           u" border-top: 1px solid %3; border-bottom: 1px solid %3; }"_s.arg(n(c.panelTop), n(c.panelBottom),
                                                                              n(c.frameEdge));
    css += u"QFrame#ribbonPanel { border-right: 1px solid %1; }"_s.arg(n(c.frameEdge));
    css += u"QLabel#panelCaption { color: %1; }"_s.arg(n(c.tabText));
    css +=
        u"#ribbon QToolButton { color: %1; border: 1px solid transparent; border-radius: 3px; padding: 2px; }"_s
            .arg(n(c.text));
    // lighter takes a percentage. On light looks, 185 brightens the accent strongly for the hover
    // fill and 140 for its border. On dark looks, 120 brightens it a little and 100 leaves the
    // border at the accent itself.
    css += u"#ribbon QToolButton:hover { background: %1; border-color: %2; }"_s.arg(
        n(c.accent.lighter(c.dark ? 120 : 185)), n(c.accent.lighter(c.dark ? 100 : 140)));
    // On dark looks lighter(90) actually darkens the accent, because a factor below 100 gives a
    // darker colour.
    css += u"#ribbon QToolButton:pressed, #ribbon QToolButton:checked { background: %1; }"_s.arg(
        n(c.accent.lighter(c.dark ? 90 : 160)));
    css += u"#ribbon QToolButton:disabled { color: %1; }"_s.arg(
        n(c.dark ? QColor(0x80, 0x84, 0x8a) : QColor(0x9a, 0xa1, 0xab)));
    css += u"QToolButton#applicationButton { background: qradialgradient(cx:0.5, cy:0.35, radius:0.7, "
           u"fx:0.5, fy:0.3,"
           u" stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 16px; }"_s.arg(
               n(c.accent.lighter(118)), n(c.accent.darker(112)), n(c.accent.darker(150)));
    css += u"QToolButton#applicationButton::menu-indicator { image: none; }"_s;
    css += u"#folderTree { background: %1; border: none; border-right: 1px solid %2; color: %3; }"_s.arg(
        n(c.dark ? c.frame : c.frame.lighter(104)), n(c.frameEdge), n(c.text));
    css += u"#searchBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(n(c.panelBottom),
                                                                                n(c.frameEdge));
    css += u"#messageList { border: none; border-bottom: 1px solid %1; }"_s.arg(n(c.frameEdge));
    css += u"#messageArea { border: none; background: %1; }"_s.arg(n(base));
    css += u"QSplitter::handle { background: %1; }"_s.arg(n(c.frameEdge));
    css += u"QStatusBar { background: %1; border-top: 1px solid %2; color: %3; }"_s.arg(
        n(c.frame), n(c.frameEdge), n(c.tabText));
    return css;
}

void ApplyLook(int look)
{
    // The cast returns null when the running application is a plain QCoreApplication without
    // widgets, and then nothing is changed.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    const LookColours c = ColoursOf(look);
    // If Fusion cannot be created, the current style stays in place and its standard palette is
    // used below.
    if (QStyle* fusion = QStyleFactory::create(u"Fusion"_s)) QApplication::setStyle(fusion);
    QPalette p = QApplication::style()->standardPalette();
    if (c.dark) {
        p.setColor(QPalette::Window, QColor(0x2f, 0x32, 0x37));
        p.setColor(QPalette::WindowText, c.text);
        p.setColor(QPalette::Base, QColor(0x22, 0x24, 0x28));
        p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2d, 0x31));
        p.setColor(QPalette::Text, c.text);
        p.setColor(QPalette::Button, QColor(0x3a, 0x3e, 0x45));
        p.setColor(QPalette::ButtonText, c.text);
        p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3e, 0x45));
        p.setColor(QPalette::ToolTipText, c.text);
        p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x94, 0x9a));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x84, 0x8a));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x84, 0x8a));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x84, 0x8a));
        // The style etches disabled menu text with the light colour: on the dark menus that shadow
        // was brighter than the enabled entries.
        p.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    } else {
        p.setColor(QPalette::Window, c.frame.lighter(105));
        p.setColor(QPalette::WindowText, c.text);
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::AlternateBase, c.panelTop);
        p.setColor(QPalette::Text, c.text);
        p.setColor(QPalette::Button, c.panelTop);
        p.setColor(QPalette::ButtonText, c.text);
        // Setting a role sets every group: disabled entries (menus, buttons) need their grey back.
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            p.setColor(QPalette::Disabled, role, QColor(0x9a, 0x9e, 0xa6));
    }
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // darker with a factor below 100 lightens, so dark looks get a brighter link colour and light
    // looks a slightly darker one.
    p.setColor(QPalette::Link, c.accent.darker(c.dark ? 70 : 110));
    QApplication::setPalette(p);
    // The sheet comes last. It is built from the same colours and overrides the palette on the
    // widgets its selectors name.
    app->setStyleSheet(LookStyleSheet(look));
}

} // namespace tv
