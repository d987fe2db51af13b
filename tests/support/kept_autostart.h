// SPDX-License-Identifier: MIT
#pragma once

#include "host/platform/autostart.h"

#include <QString>
#include <QStringList>

namespace brimbell::test {

// Autostart that keeps its state in memory: whole-program tests leave the
// session's autostart folder alone.
class KeptAutostart final : public Autostart {
public:
    bool enable(const QString&, const QStringList&, QString*) override {
        enabled_ = true;
        return true;
    }
    bool disable(QString*) override {
        enabled_ = false;
        return true;
    }
    bool isEnabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

} // namespace brimbell::test
