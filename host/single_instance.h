// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace brimbell {

// One running instance per user. The first launch takes a lock file and
// listens on a local socket that only the same user can reach; a later
// launch finds the lock taken, asks the running instance to show its main
// window and ends. The lock settles two launches at the same moment; a
// lock or socket left behind by a crashed instance is cleared.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Failed };

    // key: tells apart installations of one user (see instanceNames()).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Primary: this process runs the program (the lock is held until the
    // object goes). Secondary: the running one was told to show itself.
    // Failed: neither, with the reason in error.
    Role start(QString* error, int handOverTimeoutMs = 10000);

    // A key made from the app data directory.
    static QString keyFor(const QString& appDataDir);

Q_SIGNALS:
    // A later launch asked for the main window.
    void showRequested();

private:
    bool listen(QString* error);
    bool handOver(int timeoutMs);
    void onConnection();

    QString lockPath_;
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace brimbell
