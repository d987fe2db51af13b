// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brimbell::test {

// Collects the log lines written while it lives (one capture at a time) so
// tests can check exactly what was printed, and passes every line on to the
// handler that was there before (Qt Test's, so ignoreMessage and
// failOnWarning still see them).
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    LogCapture() {
        current_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line, Qt's own included.
    QStringList lines() const {
        QStringList out;
        for (const Line& l : lines_)
            out << l.text;
        return out;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    QStringList matching(const QString& part) const { return lines().filter(part); }

    // The program's own lines, which begin with a tag such as "[exec_command]"
    // (qInfo and qDebug -> stdout, the others -> stderr); Qt's platform
    // chatter is not among them.
    QStringList infoLines() const { return ownTexts(false); }
    QStringList errorLines() const { return ownTexts(true); }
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
    static bool isOwn(const QString& text) { return text.startsWith(u'['); }
    QStringList ownTexts(bool errors) const {
        QStringList out;
        for (const Line& l : lines_) {
            const bool isError = l.type != QtDebugMsg && l.type != QtInfoMsg;
            if (isOwn(l.text) && isError == errors)
                out << l.text;
        }
        return out;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogCapture* c = current_;
        if (!c)
            return;
        c->lines_.append({type, text});
        if (c->previous_)
            c->previous_(type, context, text);
    }

    static inline LogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QList<Line> lines_;
};

} // namespace brimbell::test
