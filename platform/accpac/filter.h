#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace accpac {

// Compares two texts by character code (Unicode code point), the order in
// which the company database sorts and compares text.
int compareByCode(const QString& a, const QString& b);

enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// A parsed view filter. The language:
//
//   filter := or-expr | (nothing: every record)
//   or-expr := and-expr { OR and-expr }
//   and-expr := operand { AND operand }
//   operand := FIELD op "value" | ( or-expr )
//   op := =  !=  <>  <  >  <=  >=
//
// AND and OR are keywords in any letter case; blanks around operators are
// optional; a value is in double quotes and a doubled "" stands for one quote.
// AND binds tighter than OR. Field names are those of the view (any case).
// Values never become SQL text: toSql() binds them.
class Filter {
public:
    struct Node {
        enum class Kind { Term, And, Or };
        Kind kind = Kind::Term;
        int field = -1; // Term: index into the view's fields
        CompareOp op = CompareOp::Equal;
        QString value;
        std::vector<Node> children; // And, Or
    };

    Filter() = default;

    // Throws RunError err::MalformedFilter (with the position and what was
    // expected) or err::UnknownField (naming the field and the view).
    static Filter parse(const QString& text, const QStringList& fields, const QString& viewId);

    bool isEmpty() const { return !root_.has_value(); }
    const QString& text() const { return text_; }
    const std::optional<Node>& root() const { return root_; }

    // Whether a record (values in field order) matches; an empty filter matches all.
    bool matches(const QString* record) const;
    // The same for a record already known to satisfy the top-level equalities
    // whose values are among `holding` (pointers requiredValue gave): those
    // terms are not compared again.
    bool matches(const QString* record, std::span<const QString* const> holding) const;

    // The SQL condition with ? placeholders, the values appended to values in
    // placeholder order. Empty text for an empty filter. collate is appended to
    // every column reference.
    QString toSql(const QStringList& columns, const QString& collate,
                  std::vector<QString>& values) const;

    // The value that a top-level "FIELD = value" term (alone, or one of the
    // operands of a top-level AND) requires for field, or nullptr.
    const QString* requiredValue(int field) const;

private:
    std::optional<Node> root_;
    QString text_;
};

} // namespace accpac
