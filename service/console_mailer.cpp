// SPDX-License-Identifier: MIT
#include "service/console_mailer.h"

#include <QDebug>

namespace brimbell {

// Writes the recipient and login code to Qt's info log and reports success at once; subject and
// text are not printed.
ConsoleMailer::ConsoleMailer() = default;

QString ConsoleMailer::deliver(const MailMessage& message) {
    qInfo().noquote() << QStringLiteral(
        "[mail] development only: the code is printed here instead of mailed");
    // Both values go through one arg() call, so a %2 inside the address is not replaced by the
    // code.
    qInfo().noquote() << QStringLiteral("[mail] login code for %1: %2").arg(message.to, message.code);
    return {};
}

QString ConsoleMailer::describe() const {
    return QStringLiteral("console (development only: login codes are printed on standard error)");
}

} // namespace brimbell
