#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Asks the release feed whether a later release than the running program
// exists. Headless: the update window and the main window's start-up check
// both call it.
namespace updates {

// How long a feed or change-log request may take in all, in milliseconds.
inline constexpr int FeedTimeoutMs = 5000;

// What a feed document says; an element that is missing stays empty.
struct FeedContent {
    bool parsed = false;
    std::optional<QString> version;     // //updates/update/version
    std::optional<QString> downloadUrl; // //updates/update/downloads/downloadurl
    std::optional<QString> sha256;      // //updates/update/sha256: the installer's digest
};

// Reads a feed document. Not well-formed XML is not parsed.
FeedContent readFeed(const QByteArray& document);

struct CheckResult {
    bool failed = false;    // the feed could not be fetched or read
    bool available = false; // a later release exists
    QString failure;        // why the check failed, for the record
};

// The most of a feed that is read: a real one is a few kilobytes, and a
// larger or endless answer fails the check.
inline constexpr qint64 MaxFeedBytes = 1024 * 1024;

// Fetches the feed of the stream (at most timeoutMs and MaxFeedBytes) and
// compares its version with the installed one. The version read is kept program-wide; a feed
// without a version element leaves the previous value. Traced as
// "frmUpdates.CheckUpdate"; a failure of its own goes to the error handler.
CheckResult CheckUpdate(int updateStream, int timeoutMs = FeedTimeoutMs);

// The start-up question: true only when the check ran and found a later
// release. An unreachable server answers false within timeoutMs.
bool updateAvailable(int updateStream, int timeoutMs = FeedTimeoutMs);

// The installed release: "major.minor.0.revision" of the version resource.
QString installedVersion();

// The last available version read from the feed ("" until one is read), and
// the download address read with it (kept, not used).
QString availableVersion();
QString feedDownloadUrl();
// The installer's SHA-256 (hexadecimal) given by the last feed read; "" when
// it gave none. A download is checked against it.
QString feedSha256();
void forgetAvailableVersion(); // back to the start state, for tests

} // namespace updates
