// SPDX-License-Identifier: MIT
#pragma once

#include "service/mailer.h"

namespace brimbell {

// --mail console: local development. The code goes to standard error.
class ConsoleMailer final : public Mailer {
public:
    ConsoleMailer();
    QString deliver(const MailMessage& message) override;
    bool blocking() const override { return false; }
    QString describe() const override;
};

} // namespace brimbell
