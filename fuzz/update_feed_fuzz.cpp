// The release feed: any bytes read as a feed document, and the version it
// names compared with the installed one. Not XML is simply not parsed.
#include "updates/update_check.h"
#include "updates/version_compare.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const updates::FeedContent feed = updates::readFeed(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!feed.parsed && (feed.version || feed.downloadUrl || feed.sha256))
        std::abort(); // a document that did not parse says nothing
    if (feed.version) {
        const bool newer = updates::isNewerVersion(QStringLiteral("2026.1.0.1"), *feed.version);
        if (newer && !updates::isVersionNumber(*feed.version))
            std::abort();
    }
    return 0;
}
