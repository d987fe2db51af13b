// SPDX-License-Identifier: MIT
#include "service/account_address.h"

#include <QRegularExpression>

namespace brimbell {

bool AccountAddress::isValid(const QString& text) {
    // anchoredPattern wraps the rule in \A(?:...)\z: "$" would also match
    // before a final newline.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)*@[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)+")));
    if (text.isEmpty() || text.size() > maxChars)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const qsizetype at = text.indexOf(u'@');
    return at > 0 && at <= maxLocalChars && rule.match(text).hasMatch();
}

QString AccountAddress::normalized(const QString& text) {
    return isValid(text) ? text.toLower() : QString();
}

} // namespace brimbell
