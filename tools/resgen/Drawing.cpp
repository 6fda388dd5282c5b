/*
 * Draws each picture of the program's resources with QPainter and saves it as PNG in the form it
 * is stored in. allArtwork pairs every file name with a size, a Storage form and one of the draw
 * functions here; render paints that function onto a transparent, antialiased image of exactly
 * that size, with no scaling, so each draw function works in its picture's own pixel coordinates.
 * store turns the rendered image into a colour-and-mask pair, a white-keyed image, straight alpha
 * or an opaque image, and asShown gives the picture as it looks once a white key is applied.
 */
#include "Drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace resgen {
namespace {

// One palette for every picture, so they read as one set.
namespace ink {
// Fixed RGB triples shared by the draw functions; a few pictures add one-off colours, some
// translucent, inline.
const QColor kNavy(0x1E, 0x29, 0x3B);
const QColor kSlateDark(0x33, 0x41, 0x55);
const QColor kSlate(0x64, 0x74, 0x8B);
const QColor kSlateLight(0x94, 0xA3, 0xB8);
const QColor kMist(0xCB, 0xD5, 0xE1);
const QColor kPaper(0xF8, 0xFA, 0xFC);
const QColor kBlue(0x3B, 0x82, 0xF6);
const QColor kSky(0xBF, 0xDB, 0xFE);
const QColor kAmber(0xFB, 0xBF, 0x24);
const QColor kAmberDark(0xD9, 0x77, 0x06);
const QColor kOrange(0xF9, 0x73, 0x16);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kGreenDark(0x04, 0x78, 0x57);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kRedDark(0xB9, 0x1C, 0x1C);
const QColor kRedLight(0xFE, 0xCA, 0xCA);
const QColor kTeal(0x2D, 0xD4, 0xBF);
const QColor kIndigo(0x4F, 0x46, 0xE5);
const QColor kIndigoDeep(0x1E, 0x1B, 0x4B);
const QColor kIndigoMid(0x31, 0x2E, 0x81);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kLavender(0xE0, 0xE7, 0xFF);
const QColor kSkin(0xF2, 0xC6, 0xA0);
const QColor kSkinShade(0xE0, 0xA9, 0x82);
const QColor kHair(0x3F, 0x2A, 0x1D);
}  // namespace ink

// Round joins always, and round caps unless a caller asks otherwise, so strokes end softly at
// small sizes.
QPen stroke(const QColor& c, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    return QPen(c, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

// An arc of a circle ending in an arrow head, for the update picture.
void arrowArc(QPainter& p, QPointF c, qreal r, qreal startDeg, qreal spanDeg, qreal width, const QColor& color) {
    QPainterPath arc;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // arcMoveTo puts the path on the arc's start first; arcTo alone would draw a line in from the
    // path's current point.
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    // A flat cap stops the stroke right at the arc's end, where the head is drawn over it.
    p.setPen(stroke(color, width, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);

    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    // Qt's angles run counter-clockwise with y pointing down.
    const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    const qreal dir = spanDeg > 0 ? 1 : -1;
    const QPointF along(-std::sin(end) * dir, -std::cos(end) * dir);  // tangent, direction of travel
    const QPointF out(std::cos(end), -std::sin(end));                 // away from the centre
    // The head reaches 1.5 stroke widths each side of the arc and its tip 1.65 widths ahead: for
    // the update picture's 3.6 width, 10.8 wide and about 5.9 long.
    const qreal head = width * 1.5;
    QPolygonF tri;
    tri << tip + along * head * 1.1 << tip + out * head << tip - out * head;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tri);
}

QPainterPath gear(QPointF c, qreal outer, qreal inner, qreal hole, int teeth) {
    QPolygonF poly;
    // Four points a tooth: roots at 0.32 of a step either side on the inner radius, tips at 0.22
    // on the outer, so the flanks slope; with 8 teeth a step is 45 degrees, a tip 19.8 wide and a
    // root 28.8.
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const qreal half = step * 0.22;
        const qreal rootHalf = step * 0.32;
        poly << c + QPointF(std::cos(a - rootHalf), std::sin(a - rootHalf)) * inner;
        poly << c + QPointF(std::cos(a - half), std::sin(a - half)) * outer;
        poly << c + QPointF(std::cos(a + half), std::sin(a + half)) * outer;
        poly << c + QPointF(std::cos(a + rootHalf), std::sin(a + rootHalf)) * inner;
    }
    QPainterPath gear;
    gear.addPolygon(poly);
    gear.closeSubpath();
    QPainterPath body;
    body.addEllipse(c, inner, inner);
    // Between teeth the polygon cuts straight chords inside the inner circle; uniting with the
    // inner disc fills them out to the circle before the hole is cut.
    gear = gear.united(body);
    QPainterPath h;
    h.addEllipse(c, hole, hole);
    return gear.subtracted(h);
}

// ---- toolbar, 32 x 32 ------------------------------------------------------

void drawOpen(QPainter& p) {
    // The folder's back with its tab; the paper goes over it, and the front flap, drawn last,
    // covers the paper's lower half.
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(3, 6);
    back.quadTo(3, 5, 4, 5);
    back.lineTo(12, 5);
    back.lineTo(14.5, 8);
    back.lineTo(27, 8);
    back.quadTo(28, 8, 28, 9);
    back.lineTo(28, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kAmberDark);
    p.drawPath(back);
    p.setBrush(ink::kPaper);
    p.drawRect(QRectF(7, 10, 17, 8));
    p.setPen(stroke(ink::kMist, 1));
    p.drawLine(QPointF(9.5, 12.5), QPointF(21.5, 12.5));
    p.setPen(Qt::NoPen);
    QPolygonF front;
    front << QPointF(7.5, 14) << QPointF(30.5, 14) << QPointF(26.5, 27) << QPointF(2.5, 27);
    p.setBrush(ink::kAmber);
    p.drawPolygon(front);
}

void drawInfos(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kBlue);
    // A disc with an i cut in paper: the dot, the stem, a short serif at the stem's top left and a
    // foot across its base.
    p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
    p.setBrush(ink::kPaper);
    p.drawEllipse(QPointF(16, 9), 2.4, 2.4);
    p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
    p.drawRoundedRect(QRectF(12.5, 13, 4, 2.2), 1, 1);
    p.drawRoundedRect(QRectF(12, 22.8, 8, 2.2), 1, 1);
}

void drawHexa(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kNavy);
    p.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 5, 5);
    p.setBrush(Qt::NoBrush);
    // An upright oval and a cross, stroked in two colours over the dark rounded panel.
    p.setPen(stroke(ink::kTeal, 2.6));
    p.drawEllipse(QRectF(6, 10, 8, 12));
    p.setPen(stroke(ink::kAmber, 2.6));
    p.drawLine(QPointF(18, 14.5), QPointF(25, 21.5));
    p.drawLine(QPointF(25, 14.5), QPointF(18, 21.5));
}

void drawSearch(QPainter& p) {
    // The handle is drawn first so the lens's filled disc covers its inner end.
    p.setPen(stroke(ink::kSlateDark, 5.5));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(stroke(ink::kSlateDark, 3.2));
    p.setBrush(ink::kSky);
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(stroke(ink::kPaper, 1.8));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree: a 70-degree highlight starting at 100, over the lens's
    // upper left.
    p.drawArc(QRectF(8, 8, 10, 10), 100 * 16, 70 * 16);
}

void drawDelete(QPainter& p) {
    // The lid handle, then the lid bar, a body narrowing toward its foot and three light ribs.
    p.setPen(stroke(ink::kRedDark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12.5, 2.5, 7, 4), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kRedDark);
    p.drawRoundedRect(QRectF(5, 6, 22, 4), 1.5, 1.5);
    QPolygonF body;
    body << QPointF(7, 11) << QPointF(25, 11) << QPointF(23.3, 29.5) << QPointF(8.7, 29.5);
    p.setBrush(ink::kRed);
    p.drawPolygon(body);
    p.setPen(stroke(ink::kRedLight, 1.6));
    for (qreal x : {12.0, 16.0, 20.0}) p.drawLine(QPointF(x, 14.5), QPointF(x, 26));
}

void drawUpdate(QPainter& p) {
    // Two 140-degree arcs, both counter-clockwise and half a turn apart, leave 40-degree gaps
    // where each arrow head sits.
    arrowArc(p, QPointF(16, 16), 10.5, 20, 140, 3.6, ink::kGreen);
    arrowArc(p, QPointF(16, 16), 10.5, 200, 140, 3.6, ink::kGreenDark);
}

void drawPrefs(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kSlate);
    // The gear from the helper, then a lighter ring between its body and its hole.
    p.drawPath(gear(QPointF(16, 16), 14.5, 10.5, 4.6, 8));
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink::kSlateLight, 1.5));
    p.drawEllipse(QPointF(16, 16), 7.3, 7.3);
}

// ---- tree and small pictures, 16 x 16 ----------------------------------------

void drawHardDisk(QPainter& p) {
    // A light case with a darker strip along its base and a green light at the strip's right end.
    p.setPen(stroke(ink::kSlate, 1));
    p.setBrush(ink::kMist);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kSlateLight);
    p.drawRect(QRectF(2, 9.5, 12, 2.5));
    p.setBrush(ink::kGreen);
    p.drawRect(QRectF(11, 10, 2, 1.5));
}

void drawFolder(QPainter& p) {
    p.setPen(Qt::NoPen);
    // Tab and back share the darker colour; the lighter front, drawn last, covers all but the
    // back's top 2 pixels.
    p.setBrush(ink::kAmberDark);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(1, 2.5, 6.5, 4), 1, 1);
    p.drawPath(tab);
    p.drawRoundedRect(QRectF(1, 4, 14, 10), 1.2, 1.2);
    p.setBrush(ink::kAmber);
    p.drawRoundedRect(QRectF(1, 6, 14, 8), 1.2, 1.2);
}

void drawDocument(QPainter& p) {
    QPainterPath page;
    page.moveTo(3, 1.5);
    page.lineTo(10, 1.5);
    page.lineTo(13.5, 5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3, 14.5);
    page.closeSubpath();
    // Square caps close the outline's corners; the fold triangle is drawn over the cut corner with
    // the same pen.
    p.setPen(stroke(ink::kSlateLight, 1, Qt::SquareCap));
    p.setBrush(ink::kPaper);
    p.drawPath(page);
    QPolygonF fold;
    fold << QPointF(10, 1.5) << QPointF(10, 5) << QPointF(13.5, 5);
    p.setBrush(ink::kMist);
    p.drawPolygon(fold);
    p.setPen(stroke(ink::kSlateLight, 1, Qt::FlatCap));
    for (qreal y : {7.5, 9.5, 11.5}) p.drawLine(QPointF(5, y), QPointF(11.5, y));
}

void drawProg(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kViolet);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3.5, 3.5);
    // A four-pointed spark: the "runs something" mark.
    QPainterPath star;
    const QPointF c(8, 8);
    // Each quadTo bends toward the centre, giving concave sides between four points 5 pixels out.
    star.moveTo(c + QPointF(0, -5));
    star.quadTo(c, c + QPointF(5, 0));
    star.quadTo(c, c + QPointF(0, 5));
    star.quadTo(c, c + QPointF(-5, 0));
    star.quadTo(c, c + QPointF(0, -5));
    p.setBrush(ink::kLavender);
    p.drawPath(star);
}

void drawEject(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kSlateDark);
    QPolygonF tri;
    // An upward triangle above a bar.
    tri << QPointF(8, 2.5) << QPointF(14, 9) << QPointF(2, 9);
    p.drawPolygon(tri);
    p.drawRoundedRect(QRectF(2, 11, 12, 2.6), 0.8, 0.8);
}

void drawForgemark(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kSlateDark);
    QPolygonF anvil;
    // A flat top from x 4 to 15.5 with a point reaching left to 0.5, then a narrow waist and a
    // wider foot.
    anvil << QPointF(0.5, 6) << QPointF(4, 6) << QPointF(4, 5.5) << QPointF(15.5, 5.5) << QPointF(15.5, 8.5)
          << QPointF(12, 9) << QPointF(11.5, 11) << QPointF(14, 12.5) << QPointF(14, 14.5) << QPointF(4, 14.5)
          << QPointF(4, 12.5) << QPointF(6.5, 11) << QPointF(6, 9) << QPointF(4, 8.5);
    p.drawPolygon(anvil);
    // Three sparks above the anvil.
    p.setBrush(ink::kOrange);
    p.drawEllipse(QPointF(10, 2.5), 1.6, 1.6);
    p.setBrush(ink::kAmber);
    p.drawEllipse(QPointF(6.5, 3), 1, 1);
    p.drawEllipse(QPointF(13.5, 2), 1, 1);
}

// ---- window pictures -------------------------------------------------------

void drawSpotlight(QPainter& p) {
    // A page under a lens: "find in the contents".
    QPainterPath page;
    page.moveTo(8, 4);
    page.lineTo(32, 4);
    page.lineTo(42, 14);
    page.lineTo(42, 52);
    page.lineTo(8, 52);
    page.closeSubpath();
    p.setPen(stroke(ink::kSlateLight, 2, Qt::SquareCap));
    p.setBrush(ink::kPaper);
    p.drawPath(page);
    p.setPen(stroke(ink::kMist, 2.5, Qt::FlatCap));
    // Five text lines; only the first, at y 18, stops at 30, shorter like a heading.
    for (qreal y : {18.0, 24.0, 30.0, 36.0, 42.0}) p.drawLine(QPointF(14, y), QPointF(y < 20 ? 30 : 36, y));
    // Handle first, under the lens; the lens fill has alpha 200 so the lines show through it.
    p.setPen(stroke(ink::kNavy, 9));
    p.drawLine(QPointF(47, 47), QPointF(59, 59));
    p.setPen(stroke(ink::kNavy, 5));
    p.setBrush(QColor(0xBF, 0xDB, 0xFE, 200));
    p.drawEllipse(QPointF(37, 36), 14, 14);
    p.setPen(stroke(ink::kPaper, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(28, 27, 18, 18), 100 * 16, 70 * 16);
}

void drawClock(QPainter& p) {
    const QPointF c(32, 32);
    p.setPen(stroke(ink::kBlue, 5));
    p.setBrush(ink::kPaper);
    p.drawEllipse(c, 28, 28);
    // Direction (sin a, -cos a) puts i = 0 at the top and runs clockwise; every third mark, at 12,
    // 3, 6 and 9, is darker, thicker and starts 2 pixels further in.
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        const QPointF d(std::sin(a), -std::cos(a));
        p.setPen(stroke(i % 3 == 0 ? ink::kSlateDark : ink::kSlateLight, i % 3 == 0 ? 3 : 2));
        p.drawLine(c + d * (i % 3 == 0 ? 18.5 : 20.5), c + d * 23);
    }
    p.setPen(stroke(ink::kNavy, 4));
    p.drawLine(c, c + QPointF(-9, -6));  // hour: a little before ten
    p.setPen(stroke(ink::kNavy, 3));
    p.drawLine(c, c + QPointF(10, -15));  // minute: ten past
    p.setPen(stroke(ink::kOrange, 1.6));
    // The second hand runs through the centre, 5 pixels down and 19 up, and the orange dot covers
    // where it crosses.
    p.drawLine(c + QPointF(0, 5), c + QPointF(0, -19));
    p.setPen(Qt::NoPen);
    p.setBrush(ink::kOrange);
    p.drawEllipse(c, 3, 3);
}

void drawLumeno(QPainter& p) {
    // The program's emblem: a disk platter seen from above, a "V" cut through
    // it, and the small light ("lumen") the "V" holds.
    const QPointF c(79, 79);
    p.setPen(Qt::NoPen);
    // Mid to deep indigo across the platter's 77-pixel radius, centred in the 158 x 158 picture.
    QRadialGradient platter(c, 77);
    platter.setColorAt(0.0, ink::kIndigoMid);
    platter.setColorAt(1.0, ink::kIndigoDeep);
    p.setBrush(platter);
    p.drawEllipse(c, 77, 77);
    p.setBrush(Qt::NoBrush);
    // Three faint grooves at alpha 110, then a brighter rim just inside the edge.
    for (qreal r : {34.0, 48.0, 62.0}) {
        p.setPen(stroke(QColor(0x63, 0x66, 0xF1, 110), 2));
        p.drawEllipse(c, r, r);
    }
    p.setPen(stroke(QColor(0x81, 0x8C, 0xF8), 3));
    p.drawEllipse(c, 74, 74);

    QLinearGradient vee(QPointF(40, 40), QPointF(118, 118));
    vee.setColorAt(0.0, ink::kTeal);
    vee.setColorAt(1.0, QColor(0x38, 0xBD, 0xF8));
    QPainterPath v;
    v.moveTo(42, 44);
    v.lineTo(79, 120);
    v.lineTo(116, 44);
    // A 17-pixel pen filled with the diagonal gradient, so the V shifts colour from top left to
    // bottom right.
    p.setPen(QPen(QBrush(vee), 17, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(v);

    // A glow fading to alpha 0 at 20 pixels, then a solid centre of radius 8.5 on top.
    QRadialGradient glow(QPointF(79, 62), 20);
    glow.setColorAt(0.0, QColor(0xFD, 0xE6, 0x8A, 230));
    glow.setColorAt(1.0, QColor(0xFB, 0xBF, 0x24, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(79, 62), 20, 20);
    p.setBrush(ink::kAmber);
    p.drawEllipse(QPointF(79, 62), 8.5, 8.5);
}

void drawAuthor(QPainter& p) {
    // An abstract figure, not anyone's likeness.
    p.fillRect(QRectF(0, 0, 128, 148), ink::kLavender);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC7, 0xD2, 0xFE));
    p.drawEllipse(QPointF(64, 66), 58, 58);

    p.setBrush(ink::kIndigo);
    // The body's ellipse runs down to y 204, past the 148-pixel bottom, so only its shoulders
    // show.
    p.drawEllipse(QRectF(12, 104, 104, 100));
    QPolygonF collar;
    collar << QPointF(50, 106) << QPointF(78, 106) << QPointF(64, 128);
    p.setBrush(ink::kPaper);
    p.drawPolygon(collar);
    p.setBrush(ink::kSkinShade);
    p.drawRoundedRect(QRectF(54, 86, 20, 24), 6, 6);

    p.setBrush(ink::kSkin);
    // Four curves trace the hair's crown and then its lower edge across the forehead back to the
    // start.
    p.drawEllipse(QRectF(38, 30, 52, 64));
    p.setBrush(ink::kHair);
    QPainterPath hairPath;
    hairPath.moveTo(37, 60);
    hairPath.cubicTo(33, 28, 55, 18, 70, 22);
    hairPath.cubicTo(88, 24, 96, 40, 91, 60);
    hairPath.cubicTo(88, 48, 80, 42, 68, 44);
    hairPath.cubicTo(58, 45, 46, 40, 41, 48);
    hairPath.closeSubpath();
    p.drawPath(hairPath);

    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink::kNavy, 2.4));
    p.drawEllipse(QPointF(53.5, 64), 7.5, 7.5);
    p.drawEllipse(QPointF(74.5, 64), 7.5, 7.5);
    p.drawLine(QPointF(61, 63), QPointF(67, 63));
    p.setPen(stroke(ink::kSkinShade, 2.2));
    // From 200 degrees through 140 more, the lower part of the ellipse: a smile.
    p.drawArc(QRectF(56, 72, 16, 10), 200 * 16, 140 * 16);
}

// Colour and alpha of a premultiplied pixel, with the colour un-premultiplied.
QRgb straight(QRgb px) { return qUnpremultiply(px); }

QImage render(const Artwork& art) {
    // Every user of the result un-premultiplies or converts it before reading colours.
    QImage img(art.width, art.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    art.draw(p);
    // Painting is ended before the image is returned, so the painter is done with img first.
    p.end();
    return img;
}

}  // namespace

std::vector<Artwork> allArtwork() {
    // masked names a colour file and its mask file; plain leaves the mask name empty and takes its
    // storage form.
    auto masked = [](const char* name, const char* mask, int w, int h, void (*draw)(QPainter&)) {
        return Artwork{QString::fromLatin1(name), QString::fromLatin1(mask), w, h, Storage::Masked, draw};
    };
    auto plain = [](const char* name, int w, int h, Storage s, void (*draw)(QPainter&)) {
        return Artwork{QString::fromLatin1(name), QString(), w, h, s, draw};
    };
    // Sizes in pixels; each draw function's coordinates assume its listed size, since render does
    // not scale.
    return {
        masked("Lumeno.png", "LumenoMask.png", 158, 158, drawLumeno),
        plain("Document.png", 16, 16, Storage::Alpha, drawDocument),
        plain("EjectIcn.png", 16, 16, Storage::Alpha, drawEject),
        plain("Folder.png", 16, 16, Storage::OnWhite, drawFolder),
        plain("HardDisk.png", 16, 16, Storage::OnWhite, drawHardDisk),
        masked("HexaPict.png", "HexaPictMask.png", 32, 32, drawHexa),
        masked("InfosPict.png", "InfosPictMask.png", 32, 32, drawInfos),
        masked("OpenPict.png", "OpenPictMask.png", 32, 32, drawOpen),
        plain("KWM.png", 128, 148, Storage::Opaque, drawAuthor),
        masked("PrefsPict.png", "PrefsPictMask.png", 32, 32, drawPrefs),
        plain("Prog.png", 16, 16, Storage::OnWhite, drawProg),
        masked("Forgemark.png", "ForgemarkMask.png", 16, 16, drawForgemark),
        masked("Update.png", "UpdateMask.png", 32, 32, drawUpdate),
        masked("DelPict.png", "DelPictMask.png", 32, 32, drawDelete),
        masked("Spotlight.png", "Spotlight_Mask.png", 64, 64, drawSpotlight),
        masked("Search.png", "Search_Mask.png", 32, 32, drawSearch),
        masked("Clock.png", "Clock_Mask.png", 64, 64, drawClock),
    };
}

bool store(const Artwork& art, const QString& folder) {
    const QImage img = render(art);
    const QString path = folder + QLatin1Char('/') + art.file;
    switch (art.storage) {
    case Storage::Masked: {
        // The colour runs on under the transparent parts as white, and the
        // edges keep their full colour: the mask alone makes them soft.
        QImage colour(img.size(), QImage::Format_RGB888);
        QImage mask(img.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = straight(img.pixel(x, y));
                // The mask is the alpha itself, from 0 for fully clear to 255 for fully drawn.
                const int a = qAlpha(px);
                colour.setPixel(x, y, a == 0 ? qRgb(255, 255, 255) : qRgb(qRed(px), qGreen(px), qBlue(px)));
                mask.setPixel(x, y, qRgb(a, a, a));
            }
        // The mask is saved only if the colour file saved, and both must succeed for true.
        return colour.save(path, "PNG", 0) && mask.save(folder + QLatin1Char('/') + art.maskFile, "PNG", 0);
    }
    case Storage::OnWhite: {
        // White is the see-through colour, so no drawn pixel may be pure
        // white, and edges are either drawn or not: a half-blend with white
        // would leave a pale fringe on a coloured row.
        QImage out(img.size(), QImage::Format_RGB888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = straight(img.pixel(x, y));
                QRgb v = qRgb(255, 255, 255);
                // Alpha of 128 and up counts as drawn, at its un-premultiplied colour; anything
                // fainter becomes background.
                if (qAlpha(px) >= 128) {
                    v = qRgb(qRed(px), qGreen(px), qBlue(px));
                    // Pure white becomes FE FE FE, one step off, so it is not taken for
                    // see-through.
                    if ((v & 0xFFFFFFu) == 0xFFFFFFu) v = qRgb(0xFE, 0xFE, 0xFE);
                }
                out.setPixel(x, y, v);
            }
        return out.save(path, "PNG", 0);
    }
    // Straight alpha, converted from premultiplied, so the PNG holds true colours.
    case Storage::Alpha: return img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 0);
    // Alpha is dropped; drawAuthor, the one Opaque picture, paints every pixel first.
    case Storage::Opaque: return img.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 0);
    }
    // Reached only for a Storage value no case covers.
    return false;
}

QImage asShown(const Artwork& art) {
    QImage img = render(art).convertToFormat(QImage::Format_ARGB32);
    // The same 128 threshold store uses for OnWhite: fainter pixels turn fully clear, the rest
    // fully opaque at their straight colour; other forms come back as rendered.
    if (art.storage == Storage::OnWhite) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) < 128) img.setPixel(x, y, qRgba(0, 0, 0, 0));
                else
                    img.setPixel(x, y, img.pixel(x, y) | 0xFF000000u);
    }
    return img;
}

}  // namespace resgen
