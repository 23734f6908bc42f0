#pragma once

#include "security/matrix_questions.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QLabel;
class QToolButton;

// The find bar above the security grid: a text and where to look for it, "All
// columns", one column, or one of the auditor's questions (an exact
// "APP:ID" or user ID). It only says what is asked; the grid does the finding.
class FindBar final : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    // The captions of the grid's columns, offered after "All columns".
    void setColumns(const QStringList& captions);

    // Where the text is looked for: every column, one column, or a question.
    struct Scope {
        enum Kind { AllColumns, Column, Asking } kind = AllColumns;
        int column = -1;
        security::Question question = security::Question::UserRights;
    };
    Scope scope() const;
    QString text() const;
    // A find is active while there is text to find.
    bool isActive() const;

    // Shows the bar with the text selected, ready for typing.
    void open();
    // Shows the bar asking a question or finding in one column.
    void ask(security::Question question, const QString& text);
    void findInColumn(int column, const QString& text);
    // Empties the text, looks in all columns again and hides the bar.
    void clearAndClose();
    // Tells the bar how many rows its find kept. A text that finds nothing in
    // the columns but reads as a question ("GL:GLCREATEBT", a resource is
    // shown by its name) gets a hint offering the question that answers it.
    void showMatches(int rows);

    QLabel* lblFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QComboBox* cmbColumn = nullptr;
    QToolButton* cmdClose = nullptr;
    QLabel* lblHint = nullptr;

Q_SIGNALS:
    // The text or the scope has changed.
    void findChanged();
    // The bar was closed (Escape or its close button).
    void closed();

private:
    void selectScope(int code);

    std::optional<security::Question> suggested_;
};
