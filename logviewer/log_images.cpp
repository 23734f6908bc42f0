/*
 * Draws the toolbar pictures in code, maps them by the same keys the toolbars use, and puts them
 * on a toolbar's buttons by each button's object name. Close uses closeIcon; the other four go
 * through drawnIcon with one drawing function each.
 */
#include "log_images.h"

#include "platform/window_icons.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <functional>

namespace {

const QColor Outline(0x23, 0x34, 0x48);

// A sheet with a folded top-right corner, filled with paper; the fold is drawn over it with
// whatever pen the painter already has.
void page(QPainter& p, const QColor& paper) {
    QPainterPath sheet;
    sheet.moveTo(6, 3);
    sheet.lineTo(20, 3);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(6, 29);
    sheet.closeSubpath();
    p.setBrush(paper);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
}

// A magnifying glass on a page: a ring and its handle.
void drawOpen(QPainter& p) {
    page(p, QColor(0xfb, 0xf6, 0xe4));
    p.setPen(QPen(QColor(0x2f, 0x7f, 0xc1), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(14, 17), 5, 5);
    p.drawLine(QPointF(18, 21), QPointF(23, 26));
}

// A clock on a page, its two hands joined at the centre with round ends.
void drawCurrent(QPainter& p) {
    page(p, QColor(0xe4, 0xf3, 0xfb));
    p.setPen(QPen(QColor(0x2e, 0x9b, 0x45), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 19), 6.5, 6.5);
    p.drawLine(QPointF(16, 19), QPointF(16, 15));
    p.drawLine(QPointF(16, 19), QPointF(19, 21));
}

// An envelope: the body, then the flap's V drawn unfilled.
void drawEmail(QPainter& p) {
    p.setBrush(QColor(0xf4, 0xf4, 0xf0));
    p.drawRect(QRectF(3, 8, 26, 17));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(16, 18), QPointF(29, 8)}));
}

// A bin: body, lid and handle, then three white lines on the body.
void drawClear(QPainter& p) {
    p.setBrush(QColor(0x8a, 0x94, 0xa6));
    p.drawRect(QRectF(8, 10, 16, 19));
    p.drawRect(QRectF(5, 6, 22, 4));
    p.drawRect(QRectF(13, 3, 6, 3));
    p.setPen(QPen(Qt::white, 1.5));
    for (const qreal x : {12.0, 16.0, 20.0})
        p.drawLine(QPointF(x, 13), QPointF(x, 26));
}

} // namespace

QMap<QString, QIcon> logImages() {
    return {
        {QStringLiteral("Open"), drawnIcon(drawOpen)},
        {QStringLiteral("Current"), drawnIcon(drawCurrent)},
        {QStringLiteral("Email"), drawnIcon(drawEmail)},
        {QStringLiteral("Clear"), drawnIcon(drawClear)},
        {QStringLiteral("Close"), closeIcon()},
    };
}

void applyToolbarImages(QToolBar* toolbar, const QMap<QString, QIcon>& images) {
    for (QAction* button : toolbar->actions()) {
        if (!button->isSeparator())
            button->setIcon(images.value(button->objectName()));
    }
}
