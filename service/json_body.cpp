// SPDX-License-Identifier: MIT
#include "service/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace brimbell {

// Vets a request body in a fixed order, UTF-8 first, then bracket depth, then Qt's parser, and
// writes *value only when all three pass. The depth scan is a plain loop without recursion, so
// deep nesting is turned away before the parser sees it.
bool JsonBody::isValidUtf8(QByteArrayView bytes) {
    // Stateless makes a character cut off at the end of the input count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Counts opening brackets outside strings without checking that pairs match: [{"a":"]"}] gives 2.
// Bytes of multi-byte UTF-8 characters are 0x80 or higher, so none passes for a quote or bracket.
int JsonBody::nestingDepth(QByteArrayView json) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = qMax(deepest, ++depth);
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

QString JsonBody::parse(const QByteArray& body, QJsonValue* value) {
    if (!isValidUtf8(body))
        return QStringLiteral("not valid UTF-8");
    if (nestingDepth(body) > maxDepth)
        return QStringLiteral("nested deeper than %1").arg(maxDepth);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return QStringLiteral("not valid JSON");
    *value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return {};
}

} // namespace brimbell
