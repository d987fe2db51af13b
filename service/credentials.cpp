// SPDX-License-Identifier: MIT
#include "service/credentials.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace brimbell {

namespace {

// Draws codes, tokens and salts from the system generator and turns tokens and codes into hex
// SHA-256 text. codeHash() needs the same salt, account and code again to give a digest that
// sameDigest() accepts. The count given to randomBytes() must be a multiple of four, because the
// buffer is filled in whole 32-bit words.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // QRandomGenerator::system() reads the operating system's CSPRNG.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + count));
    return bytes;
}

} // namespace

QString Credentials::newCode() {
    // bounded() rejects biased draws, so every code is equally likely.
    const quint32 n = QRandomGenerator::system()->bounded(1000000u);
    // Pads with zeros, so 42 becomes 000042; the code has to stay text.
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QByteArray Credentials::newToken() {
    return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray Credentials::newSalt() {
    return randomBytes(16).toHex();
}

QByteArray Credentials::tokenHash(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QByteArray Credentials::codeHash(const QByteArray& salt, const QString& account, const QString& code) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    // The newline separates the fields: without it, account a1 with code 23 and account a12 with
    // code 3 would hash alike.
    h.addData(QByteArrayView("\n"));
    h.addData(account.toUtf8());
    h.addData(QByteArrayView("\n"));
    h.addData(code.toUtf8());
    return h.result().toHex();
}

bool Credentials::sameDigest(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of all bytes, so the loop runs to the end even when the first
    // byte differs.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace brimbell
