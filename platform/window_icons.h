#pragma once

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
