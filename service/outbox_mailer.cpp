// SPDX-License-Identifier: MIT
#include "service/outbox_mailer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace brimbell {

OutboxMailer::OutboxMailer(QString dir)
    : OutboxMailer(std::move(dir),
                   Naming{[] { return QDateTime::currentMSecsSinceEpoch(); },
                          QCoreApplication::applicationPid(), QRandomGenerator::securelySeeded()}) {}

OutboxMailer::OutboxMailer(QString dir, Naming naming) : dir_(std::move(dir)), naming_(std::move(naming)) {}

QString OutboxMailer::nextName() {
    quint32 random = 0;
    {
        const QMutexLocker lock(&randomLock_);
        random = naming_.random.generate();
    }
    return QStringLiteral("%1/%2-%3-%4-%5.eml")
        .arg(dir_)
        .arg(naming_.now())
        .arg(counter_.fetchAndAddRelaxed(1))
        .arg(naming_.processId)
        .arg(random, 8, 16, QLatin1Char('0'));
}

QString OutboxMailer::deliver(const MailMessage& message) {
    // Written whole under a hidden name that does not end in .eml, so nobody
    // reading the outbox takes it up half written; that name goes again when
    // `part` does.
    QTemporaryFile part(dir_ + QStringLiteral("/.mail-XXXXXX.part"));
    if (!part.open())
        return QStringLiteral("cannot write in %1: %2").arg(dir_, part.errorString());
    // A temporary file is the owner's alone; a mail is readable by the
    // service's group too.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QByteArray eml = message.toEml();
    if (part.write(eml) != eml.size() || !part.flush())
        return QStringLiteral("cannot write %1: %2").arg(part.fileName(), part.errorString());
    if (::fdatasync(part.handle()) != 0)
        return QStringLiteral("cannot write %1: %2")
            .arg(part.fileName(), QString::fromLocal8Bit(strerror(errno)));

    const QByteArray partPath = QFile::encodeName(part.fileName());
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const QString name = nextName();
        // A hard link is made only where no file is, in one step: another
        // process that drew the same name cannot be overwritten, and the
        // mail appears whole or not at all.
        if (::link(partPath.constData(), QFile::encodeName(name).constData()) == 0)
            return {};
        if (errno != EEXIST)
            return QStringLiteral("cannot write %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno)));
    }
    return QStringLiteral("cannot write in %1: no free mail name after %2 tries").arg(dir_).arg(nameAttempts);
}

QString OutboxMailer::describe() const {
    return QStringLiteral("outbox %1").arg(dir_);
}

} // namespace brimbell
