/*
 * Fetches a stream's release feed over HTTP and reads three elements from it with XPath. What it
 * reads is kept in program-wide strings, which the accessors return until forgetAvailableVersion
 * clears them. CheckUpdate runs as Traced steps: fetch, judge the response, then store and
 * compare. A step that reports failure ends the check with the result as it stands.
 */
#include "update_check.h"

#include "platform/http.h"
#include "platform/program_info.h"
#include "spine/traced.h"
#include "update_addresses.h"
#include "version_compare.h"

#include <pugixml.hpp>

namespace updates {
namespace {

// Program-wide: the last values read from a feed.
QString lastVersion;
QString lastDownloadUrl;
QString lastSha256;

// Returns the first match's text, trimmed. It gives nullopt only when nothing matches, so an
// element that is present but empty gives "", and that empty text still overwrites a kept value.
std::optional<QString> textAt(const pugi::xml_document& document, const char* xpath) {
    const pugi::xpath_node found = document.select_node(xpath);
    if (!found)
        return std::nullopt;
    return QString::fromUtf8(found.node().text().get()).trimmed();
}

} // namespace

FeedContent readFeed(const QByteArray& document) {
    FeedContent content;
    pugi::xml_document parsed;
    // A document that does not load leaves parsed false and every field empty.
    if (!parsed.load_buffer(document.constData(), static_cast<std::size_t>(document.size())))
        return content;
    content.parsed = true;
    content.version = textAt(parsed, "//updates/update/version");
    content.downloadUrl = textAt(parsed, "//updates/update/downloads/downloadurl");
    content.sha256 = textAt(parsed, "//updates/update/sha256");
    return content;
}

CheckResult CheckUpdate(int updateStream, int timeoutMs) {
    Traced proc("frmUpdates.CheckUpdate");
    // Failed until the feed has been read: an abandoned check found nothing.
    CheckResult result{true, false, QStringLiteral("The check was abandoned")};
    platform::http::Response response;
    if (!proc.step([&] {
            response = platform::http::get(feedAddress(updateStream), {}, timeoutMs, MaxFeedBytes);
        }))
        return result;
    FeedContent feed;
    if (!proc.step([&] {
            result.failure.clear();
            // The first failing test wins: no transfer, then a status outside 200..299 (a 500
            // gives "HTTP 500"), then XML that will not load. readFeed runs only after a good
            // status.
            if (!response.transferred)
                result.failure = response.errorText.isEmpty()
                                     ? QStringLiteral("No answer from the server")
                                     : response.errorText;
            else if (response.status < 200 || response.status > 299)
                result.failure = QStringLiteral("HTTP %1").arg(response.status);
            else if (!(feed = readFeed(response.body)).parsed)
                result.failure = QStringLiteral("The release feed is not well-formed XML");
            result.failed = !result.failure.isEmpty();
        }))
        return result;
    // A judged failure returns before the kept values are touched, so they still hold the last
    // good feed's values.
    if (result.failed)
        return result;
    proc.step([&] {
        if (feed.version)
            lastVersion = *feed.version;
        if (feed.downloadUrl)
            lastDownloadUrl = *feed.downloadUrl;
        // The digest belongs to this feed's release: none given, none kept.
        lastSha256 = feed.sha256.value_or(QString());
        // Compares with lastVersion rather than the feed's own version, so a feed without a
        // version still reports the kept one.
        result.available = isNewerVersion(installedVersion(), lastVersion);
    });
    return result;
}

bool updateAvailable(int updateStream, int timeoutMs) {
    const CheckResult result = CheckUpdate(updateStream, timeoutMs);
    return !result.failed && result.available;
}

QString installedVersion() {
    return program_info::fullVersion();
}

QString availableVersion() {
    return lastVersion;
}

QString feedDownloadUrl() {
    return lastDownloadUrl;
}

QString feedSha256() {
    return lastSha256;
}

void forgetAvailableVersion() {
    lastVersion.clear();
    lastDownloadUrl.clear();
    lastSha256.clear();
}

} // namespace updates
