#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

// The main window's image list: one small drawn picture per toolbar key
// ("Filter", "User", "Group", "Auth", "Export", "Options", "Logs", "Close").
QMap<QString, QIcon> toolbarImages();
