// SPDX-License-Identifier: MIT
#pragma once

#include "service/mailer.h"

#include <QAtomicInteger>

namespace brimbell {

// --mail outbox:DIR: each mail becomes DIR/<time>-<n>.eml, written whole
// before it appears under that name (tests read the code there).
class OutboxMailer final : public Mailer {
public:
    explicit OutboxMailer(QString dir);
    QString deliver(const MailMessage& message) override;
    bool blocking() const override { return false; }
    QString describe() const override;

private:
    QString dir_;
    QAtomicInteger<quint64> counter_;
};

} // namespace brimbell
