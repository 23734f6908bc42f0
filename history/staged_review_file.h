#pragma once

#include <QString>

// A review's file is written under a hidden name beside its place and takes
// its name only once the review is recorded, so that a start cut short (a
// kill at the commit, a full disk) leaves no file naming a review that was
// never recorded. What such a start left behind is removed by the next start
// into the same folder.
namespace history {

class StagedReviewFile {
public:
    // path as given to the start: a regular file, or nothing yet, is staged;
    // standard output ("-"), a device or a FIFO is written straight. Raises
    // RunError when nothing can be written at path.
    explicit StagedReviewFile(const QString& path);
    ~StagedReviewFile(); // removes the staged file unless it was placed
    StagedReviewFile(const StagedReviewFile&) = delete;
    StagedReviewFile& operator=(const StagedReviewFile&) = delete;

    // Where to write the file now: the hidden name, or path itself.
    const QString& writePath() const { return writePath_; }
    // Gives the staged file its place (with the mode of the file it
    // replaces); a RunError when it cannot.
    void place();

    // The hidden name files of this process get in folder: a file that
    // starts with it, or with the prefix of another process that has ended,
    // is a staged file.
    static QString stagingPrefix(qint64 pid);

private:
    QString target_;    // the file, links followed; empty when written straight
    QString writePath_; // where the content goes
    bool placed_ = false;
};

} // namespace history
