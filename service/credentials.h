// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace brimbell {

// Login codes and access tokens. Both come from the system's CSPRNG and are
// kept only as SHA-256 digests, so a copy of the database signs nobody in.
namespace Credentials {
QString newCode();     // six decimal digits
QByteArray newToken(); // 32 random bytes, base64url text
QByteArray newSalt();  // 16 random bytes, hex
QByteArray tokenHash(const QByteArray& token);
QByteArray codeHash(const QByteArray& salt, const QString& account, const QString& code);
// Compares digests in time that does not depend on where they differ.
bool sameDigest(const QByteArray& a, const QByteArray& b);
} // namespace Credentials

} // namespace brimbell
