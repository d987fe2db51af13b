// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace brimbell {

// The UI layer's per-user key/value store of texts: one SQLite file
// (local-storage.sqlite3 in the app data directory, table
// items(key TEXT PRIMARY KEY, value TEXT NOT NULL)), shared by all windows of
// the process and written through: every set/remove is on disk before it
// returns. A file that is not a readable database is renamed aside with a
// time stamp and a fresh one is made; data is never silently deleted.
class LocalStorage : public QObject {
    Q_OBJECT
public:
    // dir: the app data directory; the file is made with mode 0600.
    explicit LocalStorage(const QString& dir, QObject* parent = nullptr);
    ~LocalStorage() override;

    bool isOpen() const;
    QString filePath() const;

    std::optional<QString> get(const QString& key) const;
    QString value(const QString& key, const QString& fallback = {}) const {
        return get(key).value_or(fallback);
    }
    bool set(const QString& key, const QString& value);
    bool remove(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    struct Impl;
    Impl* d_;
};

} // namespace brimbell
