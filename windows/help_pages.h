#pragma once

#include <QString>
#include <QUrl>

// The Help menu's pages: the manual beside the program and the maker's web
// pages, handed to the desktop through platform::dialogs(). When the desktop
// cannot open one, a message says so and gives the path or address, so the
// user can open it by hand.
namespace modHelp {

// The manual: the product name without blanks, ".html", among the data files.
QString ManualPath();

// Help > Contents. Returns whether the desktop took the manual.
bool ShowContents();

// Help > Support: the support page (section "Servers", key "Support").
bool ShowSupport();

// Opens a web address; the message of a failure carries the title.
bool ShowWebPage(const QUrl& address, const QString& title);

} // namespace modHelp
