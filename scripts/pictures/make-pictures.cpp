// Draws the pictures that ship in resources/: the smileys (20 x 20 and 40 x 40 "@2x"), the
// default sender picture "image/MAIL.PNG" (64 x 64 and "@2x") and the three tileable theme
// backgrounds "image/Themes/*.jpg". Run through scripts/make-pictures; the output is committed.
//
//   make-pictures <resources folder>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

// Every smiley is drawn in a 20 x 20 box and scaled for the larger copy.
QImage Render(int size, double units, const Draw& draw)
{
    // Premultiplied ARGB filled with transparent pixels, so everything the drawing leaves
    // untouched stays see-through in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the drawing's `units` box onto `size` pixels: Render(40, 20, ...) scales by
    // 2, so a smiley drawn in 20 units fills 40 pixels, and Render(128, 64, Mail) doubles the
    // 64-unit tile.
    p.scale(size / units, size / units);
    draw(p);
    return image;
}

// The colour of eyes, mouths and brows, and the colour Stroke uses by default.
const QColor kInk(0x4a, 0x2c, 0x0a);

// The disc centred at (10, 10) with radius 9.1; with half of the 0.8 rim pen outside it, the face
// reaches 0.5 units from each edge of the 20-unit box. Only "mad" passes its own three colours.
void Face(QPainter& p, QColor light = QColor(0xff, 0xe8, 0x7a), QColor dark = QColor(0xf5, 0xa6, 0x00),
          QColor rim = QColor(0xc2, 0x7c, 0x00))
{
    // The focal point sits up and left of the centre, so the bright part of the gradient lies at
    // the upper left.
    QRadialGradient g(QPointF(8, 7), 11, QPointF(7, 5.5));
    g.setColorAt(0, light.lighter(108));
    g.setColorAt(0.55, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(rim, 0.8));
    p.setBrush(g);
    p.drawEllipse(QPointF(10, 10), 9.1, 9.1);
    // A soft highlight gives the face some depth.
    QRadialGradient shine(QPointF(7.5, 5.5), 4.5);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    // This leaves the painter with no pen and the shine brush, so every later drawing sets its own
    // pen and brush first.
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(QPointF(7.5, 5.5), 4.5, 3.2);
}

// Two filled ovals at x 7 and 13, symmetric about the face centre; `y` raises or lowers both, e.g.
// 7.4 for the wide grin and 8.2 for the sad faces.
void Eyes(QPainter& p, double y = 7.8)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(7, y), 1.15, 1.65);
    p.drawEllipse(QPointF(13, y), 1.15, 1.65);
}

void Stroke(QPainter& p, const QPainterPath& path, double width = 1.3, QColor colour = kInk)
{
    // Round caps give open arcs rounded ends; the empty brush keeps a closed path from being
    // filled with whatever brush the painter held before.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// One quadratic curve whose control point pulls it but is not on it: at its midpoint the curve
// reaches (from + 2·control + to) / 4. For Smile that is 0.25·11.6 + 0.5·16.8 + 0.25·11.6 = 14.2.
QPainterPath Arc(QPointF from, QPointF control, QPointF to)
{
    QPainterPath path(from);
    path.quadTo(control, to);
    return path;
}

void Smile(QPainter& p)
{
    Stroke(p, Arc({5.6, 11.6}, {10, 16.8}, {14.4, 11.6}));
}

// The control point is 4.2 above both ends, so the curve bows upward; with the default y of 15 its
// highest point is 0.25·15 + 0.5·10.8 + 0.25·15 = 12.9.
void Frown(QPainter& p, double y = 15)
{
    Stroke(p, Arc({6.2, y}, {10, y - 4.2}, {13.8, y}));
}

void Hand(QPainter& p)
{
    // A closed fist with the thumb up, on a blue cuff.
    const QColor skin(0xff, 0xd2, 0x5c), skinDark(0xe0, 0x9a, 0x10);
    // The cuff gradient runs from left to right across the cuff rectangle, which spans x 1.6 to
    // 5.8.
    QLinearGradient cuff(2, 0, 6, 0);
    cuff.setColorAt(0, QColor(0x2f, 0x6f, 0xc8));
    cuff.setColorAt(1, QColor(0x1d, 0x4f, 0x9a));
    p.setPen(QPen(QColor(0x17, 0x3f, 0x7a), 0.7));
    p.setBrush(cuff);
    p.drawRoundedRect(QRectF(1.6, 9.2, 4.2, 9.0), 0.9, 0.9);

    QLinearGradient g(6, 0, 18, 0);
    g.setColorAt(0, skin.lighter(110));
    g.setColorAt(1, skin);
    QPainterPath fist;
    fist.addRoundedRect(QRectF(5.6, 8.6, 12.4, 10.0), 2.6, 2.6);
    QPainterPath thumb;
    thumb.moveTo(6.4, 10.0);
    thumb.lineTo(8.6, 3.2);
    thumb.cubicTo(9.0, 1.4, 12.0, 1.6, 11.8, 3.8);
    thumb.lineTo(11.2, 8.8);
    thumb.closeSubpath();
    p.setPen(QPen(skinDark, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    // Fist and thumb are united into one path, so a single outline runs round both, with no line
    // where the thumb overlaps the fist.
    p.drawPath(fist.united(thumb));
    // The folded fingers.
    p.setPen(QPen(skinDark, 0.7, Qt::SolidLine, Qt::RoundCap));
    for (double y : {11.4, 13.8, 16.2})
        p.drawLine(QPointF(12.2, y), QPointF(17.4, y));
}

// A file base name and its drawing in the 20-unit box; main renders each at 20 and 40 pixels.
struct Picture {
    const char* name;
    Draw draw;
};

std::vector<Picture> Smileys()
{
    // Each name becomes a file name under smiley/, spelt exactly as written here.
    return {
        {"smile",
         [](QPainter& p) {
             Face(p);
             Eyes(p);
             Smile(p);
         }},
        {"teeth_smile",
         [](QPainter& p) {
             Face(p);
             Eyes(p, 7.4);
             // A flat top edge at y 10.6 and two cubic curves that meet at (10, 16.6), closing the
             // mouth shape that is filled dark.
             QPainterPath mouth(QPointF(5.0, 10.6));
             mouth.lineTo(15.0, 10.6);
             mouth.cubicTo(15.0, 14.8, 12.6, 16.6, 10.0, 16.6);
             mouth.cubicTo(7.4, 16.6, 5.0, 14.8, 5.0, 10.6);
             p.setPen(QPen(kInk, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(QColor(0x7a, 0x22, 0x10));
             p.drawPath(mouth);
             // save/restore bound the clip to the teeth and tongue; the white strip and the
             // ellipse are cut to the mouth shape, and the clip is gone for anything drawn
             // afterwards.
             p.save();
             p.setClipPath(mouth);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(4, 10.6, 12, 2.2));
             p.setBrush(QColor(0xff, 0x7a, 0x7a));
             // The tongue ellipse is centred below the mouth's lowest point (16.6), so only its
             // upper part shows inside the clip.
             p.drawEllipse(QPointF(10, 17.2), 3.4, 2.0);
             p.restore();
         }},
        {"tounge_smile",
         [](QPainter& p) {
             Face(p);
             Eyes(p);
             // The tongue is drawn before the arc, so the arc's line lies over the tongue's
             // straight top edge.
             p.setPen(QPen(QColor(0xb8, 0x3b, 0x4b), 0.6));
             p.setBrush(QColor(0xff, 0x6f, 0x86));
             QPainterPath tongue(QPointF(8.0, 12.8));
             tongue.lineTo(12.6, 12.8);
             tongue.cubicTo(12.8, 16.8, 8.0, 17.2, 8.0, 12.8);
             p.drawPath(tongue);
             Stroke(p, Arc({5.6, 11.4}, {10, 14.6}, {14.4, 11.4}));
         }},
        {"sad",
         [](QPainter& p) {
             Face(p);
             Eyes(p, 8.2);
             Frown(p);
         }},
        {"cry",
         [](QPainter& p) {
             Face(p);
             Eyes(p, 8.2);
             Frown(p, 15.4);
             // One closed shape of three cubic curves that starts and ends at the pointed top,
             // (13.6, 9.8), with the rounded bottom near y 15.
             QPainterPath tear(QPointF(13.6, 9.8));
             tear.cubicTo(14.6, 11.6, 15.6, 12.8, 15.6, 13.8);
             tear.cubicTo(15.6, 15.2, 13.6, 15.4, 13.4, 14.0);
             tear.cubicTo(13.3, 13.0, 13.4, 11.4, 13.6, 9.8);
             // The gradient runs diagonally across the tear's bounds, from (13, 10) to (16, 15).
             QLinearGradient water(13, 10, 16, 15);
             water.setColorAt(0, QColor(0xb8, 0xe6, 0xff));
             water.setColorAt(1, QColor(0x2f, 0x8f, 0xe0));
             p.setPen(QPen(QColor(0x1f, 0x6f, 0xb8), 0.5));
             p.setBrush(water);
             p.drawPath(tear);
         }},
        {"mad",
         [](QPainter& p) {
             Face(p, QColor(0xff, 0xa0, 0x70), QColor(0xe0, 0x3a, 0x24), QColor(0xa8, 0x1e, 0x12));
             Eyes(p, 8.6);
             // Both brows fall toward the middle of the face: their outer ends are at y 5.2, their
             // inner ends at 7.0.
             Stroke(p, Arc({4.8, 5.2}, {6.6, 5.6}, {8.6, 7.0}), 1.2);
             Stroke(p, Arc({15.2, 5.2}, {13.4, 5.6}, {11.4, 7.0}), 1.2);
             Frown(p, 15.2);
         }},
        {"cool",
         [](QPainter& p) {
             Face(p);
             // The vertical gradient spans y 6 to 10.5 and so covers the lenses, which run from
             // 6.4 to 10.4.
             QLinearGradient glass(0, 6, 0, 10.5);
             glass.setColorAt(0, QColor(0x44, 0x4c, 0x5c));
             glass.setColorAt(1, QColor(0x10, 0x12, 0x18));
             p.setPen(QPen(QColor(0x10, 0x10, 0x14), 0.6));
             p.setBrush(glass);
             p.drawRoundedRect(QRectF(3.6, 6.4, 5.6, 4.0), 1.6, 1.6);
             p.drawRoundedRect(QRectF(10.8, 6.4, 5.6, 4.0), 1.6, 1.6);
             p.setPen(QPen(QColor(0x10, 0x10, 0x14), 0.9));
             // A bridge between the lenses, which end at x 9.2 and start at 10.8, then an arm from
             // each lens toward the edge of the face.
             p.drawLine(QPointF(9.0, 7.2), QPointF(11.0, 7.2));
             p.drawLine(QPointF(1.4, 7.0), QPointF(3.8, 7.4));
             p.drawLine(QPointF(18.6, 7.0), QPointF(16.2, 7.4));
             p.setPen(QPen(QColor(255, 255, 255, 170), 0.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(4.8, 7.6), QPointF(6.0, 7.2));
             p.drawLine(QPointF(12.0, 7.6), QPointF(13.2, 7.2));
             // The right end of the arc is higher than the left (12.2 against 12.8), so the smile
             // is lopsided.
             Stroke(p, Arc({6.4, 12.8}, {10.5, 16.2}, {14.2, 12.2}));
         }},
        {"eek",
         [](QPainter& p) {
             Face(p);
             Eyes(p);
             Stroke(p, QPainterPath(QPointF(6.4, 13.6)) + Arc({6.4, 13.6}, {10, 13.6}, {13.6, 13.6}));
         }},
        {"confused",
         [](QPainter& p) {
             Face(p);
             Eyes(p, 8.4);
             // The brows differ in height and curve, and the mouth is a wavy line of two cubic
             // curves.
             Stroke(p, Arc({5.4, 5.4}, {7.0, 4.2}, {8.6, 5.4}), 1.0);
             Stroke(p, Arc({11.6, 6.4}, {13.0, 6.2}, {14.6, 6.6}), 1.0);
             QPainterPath mouth(QPointF(5.8, 14.0));
             mouth.cubicTo(7.4, 12.2, 8.6, 15.6, 10.2, 13.8);
             mouth.cubicTo(11.6, 12.2, 12.8, 15.0, 14.2, 13.2);
             Stroke(p, mouth, 1.2);
         }},
        {"wink",
         [](QPainter& p) {
             Face(p);
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             // The left eye matches the one Eyes draws; the right eye is replaced by an upward
             // arc.
             p.drawEllipse(QPointF(7, 7.8), 1.15, 1.65);
             Stroke(p, Arc({11.4, 8.2}, {13, 6.6}, {14.6, 8.2}), 1.2);
             Smile(p);
         }},
        {"sealed",
         [](QPainter& p) {
             Face(p);
             Eyes(p);
             Stroke(p, Arc({5.6, 13.0}, {10, 13.6}, {14.4, 13.0}), 1.2);
             p.setPen(QPen(kInk, 0.8, Qt::SolidLine, Qt::RoundCap));
             // With x = 6.8, 8.3, 9.8, 11.3 and 12.8 this draws five stitches across the nearly
             // flat mouth; the next x, 14.3, ends the loop.
             for (double x = 6.8; x < 14.0; x += 1.5)
                 p.drawLine(QPointF(x, 11.9), QPointF(x, 14.5));
         }},
        {"thumbs_up", [](QPainter& p) { Hand(p); }},
        {"thumbs_down",
         [](QPainter& p) {
             // Translating by (20, 20) and turning 180 degrees maps each point (x, y) to (20 − x,
             // 20 − y), so the same hand appears upside down in the same box, with the cuff on the
             // right.
             p.translate(20, 20);
             p.rotate(180);
             Hand(p);
         }},
    };
}

// The sender picture used when the contact has none: a rounded tile with an envelope.
void Mail(QPainter& p)
{
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x6f, 0xa8, 0xe8));
    tile.setColorAt(1, QColor(0x2f, 0x6a, 0xbf));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // The tile fills the 64-unit box less a 1-unit margin; the second rounded rectangle lays
    // translucent white over its upper half to lighten it.
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(1, 1, 62, 30), 12, 12);

    // The envelope spans x 13 to 51, the same 13-unit margin on both sides of the 64-unit tile.
    const QRectF env(13, 20, 38, 26);
    QLinearGradient paper(0, env.top(), 0, env.bottom());
    paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
    paper.setColorAt(1, QColor(0xe6, 0xee, 0xf8));
    p.setPen(QPen(QColor(0x1c, 0x4f, 0x96), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawRoundedRect(env, 3, 3);
    // The flap is a V from the top corners, inset by 1.5, down to the centre 15 units below the
    // top.
    QPainterPath flap(env.topLeft() + QPointF(1.5, 1.5));
    flap.lineTo(env.center().x(), env.top() + 15);
    flap.lineTo(env.topRight() + QPointF(-1.5, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    // Two lines from the bottom corners, inset by 2, rise toward points 14 units in from each
    // side, 12 below the top.
    p.drawLine(env.bottomLeft() + QPointF(2, -2), QPointF(env.left() + 14, env.top() + 12));
    p.drawLine(env.bottomRight() + QPointF(-2, -2), QPointF(env.right() - 14, env.top() + 12));
}

// Tileable value noise on a square of `period` cells.
class Noise {
public:
    // A period × period grid of values in [0, 1) from a seeded generator, so each run draws the
    // same picture.
    Noise(int period, quint32 seed) : m_period(period), m_values(period * period)
    {
        QRandomGenerator random(seed);
        for (double& v : m_values)
            v = random.generateDouble();
    }
    // Bilinear interpolation between the four grid values around (x, y), weighted by Smooth;
    // because Wrap takes indices modulo the period, At(x + period, y) equals At(x, y). For x =
    // 2.25 the cell is x0 = 2 and the weight Smooth(0.25) = 0.0625 · 2.5 = 0.15625.
    double At(double x, double y) const
    {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const auto v = [&](int i, int j) { return m_values[Wrap(j) * m_period + Wrap(i)]; };
        const double top = v(x0, y0) * (1 - fx) + v(x0 + 1, y0) * fx;
        const double bottom = v(x0, y0 + 1) * (1 - fx) + v(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }
    // Octaves of the noise; u, v in [0, 1) map to one tile.
    double Fractal(double u, double v, int octaves) const
    {
        // Octave o samples at 2^o times the base frequency with weight 0.5^(o+1); the scale stays
        // a whole power of two, so each octave still repeats exactly once per tile. Dividing by
        // the summed weights (0.875 for three octaves) keeps the result within [0, 1).
        double sum = 0, amplitude = 0.5, scale = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amplitude * At(u * m_period * scale, v * m_period * scale);
            norm += amplitude;
            amplitude *= 0.5;
            scale *= 2;
        }
        return sum / norm;
    }

private:
    // 3t² − 2t³: 0 at 0 and 1 at 1 with a flat slope at both ends, so no creases show along the
    // grid lines.
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    // A double modulo, so negative indices wrap as well: with period 4, −1 % 4 is −1, plus 4 gives
    // 3, and 3 % 4 is 3.
    int Wrap(int i) const { return ((i % m_period) + m_period) % m_period; }
    int m_period;
    std::vector<double> m_values;
};

QRgb Mix(QColor a, QColor b, double t)
{
    // t is clamped first, so callers may pass values beyond [0, 1]. Each channel is interpolated
    // and truncated, e.g. red 0 to 255 at t 0.5 gives 127, and qRgb makes the result opaque.
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                int(a.blue() + (b.blue() - a.blue()) * t));
}

QImage Marble(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    // Three noise fields with different periods and seeds: the wide turbulence, the detail that
    // bends the thin veins, and the fine grain.
    const Noise noise(4, 7);
    const Noise detail(8, 3);
    const Noise fine(32, 11);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = double(x) / size, v = double(y) / size;
            const double turbulence = noise.Fractal(u, v, 6);
            // Veins run diagonally; the diagonal of a square tile repeats with the tile.
            const double vein = std::abs(std::sin((u + v) * 2 * M_PI + turbulence * 7.0));
            // 1 − |sin| is close to 1 only near the sine's zeros, and the tenth power narrows that
            // to thin lines; 0.55 caps their darkness.
            const double line = std::pow(1.0 - vein, 10.0) * 0.55;
            // A second family of veins along the other diagonal, (u − v), with two periods per
            // tile and a sharper power of 24.
            const double thin =
                std::pow(1.0 - std::abs(std::sin((u - v) * 2 * M_PI * 2 + detail.Fractal(u, v, 5) * 10.0)),
                         24.0) *
                0.3;
            // The grain is centred on 0, so lighter() receives a factor from 96 to 104 after
            // truncation, darkening or lightening each pixel slightly.
            const double grain = fine.Fractal(u, v, 3) - 0.5;
            QColor base = QColor::fromRgb(
                Mix(QColor(0xf6, 0xf5, 0xf2), QColor(0xe0, 0xe1, 0xe4), turbulence * 1.2 - 0.1));
            QRgb c = Mix(base, QColor(0x9a, 0xa0, 0xa8), line + thin);
            QColor shaded = QColor::fromRgb(c).lighter(100 + int(grain * 10));
            image.setPixel(x, y, shaded.rgb());
        }
    }
    return image;
}

QImage Ice(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QRandomGenerator random(23);
    std::vector<QPointF> seeds;
    // 42 seed points in the unit square from a seeded generator, the same each run; each pixel is
    // shaded by its distances to them.
    for (int i = 0; i < 42; ++i)
        seeds.emplace_back(random.generateDouble(), random.generateDouble());
    const Noise frost(16, 5);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = double(x) / size, v = double(y) / size;
            // 9 exceeds any wrapped distance, which is at most √0.5 ≈ 0.71, so the first seed
            // always replaces both values.
            double first = 9, second = 9;
            for (const QPointF& s : seeds) {
                double dx = std::abs(u - s.x()), dy = std::abs(v - s.y());
                // Across the tile edge a point may be nearer: u 0.95 and a seed at 0.05 give 0.9,
                // wrapped to 0.1.
                dx = std::min(dx, 1 - dx); // wrap: the tile repeats
                dy = std::min(dy, 1 - dy);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < first) {
                    second = first;
                    first = d;
                } else if (d < second) {
                    second = d;
                }
            }
            // The nearest and second-nearest distances are equal on a cell border, so edge is 1
            // there and falls fast away from it: a difference of 0.01 gives exp(−1.6) ≈ 0.20.
            const double edge = std::exp(-(second - first) * 160.0);
            const double f = frost.Fractal(u, v, 4);
            QRgb c = Mix(QColor(0xd4, 0xea, 0xf5), QColor(0xee, 0xf8, 0xfc), f);
            c = Mix(QColor::fromRgb(c), QColor(0xff, 0xff, 0xff), edge * 0.9);
            // The darker tint grows with the distance to the nearest seed: at 0.1 it is (0.6)² ·
            // 0.35 = 0.126.
            c = Mix(QColor::fromRgb(c), QColor(0xa8, 0xd2, 0xe8), std::pow(first * 6.0, 2.0) * 0.35);
            image.setPixel(x, y, c);
        }
    }
    return image;
}

QImage BluePattern(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    {
        // The painter lives in its own block, so it has finished painting before the image is
        // returned.
        QPainter p(&image);
        // One period of the diagonal gradient per tile keeps the edges seamless.
        QLinearGradient g(0, 0, size / 2.0, size / 2.0);
        // The gradient value is (x + y) / size, which moves by exactly 1 across the tile; colour
        // stops 0 and 1 are equal, so each repeat joins without a seam.
        g.setSpread(QGradient::RepeatSpread);
        g.setColorAt(0, QColor(0xd6, 0xe4, 0xf4));
        g.setColorAt(0.5, QColor(0xe6, 0xef, 0xfa));
        g.setColorAt(1, QColor(0xd6, 0xe4, 0xf4));
        p.fillRect(image.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        // Interlocking circles, drawn with their copies beyond each edge so the tile repeats.
        const int step = size / 4;
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass draws wide translucent white rings, the second thin tinted ones
            // shifted by 1.2 pixels.
            const QColor ring = pass == 0 ? QColor(0xff, 0xff, 0xff, 120) : QColor(0x9d, 0xb9, 0xdc, 70);
            p.setPen(QPen(ring, pass == 0 ? 2.2 : 1.0));
            p.setBrush(Qt::NoBrush);
            const double shift = pass == 0 ? 0.0 : 1.2;
            for (int y = -step; y <= size + step; y += step) {
                for (int x = -step; x <= size + step; x += step) {
                    p.drawEllipse(QPointF(x + shift, y + shift), step * 0.71, step * 0.71);
                    p.drawEllipse(QPointF(x + step / 2.0 + shift, y + step / 2.0 + shift), step * 0.71,
                                  step * 0.71);
                }
            }
        }
    }
    return image;
}

bool Save(const QImage& image, const QString& path, const char* format, int quality = -1)
{
    // A quality of −1 leaves the format's default; a failure is reported on stderr.
    if (image.save(path, format, quality)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The exit status is 2 for wrong usage, 1 when any picture could not be written and 0
    // otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-pictures <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("smiley"));
    out.mkpath(QStringLiteral("image/Themes"));
    bool ok = true;
    for (const Picture& s : Smileys()) {
        const QString base = QStringLiteral("smiley/") + QString::fromLatin1(s.name);
        // Save comes before `&& ok`, so every picture is still written after a failure; with the
        // operands swapped, the first failure would skip all the rest.
        ok = Save(Render(20, 20, s.draw), out.filePath(base + QStringLiteral(".png")), "PNG") && ok;
        ok = Save(Render(40, 20, s.draw), out.filePath(base + QStringLiteral("@2x.png")), "PNG") && ok;
    }
    ok = Save(Render(64, 64, Mail), out.filePath(QStringLiteral("image/MAIL.PNG")), "PNG") && ok;
    // The 128-pixel copy draws the same 64-unit tile at twice the scale.
    ok = Save(Render(128, 64, Mail), out.filePath(QStringLiteral("image/MAIL@2x.PNG")), "PNG") && ok;
    ok = Save(BluePattern(256), out.filePath(QStringLiteral("image/Themes/BluePattern.jpg")), "JPEG", 90) &&
         ok;
    ok = Save(Marble(384), out.filePath(QStringLiteral("image/Themes/Marble.jpg")), "JPEG", 88) && ok;
    ok = Save(Ice(384), out.filePath(QStringLiteral("image/Themes/Ice.jpg")), "JPEG", 88) && ok;
    return ok ? 0 : 1;
}
