// SPDX-License-Identifier: MIT
#include "ui/alarms/script_approvals.h"

#include "ui/core/local_storage.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace brimbell {

// Keeps a list of command line digests under one storage key and answers whether a given line is
// among them. Nothing is cached here: each call reads the list anew, and approve() and revoke()
// change that copy and write it back whole. Lines are compared by digest() only, so one changed
// space makes a different entry.
ScriptApprovals::ScriptApprovals(LocalStorage& storage) : storage_(storage) {}

QString ScriptApprovals::digest(const QString& commandLine) {
    return QString::fromLatin1(
        QCryptographicHash::hash(commandLine.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A missing key gives an empty list with *intact true; only text that is not a JSON list sets it
// false.
QStringList ScriptApprovals::readDigests(bool* intact) const {
    *intact = true;
    const std::optional<QString> text = storage_.get(storageKey());
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        *intact = false;
        return {};
    }
    QStringList digests;
    // Lower case matches what digest() yields; entries that are not texts are passed over.
    for (const QJsonValue& item : doc.array()) {
        if (item.isString())
            digests.append(item.toString().toLower());
    }
    return digests;
}

bool ScriptApprovals::writeDigests(const QStringList& digests) {
    QJsonArray list;
    for (const QString& d : digests)
        list.append(d);
    return storage_.set(storageKey(), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// An unreadable list comes back empty, so nothing is approved then.
bool ScriptApprovals::isApproved(const QString& commandLine) const {
    bool intact = true;
    return readDigests(&intact).contains(digest(commandLine));
}

bool ScriptApprovals::approve(const QString& commandLine) {
    bool intact = true;
    QStringList digests = readDigests(&intact);
    if (!intact) {
        // Keep the unreadable text for inspection instead of overwriting it.
        const QString aside = storageKey() % QStringLiteral(".unreadable");
        storage_.set(aside, storage_.value(storageKey()));
        qWarning().noquote() << "[runner] approvedScripts was unreadable, kept as" << aside;
    }
    const QString d = digest(commandLine);
    if (digests.contains(d))
        return true;
    digests.append(d);
    return writeDigests(digests);
}

bool ScriptApprovals::revoke(const QString& commandLine) {
    bool intact = true;
    QStringList digests = readDigests(&intact);
    // removeAll() counts what it took out; at 0 there is nothing to write.
    if (!intact || !digests.removeAll(digest(commandLine)))
        return true;
    return writeDigests(digests);
}

} // namespace brimbell
