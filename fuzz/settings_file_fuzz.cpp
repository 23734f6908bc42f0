// The settings (profile) file: any bytes read as one, then a value written
// into it. Reading never fails on content, a written value reads back as
// written, and a write adds at most its own section.
#include "input_file.h"
#include "platform/profile_file.h"
#include "platform/run_error.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Name {
    const char* section;
    const char* key;
};

// Names as the program spells them, and spelled as a hand-edited file might.
constexpr Name Names[] = {{"History", "Database"},
                          {" history ", "DATABASE "},
                          {"Options", "ExportFolder"},
                          {"a]b", "k k"}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = inputFile(data, size, QStringLiteral("Quorvane.ini"));
    const Name& name = Names[size == 0 ? 0 : data[0] % std::size(Names)];
    const QString section = QString::fromLatin1(name.section);
    const QString key = QString::fromLatin1(name.key);
    namespace profile = platform::profile;

    const QStringList before = profile::sectionNames(path);
    const QString old = profile::readString(section, key, path);
    if (old.size() > 254 || (!old.isEmpty() && !profile::hasKey(section, key, path)) ||
        (profile::hasKey(section, key, path) && !profile::hasSection(section, path)))
        std::abort();

    const QString value = QStringLiteral("C:\\Fuzz\\history 1.db");
    profile::writeString(section, key, value, path);
    const QStringList after = profile::sectionNames(path);
    if (profile::readString(section, key, path) != value ||
        (after != before && after != before + QStringList{section.trimmed()}))
        std::abort();
    return 0;
}
