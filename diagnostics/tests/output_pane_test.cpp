/*
 * Checks OutputPane, which writes formatted text into a QTextDocument at an insertion point and
 * saves it as plain text or RTF. Each fixture test gets a fresh document, a pane over it and a
 * temporary folder. Formatting setters change what the next insert uses, and the tests read back
 * blocks, fragments and saved files to see what took effect. The last test covers the process-wide
 * slot reached through installOutputPane and outputPane.
 */
#include "diagnostics/output_pane.h"
#include "platform/run_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OutputPaneTest : public ::testing::Test {
protected:
    QTextDocument document_;
    // Declared after document_, so the document exists before the pane is built over it and is
    // destroyed after the pane.
    OutputPane pane_{&document_};
    QTemporaryDir dir_;
};

// Text lands at the insertion point with the formatting then in force; the
// indent applies to the paragraph being written and those after it.
TEST_F(OutputPaneTest, InsertsWithTheFormattingInForce) {
    pane_.setFontName(QStringLiteral("Arial, Regular"));
    pane_.setBold(true);
    pane_.setFontSize(10);
    pane_.insert(QStringLiteral("Title\r\n"));
    pane_.setBold(false);
    pane_.setLeftIndent(200);
    pane_.insert(QStringLiteral("Name\t\t: value\r\nNext\r\n"));
    pane_.setLeftIndent(0);
    pane_.insert(QStringLiteral("Last"));

    EXPECT_EQ(pane_.plainText(), QStringLiteral("Title\r\nName\t\t: value\r\nNext\r\nLast"));
    // The pane keeps only the family before the comma in "Arial, Regular" as the document's
    // default font.
    EXPECT_EQ(document_.defaultFont().families().value(0), QStringLiteral("Arial"));
    struct Expected {
        QString text;
        bool bold;
        int twips;
    };
    const QList<Expected> expected = {{QStringLiteral("Title"), true, 0},
                                      {QStringLiteral("Name\t\t: value"), false, 200},
                                      {QStringLiteral("Next"), false, 200},
                                      {QStringLiteral("Last"), false, 0}};
    QTextBlock block = document_.begin();
    for (const Expected& e : expected) {
        ASSERT_TRUE(block.isValid());
        EXPECT_EQ(block.text(), e.text);
        // Bold is read from the first fragment of each block. The point size stays 10 throughout
        // because setFontSize was called once, before any text.
        EXPECT_EQ(block.begin().fragment().charFormat().fontWeight() == QFont::Bold, e.bold);
        EXPECT_EQ(block.begin().fragment().charFormat().fontPointSize(), 10.0);
        // The margin is turned back into twips by multiplying by 15 and rounding, so
        // setLeftIndent(200) must leave a margin of about 13.33.
        EXPECT_EQ(qRound(block.blockFormat().leftMargin() * 15), e.twips);
        block = block.next();
    }

    // Moved to the start, the next insertion comes first.
    pane_.moveToStart();
    pane_.insert(QStringLiteral("First "));
    EXPECT_TRUE(pane_.plainText().startsWith(QStringLiteral("First Title\r\n")));
}

// Replaced by plain text, the pane keeps inserting after that text.
TEST_F(OutputPaneTest, PlainTextReplacesAndInsertionContinuesAtTheEnd) {
    pane_.setBold(true);
    pane_.insert(QStringLiteral("Header\r\n"));
    // setPlainText replaces the whole document, dropping the bold it held, and leaves the
    // insertion point at its end, which is why "After" follows "Report\r\n".
    pane_.setPlainText(pane_.plainText() + QStringLiteral("\r\nReport\r\n"));
    pane_.insert(QStringLiteral("After"));
    EXPECT_EQ(pane_.plainText(), QStringLiteral("Header\r\n\r\nReport\r\nAfter"));
    EXPECT_NE(document_.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

    pane_.clear();
    EXPECT_EQ(pane_.plainText(), QString());
}

// Plain text is saved with CR LF in UTF-8; rich text carries bold, size and
// indent and escapes what RTF reserves.
TEST_F(OutputPaneTest, SavesPlainAndRichText) {
    pane_.setFontName(QStringLiteral("Arial, Regular"));
    pane_.setFontSize(10);
    pane_.setBold(true);
    pane_.insert(QStringLiteral("== Heading ==\r\n"));
    pane_.setBold(false);
    pane_.setFontSize(12);
    pane_.setLeftIndent(400);
    pane_.insert(QStringLiteral("a\\b {c}\tCafé €😀"));

    const QString text = dir_.filePath(QStringLiteral("out.log"));
    pane_.saveText(text);
    // The exact bytes are compared, so the file is the UTF-8 of the text with CR LF kept, with no
    // byte order mark and no added final newline.
    EXPECT_EQ(readAll(text), QStringLiteral("== Heading ==\r\na\\b {c}\tCafé €😀").toUtf8());

    const QString rtfPath = dir_.filePath(QStringLiteral("out.rtf"));
    pane_.saveRtf(rtfPath);
    const QByteArray rtf = readAll(rtfPath);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
    // The one family set is the only font table entry, numbered f0.
    EXPECT_THAT(rtf.toStdString(), HasSubstr("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"));
    // Sizes are in half-points (10 pt gives \fs20) and the indent is in twips (\li0). Each
    // paragraph opens with \pard and ends with \par.
    EXPECT_THAT(rtf.toStdString(), HasSubstr("\\pard\\li0\\f0 {\\fs20\\b == Heading ==}\\par"));
    EXPECT_THAT(rtf.toStdString(),
                HasSubstr("\\pard\\li400\\f0 {\\fs24\\b0 a\\\\b \\{c\\}\\tab Caf\\u233\\'e9 "
                          "\\u8364\\'3f\\u-10179\\'3f\\u-8704\\'3f}"));
    // Only 7-bit characters in the file; braces balance.
    for (const char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // Counts unescaped braces. A backslash skips the character after it, so \{ and \} do not
    // count, and the depth may never drop below zero.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// A file that cannot be written is a run error with the usual number.
TEST_F(OutputPaneTest, UnwritablePathIsARunError) {
    pane_.insert(QStringLiteral("text"));
    // The subfolder is never created, so opening the file for writing fails.
    const QString missing = dir_.filePath(QStringLiteral("missing/out.log"));
    try {
        pane_.saveText(missing);
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::PathNotFound);
        EXPECT_THAT(error.description().toStdString(), HasSubstr("missing/out.log"));
    }
    // Saving to the temporary folder's own path fails because a directory cannot be opened as a
    // file.
    EXPECT_THROW(pane_.saveRtf(dir_.path()), RunError); // a folder, not a file
}

TEST(OutputPaneInstall, NoneUntilInstalled) {
    // Nothing is installed at the start. The test puts null back at the end so later tests find
    // the same.
    EXPECT_EQ(outputPane(), nullptr);
    QTextDocument document;
    OutputPane pane(&document);
    // installOutputPane returns the pane it replaces, so callers can restore it later.
    EXPECT_EQ(installOutputPane(&pane), nullptr);
    EXPECT_EQ(outputPane(), &pane);
    EXPECT_EQ(installOutputPane(nullptr), &pane);
}

} // namespace
