// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// One host log line: info lines go to standard output, error lines to
// standard error (through the host's message handler).
void hostInfo(const QString& line);
void hostError(const QString& line);

// A path as the log lines show it: in double quotes, with every backslash
// and double quote inside preceded by a backslash.
QString pathNotation(const QString& path);

} // namespace brimbell
