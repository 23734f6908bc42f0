#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The public keys whose evidence packs the user accepts besides their own,
// each under the name of whoever signs with it: evidence-trusted-keys.txt in
// the settings folder, one key a line in hex, a space and the name. It is
// written only by --trust-key, in one step and readable by its owner alone;
// anyone who could change it could make a forged pack verify, so one that
// others may change is refused, and so is a line that is not a key and a name.
namespace report {

class TrustedKeys {
public:
    struct Entry {
        QByteArray key;
        QString name;
    };

    static QString fileName();

    // The keys trusted in folder; none when there is no file. A RunError
    // when the file is damaged or may be changed by others.
    static TrustedKeys read(const QString& folder);

    // The name key is trusted under, if it is.
    std::optional<QString> nameOf(const QByteArray& key) const;
    // The key trusted under name (names are compared without case), if any.
    std::optional<QByteArray> keyNamed(const QString& name) const;

    // Trusts key under name, replacing the name it had, and writes the file.
    void trust(const QString& folder, const QByteArray& key, const QString& name);

    const QList<Entry>& entries() const { return entries_; }

private:
    QList<Entry> entries_;
};

// Why name cannot name a key ("is empty", "holds a control character"), or
// nothing when it can.
std::optional<QString> keyNameProblem(const QString& name);

} // namespace report
