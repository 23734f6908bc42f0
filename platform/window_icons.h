#pragma once

#include <QColor>
#include <QIcon>
#include <QMap>
#include <QString>
#include <functional>

class QPainter;

// The image list of the small windows' toolbars: one drawn picture per
// button key ("Save", "Close", "Website").
QMap<QString, QIcon> windowIcons();

// A picture drawn by draw on a 32 x 32 canvas with the outline pen the
// program's toolbars share, carried at one and two device pixels per unit.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw);

// The Close picture every toolbar of the program shares: a white cross on red.
QIcon closeIcon();

// A white glyph (an arrow, a tick) on a rounded square of colour, as the tip
// and update windows' toolbars show their buttons.
QIcon glyphIcon(const QColor& colour, const QString& glyph);
