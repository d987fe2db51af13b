// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace brimbell {

// Reads a request body as JSON after checking what Qt's parser would let
// through: the text must be valid UTF-8 and nest at most maxDepth deep.
namespace JsonBody {
inline constexpr int maxDepth = 64;

// Returns why the body is refused (for the log), empty on success.
QString parse(const QByteArray& body, QJsonValue* value);
bool isValidUtf8(QByteArrayView bytes);
int nestingDepth(QByteArrayView json);
} // namespace JsonBody

} // namespace brimbell
