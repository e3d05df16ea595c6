/*
 * Paints the menu icons and the login picture with QPainter. Small helpers draw parts that several
 * pictures share, such as a person, a sheet or a badge, and a static list holds one drawing
 * function for each icon. drawMenuPictures runs these through render, which gives each a fresh
 * transparent pixmap and painter, so no pen or brush carries over from one icon to the next. The
 * position in the list is the image index by which the main window picks an icon for a menu entry.
 */
#include "app/pictures.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>

namespace {

using Drawing = std::function<void(QPainter &)>;

const QColor outline(48, 48, 48);

// One unit wide. Most shapes sit on half coordinates such as 1.5, the middle of a pixel, so that a
// straight line fills one pixel row or column instead of being smeared over two by antialiasing.
QPen thinPen(const QColor &color = outline) { return QPen(color, 1.0); }

// A person's head and shoulders, the base of the personnel pictures.
void person(QPainter &p, const QColor &clothes)
{
    p.setPen(thinPen());
    p.setBrush(QColor(250, 214, 170));
    p.drawEllipse(QRectF(4.5, 1.5, 6, 6));
    p.setBrush(clothes);
    // Qt counts these angles in sixteenths of a degree, so 180 * 16 is a half circle. It is the
    // upper half of the rectangle: the shoulders rise to y = 8.5 and end in a flat edge at y =
    // 14.5.
    p.drawChord(QRectF(1.5, 8.5, 12, 12), 0, 180 * 16);
}

// A sheet of paper with a folded corner and text lines.
void sheet(QPainter &p, const QColor &paper)
{
    QPainterPath page;
    page.moveTo(2.5, 0.5);
    page.lineTo(10.5, 0.5);
    page.lineTo(13.5, 3.5);
    page.lineTo(13.5, 15.5);
    page.lineTo(2.5, 15.5);
    page.closeSubpath();
    p.setPen(thinPen());
    p.setBrush(paper);
    p.drawPath(page);
    p.setPen(thinPen(QColor(120, 120, 120)));
    // y runs through 5, 7, 9, 11 and 13, which gives five lines at 5.5 to 13.5.
    for (int y = 5; y <= 13; y += 2)
        p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
}

// Draws a round badge centred on (12, 12) over what is already there, so it is called after the
// main figure. The sign "+" gives a cross; any other text gives a slanting stroke.
void badgeInCorner(QPainter &p, const QColor &color, const QString &sign)
{
    p.setPen(thinPen());
    p.setBrush(color);
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(QPen(Qt::white, 1.5));
    if (sign == QLatin1String("+")) {
        p.drawLine(QPointF(12, 10), QPointF(12, 14));
        p.drawLine(QPointF(10, 12), QPointF(14, 12));
    } else {
        p.drawLine(QPointF(10.5, 13.5), QPointF(13.5, 10.5));
    }
}

// The handle is painted first, so that the lens covers its inner end.
void magnifier(QPainter &p, const QRectF &lens)
{
    p.setPen(QPen(outline, 2.0, Qt::SolidLine, Qt::RoundCap));
    // 0.36 of the width along both axes is about 0.51 of it along the diagonal, just past the rim.
    // For a lens 6 wide that is 2.16 each way, about 3.05 from the centre against a radius of 3.
    const QPointF handleStart = lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36);
    p.drawLine(handleStart, handleStart + QPointF(3.5, 3.5));
    p.setPen(thinPen());
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(lens);
}

// Draws a key whose round head is centred on `ring`. The shaft points right before the turn, and a
// positive angle turns it clockwise, since y grows downwards. Saving and restoring the painter
// keeps the shift and the turn from reaching the next drawing.
void key(QPainter &p, const QPointF &ring, const QColor &metal, double angle)
{
    p.save();
    p.translate(ring);
    p.rotate(angle);
    p.setPen(thinPen());
    p.setBrush(metal);
    p.drawEllipse(QRectF(-3, -3, 6, 6));
    p.drawRect(QRectF(2.5, -1, 9, 2));
    p.drawRect(QRectF(8.5, 1, 1.5, 2.5));
    p.drawRect(QRectF(10.5, 1, 1.5, 2));
    // The hole comes last, on top of the head.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(-1, -1, 2, 2));
    p.restore();
}

// The list is built at the first call and kept. Menu entries refer to a picture by its position
// here, so inserting or moving a drawing changes the pictures of the entries behind it; a new one
// belongs at the end.
const QList<Drawing> &imageListDrawings()
{
    static const QList<Drawing> drawings = {
        // 0: an open folder
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(230, 190, 80));
            p.drawRect(QRectF(1.5, 3.5, 13, 10));
            p.setBrush(QColor(250, 215, 110));
            // The lighter front flap leans to the right and is painted over the back of the
            // folder.
            p.drawPolygon(QPolygonF({{3.5, 6.5}, {15.5, 6.5}, {13.5, 13.5}, {1.5, 13.5}}));
        },
        // 1: a calendar sheet
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 12));
            p.setBrush(QColor(200, 40, 40));
            p.drawRect(QRectF(1.5, 2.5, 13, 3));
            p.setPen(thinPen(QColor(90, 90, 90)));
            // x takes 4, 7 and 10, y takes 8 and 11: six dots below the red header.
            for (int x = 4; x <= 12; x += 3)
                for (int y = 8; y <= 12; y += 3)
                    p.drawPoint(QPointF(x, y));
        },
        // 2: a person with a plus: entering an employee
        [](QPainter &p) {
            person(p, QColor(60, 110, 190));
            badgeInCorner(p, QColor(40, 150, 60), QStringLiteral("+"));
        },
        // 3: a person with a pen: maintaining an employee
        [](QPainter &p) {
            person(p, QColor(60, 110, 190));
            // "/" is not "+", so the badge gets the slanting stroke.
            badgeInCorner(p, QColor(220, 130, 30), QStringLiteral("/"));
        },
        // 4: a card with a portrait: browsing the records
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(245, 245, 235));
            p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 1.5, 1.5);
            p.setBrush(QColor(120, 160, 210));
            p.drawRect(QRectF(2.5, 4.5, 5, 7));
            p.setPen(thinPen(QColor(110, 110, 110)));
            for (int y = 5; y <= 11; y += 3)
                p.drawLine(QPointF(9.5, y + 0.5), QPointF(13.5, y + 0.5));
        },
        // 5: a magnifier over a sheet: the conditional query
        [](QPainter &p) {
            sheet(p, Qt::white);
            magnifier(p, QRectF(4.5, 4.5, 6, 6));
        },
        // 6: a printer
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(170, 170, 170));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
        },
        // 7: two people: user accounts
        [](QPainter &p) {
            // Each figure has its own save and restore, so the second shift starts from the origin
            // again and not from the first. The left figure is painted later and stands in front.
            p.save();
            p.translate(3, 0);
            person(p, QColor(150, 150, 160));
            p.restore();
            p.save();
            p.translate(-2, 1);
            person(p, QColor(40, 130, 90));
            p.restore();
        },
        // 8: a building: departments
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(190, 160, 120));
            p.drawRect(QRectF(2.5, 2.5, 11, 13));
            p.setBrush(QColor(180, 220, 250));
            // Both loops take 4, 7 and 10, which gives nine windows; the lowest row ends at y =
            // 12, above the door.
            for (int x = 4; x <= 10; x += 3)
                for (int y = 4; y <= 10; y += 3)
                    p.drawRect(QRectF(x + 0.5, y + 0.5, 1.5, 1.5));
            p.setBrush(QColor(110, 80, 50));
            p.drawRect(QRectF(6.5, 12.5, 3, 3));
        },
        // 9: a tie: positions
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(190, 40, 50));
            p.drawPolygon(QPolygonF({{6, 1.5}, {10, 1.5}, {9, 4.5}, {7, 4.5}}));
            p.drawPolygon(QPolygonF({{7, 4.5}, {9, 4.5}, {11, 12}, {8, 15}, {5, 12}}));
        },
        // 10: a certificate with a seal: professional titles
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(250, 245, 220));
            p.drawRect(QRectF(0.5, 1.5, 15, 10));
            p.setPen(thinPen(QColor(120, 120, 120)));
            p.drawLine(QPointF(2.5, 4.5), QPointF(13.5, 4.5));
            p.drawLine(QPointF(2.5, 7.5), QPointF(9.5, 7.5));
            p.setPen(thinPen());
            p.setBrush(QColor(210, 50, 40));
            p.drawEllipse(QRectF(10, 8, 5, 5));
            p.drawPolygon(QPolygonF({{10.5, 12}, {11.5, 15.5}, {12.5, 13}}));
            p.drawPolygon(QPolygonF({{14.5, 12}, {13.5, 15.5}, {12.5, 13}}));
        },
        // 11: a stack of coins: salary accounts
        [](QPainter &p) {
            p.setPen(thinPen(QColor(130, 90, 10)));
            p.setBrush(QColor(240, 200, 60));
            // Painted from the bottom up, with tops at 11.5, 8.5, 5.5 and 2.5. Each coin is 4 high
            // but only 3 above the last, so it overlaps the one below.
            for (int i = 0; i < 4; ++i)
                p.drawEllipse(QRectF(2.5, 11.5 - 3 * i, 11, 4));
        },
        // 12: a gear
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(150, 160, 175));
            p.save();
            p.translate(8, 8);
            // Eight teeth at steps of 45 degrees make the full turn. The disc painted afterwards
            // has a radius of 5 and covers their inner ends, which reach in to 4.5.
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-1.5, -7.5, 3, 3));
                p.rotate(45);
            }
            p.drawEllipse(QRectF(-5, -5, 10, 10));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(-2, -2, 4, 4));
            p.restore();
        },
        // 13: a report with a table: the request overview
        [](QPainter &p) {
            sheet(p, QColor(255, 255, 245));
            p.setPen(thinPen(QColor(40, 90, 170)));
            // The upright line divides the sheet's text lines into two columns, so that they read
            // as a table.
            p.drawLine(QPointF(7.5, 5), QPointF(7.5, 14));
        },
        // 14: a rising curve over axes: the personnel chart
        [](QPainter &p) {
            p.setPen(thinPen());
            p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
            p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
            QPainterPath curve;
            curve.moveTo(3, 12);
            curve.cubicTo(6, 4, 9, 13, 14, 3);
            p.setPen(QPen(QColor(200, 40, 40), 1.5));
            // With a brush set, drawPath would also fill the area between the curve and the line
            // joining its ends.
            p.setBrush(Qt::NoBrush);
            p.drawPath(curve);
        },
        // 15: a door with an arrow: leaving
        [](QPainter &p) {
            p.setPen(thinPen());
            p.setBrush(QColor(150, 100, 60));
            p.drawRect(QRectF(1.5, 1.5, 8, 13));
            p.setPen(QPen(QColor(40, 140, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
            // The shaft and both strokes of the head end in the same tip at (14.5, 8).
            p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
            p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
            p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
        },
    };
    return drawings;
}

QIcon render(const Drawing &drawing)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared first; the transparent ground lets the
    // menu show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing(painter);
    // Painting ends before the pixmap is handed on to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> drawMenuPictures()
{
    QList<QIcon> icons;
    for (const Drawing &drawing : imageListDrawings())
        icons.append(render(drawing));
    return icons;
}

QPixmap drawLoginPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture is laid out on a grid of 24 units. A size of 48 gives a factor of 2, which also
    // widens the pens: the ring's 1.2 becomes 2.4 pixels.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(QColor(90, 90, 90), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, 9, 9));
    // Both keys are painted over the ring, and the second one over the first.
    key(painter, {8, 9}, QColor(230, 190, 60), 40);
    key(painter, {9, 7}, QColor(190, 195, 205), 10);
    painter.end();
    return pixmap;
}
