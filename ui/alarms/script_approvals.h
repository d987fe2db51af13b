// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace brimbell {

class LocalStorage;

// The command lines this computer has consented to run, kept as SHA-256
// digests (lower-case hex) in the local storage key "approvedScripts", a
// JSON list. An alarm's command line comes from the Alarm service, so one
// that nobody here entered or allowed must not run.
class ScriptApprovals {
public:
    explicit ScriptApprovals(LocalStorage& storage);

    static QString storageKey() { return QStringLiteral("approvedScripts"); }
    // The digest of the command line's UTF-8 bytes, exactly as given.
    static QString digest(const QString& commandLine);

    bool isApproved(const QString& commandLine) const;
    // Records consent; the editors call it for what the user saves here.
    // False when storage refused the write.
    bool approve(const QString& commandLine);
    // Withdraws consent (nothing happens when it was not given).
    bool revoke(const QString& commandLine);

private:
    QStringList readDigests(bool* intact) const;
    bool writeDigests(const QStringList& digests);

    LocalStorage& storage_;
};

} // namespace brimbell
