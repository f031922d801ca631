/*
 * Paints the palette's icons in code and supplies the tools' names. DrawToolIcon and
 * DrawRotateIcon both go through TwoStates, which asks Picture for an unchecked and a checked
 * pixmap; Picture prepares a scaled painter and pen, and DrawShape chooses the strokes by tool
 * code. DrawShape and ToolTipForTool handle the same codes apart from the rotate code, so a new
 * tool needs a case in both.
 */
#include "app/floating/ToolIcons.h"
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace tool_icons {

// Lies outside the tool codes, which start at 0, so the rotate picture can share DrawShape's
// switch without clashing with a tool.
constexpr int kRotateCode = -1;

// Shapes on a 24 x 24 grid; the painter is scaled to the icon size.
void DrawShape(QPainter& p, int tool)
{
    QPen pen(p.pen());
    QPen dashed(pen);
    dashed.setStyle(Qt::DashLine);
    switch (tool) {
    case 0: { // pointer arrow
        QPainterPath a;
        a.moveTo(7, 3); a.lineTo(7, 19); a.lineTo(11, 15); a.lineTo(14, 21); a.lineTo(16, 20);
        a.lineTo(13, 14); a.lineTo(18, 14); a.closeSubpath();
        p.fillPath(a, pen.color());
        break;
    }
    case 19: { // open hand: palm and four fingers
        p.drawRoundedRect(QRectF(7, 11, 11, 9), 3, 3);
        // The outer fingers start at y 6 and the inner ones at y 4; all are 8 long, so each ends
        // below the palm's top edge at y 11.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(7.5 + i * 2.6, 4 + (i == 0 || i == 3 ? 2 : 0), 2.2, 8), 1, 1);
        p.drawLine(QPointF(7, 15), QPointF(4, 11));
        break;
    }
    case 2: p.setPen(dashed); p.drawRect(QRectF(4, 6, 16, 12)); break;
    case 11: p.setPen(dashed); p.drawEllipse(QRectF(3, 6, 18, 12)); break;
    case 4: {
        p.setPen(dashed);
        const QPointF pts[] = {{4, 8}, {12, 3}, {20, 9}, {17, 20}, {7, 18}};
        p.drawPolygon(pts, 5);
        break;
    }
    case 1: // magnifying glass
        p.drawEllipse(QRectF(4, 4, 11, 11));
        pen.setWidthF(3);
        p.setPen(pen);
        p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
        break;
    case 25: p.drawLine(QPointF(4, 19), QPointF(20, 5)); break;
    case 14: // angle: two arms from a vertex and the arc between them
        p.drawLine(QPointF(4, 20), QPointF(21, 20));
        p.drawLine(QPointF(4, 20), QPointF(17, 5));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The rectangle is centred on the vertex (4, 20) with radius 9, and the 49 degrees match
        // the slanted arm, since atan(15 / 13) is about 49.
        p.drawArc(QRectF(-5, 11, 18, 18), 0, 49 * 16);
        break;
    case 3: // point marker: a cross
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        break;
    case 5: { // ruler with ticks
        p.drawRect(QRectF(2, 8, 20, 8));
        // Nine ticks from x 4 to x 20: even ones reach y 13 and odd ones y 11, giving long and
        // short marks.
        for (int i = 0; i < 9; ++i)
            p.drawLine(QPointF(4 + i * 2, 8), QPointF(4 + i * 2, i % 2 ? 11 : 13));
        break;
    }
    case 18: // lattice: two families of lines
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(3 + i * 6, 3), QPointF(i * 6 - 1, 21));
            p.drawLine(QPointF(2, 5 + i * 5), QPointF(22, 3 + i * 5));
        }
        break;
    case 26: { // line trace: a profile along a line
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        QPainterPath c;
        c.moveTo(3, 16);
        // The sine keeps y between 6 and 20, so the curve does not dip below the base line at y
        // 20.
        for (int x = 3; x <= 21; ++x)
            c.lineTo(x, 13 - 7 * std::sin((x - 3) * 0.7));
        p.drawPath(c);
        break;
    }
    case 20: // spot mask: a filled spot with its mirror
        p.setBrush(pen.color());
        p.drawEllipse(QRectF(4, 4, 7, 7));
        p.drawEllipse(QRectF(13, 13, 7, 7));
        p.setBrush(Qt::NoBrush);
        break;
    case 21: // lattice mask: a grid of spots
        p.setBrush(pen.color());
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.drawEllipse(QPointF(5 + i * 7, 5 + j * 7), 2, 2);
        p.setBrush(Qt::NoBrush);
        break;
    case 22: // annular mask: a ring
        pen.setWidthF(3.5);
        p.setPen(pen);
        p.drawEllipse(QPointF(12, 12), 7, 7);
        break;
    case 23: { // wedge
        p.setBrush(pen.color());
        // The two 50 degree sectors start 180 degrees apart, so the second is the first turned
        // half way round the centre.
        p.drawPie(QRectF(2, 2, 20, 20), 30 * 16, 50 * 16);
        p.drawPie(QRectF(2, 2, 20, 20), 210 * 16, 50 * 16);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case 24: // line mask: a band through the centre
        p.fillRect(QRectF(2, 10, 20, 4), pen.color());
        break;
    case kRotateCode: {
        // Sweeps from 40 to 320 degrees, leaving an 80 degree gap on the right; the arrowhead sits
        // on the start of the arc.
        p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
        const QPointF head[] = {{15, 2}, {20, 6}, {14, 9}};
        p.setBrush(pen.color());
        p.drawPolygon(head, 3);
        p.setBrush(Qt::NoBrush);
        break;
    }
    default: p.drawRect(QRectF(4, 4, 16, 16)); break;
    }
}

QPixmap Picture(int tool, int size, bool checked)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before painting; the unchecked icon
    // keeps this transparent ground.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = checked ? QColor(255, 255, 255) : QColor(30, 30, 30);
    if (checked)
        p.fillRect(pixmap.rect(), QColor(60, 90, 150));
    // From here one unit is size / 24 pixels. At size 28 the scale is about 1.17, so the 1.5 wide
    // pen comes out 1.75 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(ink);
    pen.setWidthF(1.5);
    p.setPen(pen);
    DrawShape(p, tool);
    return pixmap;
}

QIcon TwoStates(int tool, int size)
{
    QIcon icon;
    // A checkable button shows the Off pixmap while unchecked and the On pixmap while checked, so
    // nobody has to swap icons on a click.
    icon.addPixmap(Picture(tool, size, false), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Picture(tool, size, true), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace tool_icons

QIcon DrawToolIcon(int tool, int size) { return tool_icons::TwoStates(tool, size); }

QIcon DrawRotateIcon(int size) { return tool_icons::TwoStates(tool_icons::kRotateCode, size); }

QString ToolTipForTool(int tool)
{
    switch (tool) {
    case 0: return QStringLiteral("Pointer");
    case 19: return QStringLiteral("Hand (move the view)");
    case 2: return QStringLiteral("Rectangle selection");
    case 11: return QStringLiteral("Oval selection");
    case 4: return QStringLiteral("Polygon selection");
    case 3: return QStringLiteral("Point marker");
    case 1: return QStringLiteral("Magnifying glass");
    case 25: return QStringLiteral("Line");
    case 5: return QStringLiteral("Ruler (measure distances)");
    case 14: return QStringLiteral("Angle (measure the angle between two picks)");
    case 18: return QStringLiteral("Lattice");
    case 26: return QStringLiteral("Line trace");
    case 20: return QStringLiteral("Spot mask");
    case 21: return QStringLiteral("Lattice mask");
    case 22: return QStringLiteral("Annular mask");
    case 23: return QStringLiteral("Wedge mask");
    case 24: return QStringLiteral("Line mask");
    default: return QString();
    }
}
