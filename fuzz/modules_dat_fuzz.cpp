// modules.dat: any text read as the catalogue of application names, each
// line that reads stored in the module table as the catalogue does. A line
// without a comma is a RunError naming it; the others are kept in order.
#include "platform/run_error.h"
#include "security/memory_table.h"
#include "security/module_catalogue.h"
#include "security/security_tables.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString content = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    modADO::CreateModules();
    MemoryTable& modules = modADO::moduleTable();
    const QStringList lines = modADO::modulesFileLines(content);
    int kept = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        try {
            const std::optional<modADO::ModuleName> module =
                modADO::parseModuleLine(lines.at(i), i + 1);
            if (!module)
                continue;
            modules.addNew();
            modules.setText(0, module->appId);
            modules.setText(1, module->name);
            modules.update();
            ++kept;
        } catch (const RunError& error) {
            if (error.number() != err::SubscriptOutOfRange ||
                lines.at(i).contains(QLatin1Char(',')))
                std::abort();
        }
    }
    if (modules.rowCount() != kept)
        std::abort();
    return 0;
}
