#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>
#include <sys/types.h>

// Where a written file goes, and how it gets there, for every writer of the
// program (the CSV and the workbook) alike:
//
// - a regular file, or a path where nothing is yet, is replaced in one step:
//   the content goes into a hidden temporary file beside it, which takes the
//   place of the old file only once complete, with the old file's mode, group
//   (and, for root, owner), or for a new file the mode the umask gives;
// - a device, a FIFO or a socket is written straight to (it cannot be
//   replaced, and replacing it would be wrong);
// - "-" is standard output;
// - a symbolic link is followed: the link stays, its target gets the content;
// - a read-only file is refused, by its mode bits too (root can write anything,
//   and a read-only file should still not be replaced), and so is a folder or a
//   path whose folder does not exist.
//
// Temporary files are removed when the output is dropped, when writing fails,
// and when the process is ended by SIGINT, SIGTERM or SIGHUP (where those
// signals have no handler of their own yet); the signal then ends the process
// as it would have.
//
// Failures raise RunError naming the file and the system's reason ("No space
// left on device").
namespace platform {

class OutputTarget {
public:
    enum class Kind {
        StandardOutput, // "-"
        Stream,         // a device, FIFO or socket: written straight
        File,           // a regular file, or nothing yet: replaced in one step
    };

    enum class Use {
        Replace, // what is there gets the content (see above)
        NewFile, // a new regular file is made, never replacing what is there:
                 // nothing at path is followed or checked, "-" is a name
    };

    // Looks at path, following links; raises RunError when nothing can be
    // written there.
    static OutputTarget inspect(const QString& path, Use use = Use::Replace);

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }         // as given
    const QString& filePath() const { return filePath_; } // absolute, links followed
    bool exists() const { return exists_; }
    // The same file, also through links or as two names of one file.
    bool sameAs(const OutputTarget& other) const;
    // How messages name it: the path given, or "standard output".
    QString displayName() const;

private:
    Kind kind_ = Kind::File;
    QString path_;
    QString filePath_;
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// One output being written to its target.
class OutputFile {
public:
    enum class Staging {
        // Streams are written as the content comes (the CSV).
        StraightToStreams,
        // The content always goes to a regular temporary file first, for writers
        // that need a file name and seek (the workbook); a stream gets a copy at
        // commit. For a stream target the file is made in scratchFolder (empty:
        // the temporary folder).
        Always,
    };

    OutputFile(OutputTarget target, Staging staging, const QString& scratchFolder = {});
    ~OutputFile(); // drops the output unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const OutputTarget& target() const { return target_; }
    // Where the content goes now; write errors are reported by commit() too.
    QFile& device() { return device_; }
    // The temporary file being written, for writers that open it by name; empty
    // while a stream is written straight.
    const QString& stagingPath() const { return staging_; }

    // Puts the content in place (see above) and returns the path it got.
    QString commit();
    // Like commit(), but for a new file at path (beside the target, as named by
    // the caller) that is never replaced: false when path is taken.
    bool commitAsNew(const QString& path);
    // Drops the output: the temporary file goes, the target is untouched.
    void discard();

private:
    void finishStaging();
    void copyStagedToStream();
    void placeStaged(const QString& path, bool replace, bool* taken);

    OutputTarget target_;
    QString staging_;
    QFile device_;
    int fd_ = -1;
    bool done_ = false;
};

// Writes all of bytes to standard output, unbuffered; raises RunError naming
// "standard output" when they cannot be written (a full disk, say).
void writeStandardOutput(QByteArrayView bytes);

// Raises the RunError for a failed write to name: the standard number for
// errnoValue and a description with the system's reason.
[[noreturn]] void raiseWriteError(int errnoValue, const QString& name);

} // namespace platform
