#pragma once

#include <QString>

// A read-only stand-in for the Windows registry. It answers the few values the
// program reads from the platform's own facts:
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion
//       ProductName             the os-release PRETTY_NAME
//       RegisteredOwner         the user's full name from passwd
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName
//       ComputerName            the host name
// Anything else reads as empty and no other key exists. Names match without
// regard to case; "HKLM" abbreviates the root.
//
// An override file, named by the environment variable QUORVANE_REGISTRY, adds
// or replaces keys and values: a profile file whose section names are full key
// paths ("HKEY_LOCAL_MACHINE\SOFTWARE\...") and whose entries are value names.
// A section, even an empty one, makes its key exist.
namespace platform::registry {

// Reads a value by its full path: root, key path and value name joined by "\".
QString readValue(const QString& fullValuePath);

// Reads a value of a key given by its full path (root included).
QString readValue(const QString& keyPath, const QString& valueName);

// Whether a key exists; rootName is "HKEY_LOCAL_MACHINE" (or "HKLM"), keyPath
// the path below it. A trailing "\" is ignored.
bool keyExists(const QString& rootName, const QString& keyPath);

} // namespace platform::registry
