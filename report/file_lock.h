#pragma once

#include <QString>

// An exclusive lock on a lock file, held until the object goes, for the few
// files that several runs of the program may make at once (the signing key,
// the trusted keys). The system drops it when the process ends, however it
// ends, so a killed run never leaves the others waiting.
namespace report {

class FileLock {
public:
    // Waits for the lock; a RunError when the lock file cannot be made.
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace report
