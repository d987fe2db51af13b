// SPDX-License-Identifier: MIT
#include "host/commands/host_log.h"

#include <QDebug>

namespace brimbell {

// Passes log lines to Qt's message functions and quotes paths for use in them.
void hostInfo(const QString& line) {
    // Going through "%s" keeps a percent sign in the line, as a path may contain, from being read
    // as a format.
    qInfo("%s", qUtf8Printable(line));
}

void hostError(const QString& line) {
    qWarning("%s", qUtf8Printable(line));
}

QString pathNotation(const QString& path) {
    QString out;
    out.reserve(path.size() + 2);
    out += u'"';
    for (QChar c : path) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

} // namespace brimbell
