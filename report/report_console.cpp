#include "report_console.h"

#include "platform/output_target.h"
#include "platform/run_error.h"

#include <QRegularExpression>
#include <unistd.h>

namespace report {

QTextStream& errorStream() {
    // A function-local static, so every caller writes through the same stream and buffer; it is
    // built on first use.
    static QTextStream stream(stderr);
    return stream;
}

void fail(const QString& message, int code) {
    errorStream() << "quorvane-report: " << message << Qt::endl;
    throw Exit{code};
}

QString terminalSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // Code units below 0x100 become two hex digits and the rest four: ESC (0x1B) gives
            // \x1b. Text is walked by UTF-16 unit, so each half of a surrogate pair is escaped on
            // its own.
            out += c.unicode() < 0x100
                       ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            out += c;
        }
    }
    return out;
}

void print(const QString& text, const QString& what, const QString& done) {
    try {
        platform::writeStandardOutput(text.toUtf8());
    } catch (const RunError& error) {
        // Without done the message is "what was not written: reason"; with done it is "done, but
        // what was not written: reason", so the user learns that the work itself happened.
        fail(done.isEmpty()
                 ? QStringLiteral("%1 was not written: %2").arg(what, error.description())
                 : QStringLiteral("%1, but %2 was not written: %3")
                       .arg(done, what, error.description()));
    }
}

void summarise(const QString& text, bool resultOnStdout) {
    // When the result went to standard output, the summary goes to standard error to keep it out
    // of the result. Otherwise a failed write of the summary fails the run, with the summary text
    // as what happened.
    if (resultOnStdout) {
        errorStream() << text << Qt::endl;
        return;
    }
    print(text + QLatin1Char('\n'), QStringLiteral("this summary"), text);
}

int ConsoleDialogs::ask(const platform::Message& message) {
    const bool error = message.buttons == platform::Buttons::AbortRetryIgnore;
    // Only the text after "Error Description: " up to the line end is kept; when that label is
    // absent, the whole text is kept.
    if (error && keepReason) {
        static const QRegularExpression description(
            QStringLiteral("Error Description: ([^\r\n]*)"));
        const QRegularExpressionMatch m = description.match(message.text);
        reason = m.hasMatch() ? m.captured(1) : message.text;
    } else {
        errorStream() << "\n"
                      << message.title << ":\n"
                      << QString(message.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                      << Qt::endl;
    }
    // A message without Abort, Retry and Ignore buttons counts as information: it is answered OK
    // and not counted.
    if (!error)
        return platform::OK;
    ++errors;
    return platform::Abort;
}

ConsoleHost::ConsoleHost(QString from, QString to, const ModuleSelector& modules)
    : from_(std::move(from)), to_(std::move(to)), modules_(modules),
      terminal_(isatty(STDERR_FILENO) == 1) {
    clock_.start();
}

void ConsoleHost::setProgressVisible(bool visible) {
    // The line is cleared only after a bar was drawn. The 78 spaces cover the bar's 74 visible
    // characters: 1 + 30 + 2 + 3 + 2 + 36.
    if (!visible && terminal_ && drawn_)
        errorStream() << "\r" << QString(78, QLatin1Char(' ')) << "\r" << Qt::flush;
}

void ConsoleHost::setProgress(Bar bar, float percent) {
    percent_[static_cast<int>(bar)] = percent;
    draw();
}

void ConsoleHost::setPanel(int index, const QString& text) {
    // Panels are numbered from 1, and only panel 1 appears in the bar, so only it triggers a
    // redraw.
    panels_[index - 1] = text;
    if (index == 1)
        draw();
}

void ConsoleHost::draw() {
    // A call within 100 ms of construction or of the last draw is dropped, so a fast retrieval
    // loop writes at most ten lines a second.
    if (!terminal_ || clock_.elapsed() < 100)
        return;
    clock_.restart();
    drawn_ = true;
    // Only the first bar is drawn, scaled to 30 cells: 50% gives 15 '#' and 15 '.'. The status is
    // cut and padded to 36 characters so each redraw covers the same width.
    const int done = static_cast<int>(percent_[0] * 30 / 100);
    QString status = panels_[0];
    status.truncate(36);
    errorStream() << "\r[" << QString(done, QLatin1Char('#'))
                  << QString(30 - done, QLatin1Char('.')) << "] "
                  << QString::number(static_cast<int>(percent_[0])).rightJustified(3) << "% "
                  << status.leftJustified(36) << Qt::flush;
}

} // namespace report
