// SPDX-License-Identifier: MIT
#pragma once

#include "service/mailer.h"

#include <QString>

namespace brimbell::test {

// A mailer for the service's endpoints run in this process: keeps the last
// login code it was handed, so the caller can sign in with it.
class CodeCatcher final : public Mailer {
public:
    QString deliver(const MailMessage& message) override {
        code = message.code;
        return {};
    }
    bool blocking() const override { return false; }
    QString describe() const override { return QStringLiteral("in process"); }
    QString code;
};

} // namespace brimbell::test
