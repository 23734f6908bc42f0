#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace accpac {

// The sign-on open on this desktop, as accpac-signon writes it:
//
//   $XDG_RUNTIME_DIR/accpac/signon.json   (~/.cache/accpac/signon.json when
//                                          XDG_RUNTIME_DIR is unset or relative)
//   {
//     "database":    "/home/me/demco.sqlite" or "postgresql://host/db",
//     "user":        "ADMIN",
//     "sessionDate": "2026-03-14",
//     "signonId":    1234567,
//     "signedOnAt":  "2026-03-14T09:30:00Z",
//     "token":       "64 hexadecimal digits"
//   }
//
// The folder is 0700 and the file 0600, both owned by the user. The token is
// a random 256-bit secret whose hash the company database keeps for as long
// as the sign-on is open (signon_table.h): a record is only as good as its
// token, so one written by hand signs nobody on.
struct SignonRecord {
    QString database;
    QString userId;
    QDate sessionDate;
    int signonId = 0; // positive
    QDateTime signedOnAt;
    QString token; // see newToken() in password.h
};

namespace signon {

// The record's path for this user.
QString recordPath();

// A new sign-on ID: a positive random 31-bit number.
int newSignonId();

struct ReadResult {
    enum class Status {
        Missing,  // no sign-on is open
        Found,    // record holds it
        Rejected, // the file is there but cannot be trusted or understood: see reason
    };
    Status status = Status::Missing;
    SignonRecord record;
    QString reason;
};

// Reads the record. A missing record is not an error; a record owned by
// somebody else, writable by group or others, in a folder others can write,
// not a regular file, or not the expected JSON is Rejected with the reason.
ReadResult readRecord(const QString& path = recordPath());

// Writes the record with owner-only permissions, replacing an older one in one
// step. Throws RunError when the folder or file cannot be made safely.
void writeRecord(const SignonRecord& record, const QString& path = recordPath());

// Removes the record; true when one was there.
bool removeRecord(const QString& path = recordPath());

} // namespace signon
} // namespace accpac
