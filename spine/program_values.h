#pragma once

#include <QString>
#include <memory>

class CStopWatch;
class CMemoryStatus;

// The program-wide values the start-up sequence fills once and the rest of
// the program reads: machine facts, paths, version and timings.
struct ProgramValues {
    // Machine facts gathered at start-up.
    QString computerName;
    QString osName;
    QString processorInfo;
    QString processorDescription;
    QString processorSpeed;
    QString excelVersion;
    QString outlookVersion;
    QString accessVersion;
    QString wordVersion;
    QString sqlServerVersion;
    QString pervasiveVersion;

    // Start-up values.
    QString programVersion; // "major.minor"
    QString activationTime;
    QString startupTime;
    QString settingsFile;
    QString logsFolder; // without a trailing separator

    std::unique_ptr<CMemoryStatus> memoryStatus;
    std::unique_ptr<CStopWatch> stopWatch;
};

ProgramValues& program();
