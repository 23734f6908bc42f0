/*
 * Turns an auditor's question text into conditions on the matrix's fields and answers questions
 * through a MatrixView. parseQuestion splits the text and questionFilter maps each question kind
 * to fields found by name. answerQuestions merges every question's conditions into one RowFilter
 * and reads back the view's rows. narrowToAnswers copies those rows into a second table with the
 * same fields.
 */
#include "security/matrix_questions.h"

#include "platform/run_error.h"
#include "security/memory_table.h"

namespace security {

// For UserRights the whole trimmed text is the ID and app stays empty. Otherwise the text is split
// at the first colon and each side is trimmed: " GL : GLBATCH " gives GL and GLBATCH, "A:B:C"
// gives A and "B:C", and "GL:" or "GLBATCH" give nullopt.
std::optional<QuestionArgument> parseQuestion(Question question, const QString& text) {
    const QString trimmed = text.trimmed();
    if (question == Question::UserRights) {
        if (trimmed.isEmpty())
            return std::nullopt;
        return QuestionArgument{QString(), trimmed};
    }
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    QuestionArgument argument{trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()};
    if (argument.app.isEmpty() || argument.id.isEmpty())
        return std::nullopt;
    return argument;
}

// Writes back what parseQuestion accepts, trimming each part, so parsing the result gives the same
// app and ID.
QString questionText(Question question, const QString& app, const QString& id) {
    if (question == Question::UserRights)
        return id.trimmed();
    return app.trimmed() + QLatin1Char(':') + id.trimmed();
}

std::optional<RowFilter> questionFilter(const MemoryTable& matrix, Question question,
                                        const QString& text) {
    const std::optional<QuestionArgument> argument = parseQuestion(question, text);
    if (!argument)
        return std::nullopt;
    // A missing field raises an error instead of returning -1, because the view's rebuild skips a
    // condition whose field is out of range, and the question would then quietly match rows
    // without that test.
    const auto field = [&](const char* name) {
        const int index = matrix.fieldIndex(QString::fromLatin1(name));
        if (index < 0)
            raiseError(
                err::ItemNotFound,
                QStringLiteral("The matrix has no field %1.").arg(QString::fromLatin1(name)));
        return index;
    };
    RowFilter filter;
    switch (question) {
    case Question::WhoHas:
        filter.conditions = {{field("AppID"), argument->app, true},
                             {field("ResID"), argument->id, true}};
        break;
    case Question::GroupMembers:
        filter.conditions = {{field("AppID"), argument->app, true},
                             {field("SecGrpID"), argument->id, true}};
        break;
    case Question::UserRights:
        filter.conditions = {{field("UserID"), argument->id, true}};
        break;
    }
    return filter;
}

std::vector<int> answerQuestion(const MemoryTable& matrix, Question question, const QString& text) {
    return answerQuestions(matrix, {{question, text}});
}

// The first invalid question raises before any row is read. The conditions of all questions go
// into one filter, so the view tests them in a single pass.
std::vector<int> answerQuestions(const MemoryTable& matrix,
                                 const std::vector<AskedQuestion>& questions) {
    RowFilter all;
    for (const AskedQuestion& asked : questions) {
        const std::optional<RowFilter> filter = questionFilter(matrix, asked.question, asked.text);
        if (!filter)
            raiseError(err::InvalidProcedureCall,
                       asked.question == Question::UserRights
                           ? QStringLiteral("A user ID is needed.")
                           : QStringLiteral("\"%1\" is not APP:ID (an application code, a "
                                            "colon and an ID).")
                                 .arg(asked.text));
        all.conditions.insert(all.conditions.end(), filter->conditions.begin(),
                              filter->conditions.end());
    }
    // The filter is set before the table because each setter rebuilds. With no table, rebuild
    // returns at once, so the rows are filtered only once, by setTable.
    MatrixView view;
    view.setFilter(std::move(all));
    view.setTable(&matrix);
    return view.shownRows();
}

MemoryTable& narrowToAnswers(MemoryTable& matrix, const std::vector<AskedQuestion>& questions,
                             MemoryTable& answers) {
    // With no question, the matrix is returned as it is and answers is left untouched.
    if (questions.empty())
        return matrix;
    const std::vector<int> rows = answerQuestions(matrix, questions);
    // The answers table is cleared and given the matrix's field names, types and widths, so field
    // indexes and values match the source rows copied below.
    answers.clear();
    for (int f = 0; f < matrix.fieldCount(); ++f)
        answers.appendField(matrix.field(f).name, matrix.field(f).type, matrix.field(f).width);
    answers.open();
    for (const int row : rows) {
        answers.addNew();
        for (int f = 0; f < matrix.fieldCount(); ++f)
            answers.setValue(f, matrix.valueAt(row, f));
        answers.update();
    }
    return answers;
}

} // namespace security
