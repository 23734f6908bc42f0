#pragma once

#include <QString>

namespace platform {

// Makes an empty regular file at path that only its owner may read and write,
// whatever the umask, for a file that is about to receive something private
// (password hashes, the audit history, a picture of the screen). A writer that
// opens the file afterwards keeps that mode; SQLite gives its journal and WAL
// files the mode of the database file too. Something already at path is left
// as it is (links are not followed). Returns 0, or the errno of the failure
// (EEXIST when something is already there).
int createPrivateFile(const QString& path);

} // namespace platform
