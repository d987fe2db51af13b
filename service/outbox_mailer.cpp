// SPDX-License-Identifier: MIT
#include "service/outbox_mailer.h"

#include <QDateTime>
#include <QSaveFile>

namespace brimbell {

OutboxMailer::OutboxMailer(QString dir) : dir_(std::move(dir)) {}

QString OutboxMailer::deliver(const MailMessage& message) {
    const QString name = QStringLiteral("%1/%2-%3.eml")
                             .arg(dir_)
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(counter_.fetchAndAddRelaxed(1));
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(message.toEml()) < 0 || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(name, file.errorString());
    return {};
}

QString OutboxMailer::describe() const {
    return QStringLiteral("outbox %1").arg(dir_);
}

} // namespace brimbell
