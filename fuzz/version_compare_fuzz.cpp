// Release numbers: two texts (the input split at its first line feed) tested
// and compared. The order must be an order: the same both ways round, and a
// number equal to itself.
#include "updates/version_compare.h"

#include <cstdint>
#include <cstdlib>

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    const QString left = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString right = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));

    const bool leftIsNumber = updates::isVersionNumber(left);
    const bool rightIsNumber = updates::isVersionNumber(right);
    const bool newer = updates::isNewerVersion(left, right);
    if (newer && (!leftIsNumber || !rightIsNumber))
        std::abort();
    if (leftIsNumber && updates::compareVersions(left, left) != 0)
        std::abort();
    if (leftIsNumber && rightIsNumber) {
        const int order = updates::compareVersions(left, right);
        if (sign(order) != -sign(updates::compareVersions(right, left)) || newer != (order < 0) ||
            updates::isNewerVersion(right, left) != (order > 0))
            std::abort();
    }
    return 0;
}
