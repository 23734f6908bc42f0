#pragma once

#include <QString>

class QDialog;
class QWidget;

// What the three windows hosting the maintenance screens share.
namespace screenHost {

// Puts the session's company ID and " - " in front of the window's caption.
void PrefixCompanyId(QWidget& window);
// The value with its leading and trailing blanks removed (blanks only).
QString TrimBlanks(const QString& value);
// Lays the screen out to fill the window, which takes the screen's size.
void Embed(QDialog& window, QWidget& screen);

} // namespace screenHost
