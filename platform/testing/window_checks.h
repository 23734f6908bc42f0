#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QStringList>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <string>

// What tests check of every window the keyboard and screen-reader user meets:
// that each Alt key answers one control, and that each control has a name.
namespace platform::testing {

namespace detail {

inline bool inWindow(const QObject* object, const QWidget* window) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == window;
}

// The letter of Alt+letter, or a null character for any other key.
inline QChar altLetter(const QKeySequence& keys) {
    if (keys.count() != 1)
        return {};
    const QKeyCombination combination = keys[0];
    if (combination.keyboardModifiers() != Qt::AltModifier)
        return {};
    const int key = combination.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QChar(key);
    return {};
}

inline QChar mnemonicLetter(const QString& text) {
    return altLetter(QKeySequence::mnemonic(text));
}

// Return and Enter are one key to the user, named Enter.
inline QKeySequence asUserSeesIt(const QKeySequence& keys) {
    return keys == QKeySequence(Qt::Key_Return) ? QKeySequence(Qt::Key_Enter) : keys;
}

// A list as one line for a test's failure message; empty when the list is.
inline std::string joined(const QStringList& list) {
    return list.join(QStringLiteral("; ")).toStdString();
}

} // namespace detail

// Every Alt key of the window with what it reaches: a label that has a buddy,
// a button, a group box, a tab, a menu title, and an action or shortcut on
// Alt+letter. Hidden controls count too: they take their keys when shown.
inline QMultiMap<QChar, QString> altKeys(QWidget* window) {
    QMultiMap<QChar, QString> keys;
    const auto add = [&](QChar letter, const QString& what) {
        if (!letter.isNull())
            keys.insert(letter, what);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
            add(detail::mnemonicLetter(label->text()), label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(detail::mnemonicLetter(button->text()), button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            add(detail::mnemonicLetter(box->title()), box->title());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(detail::mnemonicLetter(tabs->tabText(i)), tabs->tabText(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* menu : bar->actions())
                add(detail::mnemonicLetter(menu->text()), menu->text());
        }
        for (QAction* action : w->actions())
            for (const QKeySequence& keys : action->shortcuts())
                add(detail::altLetter(keys), keys.toString() + QLatin1Char(' ') + action->text());
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (detail::inWindow(shortcut->parent(), window))
            add(detail::altLetter(shortcut->key()), shortcut->key().toString());
    return keys;
}

// The Alt keys claimed more than once, each as "N: User &Name | &New"; the
// checks below answer in one line, empty when all is well.
inline std::string clashingAltKeys(QWidget* window) {
    const QMultiMap<QChar, QString> keys = altKeys(window);
    QStringList clashes;
    for (QChar letter : keys.uniqueKeys()) {
        QStringList owners = keys.values(letter);
        owners.removeDuplicates(); // one action shown by a menu and a toolbar
        if (owners.size() > 1)
            clashes << QString(letter) + QStringLiteral(": ") + owners.join(QStringLiteral(" | "));
    }
    return detail::joined(clashes);
}

// The controls of the window a screen reader cannot name: every widget that
// takes the focus, and every progress bar, whose accessible name is empty or
// has no letter ("…").
inline std::string unnamedControls(QWidget* window) {
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window)
            continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(w);
        if (!control)
            continue;
        // A label is named by its text: an empty one has nothing to say.
        if ((!control->state().focusable && control->role() != QAccessible::ProgressBar) ||
            control->role() == QAccessible::StaticText)
            continue;
        const QString name = control->text(QAccessible::Name);
        if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                           w->objectName();
    }
    return detail::joined(unnamed);
}

// The toolbar commands of the window whose tooltip does not name their
// shortcut, each as "Open: Open the log".
inline std::string toolbarKeysMissingFromTooltips(QWidget* window) {
    QStringList missing;
    for (QToolBar* toolbar : window->findChildren<QToolBar*>()) {
        if (toolbar->window() != window)
            continue;
        for (QAction* action : toolbar->actions())
            for (const QKeySequence& keys : action->shortcuts())
                if (!action->toolTip().contains(
                        detail::asUserSeesIt(keys).toString(QKeySequence::NativeText)))
                    missing << action->text() + QStringLiteral(": ") + action->toolTip();
    }
    return detail::joined(missing);
}

// The keys of the manual's keyboard table with the given id, as written in
// its first column ("<kbd>Ctrl</kbd>+<kbd>O</kbd>" is Ctrl+O).
inline QList<QKeySequence> manualKeys(const QString& tableId) {
    QFile page(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + QStringLiteral("/data/Quorvane.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(page.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("<table id=\"%1\"").arg(tableId));
    if (start < 0)
        return {};
    const QString table = html.mid(start, html.indexOf(QStringLiteral("</table>"), start) - start);
    QList<QKeySequence> keys;
    static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td>"));
    static const QRegularExpression tag(QStringLiteral("</?kbd>"));
    for (const QRegularExpressionMatch& match : row.globalMatch(table)) {
        // "Delete" as people write it, "Del" as Qt does.
        const QString text =
            match.captured(1).remove(tag).replace(QStringLiteral("Delete"), QStringLiteral("Del"));
        for (const QString& one : text.split(QStringLiteral(", ")))
            keys << QKeySequence::fromString(one.trimmed(), QKeySequence::PortableText);
    }
    return keys;
}

// The keys of the window, its Alt keys and the shortcuts of its actions and
// of its own shortcut objects, that the manual's keyboard table tableId
// does not list.
inline std::string keysMissingFromManual(QWidget* window, const QString& tableId) {
    QList<QKeySequence> used;
    for (QChar letter : altKeys(window).uniqueKeys())
        used << QKeySequence(Qt::ALT | Qt::Key(letter.unicode()));
    for (QAction* action : window->findChildren<QAction*>())
        used << action->shortcuts();
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (detail::inWindow(shortcut->parent(), window))
            used << shortcut->key();
    const QList<QKeySequence> listed = manualKeys(tableId);
    QStringList missing;
    for (const QKeySequence& keys : used)
        if (!keys.isEmpty() && !listed.contains(detail::asUserSeesIt(keys)))
            missing << keys.toString(QKeySequence::PortableText);
    missing.removeDuplicates();
    return detail::joined(missing);
}

} // namespace platform::testing
