/*
 * Builds, lays out and paints the call pop-up, and turns its clicks into call commands. fillCaller
 * sets the caller's name, company and picture and sizes the window. layoutAreas places the round
 * buttons, and paintEvent draws the header, text and buttons from those fields; these two share
 * the same vertical arithmetic and must change together. m_inCall chooses between the ringing view
 * (Answer and Hang up) and the call-in-progress view (Hang up alone). followCall keeps that view
 * in step with the call tracker's changed signal.
 */
#include "ui/call/CallWindow.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "core/LinkState.h"
#include "ui/Translate.h"
#include "ui/call/CallCommands.h"
#include "ui/call/CallTracker.h"
#include "ui/notify/AlertLook.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Side of the square caller picture. The text column starts at x = 68: the 10-pixel margin, these
// 48 pixels and a 10-pixel gap.
constexpr int kPicture = 48;
// Diameter of each round button, which is also its rectangle for clicks and for the hand cursor.
constexpr int kButton = 44;
// A name wider than this is cut with an ellipsis: a number of thousands of digits must not make
// a window wider than the screen.
constexpr int kMaxNameWidth = 320;

// Copies the widget's font with a new point size and a weight on Qt's scale, where 700 is bold and
// 400 normal.
QFont fontOf(const QFont& base, int points, int weight)
{
    QFont f = base;
    f.setPointSize(points);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

QImage LoadFittedPicture(const QString& path, int size)
{
    // An empty path or an unreadable file gives a null image. Only larger pictures are scaled:
    // 96x64 becomes 48x32, while 40x40 stays as it is.
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage DefaultPicture(const QString& name, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8C, 0x9D, 0xB5));
    // The circle is inset by one pixel so its antialiased edge stays inside the image.
    p.drawEllipse(image.rect().adjusted(1, 1, -1, -1));
    QString initials;
    // Takes the first letter of each word that begins with a letter, at most two. "blue river
    // lake" gives "BR", while "+44 20" gives none and falls to the outline below.
    for (const QString& word : name.split(u' ', Qt::SkipEmptyParts)) {
        if (word.at(0).isLetter()) initials += word.at(0).toUpper();
        if (initials.size() == 2) break;
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    // For the 48-pixel picture the initials are 19 pixels high (48 * 2 / 5 in integer arithmetic).
    f.setPixelSize(size * 2 / 5);
    f.setBold(true);
    p.setFont(f);
    if (initials.isEmpty()) {
        // A person's outline: head and shoulders.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // The head is a circle and the shoulders are the upper half of an ellipse, all in
        // fractions of size so the outline scales. drawChord's angles are in sixteenths of a
        // degree, so 0 to 180 * 16 is the top half.
        p.drawEllipse(QPointF(size / 2.0, size * 0.38), size * 0.16, size * 0.16);
        p.drawChord(QRectF(size * 0.22, size * 0.58, size * 0.56, size * 0.5), 0, 180 * 16);
    } else {
        p.drawText(image.rect(), Qt::AlignCenter, initials);
    }
    return image;
}

CCall::CCall(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(GetText(429));
    // Mouse tracking lets mouseMoveEvent change the cursor over the buttons without a mouse button
    // held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every change of the tracker's state re-runs followCall. The once-a-second tick only
    // repaints, which refreshes the running time in StatusText.
    connect(&callTracker(), &CallTracker::changed, this, &CCall::followCall);
    connect(&callTracker(), &CallTracker::tick, this, qOverload<>(&CCall::update));
}

void CCall::SetLook(int look)
{
    m_look = look;
    update();
}

void CCall::ShowCaller(const QString& number)
{
    // Cleared before fillCaller so that layoutAreas lays out both Answer and Hang up. Each ring
    // moves the window back to the corner.
    m_inCall = false;
    fillCaller(number);
    placeAtCorner();
    show();
    raise();
    update();
}

void CCall::followCall()
{
    const CallTracker& call = callTracker();
    // Only a window showing the call in progress is hidden when the call ends; a ringing pop-up is
    // left as it is.
    if (!call.InCall()) {
        if (m_inCall) hide();
        m_inCall = false;
        return;
    }
    const bool wasShown = m_inCall && isVisible();
    m_inCall = true;
    // The caller is refilled when the number changed, or when the window was not already showing
    // this call, such as a ringing pop-up turned into the answered call. A visible window keeps
    // the place the user dragged it to.
    if (call.Number() != m_number || !wasShown) {
        fillCaller(call.Number());
        if (!isVisible()) placeAtCorner();
    }
    // Needed when no refill happened, since m_inCall may have just turned true and Answer must
    // give way to a centred Hang up.
    layoutAreas();
    show();
    raise();
    update();
}

QString CCall::StatusText() const
{
    if (!m_inCall) return GetText(428);
    const CallTracker& call = callTracker();
    // Placing has its own text. Answering, Active and HangingUp show the running time, which reads
    // 0:00 until the tracker makes the call active.
    if (call.CurrentState() == CallTracker::State::Placing) return GetText(kViewAndCallTexts + 11);
    return FormatText1(kViewAndCallTexts + 10, call.RunningTime());
}

void CCall::fillCaller(const QString& number)
{
    m_number = number;
    Contact contact;
    // A contact without a name shows its number. A contact whose picture file is missing or
    // unreadable gets a badge with its initials, and an unknown number gets the outline badge.
    if (!number.isEmpty() && contactList().FindByNumber(number, &contact)) {
        m_displayName = contact.name.isEmpty() ? number : contact.name;
        m_company = contact.company;
        m_picture = LoadFittedPicture(ContactPicturePath(contact.id), kPicture);
        if (m_picture.isNull()) m_picture = DefaultPicture(m_displayName, kPicture);
    } else {
        m_displayName = number;
        m_company.clear();
        m_picture = DefaultPicture(QString(), kPicture);
    }

    const QFontMetrics title(fontOf(font(), 8, 700));
    const QFontMetrics name(fontOf(font(), 11, 700));
    // The width is the widest of three parts, plus 108 for the picture column and margins: the
    // header, the name capped at kMaxNameWidth, and the status line measured with an h:mm:ss-sized
    // time. Measuring that long time means a call past an hour needs no wider window. With a
    // 13-pixel title font the header is 27 high and the window 3 * 27 + 44 + 68 = 193 high.
    const int headerWidth = title.horizontalAdvance(GetText(429)) + 40;
    m_headerHeight = title.height() + 14;
    const int nameWidth = std::min(name.horizontalAdvance(m_displayName), kMaxNameWidth);
    const int statusWidth = name.horizontalAdvance(FormatText1(kViewAndCallTexts + 10, u"00:00:00"_s)) + 20;
    resize(std::max({headerWidth, nameWidth, statusWidth}) + 108, 3 * m_headerHeight + kButton + 68);
    layoutAreas();
    setWindowOpacity(1.0);
}

void CCall::placeAtCorner()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        // QRect's right and bottom are inclusive, hence the +1. The window ends 10 pixels from the
        // work area's right edge and 50 above its bottom; for a 1920-wide work area at 0, x = 1920
        // - width - 10. Without a primary screen the window keeps its position.
        move(work.right() + 1 - width() - 10, work.bottom() + 1 - height() - 50);
    }
}

void CCall::layoutAreas()
{
    const QFontMetrics nameFont(fontOf(font(), 11, 700));
    const QFontMetrics text(fontOf(font(), 8, 400));
    // Repeats paintEvent's arithmetic: header, 10-pixel margin, name line, 5 pixels below the
    // rule, then one or two text lines. The floor of header + 78 keeps the status line below the
    // picture. The two name heights leave room for the status line and a gap above the buttons.
    int y = m_headerHeight + 10 + nameFont.height() + 5 + text.height() * (m_company.isEmpty() ? 1 : 2);
    y = std::max(y, m_headerHeight + 78);
    y += 2 * nameFont.height();
    if (m_inCall) { // Hang up alone, in the middle
        // A null Answer area in the call-in-progress view is neither painted nor clickable.
        m_answerArea = QRect();
        m_hangUpArea = QRect((width() - kButton) / 2, y, kButton, kButton);
        return;
    }
    // Two buttons 20 pixels apart are centred. In a 300-wide window, left is (300 - 108) / 2 = 96,
    // so Answer spans 96 to 139 and Hang up starts at 160.
    const int left = (width() - 2 * kButton - 20) / 2;
    m_answerArea = QRect(left, y, kButton, kButton);
    m_hangUpArea = QRect(left + kButton + 20, y, kButton, kButton);
}

void CCall::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AlertColours colours = AlertColoursOf(m_look);
    QLinearGradient body(0, 0, 0, height());
    body.setColorAt(0, colours.bandBottom.lighter(170));
    body.setColorAt(1, colours.bandTop.lighter(105));
    p.fillRect(rect(), body);
    PaintAlertBand(p, QRect(0, 0, width(), m_headerHeight), m_look, GetText(429));
    p.setPen(colours.frame);
    // Shrunk by one pixel so the right and bottom lines of the one-pixel frame fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    p.drawImage(10, m_headerHeight + 10, m_picture);

    const int right = width() - 10;
    int y = m_headerHeight + 10;
    const QFont nameFont = fontOf(font(), 11, 700);
    const QFont textFont = fontOf(font(), 8, 400);
    const QColor ink = m_look == 3216 ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x20, 0x20, 0x20);
    p.setFont(nameFont);
    p.setPen(ink);
    const QFontMetrics nm(nameFont);
    // Elided to the room right of the picture, so a name cut to kMaxNameWidth in fillCaller gets
    // its ellipsis here.
    p.drawText(QRect(68, y, right - 68, nm.height()), Qt::AlignLeft | Qt::TextSingleLine,
               nm.elidedText(m_displayName, Qt::ElideRight, right - 68));
    y += nm.height();
    p.setPen(colours.frame);
    p.drawLine(68, y, right, y);
    y += 5;
    p.setFont(textFont);
    p.setPen(ink);
    const QFontMetrics tm(textFont);
    for (const QString& line : {m_company, m_number}) {
        if (line.isEmpty()) continue;
        p.drawText(QRect(68, y, right - 68, tm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                   tm.elidedText(line, Qt::ElideRight, right - 68));
        y += tm.height();
    }
    // The same floor as in layoutAreas, so the status line lands just above the buttons.
    y = std::max(y, m_headerHeight + 78);
    p.setFont(nameFont);
    p.drawText(QRect(10, y, width() - 20, nm.height()), Qt::AlignCenter | Qt::TextSingleLine, StatusText());

    p.setPen(Qt::NoPen);
    // Answer is skipped in the call-in-progress view; Hang up is drawn in both views.
    if (!m_answerArea.isNull()) {
        p.setBrush(QColor(0x2E, 0xA0, 0x43));
        p.drawEllipse(m_answerArea);
        // Each handset is drawn 10 pixels inside its 44-pixel circle, so in a 24-pixel square.
        PaintHandset(p, QRectF(m_answerArea).adjusted(10, 10, -10, -10), Qt::white, false);
    }
    p.setBrush(QColor(0xD9, 0x30, 0x25));
    p.drawEllipse(m_hangUpArea);
    PaintHandset(p, QRectF(m_hangUpArea).adjusted(10, 10, -10, -10), Qt::white, true);
}

void CCall::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const bool answer = m_answerArea.contains(at);
    // Checked first: in the call-in-progress view Hang up goes through the tracker, and Answer's
    // null area contains no point.
    if (m_inCall && m_hangUpArea.contains(at)) {
        callTracker().HangUp(); // the window goes when the phone has ended the call
        return;
    }
    if (answer || m_hangUpArea.contains(at)) {
        // On a ringing pop-up, Answer hands the call to the tracker only while linked; without a
        // link both buttons just hide the window. Refusing a ring sends HangUp straight to the
        // sink with no result callback, because the tracker follows no call then.
        if (answer && linkState().connected) {
            callTracker().Answer(m_number); // the window turns into the call in progress
            return;
        }
        hide();
        if (linkState().connected) callCommandSink()(CallCommand::HangUp, QString(), {});
        return;
    }
    // A click outside the buttons drags the frameless window through the window system.
    // windowHandle can be null while the widget has no native window.
    if (windowHandle()) windowHandle()->startSystemMove();
}

void CCall::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    setCursor(m_answerArea.contains(at) || m_hangUpArea.contains(at) ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
}

void CCall::keyPressEvent(QKeyEvent* event)
{
    // Escape only hides the window and sends no command. During a call, the tracker's next change
    // shows it again through followCall.
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        QWidget::keyPressEvent(event);
}

} // namespace tv
