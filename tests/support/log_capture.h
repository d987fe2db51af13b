// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>

namespace brimbell::test {

// Collects the host's log lines (qInfo -> stdout, qWarning -> stderr) while
// it lives, so tests can check exactly what was printed.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    LogCapture() {
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }

    QStringList infoLines() const { return texts(false); }
    QStringList errorLines() const { return texts(true); }
    // Lines that begin with a tag such as "[exec_command]".
    QStringList withPrefix(const QString& prefix) const {
        QStringList out;
        for (const Line& l : lines_) {
            if (l.text.startsWith(prefix))
                out << l.text;
        }
        return out;
    }
    void clear() { lines_.clear(); }

private:
    QStringList texts(bool errors) const {
        QStringList out;
        for (const Line& l : lines_) {
            const bool isError = l.type != QtDebugMsg && l.type != QtInfoMsg;
            if (isError == errors)
                out << l.text;
        }
        return out;
    }
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Qt's own platform chatter is not the host's.
        const bool ours = text.startsWith(u'[');
        if (LogCapture* c = current(); c && ours)
            c->lines_.append({type, text});
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        Q_UNUSED(context);
    }

    QList<Line> lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace brimbell::test
