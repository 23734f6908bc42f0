#pragma once

#include <QString>
#include <cstddef>
#include <iterator>
#include <new>
#include <stdexcept>

// A run-time error: an error number and a description, thrown as an exception
// and handed to the error handler by the traced procedure it escapes from.
// The numbers are the ones users of such tools know; platform failures map
// onto them.
namespace err {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DiskFull = 61;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int CannotCreateComponent = 429;
inline constexpr int FileAlreadyExists = 58;

// Numbers of the in-memory tables, as users of such recordsets know them.
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int ItemNotFound = 3265;
inline constexpr int ObjectClosed = 3704;
inline constexpr int ObjectOpen = 3705;

// Our own numbers for failures of outside components.
inline constexpr int NetworkFailure = 35750;
// The company database could not be opened or a statement on it failed:
// missing or corrupt file, unreachable server.
inline constexpr int DatabaseFailure = 35760;
inline constexpr int MalformedFilter = 35761;    // a browse or count filter does not parse
inline constexpr int UnknownField = 35762;       // a field name the view does not have
inline constexpr int NotSignedOn = 35763;        // a call that needs an opened session
inline constexpr int UnknownView = 35764;        // a view ID that is not a view of the company
inline constexpr int NotACompany = 35765;        // the database holds no company (tables or row)
inline constexpr int BadDatabaseAddress = 35766; // a database address that is neither path nor URL
inline constexpr int DatabaseLocked = 35767;     // another program holds a lock: try again later
// The maintenance screens and their edit logic.
inline constexpr int InvalidEntry = 35768;      // an entry fails its check; nothing was written
inline constexpr int RecordConflict = 35769;    // the record changed since it was read
inline constexpr int GroupInUse = 35770;        // a group that authorisations still need
inline constexpr int UnknownDataSource = 35771; // a data source a screen does not have

// Every number above once: a number given twice would make two failures
// look alike in the logs.
inline constexpr int All[] = {InvalidProcedureCall,
                              Overflow,
                              OutOfMemory,
                              SubscriptOutOfRange,
                              TypeMismatch,
                              FileNotFound,
                              FileAlreadyOpen,
                              FileAlreadyExists,
                              DiskFull,
                              PermissionDenied,
                              PathFileAccessError,
                              PathNotFound,
                              CannotCreateComponent,
                              NoCurrentRecord,
                              ItemNotFound,
                              ObjectClosed,
                              ObjectOpen,
                              NetworkFailure,
                              DatabaseFailure,
                              MalformedFilter,
                              UnknownField,
                              NotSignedOn,
                              UnknownView,
                              NotACompany,
                              BadDatabaseAddress,
                              DatabaseLocked,
                              InvalidEntry,
                              RecordConflict,
                              GroupInUse,
                              UnknownDataSource};
constexpr bool allDistinct() {
    for (std::size_t i = 0; i < std::size(All); ++i)
        for (std::size_t j = i + 1; j < std::size(All); ++j)
            if (All[i] == All[j])
                return false;
    return true;
}
static_assert(allDistinct(), "two run errors share a number");
} // namespace err

class RunError : public std::runtime_error {
public:
    RunError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// The usual descriptions of the standard numbers.
inline QString standardDescription(int number) {
    switch (number) {
    case err::InvalidProcedureCall:
        return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow:
        return QStringLiteral("Overflow");
    case err::OutOfMemory:
        return QStringLiteral("Out of memory");
    case err::SubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case err::TypeMismatch:
        return QStringLiteral("Type mismatch");
    case err::FileNotFound:
        return QStringLiteral("File not found");
    case err::FileAlreadyOpen:
        return QStringLiteral("File already open");
    case err::DiskFull:
        return QStringLiteral("Disk full");
    case err::PermissionDenied:
        return QStringLiteral("Permission denied");
    case err::PathFileAccessError:
        return QStringLiteral("Path/File access error");
    case err::PathNotFound:
        return QStringLiteral("Path not found");
    case err::CannotCreateComponent:
        return QStringLiteral("ActiveX component can't create object");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

[[noreturn]] inline void raiseError(int number, const QString& description = {}) {
    throw RunError(number, description.isEmpty() ? standardDescription(number) : description);
}

// Any exception as a run error a user can read: a RunError as it is; running
// out of memory as error 7; a size or position out of range (what a damaged
// count read from a file causes) says so, with the library's own words kept
// for the log; anything else as error 5 with its own text.
inline RunError asRunError(const std::exception& error) {
    if (const auto* run = dynamic_cast<const RunError*>(&error))
        return *run;
    const bool badSize = dynamic_cast<const std::length_error*>(&error) ||
                         dynamic_cast<const std::bad_array_new_length*>(&error);
    if (!badSize && dynamic_cast<const std::bad_alloc*>(&error))
        return RunError(err::OutOfMemory, standardDescription(err::OutOfMemory));
    const QString detail = QString::fromLocal8Bit(error.what());
    const bool badPosition = dynamic_cast<const std::out_of_range*>(&error) != nullptr;
    if (!badSize && !badPosition)
        return RunError(err::InvalidProcedureCall, detail);
    return RunError(
        err::InvalidProcedureCall,
        QStringLiteral("A %1 out of range stopped the work (%2); the data being read "
                       "may be damaged")
            .arg(badSize ? QStringLiteral("size") : QStringLiteral("position"), detail));
}

// The run error number of a failed file operation on path, from its errno
// value: the one mapping every reader and writer uses.
int fileErrorNumber(int errnoValue, const QString& path);

// Maps an errno value of a failed file operation onto a run error about path.
[[noreturn]] void raiseFileError(int errnoValue, const QString& path);
