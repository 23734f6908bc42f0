/*
 * Parses a filter such as NAME = "A" and (CODE >= "10" or CODE < "2") by recursive descent into a
 * Filter::Node tree. AND binds tighter than OR, and each field becomes its index in the given
 * field list. The tree is then either evaluated against a record whose values sit at those same
 * indexes, or written out as SQL with ? placeholders, both comparing by character code.
 * requiredValue() and the holding overload of matches() let a caller treat top-level equality
 * terms it already satisfies as true. Blank text gives no tree and matches every record.
 */
#include "platform/accpac/filter.h"

#include "platform/run_error.h"

#include <algorithm>

namespace accpac {

int compareByCode(const QString& a, const QString& b) {
    // Compares up to the shorter length; when all of those characters agree, the shorter string
    // sorts first, so "AB" < "ABC".
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca == cb)
            continue;
        // UTF-16 code units order surrogates (U+D800..DFFF) below U+E000..FFFF,
        // but the characters they encode lie above U+FFFF: move them up.
        if (ca >= 0xD800 && cb >= 0xD800) {
            // The shift matters only when both units are at or above 0xD800. It moves E000..FFFF
            // down to D800..F7FF and surrogates up to F800..FFFF: for 0xD83D against 0xE000 it
            // gives 0xF83D > 0xD800, so the character above U+FFFF sorts last.
            ca = static_cast<char16_t>(ca >= 0xE000 ? ca - 0x800 : ca + 0x2000);
            cb = static_cast<char16_t>(cb >= 0xE000 ? cb - 0x800 : cb + 0x2000);
        }
        return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

class Parser {
public:
    Parser(const QString& text, const QStringList& fields, const QString& viewId)
        : text_(text), fields_(fields), viewId_(viewId) {}

    std::optional<Filter::Node> parse() {
        skipBlanks();
        if (atEnd())
            return std::nullopt;
        Filter::Node node = parseOr();
        skipBlanks();
        // Anything left after a complete expression, e.g. a second term with no And before it, is
        // an error.
        if (!atEnd())
            fail(QStringLiteral("\"And\", \"Or\" or the end of the filter"));
        return node;
    }

private:
    Filter::Node parseOr() {
        // A lone operand is returned as it is. An Or node is made only when OR follows, and it
        // collects every further operand flat, so a or b or c gives one node with three children.
        Filter::Node first = parseAnd();
        if (!keyword(QLatin1String("OR")))
            return first;
        Filter::Node node;
        node.kind = Filter::Node::Kind::Or;
        node.children.push_back(std::move(first));
        do {
            node.children.push_back(parseAnd());
        } while (keyword(QLatin1String("OR")));
        return node;
    }

    Filter::Node parseAnd() {
        // Because parseOr calls this, a and b or c groups as (a and b) or c.
        Filter::Node first = parseOperand();
        if (!keyword(QLatin1String("AND")))
            return first;
        Filter::Node node;
        node.kind = Filter::Node::Kind::And;
        node.children.push_back(std::move(first));
        do {
            node.children.push_back(parseOperand());
        } while (keyword(QLatin1String("AND")));
        return node;
    }

    Filter::Node parseOperand() {
        skipBlanks();
        if (peek() == QLatin1Char('(')) {
            ++pos_;
            // Nesting is capped at 100 levels, so deeply nested parentheses cannot drive the
            // recursion arbitrarily deep.
            if (++depth_ > 100)
                fail(QStringLiteral("fewer nested parentheses"));
            Filter::Node inner = parseOr();
            skipBlanks();
            if (peek() != QLatin1Char(')'))
                fail(QStringLiteral("\")\""));
            ++pos_;
            --depth_;
            return inner;
        }
        Filter::Node term;
        term.field = parseField();
        term.op = parseOperator();
        term.value = parseValue();
        return term;
    }

    int parseField() {
        skipBlanks();
        const qsizetype start = pos_;
        // A name starts with an ASCII letter or underscore and continues with letters, digits or
        // underscores, so 1ABC is refused.
        if (atEnd() || !isNameChar(peek()) || peek().isDigit())
            fail(QStringLiteral("a field name"));
        while (!atEnd() && isNameChar(peek()))
            ++pos_;
        const QStringView name = QStringView(text_).mid(start, pos_ - start);
        // The first field that matches in any letter case wins. The returned index is what
        // evaluate() and appendSql() use to reach the record value and the column.
        for (int i = 0; i < fields_.size(); ++i) {
            if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw RunError(err::UnknownField,
                       QStringLiteral("Unknown field \"%1\" in the filter of view %2: %3")
                           .arg(name.toString(), viewId_, text_));
    }

    CompareOp parseOperator() {
        skipBlanks();
        const QChar c = peek();
        const QChar d = pos_ + 1 < text_.size() ? text_[pos_ + 1] : QChar();
        auto take = [&](int n, CompareOp op) {
            pos_ += n;
            return op;
        };
        if (c == QLatin1Char('='))
            return take(1, CompareOp::Equal);
        if (c == QLatin1Char('!') && d == QLatin1Char('='))
            return take(2, CompareOp::NotEqual);
        if (c == QLatin1Char('<') && d == QLatin1Char('>'))
            return take(2, CompareOp::NotEqual);
        // Two-character operators are tested before a plain < or >, so <= is not read as <
        // followed by =.
        if (c == QLatin1Char('<') && d == QLatin1Char('='))
            return take(2, CompareOp::LessEqual);
        if (c == QLatin1Char('>') && d == QLatin1Char('='))
            return take(2, CompareOp::GreaterEqual);
        if (c == QLatin1Char('<'))
            return take(1, CompareOp::Less);
        if (c == QLatin1Char('>'))
            return take(1, CompareOp::Greater);
        fail(QStringLiteral("an operator (=, !=, <>, <, >, <=, >=)"));
    }

    QString parseValue() {
        skipBlanks();
        if (peek() != QLatin1Char('"'))
            fail(QStringLiteral("a value in double quotes"));
        // Inside the quotes every character, blanks included, belongs to the value; a doubled
        // quote stands for one quote, so "a""b" reads as a"b.
        ++pos_;
        QString value;
        while (true) {
            if (atEnd())
                fail(QStringLiteral("the closing double quote of the value"));
            const QChar c = text_[pos_++];
            if (c == QLatin1Char('"')) {
                if (peek() == QLatin1Char('"')) {
                    value += c;
                    ++pos_;
                    continue;
                }
                return value;
            }
            value += c;
        }
    }

    // Consumes the keyword (any case) when it comes next as a whole word.
    bool keyword(QLatin1String word) {
        skipBlanks();
        const qsizetype n = word.size();
        if (text_.size() - pos_ < n)
            return false;
        if (QStringView(text_).mid(pos_, n).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // A keyword followed by more name characters is not a keyword, so the OR at the start of
        // ORIGIN is left alone.
        if (pos_ + n < text_.size() && isNameChar(text_[pos_ + n]))
            return false;
        pos_ += n;
        return true;
    }

    static bool isNameChar(QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    }

    void skipBlanks() {
        while (!atEnd() && (text_[pos_] == QLatin1Char(' ') || text_[pos_] == QLatin1Char('\t') ||
                            text_[pos_] == QLatin1Char('\r') || text_[pos_] == QLatin1Char('\n')))
            ++pos_;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }

    [[noreturn]] void fail(const QString& expected) const {
        // The message shows at most 12 characters from the point of failure, and the position it
        // reports counts from 1.
        const QString found = atEnd() ? QStringLiteral("the end of the filter")
                                      : QStringLiteral("\"%1\"").arg(text_.mid(pos_, 12));
        throw RunError(err::MalformedFilter,
                       QStringLiteral("Malformed filter for view %1 at position %2: expected %3 "
                                      "but found %4. Filter: %5")
                           .arg(viewId_)
                           .arg(pos_ + 1)
                           .arg(expected, found, text_));
    }

    // These are references into the caller's text, field list and view id; the parser lives only
    // inside Filter::parse, while those still exist.
    const QString& text_;
    const QStringList& fields_;
    const QString& viewId_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

bool compare(CompareOp op, int c) {
    switch (op) {
    case CompareOp::Equal:
        return c == 0;
    case CompareOp::NotEqual:
        return c != 0;
    case CompareOp::Less:
        return c < 0;
    case CompareOp::Greater:
        return c > 0;
    case CompareOp::LessEqual:
        return c <= 0;
    case CompareOp::GreaterEqual:
        return c >= 0;
    }
    return false;
}

bool evaluate(const Filter::Node& node, const QString* record) {
    switch (node.kind) {
    case Filter::Node::Kind::Term: {
        const QString& v = record[node.field];
        if (node.op == CompareOp::Equal)
            return v == node.value; // same code units means same characters
        if (node.op == CompareOp::NotEqual)
            return v != node.value;
        // Ordering is by code point through compareByCode, the same order a C collation gives in
        // SQL.
        return compare(node.op, compareByCode(v, node.value));
    }
    case Filter::Node::Kind::And:
        // An And node stops at the first false child; an Or node stops at the first true one.
        for (const auto& child : node.children) {
            if (!evaluate(child, record))
                return false;
        }
        return true;
    case Filter::Node::Kind::Or:
        for (const auto& child : node.children) {
            if (evaluate(child, record))
                return true;
        }
        return false;
    }
    return false;
}

QLatin1String sqlOperator(CompareOp op) {
    switch (op) {
    case CompareOp::Equal:
        return QLatin1String("=");
    case CompareOp::NotEqual:
        return QLatin1String("<>");
    case CompareOp::Less:
        return QLatin1String("<");
    case CompareOp::Greater:
        return QLatin1String(">");
    case CompareOp::LessEqual:
        return QLatin1String("<=");
    case CompareOp::GreaterEqual:
        return QLatin1String(">=");
    }
    return QLatin1String("=");
}

void appendSql(const Filter::Node& node, const QStringList& columns, const QString& collate,
               QString& sql, std::vector<QString>& values) {
    if (node.kind == Filter::Node::Kind::Term) {
        // Column names come from the schema, never from the filter text.
        sql += columns[node.field];
        // The collation follows each column, e.g. NAME COLLATE "C" < ?, and the value is pushed
        // onto values in the same order as its ?.
        sql += collate;
        sql += QLatin1Char(' ');
        sql += sqlOperator(node.op);
        sql += QLatin1String(" ?");
        values.push_back(node.value);
        return;
    }
    const QLatin1String joiner(node.kind == Filter::Node::Kind::And ? " AND " : " OR ");
    // Each And or Or node is wrapped in parentheses, so nesting survives: a and (b or c) becomes
    // (A = ? AND (B = ? OR C = ?)).
    sql += QLatin1Char('(');
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            sql += joiner;
        appendSql(node.children[i], columns, collate, sql, values);
    }
    sql += QLatin1Char(')');
}

} // namespace

Filter Filter::parse(const QString& text, const QStringList& fields, const QString& viewId) {
    Filter filter;
    filter.text_ = text;
    filter.root_ = Parser(text, fields, viewId).parse();
    return filter;
}

bool Filter::matches(const QString* record) const {
    // Without a tree there is no condition, so every record matches.
    return !root_ || evaluate(*root_, record);
}

bool Filter::matches(const QString* record, std::span<const QString* const> holding) const {
    if (!root_)
        return true;
    // A term counts as held only if it is an equality whose value is found in holding by address.
    // So only pointers into this filter's own nodes, such as those requiredValue() returns, can
    // match.
    const auto held = [&](const Node& n) {
        return n.kind == Node::Kind::Term && n.op == CompareOp::Equal &&
               std::find(holding.begin(), holding.end(), &n.value) != holding.end();
    };
    // Only the root term or the direct children of a root And can be skipped; terms under an Or
    // are always evaluated.
    if (root_->kind != Node::Kind::And)
        return held(*root_) || evaluate(*root_, record);
    for (const Node& child : root_->children)
        if (!held(child) && !evaluate(child, record))
            return false;
    return true;
}

QString Filter::toSql(const QStringList& columns, const QString& collate,
                      std::vector<QString>& values) const {
    QString sql;
    // Values are appended to whatever the caller already holds; an empty filter adds no SQL and no
    // values.
    if (root_)
        appendSql(*root_, columns, collate, sql, values);
    return sql;
}

const QString* Filter::requiredValue(int field) const {
    if (!root_)
        return nullptr;
    // Only an equality on this field that every matching record must meet counts: the root term
    // itself or a direct child of a root And. In a = "1" or b = "2", a has no required value.
    auto equality = [field](const Node& n) {
        return n.kind == Node::Kind::Term && n.field == field && n.op == CompareOp::Equal;
    };
    if (equality(*root_))
        return &root_->value;
    if (root_->kind == Node::Kind::And) {
        for (const Node& child : root_->children) {
            if (equality(child))
                return &child.value;
        }
    }
    return nullptr;
}

} // namespace accpac
