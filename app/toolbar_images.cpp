/*
 * Draws each toolbar picture with QPainter paths in a small fixed coordinate space and hands the
 * drawing functions to drawnIcon, which turns each one into an icon. toolbarImages then maps every
 * toolbar key to its icon, taking the close picture from closeIcon instead. The person helper
 * builds a head circle and a curved body scaled from one size; it is used once for the single user
 * and twice for the group. Each drawing sets its own brush and, where it needs one, its own pen,
 * and takes any other painter state as it finds it.
 */
#include "toolbar_images.h"

#include "platform/window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

const QColor Outline(0x23, 0x34, 0x48);

// Head and body scale from size around at: for the user picture, size 18 at (16, 19) puts a head
// of radius 5.76 at (16, 9.1) and a body from x 6.1 to 25.9 with its base at y 28.9.
void person(QPainter& p, QPointF at, qreal size, const QColor& colour) {
    p.setBrush(colour);
    p.drawEllipse(QPointF(at.x(), at.y() - size * 0.55), size * 0.32, size * 0.32);
    QPainterPath body;
    body.moveTo(at.x() - size * 0.55, at.y() + size * 0.55);
    body.cubicTo(at.x() - size * 0.55, at.y() - size * 0.1, at.x() + size * 0.55,
                 at.y() - size * 0.1, at.x() + size * 0.55, at.y() + size * 0.55);
    body.closeSubpath();
    p.drawPath(body);
}

void drawFilter(QPainter& p) {
    QPainterPath funnel;
    funnel.moveTo(4, 6);
    funnel.lineTo(28, 6);
    funnel.lineTo(18, 17);
    funnel.lineTo(18, 27);
    funnel.lineTo(14, 24);
    funnel.lineTo(14, 17);
    funnel.closeSubpath();
    p.setBrush(QColor(0x3a, 0x8e, 0xd8));
    p.drawPath(funnel);
}

void drawUser(QPainter& p) {
    person(p, QPointF(16, 19), 18, QColor(0x2f, 0xa3, 0x9a));
}

// The smaller back figure is painted first so the front figure covers their overlap.
void drawGroup(QPainter& p) {
    person(p, QPointF(21, 15), 16, QColor(0x9b, 0xc9, 0xe8));
    person(p, QPointF(12, 19), 18, QColor(0x2f, 0x7f, 0xc1));
}

void drawAuth(QPainter& p) {
    p.setBrush(QColor(0xe8, 0xb5, 0x2a));
    QPainterPath key;
    key.addEllipse(QPointF(10, 12), 7, 7);
    key.addRect(QRectF(15, 10.5, 14, 3.5));
    key.addRect(QRectF(23, 14, 3, 5));
    key.addRect(QRectF(18.5, 14, 3, 4));
    // Merges ring, bar and teeth into one outline; under the default odd-even fill the overlapping
    // parts would otherwise be left unfilled.
    key = key.simplified();
    QPainterPath hole;
    hole.addEllipse(QPointF(8.5, 12), 2.2, 2.2);
    p.drawPath(key.subtracted(hole));
    // A tick: the authorisation granted.
    p.setPen(QPen(QColor(0x2e, 0x9b, 0x45), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(12, 24), QPointF(16, 28), QPointF(28, 19)}));
}

void drawExport(QPainter& p) {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 5, 19, 22));
    p.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 1));
    for (const qreal y : {11.0, 16.0, 21.0})
        p.drawLine(QPointF(3, y), QPointF(22, y));
    p.drawLine(QPointF(10, 5), QPointF(10, 27));
    p.setPen(QPen(QColor(0x1d, 0x6f, 0x42), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 16), QPointF(28, 16));
    p.drawPolyline(QPolygonF({QPointF(23, 11), QPointF(28, 16), QPointF(23, 21)}));
}

void drawOptions(QPainter& p) {
    p.setBrush(QColor(0x8a, 0x94, 0xa6));
    QPainterPath gear;
    gear.addEllipse(QPointF(16, 16), 9.5, 9.5);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        turn.translate(16, 16);
        turn.rotate(tooth * 45.0);
        QPainterPath box;
        // Relative to the centre the tooth runs from radius 14 in to radius 8, so it sinks into
        // the 9.5 rim and stays joined after the merge.
        box.addRect(QRectF(-2.5, -14, 5, 6));
        gear.addPath(turn.map(box));
    }
    gear = gear.simplified();
    QPainterPath hub;
    hub.addEllipse(QPointF(16, 16), 4, 4);
    p.drawPath(gear.subtracted(hub));
}

void drawLogs(QPainter& p) {
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(6, 29);
    page.closeSubpath();
    p.setBrush(QColor(0xfb, 0xf6, 0xe4));
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
    p.setPen(QPen(QColor(0x6b, 0x78, 0x8a), 1.5));
    // The last line, at y 25, stops at x 17 instead of 22.
    for (const qreal y : {13.0, 17.0, 21.0, 25.0})
        p.drawLine(QPointF(10, y), QPointF(y > 24 ? 17 : 22, y));
}

} // namespace

QMap<QString, QIcon> toolbarImages() {
    return {
        {QStringLiteral("Filter"), drawnIcon(drawFilter)},
        {QStringLiteral("User"), drawnIcon(drawUser)},
        {QStringLiteral("Group"), drawnIcon(drawGroup)},
        {QStringLiteral("Auth"), drawnIcon(drawAuth)},
        {QStringLiteral("Export"), drawnIcon(drawExport)},
        {QStringLiteral("Options"), drawnIcon(drawOptions)},
        {QStringLiteral("Logs"), drawnIcon(drawLogs)},
        {QStringLiteral("Close"), closeIcon()},
    };
}
