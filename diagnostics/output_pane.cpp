/*
 * Implements the output pane on a text document it borrows. Text goes in through one cursor with
 * the bold, size and indent held in the pane. Clearing moves what follows the title block into a
 * second document, kept_. record() clones the live document and splices kept_ in at titleEnd_.
 * That combined copy is what plainText export, RTF export and the two save calls write out, each
 * file in one piece through writeWhole. A single pointer, swapped by installOutputPane, tells
 * other code which pane is in use.
 */
#include "output_pane.h"

#include "platform/run_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <cerrno>
#include <cmath>

namespace {

// The paragraph property holding the indent in twips as it was set.
constexpr int IndentTwipsProperty = QTextFormat::UserProperty + 1;
constexpr double TwipsPerPixel = 15.0; // 1440 twips per inch at 96 pixels per inch

// Not owned; it stays null until installOutputPane is called.
OutputPane* installed = nullptr;

const QString CrLf = QStringLiteral("\r\n");

// Writes bytes to path in one piece: a failed write leaves any earlier file
// untouched. A failure is a run error about the path.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // errno is cleared first so that a failed open which sets no errno is reported as EACCES
    // rather than as a leftover code.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int openErrno = errno;
        // A missing target folder is reported as ENOENT ahead of whatever errno the open left.
        if (!QFileInfo(path).absoluteDir().exists())
            raiseFileError(ENOENT, path);
        raiseFileError(openErrno != 0 ? openErrno : EACCES, path);
    }
    // A short write or a failed commit leaves the temporary file uncommitted, so the file already
    // at path stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        raiseError(err::PathFileAccessError,
                   QStringLiteral("%1: %2 (%3)")
                       .arg(standardDescription(err::PathFileAccessError),
                            QDir::toNativeSeparators(path), file.errorString()));
}

// RTF text of a piece of plain text: \ { } escaped, TAB as \tab, characters
// beyond ASCII as \uN\'hh (N the signed UTF-16 unit, hh its one-byte fallback),
// other control characters dropped.
void appendEscaped(QByteArray& out, const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // The fallback after \uN is written as a hex escape: the Latin-1
            // character itself where the code page has it, else "?". Readers
            // that skip a plain fallback character too eagerly handle it well.
            const int fallback = u >= 0xA0 && u <= 0xFF ? u : '?';
            out += "\\u";
            out += QByteArray::number(static_cast<int>(static_cast<qint16>(u)));
            out += "\\'";
            out += QByteArray::number(fallback, 16).rightJustified(2, '0');
        }
    }
}

// The part of document from position from to its end, with its formats.
QTextDocumentFragment tail(QTextDocument* document, int from) {
    QTextCursor cursor(document);
    // characterCount includes the final paragraph separator, so the last valid position is
    // characterCount - 1. A titleEnd_ beyond the text is clamped to that position.
    cursor.setPosition(std::min(from, cursor.document()->characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return cursor.selection();
}

} // namespace

OutputPane::OutputPane(QTextDocument* document)
    : document_(document), kept_(std::make_unique<QTextDocument>()), cursor_(document) {
    cursor_.movePosition(QTextCursor::End);
}

OutputPane::~OutputPane() = default;

void OutputPane::clear() {
    // Each clear appends one more body to the end of kept_, so kept_ holds the earlier sessions'
    // bodies in the order they were cleared.
    const QTextDocumentFragment body = tail(document_, titleEnd_);
    if (!body.isEmpty()) {
        QTextCursor end(kept_.get());
        end.movePosition(QTextCursor::End);
        end.insertFragment(body);
    }
    document_->clear();
    titleEnd_ = 0;
    cursor_ = QTextCursor(document_);
    // document_->clear() drops block formats, so the indent in force is applied again to the fresh
    // first paragraph. format_ is a member and keeps bold and size on its own.
    setLeftIndent(indentTwips_);
}

void OutputPane::markTitleEnd() {
    titleEnd_ = cursor_.position();
}

std::unique_ptr<QTextDocument> OutputPane::record() const {
    std::unique_ptr<QTextDocument> whole(document_->clone());
    // With nothing kept, the record is just a copy of the pane.
    if (kept_->isEmpty())
        return whole;
    QTextCursor at(whole.get());
    // Inserting at titleEnd_ puts the kept blocks between the latest title block and the current
    // body.
    at.setPosition(std::min(titleEnd_, whole->characterCount() - 1));
    QTextCursor all(kept_.get());
    all.select(QTextCursor::Document);
    at.insertFragment(all.selection());
    return whole;
}

void OutputPane::setFontName(const QString& name) {
    QString family = name.section(QLatin1Char(','), 0, 0).trimmed();
    // When the first comma-separated part is empty, the whole trimmed name is used instead: ",
    // Bold" stays ", Bold".
    if (family.isEmpty())
        family = name.trimmed();
    QFont font = document_->defaultFont();
    font.setFamilies({family});
    document_->setDefaultFont(font);
}

void OutputPane::setBold(bool bold) {
    format_.setFontWeight(bold ? QFont::Bold : QFont::Normal);
}

void OutputPane::setFontSize(double points) {
    // Zero or negative sizes are ignored and the earlier size stays.
    if (points > 0)
        format_.setFontPointSize(points);
}

void OutputPane::setLeftIndent(int twips) {
    indentTwips_ = twips;
    QTextBlockFormat block;
    // Example: 720 twips gives a 48-pixel margin; the property keeps 720 exactly for toRtf.
    block.setLeftMargin(twips / TwipsPerPixel);
    block.setProperty(IndentTwipsProperty, twips);
    cursor_.mergeBlockFormat(block);
}

void OutputPane::insert(const QString& text) {
    QString normal = text;
    // CR LF is replaced first so it counts as one break. "a\r\nb\rc" gives three paragraphs.
    normal.replace(CrLf, QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList pieces = normal.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            cursor_.insertBlock(cursor_.blockFormat(), format_);
        // Skipping empty pieces means "a\n" ends with an empty new paragraph and no empty text
        // run.
        if (!pieces[i].isEmpty())
            cursor_.insertText(pieces[i], format_);
    }
}

QString OutputPane::plainText() const {
    QString text = document_->toPlainText();
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

void OutputPane::setPlainText(const QString& text) {
    QString normal = text;
    normal.replace(CrLf, QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document_->setPlainText(normal);
    // titleEnd_ and kept_ are left untouched here.
    cursor_ = QTextCursor(document_);
    cursor_.movePosition(QTextCursor::End);
}

void OutputPane::moveToStart() {
    cursor_.movePosition(QTextCursor::Start);
}

void OutputPane::saveText(const QString& path) const {
    writeWhole(path, recordText().toUtf8());
}

QString OutputPane::recordText() const {
    QString text = record()->toPlainText();
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

void OutputPane::saveRtf(const QString& path) const {
    writeWhole(path, toRtf());
}

QByteArray OutputPane::toRtf() const {
    const std::unique_ptr<QTextDocument> document = record();
    const QFont base = document->defaultFont();
    double baseSize = base.pointSizeF();
    if (baseSize <= 0)
        baseSize = base.pixelSize() > 0 ? base.pixelSize() * 0.75 : 10.0;
    const QString family = base.families().value(0, base.family());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 ";
    appendEscaped(out, family.isEmpty() ? QStringLiteral("Arial") : family);
    out += ";}}\r\n\\viewkind4";

    bool first = true;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!first)
            out += "\\par\r\n";
        first = false;
        const QTextBlockFormat blockFormat = block.blockFormat();
        const QVariant twips = blockFormat.property(IndentTwipsProperty);
        const int indent = twips.isValid()
                               ? twips.toInt()
                               : static_cast<int>(std::lround(blockFormat.leftMargin() * 15.0));
        out += "\\pard\\li" + QByteArray::number(indent) + "\\f0 ";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const double points = format.fontPointSize() > 0 ? format.fontPointSize() : baseSize;
            const bool bold = format.fontWeight() >= QFont::Bold;
            // \fs counts half-points, so 10.5 points is written as \fs21.
            out += "{\\fs" + QByteArray::number(static_cast<int>(std::lround(points * 2))) +
                   (bold ? "\\b " : "\\b0 ");
            appendEscaped(out, fragment.text());
            out += '}';
        }
    }
    out += "\r\n}\r\n";
    return out;
}

OutputPane* outputPane() {
    return installed;
}

OutputPane* installOutputPane(OutputPane* pane) {
    // Returning the previous pane lets a caller put it back later.
    OutputPane* previous = installed;
    installed = pane;
    return previous;
}
