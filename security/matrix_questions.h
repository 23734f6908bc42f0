#pragma once

#include "security/matrix_view.h"

#include <QString>
#include <optional>

class MemoryTable;

namespace security {

// The questions an auditor asks of the security matrix, each answered by the
// rows that hold exactly the asked IDs (compared without regard to case).
enum class Question {
    WhoHas,       // "APP:RESOURCE": the rows granting that application's resource
    GroupMembers, // "APP:GROUP": the rows of that application's security group
    UserRights,   // "USER": the rows of that user
};

// What a question is given, as "APP:ID" (split at the first colon; both parts
// needed) or a user ID.
struct QuestionArgument {
    QString app;
    QString id;
};
std::optional<QuestionArgument> parseQuestion(Question question, const QString& text);

// The same argument written back ("GL:GLBATCH", "TCLARK").
QString questionText(Question question, const QString& app, const QString& id);

// The filter that answers a question on a security matrix (fields found by
// name); nullopt when the text is no valid argument of the question.
std::optional<RowFilter> questionFilter(const MemoryTable& matrix, Question question,
                                        const QString& text);

// The rows of the matrix that answer the question, in the matrix's order.
// Throws RunError (InvalidProcedureCall) for an argument that is not valid.
std::vector<int> answerQuestion(const MemoryTable& matrix, Question question, const QString& text);

// The rows that answer every one of several questions ("does TCLARK have
// GL:GLBATCH?"), in the matrix's order; every row when none is asked.
struct AskedQuestion {
    Question question;
    QString text;
};
std::vector<int> answerQuestions(const MemoryTable& matrix,
                                 const std::vector<AskedQuestion>& questions);

// The matrix itself when nothing is asked; otherwise `answers`, filled with the
// fields of the matrix and the rows that answer every question, in order and
// with their own line numbers. Throws RunError for an argument not valid.
MemoryTable& narrowToAnswers(MemoryTable& matrix, const std::vector<AskedQuestion>& questions,
                             MemoryTable& answers);

} // namespace security
