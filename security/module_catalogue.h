#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the catalogue and the retrieval need of the main window's module
// selector: its list and its text. frmMain adapts its combo box; headless
// callers use ModuleChoices.
class ModuleSelector {
public:
    virtual ~ModuleSelector() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& item) = 0;
    virtual QString text() const = 0;
};

// A module selector without a window.
class ModuleChoices final : public ModuleSelector {
public:
    void clear() override {
        items.clear();
        current.clear();
    }
    void addItem(const QString& item) override {
        items << item;
        if (items.size() == 1)
            current = item;
    }
    QString text() const override { return current; }
    // Makes the item equal to choice, in any case, current; false when there is none.
    bool choose(const QString& choice) {
        for (const QString& item : items)
            if (item.compare(choice, Qt::CaseInsensitive) == 0) {
                current = item;
                return true;
            }
        return false;
    }

    QStringList items;
    QString current;
};

namespace modADO {

// Loads the application names from modules.dat among the data files, the
// selector's entries ("All" and the codes of the active applications whose
// selector is "00"), the security groups (AS0001 header records) and the
// resources of every active application (AS0022). Runs once per run.
void ReadModules(ModuleSelector& cmbModule);

// The lines of modules.dat's text, CR LF or LF ending each.
QStringList modulesFileLines(const QString& content);

// One application of modules.dat: "code,name" (anything after a second comma
// is ignored).
struct ModuleName {
    QString appId;
    QString name;
};

// Reads one line of modules.dat (numbered from 1): nullopt for an empty line,
// a RunError (9) naming the line for one without a comma.
std::optional<ModuleName> parseModuleLine(const QString& line, qsizetype lineNumber);

// Empties the security table and builds the module list of one retrieval
// from the selector's text.
void BuildModules(const ModuleSelector& cmbModule);

// The application codes the current retrieval covers; at least one entry.
QStringList& moduleList();

// The active applications whose selector is "00" (the "Total Modules").
int CountModules();

// The company's users (the "Total Users").
int CountUsers();

// What a lookup of an application's name was for, for the message when
// modules.dat has no line for it: names the application and the file.
QString ModuleNameLookup(const QString& appId);

} // namespace modADO
