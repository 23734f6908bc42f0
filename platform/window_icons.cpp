/*
 * Paints the toolbar pictures with QPainter instead of loading image files. drawnIcon runs a
 * drawing function twice on a transparent 32-unit canvas, at one and two device pixels per unit,
 * with the shared outline pen already set, and puts both pixmaps into one icon. drawSave,
 * drawWebsite and closeIcon's lambda are such drawing functions. glyphIcon instead paints a single
 * 32-pixel picture around a text glyph. windowIcons maps each button key to its drawn icon.
 */
#include "platform/window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// drawnIcon sets this as the pen before each drawing function runs, so shapes that only change the
// brush are still outlined in this colour.
const QColor Outline(0x23, 0x34, 0x48);

// A disk with its label and shutter.
void drawSave(QPainter& p) {
    QPainterPath body;
    // The disk's outline has its top-right corner cut off, from (24,4) down to (28,8).
    body.moveTo(4, 4);
    body.lineTo(24, 4);
    body.lineTo(28, 8);
    body.lineTo(28, 28);
    body.lineTo(4, 28);
    body.closeSubpath();
    p.setBrush(QColor(0x2f, 0x6f, 0xb8));
    p.drawPath(body);
    p.setBrush(Qt::white);
    // The white label on the lower half of the disk.
    p.drawRect(QRectF(8, 17, 16, 11));
    p.setBrush(QColor(0xc9, 0xd6, 0xe6));
    // The lighter shutter at the top, then a slot drawn in the body colour inside it.
    p.drawRect(QRectF(9, 4, 13, 8));
    p.setBrush(QColor(0x2f, 0x6f, 0xb8));
    p.drawRect(QRectF(17, 5.5, 3, 5));
}

// A globe: meridians and parallels on a blue disc.
void drawWebsite(QPainter& p) {
    p.setBrush(QColor(0x3a, 0x8e, 0xd8));
    p.drawEllipse(QPointF(16, 16), 12, 12);
    // Without NoBrush, the meridian ellipse would be filled and hide the disc beneath it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.3));
    // An ellipse 5 units wide and 12 high draws the two side meridians.
    p.drawEllipse(QPointF(16, 16), 5, 12);
    p.drawLine(QPointF(16, 4), QPointF(16, 28));
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    p.drawLine(QPointF(6, 10), QPointF(26, 10));
    p.drawLine(QPointF(6, 22), QPointF(26, 22));
}

} // namespace

QIcon closeIcon() {
    return drawnIcon([](QPainter& p) {
        p.setBrush(QColor(0xd2, 0x3f, 0x31));
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
}

QIcon glyphIcon(const QColor& colour, const QString& glyph) {
    // A single 32 x 32 pixmap, with no copy at two pixels per unit as drawnIcon makes.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    // The rounded square has no outline; the white pen is set only for the glyph.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 2, 28, 28, 6, 6);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    // Drawing into the whole picture rectangle with AlignCenter centres the glyph both ways.
    painter.drawText(picture.rect(), Qt::AlignCenter, glyph);
    return QIcon(picture);
}

QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    // At scale 2 the pixmap is 64 x 64 pixels, and painter.scale(2, 2) maps the drawing's 0 to 32
    // coordinates onto it, so each drawing function writes one set of coordinates for both sizes.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(32 * scale, 32 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(QPen(Outline, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(painter);
        // Painting is ended before the icon takes the pixmap, so the pixmap it gets is complete.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Keys are the button keys the toolbars look up.
QMap<QString, QIcon> windowIcons() {
    return {
        {QStringLiteral("Save"), drawnIcon(drawSave)},
        {QStringLiteral("Close"), closeIcon()},
        {QStringLiteral("Website"), drawnIcon(drawWebsite)},
    };
}
