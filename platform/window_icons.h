#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

// The image list of the small windows' toolbars: one drawn picture per
// button key ("Save", "Close", "Website").
QMap<QString, QIcon> windowIcons();
