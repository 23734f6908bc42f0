/*
 * Reads cell texts from an xlsx workbook held in memory. Reader opens the zip package through
 * minizip, using file functions that read from its own QByteArray, then reads the workbook's
 * relationships and sheet list; rows() later reads the shared texts once and streams one sheet's
 * part into rows. Each part is unzipped whole within Limits.entryBytes and walked by PartXml, a
 * forward-only QXmlStreamReader, so the code moves through elements in document order with
 * nextChild and skip. Damage and exceeded limits throw a RunError through refuse; a part whose
 * root element is not the expected one yields nothing.
 */
#include "platform/xlsx_reader.h"

#include "platform/run_error.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cstring>
#include <unzip.h>

namespace platform::xlsx {

namespace {

// Every refusal throws a RunError numbered InvalidProcedureCall with the reason appended;
// [[noreturn]] lets callers use it where a value would otherwise be returned.
[[noreturn]] void refuse(const QString& why) {
    throw RunError(err::InvalidProcedureCall,
                   QStringLiteral("it is not a workbook that can be read: %1").arg(why));
}

// minizip's file functions over the bytes in memory.
struct MemoryFile {
    // Points at Impl::bytes; position is the offset of the next read.
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

// The MemoryFile passed as opaque is returned as the stream handle, so every other callback
// receives it as stream; the file name and mode are ignored, and opening rewinds.
voidpf openMemory(voidpf opaque, const void*, int) {
    static_cast<MemoryFile*>(opaque)->position = 0;
    return opaque;
}

// Copies whatever is left, up to size bytes. For example, with 100 bytes at position 90 and size
// 64, it copies 10 bytes and moves to 100; at the end it returns 0.
uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    const qint64 left = file->bytes->size() - file->position;
    const qint64 n = std::min<qint64>(qint64(size), std::max<qint64>(left, 0));
    if (n > 0)
        std::memcpy(buffer, file->bytes->constData() + file->position, size_t(n));
    file->position += n;
    return uLong(n);
}

// The package is only read; any write reports zero bytes written.
uLong writeMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T tellMemory(voidpf, voidpf stream) {
    return ZPOS64_T(static_cast<MemoryFile*>(stream)->position);
}

long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    qint64 base = 0;
    // SEEK_SET falls to the default case, with base 0.
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = file->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = file->bytes->size();
        break;
    default:
        break;
    }
    // The offset is unsigned; rejecting it here, before it is cast to qint64, keeps the cast from
    // turning it negative.
    if (offset > ZPOS64_T(file->bytes->size()))
        return -1;
    const qint64 target = base + qint64(offset);
    // A target exactly at the end is allowed. With 1000 bytes, SEEK_END with offset 0 gives 1000,
    // while SEEK_CUR with offset 20 from 990 gives -1.
    if (target < 0 || target > file->bytes->size())
        return -1;
    file->position = target;
    return 0;
}

// There is nothing to release, and no error is ever reported.
int closeMemory(voidpf, voidpf) {
    return 0;
}

int errorMemory(voidpf, voidpf) {
    return 0;
}

// The column of an A1 reference, from 0; -1 when it has no letters.
int columnOf(const char* reference) {
    int column = 0;
    int letters = 0;
    for (const char* c = reference; *c >= 'A' && *c <= 'Z'; ++c) {
        if (++letters > 3)
            return -1;
        column = column * 26 + (*c - 'A' + 1);
    }
    return letters == 0 ? -1 : column - 1;
}

// Excel writes a character XML cannot hold as _xHHHH_ (and a literal "_x" that
// would read as one as _x005F_x...): each such escape becomes its character.
QString decodeEscapes(const QString& text) {
    // Text without "_x" is returned as it is, without being copied.
    if (!text.contains(QLatin1String("_x")))
        return text;
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // An escape takes seven characters, "_x" then four hex digits then "_", so position i+6
        // must exist.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' &&
            hex(text.at(i + 2)) && hex(text.at(i + 3)) && hex(text.at(i + 4)) &&
            hex(text.at(i + 5)) && text.at(i + 6) == u'_') {
            // "_x005F_x0041_" gives "_", then "x0041_" is copied as it stands, because the rest no
            // longer starts with "_"; the result reads "_x0041_".
            out += QChar(char16_t(text.sliced(i + 2, 4).toUShort(nullptr, 16)));
            // Scanning resumes after the closing underscore, so a decoded character is never read
            // again as part of an escape.
            i += 7;
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

// A part's XML is read as a stream, never held as a tree: what a part costs
// is what is kept of it, however many elements it holds.
class PartXml {
public:
    // Leaves the reader on the root's start element, so at() can test the root name. A DTD is
    // refused before the root is reached. If the part ends with no start element, an XML error is
    // reported before "no content".
    PartXml(const QByteArray& xml, QString name) : xml_(xml), name_(std::move(name)) {
        // No part of a workbook declares a DTD; one that does is not read.
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD)
                refuse(QStringLiteral("its part %1 declares a DTD").arg(name_));
            if (token == QXmlStreamReader::StartElement)
                return;
        }
        failIfBroken();
        refuse(QStringLiteral("its part %1 has no content").arg(name_));
    }

    QXmlStreamReader& xml() { return xml_; }
    // This is only meaningful while the reader is on a start element.
    bool at(QLatin1String name) const { return xml_.name() == name; }
    // The next child element of the current one; false at the current one's end.
    bool nextChild() {
        // Checking for errors after each step turns a parse error into a refusal, instead of a
        // false that would look like the end of the element.
        const bool more = xml_.readNextStartElement();
        failIfBroken();
        return more;
    }
    void skip() {
        // Moves from a start element past its matching end, so the loops in the caller can move on
        // to the next sibling.
        xml_.skipCurrentElement();
        failIfBroken();
    }
    // The text of the current element, which may hold no elements.
    QString elementText() {
        // readElementText raises an error by default when it meets a child element, and that error
        // becomes a refusal here.
        QString text = xml_.readElementText();
        failIfBroken();
        return text;
    }
    // An attribute by its name without prefix ("id" finds "r:id").
    QString attribute(QLatin1String name) const {
        // The first attribute with a matching local name wins; a missing attribute reads as an
        // empty string, the same as an empty one.
        for (const QXmlStreamAttribute& a : xml_.attributes())
            if (a.name() == name)
                return a.value().toString();
        return {};
    }
    bool hasAttribute(QLatin1String name) const {
        for (const QXmlStreamAttribute& a : xml_.attributes())
            if (a.name() == name)
                return true;
        return false;
    }

private:
    void failIfBroken() const {
        if (xml_.hasError())
            refuse(QStringLiteral("its part %1 is not XML (%2)").arg(name_, xml_.errorString()));
    }

    QXmlStreamReader xml_;
    QString name_;
};

} // namespace

// file points into bytes, and zip reads through file, so all three share the Impl's lifetime.
// sheetNames and sheetParts are parallel lists indexed by sheet. shared is filled at most once,
// with sharedRead as the guard.
struct Reader::Impl {
    QByteArray bytes;
    Limits limits;
    MemoryFile file;
    unzFile zip = nullptr;
    QStringList sheetNames;
    QStringList sheetParts;
    QString sharedStringsPart;
    QStringList shared;
    bool sharedRead = false;

    ~Impl() {
        if (zip)
            unzClose(zip);
    }

    // A part of the package, uncompressed within the limit; empty when optional
    // and missing.
    QByteArray part(const QString& name, bool optional = false) {
        const QByteArray path = name.toUtf8();
        // The name is matched case-sensitively (third argument 1).
        if (unzLocateFile(zip, path.constData(), 1) != UNZ_OK) {
            if (optional)
                return {};
            refuse(QStringLiteral("its part %1 is missing").arg(name));
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            refuse(QStringLiteral("its part %1 cannot be opened").arg(name));
        QByteArray out;
        char buffer[64 * 1024];
        for (;;) {
            // A negative count means the inflate step failed, including on data that is cut short.
            const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
            if (n < 0) {
                unzCloseCurrentFile(zip);
                refuse(QStringLiteral("its part %1 is damaged or cut short").arg(name));
            }
            if (n == 0)
                break;
            // The limit is checked before appending, so out never grows past entryBytes. With
            // entryBytes 256, a first read of 300 bytes is refused.
            if (out.size() + n > limits.entryBytes) {
                unzCloseCurrentFile(zip);
                refuse(QStringLiteral("its part %1 is larger than %2 MB")
                           .arg(name)
                           .arg(limits.entryBytes >> 20));
            }
            out.append(buffer, n);
        }
        // minizip compares the CRC when the entry has been read to its end; here a changed byte
        // inside the stored data is caught.
        if (unzCloseCurrentFile(zip) != UNZ_OK)
            refuse(
                QStringLiteral("its part %1 is damaged (its checksum does not match)").arg(name));
        return out;
    }

    // The limit applies to the total across pieces. With textChars 4, "abc" followed by "de" makes
    // 5 and is refused.
    void appendText(QString& out, const QString& more) const {
        if (out.size() + more.size() > limits.textChars)
            refuse(QStringLiteral("a text is longer than %1 characters").arg(limits.textChars));
        out += more;
    }

    // The text of a shared or inline string item (the reader on its start):
    // its <t>, or its runs' <t>s; phonetic hints are left out.
    QString itemText(PartXml& part) const {
        // Phonetic hints and any other children are skipped. Escapes are decoded after all runs
        // are joined, so the length limit counts the escaped form.
        QString out;
        while (part.nextChild()) {
            if (part.at(QLatin1String("t"))) {
                appendText(out, part.elementText());
            } else if (part.at(QLatin1String("r"))) {
                while (part.nextChild()) {
                    if (part.at(QLatin1String("t")))
                        appendText(out, part.elementText());
                    else
                        part.skip();
                }
            } else {
                part.skip();
            }
        }
        return decodeEscapes(out);
    }

    // A relationship target as the part's name: relative to xl/ unless absolute.
    static QString partName(const QString& target) {
        // "/xl/worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and
        // "worksheets/sheet1.xml" gives the same; ".." is not resolved.
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }

    // Relationships are read first, because the sheet list in workbook.xml refers to them by id.
    void readWorkbook() {
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        const QByteArray relsXml = part(relsName);
        PartXml rels(relsXml, relsName);
        QHash<QString, QString> targets;
        if (rels.at(QLatin1String("Relationships"))) {
            while (rels.nextChild()) {
                if (rels.at(QLatin1String("Relationship"))) {
                    const QString target = rels.attribute(QLatin1String("Target"));
                    if (targets.size() >= 10000)
                        refuse(QStringLiteral("it has too many relationships"));
                    // A repeated Id replaces the earlier target. If several sharedStrings
                    // relationships appear, the last one wins.
                    targets.insert(rels.attribute(QLatin1String("Id")), target);
                    if (rels.attribute(QLatin1String("Type"))
                            .endsWith(QLatin1String("/sharedStrings")))
                        sharedStringsPart = partName(target);
                }
                // Every child is skipped afterwards, because nextChild left the reader on its
                // start.
                rels.skip();
            }
        }
        const QString bookName = QStringLiteral("xl/workbook.xml");
        const QByteArray bookXml = part(bookName);
        PartXml book(bookXml, bookName);
        // A root other than workbook leaves the sheet list empty, so rows() then refuses every
        // index.
        if (!book.at(QLatin1String("workbook")))
            return;
        while (book.nextChild()) {
            if (!book.at(QLatin1String("sheets"))) {
                book.skip();
                continue;
            }
            while (book.nextChild()) {
                if (book.at(QLatin1String("sheet"))) {
                    // This matches "r:id" by its local name.
                    const QString id = book.attribute(QLatin1String("id"));
                    if (!targets.contains(id))
                        refuse(QStringLiteral("a sheet has no part"));
                    QString name;
                    // Sheet names are held to the same text limit as cell texts.
                    appendText(name, book.attribute(QLatin1String("name")));
                    sheetNames << name;
                    sheetParts << partName(targets.value(id));
                    // The check runs after the append, so the 1001st sheet is the one refused.
                    if (sheetNames.size() > 1000)
                        refuse(QStringLiteral("it has too many sheets"));
                }
                book.skip();
            }
        }
    }

    // Runs once per Reader, even when there are no shared texts or the part is missing.
    void readShared() {
        if (sharedRead)
            return;
        sharedRead = true;
        if (sharedStringsPart.isEmpty())
            return;
        const QByteArray xml = part(sharedStringsPart, true);
        if (xml.isEmpty())
            return;
        PartXml sst(xml, sharedStringsPart);
        if (!sst.at(QLatin1String("sst")))
            return;
        while (sst.nextChild()) {
            if (!sst.at(QLatin1String("si"))) {
                sst.skip();
                continue;
            }
            // The count is checked before adding, so shared never holds more than
            // limits.sharedStrings items.
            if (shared.size() >= limits.sharedStrings)
                refuse(
                    QStringLiteral("it holds more than %1 shared texts").arg(limits.sharedStrings));
            shared << itemText(sst);
        }
    }

    // The text of a cell (the reader on its start).
    QString cellText(PartXml& sheet) {
        // "s" takes the text from the shared list by index, "inlineStr" takes it from <is>, and
        // any other type returns the <v> text as stored; a number 12 reads as "12".
        const QString type = sheet.attribute(QLatin1String("t"));
        QString value;
        QString inlineText;
        while (sheet.nextChild()) {
            if (sheet.at(QLatin1String("v")))
                appendText(value, sheet.elementText());
            else if (sheet.at(QLatin1String("is")))
                inlineText = itemText(sheet);
            else
                sheet.skip();
        }
        if (type == QLatin1String("inlineStr"))
            return inlineText;
        if (type != QLatin1String("s"))
            return value;
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        // A missing or non-numeric <v> is refused, and so is an index at or beyond the end: with 3
        // shared texts, "3" is refused.
        if (!ok || index < 0 || index >= shared.size())
            refuse(QStringLiteral("a cell names a shared text that is not there"));
        return shared.at(index);
    }

    // One row (the reader on its start) with its cells from column A on.
    SheetRow readRow(PartXml& sheet, int number) {
        SheetRow row{number, {}};
        // Starting at -1 puts a cell without r in column A, and each later one in the next column.
        int column = -1;
        while (sheet.nextChild()) {
            // Once the column limit is reached, the remaining cells are skipped without being
            // read.
            if (!sheet.at(QLatin1String("c")) || column >= limits.columns) {
                sheet.skip();
                continue;
            }
            const int at =
                sheet.hasAttribute(QLatin1String("r"))
                    ? columnOf(sheet.attribute(QLatin1String("r")).toLatin1().constData())
                    : column + 1;
            // A reference at or before the previous column is refused, including one without
            // letters, where columnOf gives -1. B2 then A2 gives 0 <= 1, which is refused.
            if (at <= column)
                refuse(QStringLiteral("the cells of row %1 are out of order").arg(number));
            column = at;
            if (column >= limits.columns) {
                sheet.skip();
                continue;
            }
            const QString value = cellText(sheet);
            // Empty values take no place, and later cells pad the gap. A1 "UserID", nothing in B1,
            // then C1 gives ["UserID", "", C1's text]; a row that is all empty has no cells.
            if (value.isEmpty())
                continue;
            while (row.cells.size() < column)
                row.cells << QString();
            row.cells << value;
        }
        return row;
    }
};

// The bytes are moved into Impl before file.bytes points at them. The name "workbook" is ignored
// by openMemory. Because readWorkbook runs here, a workbook with a broken sheet list is refused
// when the Reader is constructed.
Reader::Reader(QByteArray bytes, Limits limits) : d(new Impl) {
    d->bytes = std::move(bytes);
    d->limits = limits;
    d->file.bytes = &d->bytes;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openMemory;
    functions.zread_file = readMemory;
    functions.zwrite_file = writeMemory;
    functions.ztell64_file = tellMemory;
    functions.zseek64_file = seekMemory;
    functions.zclose_file = closeMemory;
    functions.zerror_file = errorMemory;
    functions.opaque = &d->file;
    d->zip = unzOpen2_64("workbook", &functions);
    if (d->zip == nullptr)
        refuse(QStringLiteral("it is not a zip package, or it is cut short"));
    d->readWorkbook();
}

// The destructor is defined here, where Impl is a complete type.
Reader::~Reader() = default;

QStringList Reader::sheetNames() const {
    return d->sheetNames;
}

// An index out of range is refused; the message counts sheets from 1.
QList<SheetRow> Reader::rows(qsizetype index) {
    if (index < 0 || index >= d->sheetParts.size())
        refuse(QStringLiteral("it has no sheet %1").arg(index + 1));
    // Shared texts are read before the sheet because its cells refer to them by index.
    d->readShared();
    const QString name = d->sheetParts.at(index);
    // Each call unzips and parses the sheet part again.
    const QByteArray xml = d->part(name);
    PartXml sheet(xml, name);
    QList<SheetRow> out;
    if (!sheet.at(QLatin1String("worksheet")))
        return out;
    while (sheet.nextChild()) {
        if (!sheet.at(QLatin1String("sheetData"))) {
            sheet.skip();
            continue;
        }
        // Row numbers restart with each sheetData.
        int lastRow = 0;
        while (sheet.nextChild()) {
            if (!sheet.at(QLatin1String("row"))) {
                sheet.skip();
                continue;
            }
            // A row without r follows the previous one. An r that is not a number gives 0 and is
            // refused as out of order, as is r="2" after row 3, or any row past limits.rows.
            const int rowNumber = sheet.hasAttribute(QLatin1String("r"))
                                      ? sheet.attribute(QLatin1String("r")).toInt()
                                      : lastRow + 1;
            if (rowNumber <= lastRow || rowNumber > d->limits.rows)
                refuse(QStringLiteral("its rows are out of order or beyond row %1")
                           .arg(d->limits.rows));
            lastRow = rowNumber;
            SheetRow row = d->readRow(sheet, rowNumber);
            // Rows with no non-empty cell are left out, so a sheet of empty rows ending in one
            // filled row reads as one row.
            if (!row.cells.isEmpty())
                out << row;
        }
    }
    return out;
}

} // namespace platform::xlsx
