// SPDX-License-Identifier: MIT
#pragma once

#include "service/mailer.h"

namespace brimbell {

// --mail smtp://host[:port] (STARTTLS, required unless smtp_require_tls is
// false) or smtps://host[:port] (TLS from the start), through libcurl. The
// password comes from the environment or the config file, never a flag, and
// is never logged.
class SmtpMailer final : public Mailer {
public:
    SmtpMailer(QString url, QString user, QString password, bool requireTls);
    QString deliver(const MailMessage& message) override;
    bool blocking() const override { return true; }
    QString describe() const override;

private:
    QString url_;
    QString user_;
    QString password_;
    bool requireTls_;
};

} // namespace brimbell
