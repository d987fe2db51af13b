// SPDX-License-Identifier: MIT
#include "ui/core/start_params.h"

#include <QByteArray>

namespace brimbell {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form-style decoding of one name or value: '+' is a blank, %XX a byte, a
// '%' without two hex digits stays as it is; the bytes are UTF-8 (invalid
// sequences become U+FFFD).
QString decodeComponent(const QByteArray& raw) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < raw.size() && hexValue(raw.at(i + 1)) >= 0 &&
                   hexValue(raw.at(i + 2)) >= 0) {
            bytes.append(char(hexValue(raw.at(i + 1)) * 16 + hexValue(raw.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

StartParams StartParams::fromQuery(const QString& query) {
    StartParams params;
    QByteArray raw = query.toUtf8();
    if (raw.startsWith('?'))
        raw.remove(0, 1);
    for (const QByteArray& pair : raw.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QString name = decodeComponent(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1));
        // Like URLSearchParams.get(): the first occurrence of a name counts.
        if (name == QLatin1String("type") && !params.hasType) {
            params.type = value;
            params.hasType = true;
        } else if (name == QLatin1String("popup_id") && !params.hasPopupId) {
            params.popupId = value;
            params.hasPopupId = true;
        } else if (name == QLatin1String("data") && !params.hasData) {
            params.data = value;
            params.hasData = true;
        }
    }
    return params;
}

StartParams StartParams::fromUrl(const QUrl& address) {
    // The encoded query, so that %26 and %25 inside a value survive until
    // the one decoding step above.
    return fromQuery(address.query(QUrl::FullyEncoded));
}

QString percentEncodeComponent(const QString& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
                          c == '(' || c == ')';
        if (keep) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

} // namespace brimbell
