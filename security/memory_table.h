#pragma once

#include "platform/run_error.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

// An in-memory table without a database behind it: fields defined in order,
// opened empty, filled row by row, read through a current row, narrowed by a
// filter and ordered by a sort.
//
// Fields:
//  - Text fields have a fixed width. A stored value reads back padded with
//    blanks on the right to the width. A longer value is cut to the width when
//    it is set (a surrogate pair is never split; the width counts UTF-16 code
//    units, as QString::size() does). Trailing blanks are padding: "AB" and
//    "AB  " store the same value. Only U+0020 counts as a blank.
//  - Integer fields hold a signed 32-bit number (width 4).
//
// Rows: addNew() starts a row, setText()/setInt()/setValue() set its fields
// (unset fields read as blanks or 0), update() commits it. Until it is
// committed the row is not counted by rowCount(); value() reads it, though.
// Moving (addNew, moveFirst, moveNext, setAbsolutePosition) or changing the
// view (setFilter, sort) while a row is being added commits that row first;
// close() drops it. After update() the new row is the current row, unless
// a filter is set that it does not match; then the current row stays.
//
// The visible rows: all committed rows in insertion order, or in the order of
// sort(), narrowed by setFilter(). rowCount(), the cursor (moveFirst,
// moveNext, eof, bof, absolutePosition) and valueAt() all work on the visible
// rows. Rows committed after sort() go to the end of the order, as they do to
// the end of a filter's matches, until the next sort() or setFilter().
//
// Filter: "" clears it; otherwise conditions Field='value' joined by " And "
// ("And" in any case, with blanks around it; see table_filter.h). A quote inside
// a value is written twice. A row matches when every condition holds. A condition holds when the
// field's stored value equals the given value once trailing blanks are dropped
// from both; the comparison is exact otherwise (case-sensitive, by character
// code; leading blanks count). A value longer than its field matches no row,
// since no stored value can be that long. For an integer field the value must
// be a whole number. Equality is answered from a per-field index built at the
// first filter on that field, not by scanning the rows.
//
// Key lookups: findRow() answers the same equality as a filter for callers that
// look rows up by key over and over, without building or parsing a filter and
// without moving the cursor or changing the visible rows.
//
// Sort: "Field [ASC|DESC], ..." ("" goes back to insertion order). The sort is
// stable: rows with equal keys keep their insertion order. Text sorts by
// character code as if padded.
//
// Storage: text values are stored once per column as UTF-8 without padding,
// each row holding a 32-bit number of its value, so columns of repeated values
// (users, groups, applications) cost four bytes a row.
//
// Errors are RunErrors: ObjectOpen/ObjectClosed for operations in the wrong
// state, ItemNotFound for an unknown field, NoCurrentRecord for reading or
// moving with no current row, InvalidProcedureCall for a bad filter, sort or
// field definition, TypeMismatch for text that is no number set on an integer
// field.
class MemoryTable {
public:
    enum class FieldType { Text, Integer };

    struct Field {
        QString name;
        FieldType type = FieldType::Text;
        int width = 0; // characters for text; 4 (bytes) for integers
    };

    MemoryTable();
    ~MemoryTable();
    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;

    // Definition; the table must be closed. Names are unique, case-insensitively.
    void appendField(const QString& name, FieldType type, int width = 0);
    // Closes the table and forgets its fields.
    void clear();
    int fieldCount() const;
    const Field& field(int index) const;
    // The field's position, case-insensitively; -1 when there is none.
    int fieldIndex(const QString& name) const;

    // open() starts an empty table; close() drops the rows, the filter and the sort.
    void open();
    void close();
    bool isOpen() const;

    void addNew();
    // Whether a row is being added (addNew() without update() yet).
    bool isAdding() const;
    void setText(int field, QStringView value);
    void setInt(int field, int value);
    // Integers go to setInt, anything else to setText as text.
    void setValue(int field, const QVariant& value);
    void setValue(const QString& fieldName, const QVariant& value);
    void update();
    // Rows by value id, for callers that add the same values over and over:
    // internText() stores a text field's value (as setText() would) and
    // returns its id; appendRow() commits a row at once, holding for each
    // field its value's id (text) or its number (integer). A pending row is
    // committed first. InvalidProcedureCall for a row of the wrong size or
    // an id the field does not have; internText() gives -1 for an integer.
    int internText(int field, QStringView value);
    void appendRow(std::span<const int> values);

    // The current row's value: padded QString for text, int for integers.
    QVariant value(int field) const;
    QVariant value(const QString& fieldName) const;
    // Typed reads of the current row: padded text (integers as digits), and the
    // number of an integer field.
    QString text(int field) const;
    int integer(int field) const;
    // The current row's text without its padding (integers as digits).
    QString unpaddedText(int field) const;

    int rowCount() const;
    void moveFirst();
    void moveNext();
    bool eof() const;
    bool bof() const;
    // 1-based position of the current row among the visible rows; 0 when there
    // is no current row.
    int absolutePosition() const;
    void setAbsolutePosition(int position);

    void setFilter(const QString& expression);
    QString filter() const;
    void sort(const QString& order);

    // A value of visible row `row` (0-based) without padding: QString for text,
    // int for integers. Leaves the cursor alone; for views and walks by index.
    QVariant valueAt(int row, int field) const;
    // The same cell as its stored bytes, for writers that copy them out: the
    // UTF-8 of a text value without padding, valid until the table changes.
    // Empty for an integer field; read those with intAt().
    std::string_view rawTextAt(int row, int field) const;
    // What a text field of width stores of value: cut to the width (never
    // inside a surrogate pair) and without trailing blanks.
    static QStringView storedForm(QStringView value, int width);
    int intAt(int row, int field) const;

    // One key of findRow(): holds for a row whose field holds value, as the
    // filter condition Field='value' would.
    struct Key {
        int field;
        QStringView value;
    };
    // The first committed row, in the order the rows were added, that holds
    // every key, whatever the filter and the sort; -1 when none does. The row
    // is for rowText(). ItemNotFound for an unknown field, InvalidProcedureCall
    // when an integer field's value is no whole number.
    int findRow(std::initializer_list<Key> keys) const;
    // A value of a row found by findRow(), without padding (integers as digits).
    QString rowText(int row, int field) const;

    // The distinct values stored in a text field, without padding, in no
    // particular order: what a view needs to size a column without reading
    // every row. Empty for an integer field.
    QStringList distinctTexts(int field) const;

    // Heap bytes held by the table's storage and indexes (container capacities,
    // without the allocator's own overhead).
    std::size_t memoryBytes() const;

    // --- For views that index the table by value rather than by cell ---
    // The value id of a text cell: its value's position in distinctTexts(field).
    // `row` is a committed row in insertion order, whatever the filter and the
    // sort. -1 for an integer field.
    int textIdAt(int row, int field) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
