#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

class QToolBar;

// The image list of the log windows: one small drawn picture per toolbar key
// ("Open", "Current", "Email", "Clear", "Close").
QMap<QString, QIcon> logImages();

// Gives each toolbar button the picture of its key (its object name).
void applyToolbarImages(QToolBar* toolbar, const QMap<QString, QIcon>& images);
