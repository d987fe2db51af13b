// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace brimbell {

// The per-user start-with-system registration.
class Autostart {
public:
    virtual ~Autostart() = default;
    // Creates or rewrites the registration so that the login starts
    // `program` with `arguments`.
    virtual bool enable(const QString& program, const QStringList& arguments, QString* error) = 0;
    // Removes the registration; true also when there was none.
    virtual bool disable(QString* error) = 0;
    virtual bool isEnabled() const = 0;
};

std::unique_ptr<Autostart> createPlatformAutostart();

} // namespace brimbell
