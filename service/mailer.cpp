// SPDX-License-Identifier: MIT
#include "service/mailer.h"

#include "service/console_mailer.h"
#include "service/outbox_mailer.h"
#include "service/service_config.h"
#include "service/smtp_mailer.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QUrl>

namespace brimbell {

// Renders a message as mail text and chooses the delivery object from config.mail. create() tries
// console, outbox: and the two SMTP schemes in turn; a setting it cannot use sets *error and
// returns null, while success leaves *error alone.
QByteArray MailMessage::toEml() const {
    QByteArray eml;
    // The random 64 bits keep ids apart for messages built in the same millisecond.
    const QByteArray messageId = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '.' +
                                 QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // Takes what follows the first @ and drops a closing >, so a bare and a bracketed sender both
    // give the plain domain.
    const QString domain = from.section(u'@', 1).remove(u'>');
    eml += "Date: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    eml += "From: " + from.toUtf8() + "\r\n";
    eml += "To: " + to.toUtf8() + "\r\n";
    eml += "Message-ID: <" + messageId + '@' + domain.toUtf8() + ">\r\n";
    eml += "Subject: =?UTF-8?B?" + subject.toUtf8().toBase64() + "?=\r\n";
    eml += "MIME-Version: 1.0\r\n";
    eml += "Content-Type: text/plain; charset=UTF-8\r\n";
    eml += "Content-Transfer-Encoding: base64\r\n";
    // This empty line ends the headers; what follows is body.
    eml += "\r\n";
    const QByteArray body = text.toUtf8().toBase64();
    // Wraps the base64 text at 76 characters: 100 characters become lines of 76 and 24, and an
    // empty text adds no line.
    for (qsizetype i = 0; i < body.size(); i += 76)
        eml += body.mid(i, 76) + "\r\n";
    return eml;
}

std::unique_ptr<Mailer> Mailer::create(const ServiceConfig& config, QString* error) {
    const QString& how = config.mail;
    if (how == u"console")
        return std::make_unique<ConsoleMailer>();
    if (how.startsWith(u"outbox:")) {
        const QString dir = how.mid(7);
        // mkpath() also creates missing parents and succeeds when the folder already exists.
        if (dir.isEmpty() || !QDir().mkpath(dir)) {
            *error = QStringLiteral("--mail outbox: cannot use the folder \"%1\"").arg(dir);
            return nullptr;
        }
        // Made absolute, so a later change of working directory does not move the outbox.
        return std::make_unique<OutboxMailer>(QDir(dir).absolutePath());
    }
    if (how.startsWith(u"smtp://") || how.startsWith(u"smtps://")) {
        QUrl url(how);
        // A password in the URL is refused; the one used comes from config.smtpPassword. A lone /
        // as path is accepted.
        if (!url.isValid() || url.host().isEmpty() || !url.password().isEmpty() ||
            (!url.path().isEmpty() && url.path() != u"/")) {
            *error = QStringLiteral(
                "--mail wants smtp://[user@]host[:port] or smtps://[user@]host[:port], without a password");
            return nullptr;
        }
        if (config.mailFrom.isEmpty()) {
            *error = QStringLiteral("SMTP mail needs a sender: --mail-from or mail_from in the config file");
            return nullptr;
        }
        // A user named in the URL wins over config.smtpUser. It must be read before the next line
        // erases it from the URL, since the mailer receives the name separately.
        const QString user = url.userName().isEmpty() ? config.smtpUser : url.userName();
        url.setUserInfo({});
        return std::make_unique<SmtpMailer>(url.toString(), user, config.smtpPassword, config.smtpRequireTls);
    }
    *error = QStringLiteral("--mail wants console, outbox:DIR, smtp://host or smtps://host");
    return nullptr;
}

} // namespace brimbell
