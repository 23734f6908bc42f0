/*
 * Collects a text and a scope for the grid's find but never filters anything itself. It emits
 * findChanged when the text changes, or when the scope changes while there is text, and it emits
 * closed when dismissed. The scope list stores integer codes as item data, so "All columns", each
 * column and each question share one combo box, and scope() decodes the current code. ask,
 * findInColumn and clearAndClose block the widgets' own signals and emit findChanged once, after
 * scope and text are both set. The grid reports its row count back through showMatches, which may
 * offer a question as a link.
 */
#include "app/find_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The scope codes the column list carries: -1 all columns, 0 and up a column,
// QuestionBase and up a question.
constexpr int AllColumnsCode = -1;
// A question's code is QuestionBase plus its enum value, so it stays apart from column codes while
// there are fewer than 1000 columns. Column 3, for example, has code 3.
constexpr int QuestionBase = 1000;

struct QuestionChoice {
    security::Question question;
    const char* caption;
};
// The combo box and the hint both take their captions from this table, so a question listed here
// appears in both.
constexpr QuestionChoice QuestionChoices[] = {
    {security::Question::WhoHas, "Who has this resource? (module:resource)"},
    {security::Question::GroupMembers, "Members of this group (module:group)"},
    {security::Question::UserRights, "Everything this user can do (user ID)"},
};

// Only the resource-or-group shape is recognised, so a plain user ID never yields a suggestion.
// "AB:CD" and " AB:CD " match, while "AB: CD", "AB:CD:EF" and "AB" do not.
std::optional<security::Question> questionOf(const QString& text) {
    // "APP:ID": the shape of a resource or a group; which of the two is not
    // told by the text, and a resource is the likelier thing to look for.
    static const QRegularExpression pair(QStringLiteral("^\\s*[^\\s:]+:[^\\s:]+\\s*$"));
    if (pair.match(text).hasMatch())
        return security::Question::WhoHas;
    return std::nullopt;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    lblFind = new QLabel(QStringLiteral("F&ind"), this);
    txtFind = new QLineEdit(this);
    txtFind->setClearButtonEnabled(true);
    txtFind->setPlaceholderText(QStringLiteral("Text to find (Escape shows every row)"));
    lblFind->setBuddy(txtFind);
    auto* lblIn = new QLabel(QStringLiteral("i&n"), this);
    cmbColumn = new QComboBox(this);
    cmbColumn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblIn->setBuddy(cmbColumn);
    cmdClose = new QToolButton(this);
    cmdClose->setText(QStringLiteral("Close"));
    cmdClose->setToolTip(QStringLiteral("Clear the find and show every row (Escape)"));
    cmdClose->setAutoRaise(true);
    lblHint = new QLabel(this);
    lblHint->setTextFormat(Qt::RichText);
    lblHint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblHint->hide();
    layout->addWidget(lblFind);
    layout->addWidget(txtFind, 1);
    layout->addWidget(lblIn);
    layout->addWidget(cmbColumn);
    layout->addWidget(lblHint);
    layout->addWidget(cmdClose);
    // Fills the list with "All columns" and the questions before any column is known. The current
    // index is -1 here, so "All columns" is chosen.
    setColumns({});

    connect(txtFind, &QLineEdit::textChanged, this, &FindBar::findChanged);
    // A scope change matters only when there is text; with an empty text there is nothing for the
    // new scope to find.
    connect(cmbColumn, &QComboBox::currentIndexChanged, this, [this] {
        if (!txtFind->text().isEmpty())
            Q_EMIT findChanged();
    });
    // The shortcut fires only while focus is inside the bar, so Escape elsewhere in the window
    // keeps its own meaning.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::clearAndClose);
    connect(cmdClose, &QToolButton::clicked, this, &FindBar::clearAndClose);
    // The link carries no data of its own. It asks whichever question showMatches last suggested,
    // using the text as typed.
    connect(lblHint, &QLabel::linkActivated, this, [this] {
        if (suggested_)
            ask(*suggested_, txtFind->text());
    });
    // The bar starts hidden until open, ask or findInColumn shows it.
    hide();
}

void FindBar::showMatches(int rows) {
    // The old suggestion is dropped first, so it never outlives a new count. A hint is offered
    // only when there are zero rows, the text is not empty and the scope is not already a
    // question.
    suggested_.reset();
    if (rows == 0 && isActive() && scope().kind != Scope::Asking)
        suggested_ = questionOf(txtFind->text());
    if (!suggested_) {
        lblHint->hide();
        return;
    }
    // The caption is HTML-escaped because the hint label renders rich text.
    for (const QuestionChoice& choice : QuestionChoices)
        if (choice.question == *suggested_)
            lblHint->setText(QStringLiteral("No row shows this text. <a href=\"ask\">Ask: %1</a>")
                                 .arg(QString::fromLatin1(choice.caption).toHtmlEscaped()));
    lblHint->show();
}

void FindBar::setColumns(const QStringList& captions) {
    // The previous scope is kept by its code rather than its index, because the columns before it
    // may change. A column code that is no longer listed falls back to index 0, "All columns".
    const int code =
        cmbColumn->currentIndex() >= 0 ? cmbColumn->currentData().toInt() : AllColumnsCode;
    // Signals are blocked so that rebuilding the list emits no findChanged.
    const QSignalBlocker quiet(cmbColumn);
    cmbColumn->clear();
    cmbColumn->addItem(QStringLiteral("All columns"), AllColumnsCode);
    for (qsizetype i = 0; i < captions.size(); ++i)
        cmbColumn->addItem(captions[i].trimmed(), int(i));
    for (const QuestionChoice& choice : QuestionChoices)
        cmbColumn->addItem(QString::fromLatin1(choice.caption),
                           QuestionBase + static_cast<int>(choice.question));
    const int index = cmbColumn->findData(code);
    cmbColumn->setCurrentIndex(index < 0 ? 0 : index);
}

FindBar::Scope FindBar::scope() const {
    const int code = cmbColumn->currentData().toInt();
    Scope scope;
    // A code of QuestionBase or more is a question, 0 and up is a column, and -1 keeps the default
    // AllColumns. For example, 1000 plus a question's value gives back that question.
    if (code >= QuestionBase) {
        scope.kind = Scope::Asking;
        scope.question = static_cast<security::Question>(code - QuestionBase);
    } else if (code >= 0) {
        scope.kind = Scope::Column;
        scope.column = code;
    }
    return scope;
}

QString FindBar::text() const {
    return txtFind->text();
}

bool FindBar::isActive() const {
    return !txtFind->text().isEmpty();
}

void FindBar::open() {
    show();
    txtFind->setFocus(Qt::ShortcutFocusReason);
    txtFind->selectAll();
}

// A code that is not listed selects "All columns". The combo box's signals are blocked, so
// choosing a scope alone never emits findChanged.
void FindBar::selectScope(int code) {
    const int index = cmbColumn->findData(code);
    const QSignalBlocker quiet(cmbColumn);
    cmbColumn->setCurrentIndex(index < 0 ? 0 : index);
}

void FindBar::ask(security::Question question, const QString& text) {
    selectScope(QuestionBase + static_cast<int>(question));
    {
        // The text is set with signals blocked, so exactly one findChanged follows, after both
        // scope and text hold their new values.
        const QSignalBlocker quiet(txtFind);
        txtFind->setText(text);
    }
    show();
    Q_EMIT findChanged();
}

void FindBar::findInColumn(int column, const QString& text) {
    selectScope(column);
    {
        const QSignalBlocker quiet(txtFind);
        txtFind->setText(text);
    }
    show();
    Q_EMIT findChanged();
}

void FindBar::clearAndClose() {
    selectScope(AllColumnsCode);
    // This is read before the text is cleared. findChanged is emitted only when there was a find
    // to undo, while closed is emitted every time.
    const bool wasActive = isActive();
    {
        const QSignalBlocker quiet(txtFind);
        txtFind->clear();
    }
    hide();
    lblHint->hide();
    if (wasActive)
        Q_EMIT findChanged();
    Q_EMIT closed();
}
