// SPDX-License-Identifier: MIT
#pragma once

#include "service/mailer.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QRandomGenerator>
#include <functional>

namespace brimbell {

// --mail outbox:DIR: each mail becomes DIR/<time>-<n>-<pid>-<random>.eml.
// Several service processes may share one folder, so a name is never
// reused: the mail is written whole to a hidden temporary file and then
// linked under a name that does not exist yet (a taken name is drawn
// again), so a reader never sees half a mail and no mail replaces another.
class OutboxMailer final : public Mailer {
public:
    // How names are made; the defaults are the real clock, this process's
    // id and a securely seeded generator. Tests give two mailers the same
    // state to force the same names.
    struct Naming {
        std::function<qint64()> now;
        qint64 processId = 0;
        QRandomGenerator random;
    };

    explicit OutboxMailer(QString dir);
    OutboxMailer(QString dir, Naming naming);
    QString deliver(const MailMessage& message) override;
    bool blocking() const override { return false; }
    QString describe() const override;

    // How often deliver() draws a new name when the one it drew is taken.
    static constexpr int nameAttempts = 16;

private:
    QString nextName();

    QString dir_;
    Naming naming_;
    QMutex randomLock_; // deliver() runs on any thread; the generator is not thread-safe
    QAtomicInteger<quint64> counter_;
};

} // namespace brimbell
