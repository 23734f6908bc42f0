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

// Puts content at path in one step, readable and writable by its owner only:
// it is written to a new hidden file beside path, flushed to the disk and then
// renamed over path, so that a full disk or a kill leaves either the old file
// or the new one, never a short one. A link at path is replaced, not
// followed. Returns 0, or the errno of the failure (the temporary file is
// then removed).
int writePrivateFileAtomically(const QString& path, const QByteArray& content);

} // namespace platform
