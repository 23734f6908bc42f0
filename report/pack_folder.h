#pragma once

#include <QString>
#include <memory>

class QTemporaryDir;

// The folder an evidence pack is written to: new or empty, never anything in
// it overwritten. The pack is made in a hidden folder beside it and renamed
// onto it when complete, so that a failed run leaves no half pack. A run that
// is killed cannot remove its hidden folder: the next run removes those no
// running --evidence holds.
namespace report {

class PackFolder {
public:
    // Fails with WrongArgument when target is not a new or empty folder.
    explicit PackFolder(const QString& target);
    ~PackFolder();
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;

    QString file(const QString& name) const;

    // Puts the pack in place. A folder that was there keeps its mode and
    // group; a new one gets the mode the umask gives.
    void publish();

    const QString& target() const { return target_; }

private:
    QString target_;
    bool existed_ = false;
    unsigned mode_ = 0;
    unsigned group_ = 0;
    std::unique_ptr<QTemporaryDir> staging_;
    int lock_ = -1;
};

// Removes from parent the hidden folders of packs whose runs were cut short
// (for target's name also those of earlier versions) that no running
// --evidence holds, and says so on standard error.
void removeUnfinishedPacks(const QString& parent, const QString& targetName);

} // namespace report
