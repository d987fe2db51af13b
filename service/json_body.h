// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace brimbell {

// Reads a request body as JSON after checking what Qt's parser would let
// through: the text must be valid UTF-8 and nest at most maxDepth deep.
class JsonBody {
public:
    static constexpr int maxDepth = 64;

    // Returns why the body is refused (for the log), empty on success.
    static QString parse(const QByteArray& body, QJsonValue* value);
    static bool isValidUtf8(QByteArrayView bytes);
    static int nestingDepth(QByteArrayView json);
};

} // namespace brimbell
