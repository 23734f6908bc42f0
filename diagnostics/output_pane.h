#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

class QTextDocument;

// The output pane: the session-log text of the main window. Commands insert
// their lines at the pane's insertion point with the formatting then in force
// (bold, size, left indent); the error handler appends its reports; the Close
// command saves the whole text as plain text and as rich text.
//
// The pane works on a QTextDocument it does not own (the main window hands in
// its text box's document), so the logs can be composed without any widget.
//
// Left indents are given in twips (1/1440 inch) and kept in the paragraph's
// left margin in pixels at 96 dpi (15 twips per pixel); the exact twips are
// kept beside it, so the rich-text copy carries the value that was set.
class OutputPane {
public:
    explicit OutputPane(QTextDocument* document);

    QTextDocument* document() const { return document_; }

    // Removes all text; the formatting in force stays.
    void clear();

    // The font of the whole box. "Arial, Regular" names the family "Arial":
    // the style after the comma is not part of the family name.
    void setFontName(const QString& name);

    // Formatting for what is inserted next.
    void setBold(bool bold);
    void setFontSize(double points);
    // The left indent of the paragraph at the insertion point and of the
    // paragraphs that follow it.
    void setLeftIndent(int twips);

    // Inserts text at the insertion point, which then moves behind it. CR LF
    // (or a lone LF or CR) starts a new paragraph.
    void insert(const QString& text);

    // The whole text, paragraphs joined by CR LF.
    QString plainText() const;

    // Replaces the whole text by plain text (all earlier formatting is gone)
    // and puts the insertion point at the end, so what is inserted afterwards
    // follows the text instead of landing before it.
    void setPlainText(const QString& text);

    void moveToStart();
    // The position of the insertion point in the document.
    int insertionPoint() const { return cursor_.position(); }

    // The plain text with CR LF line ends, UTF-8. A file that cannot be written
    // is a run error.
    void saveText(const QString& path) const;
    // The text as an RTF document with bold, sizes and indents. A file that
    // cannot be written is a run error.
    void saveRtf(const QString& path) const;

    // The RTF document saveRtf writes.
    QByteArray toRtf() const;

private:
    QTextDocument* document_;
    QTextCursor cursor_;
    QTextCharFormat format_;
    int indentTwips_ = 0;
};

// The program's output pane, installed by the main window. nullptr (the
// default) means there is none, and writers skip it.
OutputPane* outputPane();
// Installs a pane (not owned) and returns the previous one.
OutputPane* installOutputPane(OutputPane* pane);
