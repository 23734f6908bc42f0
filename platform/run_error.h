#pragma once

#include <QString>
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
// Our own numbers for failures of outside components.
inline constexpr int NetworkFailure = 35750;
inline constexpr int DatabaseFailure = 35760;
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

// Maps an errno value of a failed file operation onto a run error about path.
[[noreturn]] void raiseFileError(int errnoValue, const QString& path);
