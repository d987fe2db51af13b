// SPDX-License-Identifier: MIT
#include "host/single_instance.h"

#include "host/platform/instance_names.h"
#include "host/platform/peer_check.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QVariant>

namespace brimbell {

namespace {

// Settles which launch runs the program: the one that gets the lock file goes on to listen on a
// local socket, and one that finds the lock taken sends "show\n" there and expects "ok\n" back.
// start() repeats both attempts until one works out or its time is up. On the listening side
// onConnection() checks each peer and turns a correct request into showRequested(). Both sides
// compare these constants byte for byte, so two running builds must agree on them.
const QByteArray showRequest = QByteArrayLiteral("show\n");
const QByteArray ack = QByteArrayLiteral("ok\n");
constexpr int maxRequest = 64;
constexpr int idleMs = 5000;

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    const InstanceNames names = instanceNames(key);
    lockPath_ = names.lockFile;
    serverName_ = names.serverName;
}

SingleInstance::~SingleInstance() {
    // The server closes before the lock is released, because from then on another launch may
    // listen under the same name. Either pointer is null when start() did not get that far.
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString SingleInstance::keyFor(const QString& appDataDir) {
    return QString::fromLatin1(
        QCryptographicHash::hash(appDataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::Role SingleInstance::start(QString* error, int handOverTimeoutMs) {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Held for the life of the process: never stale by age, only when its
    // owner is gone.
    lock_->setStaleLockTime(0);
    QDeadlineTimer deadline(handOverTimeoutMs);
    // Each round tries the lock again, so if the owner exits meanwhile this launch becomes the
    // primary. The deadline is read after a hand-over attempt, so even a timeout of 0 makes one.
    for (;;) {
        if (lock_->tryLock(0))
            return listen(error) ? Role::Primary : Role::Failed;
        if (lock_->error() != QLockFile::LockFailedError) {
            *error = QStringLiteral("cannot use the instance lock file %1").arg(lockPath_);
            return Role::Failed;
        }
        // The owner may still be starting up; try until it listens.
        if (handOver(250))
            return Role::Secondary;
        if (deadline.hasExpired()) {
            *error = QStringLiteral("another instance holds the lock but does not answer");
            return Role::Failed;
        }
        QThread::msleep(50);
    }
}

bool SingleInstance::listen(QString* error) {
    // We hold the lock, so a socket file left here is from a crash.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(serverName_, server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

bool SingleInstance::handOver(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The acknowledgement says the request was read; without it the owner
    // may have gone away in between.
    QByteArray answer;
    QDeadlineTimer deadline(3000);
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        // A negative wait would mean no time limit to Qt, hence the floor of 1 ms.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    return answer == ack;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            // abort() emits disconnected only for a socket that was still connected, so deletion
            // is requested here as well; asking twice is harmless.
            socket->deleteLater();
            continue;
        }
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(idleMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces: "sh" is kept in the property, and a later "ow\n"
            // completes it to "show\n". Without a newline the idle timer ends the wait.
            QByteArray buffer = socket->property("request").toByteArray() + socket->read(maxRequest);
            if (buffer.size() > maxRequest) {
                socket->abort();
                return;
            }
            if (!buffer.contains('\n')) {
                socket->setProperty("request", buffer);
                return;
            }
            if (buffer == showRequest) {
                socket->write(ack);
                socket->flush();
                socket->disconnectFromServer();
                Q_EMIT showRequested();
            } else {
                socket->abort();
            }
        });
    }
}

} // namespace brimbell
