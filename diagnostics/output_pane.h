#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <memory>

class QTextDocument;

// The output pane: the session-log text of the main window. Commands insert
// their lines at the pane's insertion point with the formatting then in force
// (bold, size, left indent); the error handler appends its reports; the Close
// command saves the whole text as plain text and as rich text.
//
// The pane works on a QTextDocument it does not own (the main window hands in
// its text box's document), so the logs can be composed without any widget.
//
// The pane is cleared and its title block written anew at every activation of
// the main window, but the session's record must not lose what was written
// before: clearing keeps the lines that followed the title block, and the
// saved log is the latest title block, every such kept block in order, then
// what the pane holds after its title block.
//
// Left indents are given in twips (1/1440 inch) and kept in the paragraph's
// left margin in pixels at 96 dpi (15 twips per pixel); the exact twips are
// kept beside it, so the rich-text copy carries the value that was set.
class OutputPane {
public:
    explicit OutputPane(QTextDocument* document);
    ~OutputPane();
    OutputPane(const OutputPane&) = delete;
    OutputPane& operator=(const OutputPane&) = delete;

    QTextDocument* document() const { return document_; }

    // Removes all text from the pane; the formatting in force stays. What
    // followed the title block is kept for the saved log.
    void clear();
    // Marks the end of the title block just written: what follows is the
    // session's record, kept when the pane is cleared.
    void markTitleEnd();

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

    // The session's record (see above) as plain text with CR LF line ends,
    // UTF-8. A file that cannot be written is a run error.
    void saveText(const QString& path) const;
    // The session's record as an RTF document with bold, sizes and indents. A
    // file that cannot be written is a run error.
    void saveRtf(const QString& path) const;

    // The session's record as the saved files hold it.
    QString recordText() const;
    QByteArray toRtf() const;

private:
    // The latest title block, the kept blocks, then the rest of the pane.
    std::unique_ptr<QTextDocument> record() const;

    QTextDocument* document_;
    std::unique_ptr<QTextDocument> kept_; // what clearing the pane took away
    int titleEnd_ = 0;
    QTextCursor cursor_;
    QTextCharFormat format_;
    int indentTwips_ = 0;
};

// The program's output pane, installed by the main window. nullptr (the
// default) means there is none, and writers skip it.
OutputPane* outputPane();
// Installs a pane (not owned) and returns the previous one.
OutputPane* installOutputPane(OutputPane* pane);
