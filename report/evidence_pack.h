#pragma once

class QCommandLineParser;

// Audit evidence that proves itself:
//   --evidence DIR   writes, from one read of the company, the matrix (CSV and
//                    workbook), the duty conflicts when rules are named, the
//                    changes since the latest snapshot, and manifest.json with
//                    each file's size and SHA-256 and the facts of the run,
//                    signed with the user's Ed25519 key. DIR must be new or
//                    empty; the pack appears there whole or not at all.
//   --verify DIR     checks every file and the signature: 0 only when all hold
//                    and the key is the user's own, a trusted one or the one
//                    given with --public-key; UntrustedSigner when all hold
//                    but the key is none of those.
//   --trust-key KEY  trusts a colleague's public key under --key-name NAME.
namespace report {

void addEvidenceOptions(QCommandLineParser& parser);

// Runs --evidence or --verify when given and returns the exit status; -1 when
// neither was given. A failure ends with report::Exit.
int runEvidenceCommands(const QCommandLineParser& parser);

} // namespace report
