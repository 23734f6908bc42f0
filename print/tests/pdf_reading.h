#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Reads written PDF files back with poppler's tools, as a reader would see them.
namespace print::testing {

// The output of a poppler tool run on file; fails the test when it cannot run.
inline QString popplerOutput(const QString& tool, QStringList arguments) {
    QProcess process;
    process.start(tool, arguments);
    const bool done = process.waitForFinished(60000);
    EXPECT_TRUE(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << tool.toStdString() << " (poppler-utils) could not read the file: "
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, in reading order with the layout kept.
inline QStringList pageTexts(const QString& pdf) {
    QStringList pages = popplerOutput(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // the text after the last page break
    return pages;
}

// "Page size: 841.89 x 595.276 pts (A4)" and the like.
inline QString pageSizeLine(const QString& pdf) {
    for (const QString& line : popplerOutput(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.simplified();
    return {};
}

} // namespace print::testing
