#include "platform/xlsx_reader.h"

#include "platform/run_error.h"

#include <QHash>
#include <cstring>
#include <pugixml.hpp>
#include <unzip.h>

namespace platform::xlsx {

namespace {

[[noreturn]] void refuse(const QString& why) {
    throw RunError(err::InvalidProcedureCall,
                   QStringLiteral("it is not a workbook that can be read: %1").arg(why));
}

// minizip's file functions over the bytes in memory.
struct MemoryFile {
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

voidpf openMemory(voidpf opaque, const void*, int) {
    static_cast<MemoryFile*>(opaque)->position = 0;
    return opaque;
}

uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    const qint64 left = file->bytes->size() - file->position;
    const qint64 n = std::min<qint64>(qint64(size), std::max<qint64>(left, 0));
    if (n > 0)
        std::memcpy(buffer, file->bytes->constData() + file->position, size_t(n));
    file->position += n;
    return uLong(n);
}

uLong writeMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T tellMemory(voidpf, voidpf stream) {
    return ZPOS64_T(static_cast<MemoryFile*>(stream)->position);
}

long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    qint64 base = 0;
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
    if (offset > ZPOS64_T(file->bytes->size()))
        return -1;
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > file->bytes->size())
        return -1;
    file->position = target;
    return 0;
}

int closeMemory(voidpf, voidpf) {
    return 0;
}

int errorMemory(voidpf, voidpf) {
    return 0;
}

// An element's name without its namespace prefix.
const char* localName(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool named(const pugi::xml_node& node, const char* name) {
    return std::strcmp(localName(node), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element && named(n, name))
            return n;
    return {};
}

// An attribute by its name without prefix ("id" finds "r:id").
pugi::xml_attribute attribute(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_attribute a : node.attributes()) {
        const char* full = a.name();
        const char* colon = std::strrchr(full, ':');
        if (std::strcmp(colon ? colon + 1 : full, name) == 0)
            return a;
    }
    return {};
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

} // namespace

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
            const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
            if (n < 0) {
                unzCloseCurrentFile(zip);
                refuse(QStringLiteral("its part %1 is damaged or cut short").arg(name));
            }
            if (n == 0)
                break;
            if (out.size() + n > limits.entryBytes) {
                unzCloseCurrentFile(zip);
                refuse(QStringLiteral("its part %1 is larger than %2 MB")
                           .arg(name)
                           .arg(limits.entryBytes >> 20));
            }
            out.append(buffer, n);
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK)
            refuse(
                QStringLiteral("its part %1 is damaged (its checksum does not match)").arg(name));
        return out;
    }

    void parse(pugi::xml_document& doc, const QByteArray& xml, const QString& name) {
        const pugi::xml_parse_result result = doc.load_buffer(
            xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8);
        if (!result)
            refuse(QStringLiteral("its part %1 is not XML (%2)")
                       .arg(name, QString::fromUtf8(result.description())));
    }

    QString text(const char* utf8) const {
        QString out = QString::fromUtf8(utf8);
        if (out.size() > limits.textChars)
            refuse(QStringLiteral("a text is longer than %1 characters").arg(limits.textChars));
        return out;
    }

    // The text of a shared or inline string item: its <t>, or its runs' <t>s.
    QString itemText(const pugi::xml_node& item) const {
        if (pugi::xml_node t = child(item, "t"))
            return text(t.child_value());
        QString out;
        for (pugi::xml_node r : item.children()) {
            if (!named(r, "r"))
                continue;
            out += text(child(r, "t").child_value());
            if (out.size() > limits.textChars)
                refuse(QStringLiteral("a text is longer than %1 characters").arg(limits.textChars));
        }
        return out;
    }

    // A relationship target as the part's name: relative to xl/ unless absolute.
    static QString partName(const QString& target) {
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }

    void readWorkbook() {
        pugi::xml_document rels;
        parse(rels, part(QStringLiteral("xl/_rels/workbook.xml.rels")),
              QStringLiteral("xl/_rels/workbook.xml.rels"));
        QHash<QString, QString> targets;
        for (pugi::xml_node r : child(rels, "Relationships").children()) {
            if (!named(r, "Relationship"))
                continue;
            const QString target = QString::fromUtf8(r.attribute("Target").value());
            targets.insert(QString::fromUtf8(r.attribute("Id").value()), target);
            if (QString::fromUtf8(r.attribute("Type").value())
                    .endsWith(QLatin1String("/sharedStrings")))
                sharedStringsPart = partName(target);
        }
        pugi::xml_document book;
        parse(book, part(QStringLiteral("xl/workbook.xml")), QStringLiteral("xl/workbook.xml"));
        for (pugi::xml_node s : child(child(book, "workbook"), "sheets").children()) {
            if (!named(s, "sheet"))
                continue;
            const QString id = QString::fromUtf8(attribute(s, "id").value());
            if (!targets.contains(id))
                refuse(QStringLiteral("a sheet has no part"));
            sheetNames << text(s.attribute("name").value());
            sheetParts << partName(targets.value(id));
            if (sheetNames.size() > 1000)
                refuse(QStringLiteral("it has too many sheets"));
        }
    }

    void readShared() {
        if (sharedRead)
            return;
        sharedRead = true;
        if (sharedStringsPart.isEmpty())
            return;
        const QByteArray xml = part(sharedStringsPart, true);
        if (xml.isEmpty())
            return;
        pugi::xml_document doc;
        parse(doc, xml, sharedStringsPart);
        for (pugi::xml_node si : child(doc, "sst").children()) {
            if (!named(si, "si"))
                continue;
            if (shared.size() >= limits.sharedStrings)
                refuse(
                    QStringLiteral("it holds more than %1 shared texts").arg(limits.sharedStrings));
            shared << itemText(si);
        }
    }

    QString cellText(const pugi::xml_node& c) {
        const char* type = c.attribute("t").value();
        if (std::strcmp(type, "inlineStr") == 0)
            return itemText(child(c, "is"));
        const char* value = child(c, "v").child_value();
        if (std::strcmp(type, "s") != 0)
            return text(value);
        char* end = nullptr;
        const long index = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || index < 0 || index >= shared.size())
            refuse(QStringLiteral("a cell names a shared text that is not there"));
        return shared.at(qsizetype(index));
    }
};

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

Reader::~Reader() = default;

QStringList Reader::sheetNames() const {
    return d->sheetNames;
}

QList<SheetRow> Reader::rows(qsizetype index) {
    if (index < 0 || index >= d->sheetParts.size())
        refuse(QStringLiteral("it has no sheet %1").arg(index + 1));
    d->readShared();
    const QString name = d->sheetParts.at(index);
    pugi::xml_document doc;
    d->parse(doc, d->part(name), name);
    QList<SheetRow> out;
    int lastRow = 0;
    for (pugi::xml_node r : child(child(doc, "worksheet"), "sheetData").children()) {
        if (!named(r, "row"))
            continue;
        const pugi::xml_attribute number = r.attribute("r");
        const int rowNumber = number ? number.as_int() : lastRow + 1;
        if (rowNumber <= lastRow || rowNumber > d->limits.rows)
            refuse(
                QStringLiteral("its rows are out of order or beyond row %1").arg(d->limits.rows));
        lastRow = rowNumber;
        SheetRow row{rowNumber, {}};
        int column = -1;
        for (pugi::xml_node c : r.children()) {
            if (!named(c, "c"))
                continue;
            const pugi::xml_attribute reference = c.attribute("r");
            const int at = reference ? columnOf(reference.value()) : column + 1;
            if (at <= column)
                refuse(QStringLiteral("the cells of row %1 are out of order").arg(rowNumber));
            column = at;
            if (column >= d->limits.columns)
                break;
            const QString value = d->cellText(c);
            if (value.isEmpty())
                continue;
            while (row.cells.size() < column)
                row.cells << QString();
            row.cells << value;
        }
        if (!row.cells.isEmpty())
            out << row;
    }
    return out;
}

} // namespace platform::xlsx
