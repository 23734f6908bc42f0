#pragma once

#include "security/memory_table.h"

// The program-wide tables. Each exists for the whole run; its Create procedure
// (re)defines its fields and opens it empty.
namespace modADO {

// The security matrix the grid shows and the export writes: the fields of
// security::matrixColumns().
void CreateSecurity();
// Application codes and names: AppID 10, AppName 60.
void CreateModules();
// Security groups: ProfileID 10, AppID 10, ProfDesc 60.
void CreateProfiles();
// Resources of each application version: ResourceID 10, AppID 10, AppVer 10, RscDesc 60.
void CreateResources();
// The logs window's list: FileType 10, FileDate 20, FileName 4096 (a full
// path), FileSize 12.
// Untraced: its errors go to the caller.
void CreateLogs();

MemoryTable& securityTable();
MemoryTable& moduleTable();
MemoryTable& profileTable();
MemoryTable& resourceTable();
MemoryTable& logTable();

} // namespace modADO
