#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What an evidence pack holds, and the check of one: every file the manifest
// lists against its size and SHA-256, nothing added, and the manifest's
// signature by the key in public-key.txt. That key only says who claims to
// have signed; whether the user trusts it is for the caller to decide.
namespace report {

QString manifestFileName();  // manifest.json
QString signatureFileName(); // manifest.sig
QString packKeyFileName();   // public-key.txt
QString packFormat();        // the manifest's "format"

struct PackCheck {
    // What does not hold, one sentence each; empty when the pack is as signed.
    QStringList problems;
    // The key in public-key.txt, when it is one.
    QByteArray signer;
    qsizetype files = 0;
    QJsonObject manifest;
};

// Checks the pack in folder, reading only plain files in it: links, named
// pipes and other special files are named as problems, never followed or
// waited on.
PackCheck checkPack(const QString& folder);

} // namespace report
