// SPDX-License-Identifier: MIT
#include "host/host_log_handler.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace brimbell {

namespace {

// Turns a Qt message into one UTF-8 line, joined with its newline beforehand so that a single
// write carries both. The flush comes before the abort, so a fatal message still gets out.
void hostMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    FILE* out = (type == QtDebugMsg || type == QtInfoMsg) ? stdout : stderr;
    QByteArray line = message.toUtf8();
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    std::fflush(out);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installHostMessageHandler() {
    qInstallMessageHandler(hostMessageHandler);
}

} // namespace brimbell
