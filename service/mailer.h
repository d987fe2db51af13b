// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace brimbell {

struct ServiceConfig;

struct MailMessage {
    QString from;
    QString to;
    QString subject;
    QString text;
    QString code; // the login code inside `text`; only the console shows it alone

    // The RFC 5322 form: UTF-8 subject and a base64 body, so any relay takes it.
    QByteArray toEml() const;
};

// How login codes leave the service. deliver() may block (SMTP); the caller
// moves blocking mailers off the request threads.
class Mailer {
public:
    virtual ~Mailer() = default;
    // Returns an error text, empty on success. Called from any thread.
    virtual QString deliver(const MailMessage& message) = 0;
    virtual bool blocking() const = 0;
    virtual QString describe() const = 0;

    // Builds the mailer that --mail names, or sets *error.
    static std::unique_ptr<Mailer> create(const ServiceConfig& config, QString* error);
};

} // namespace brimbell
