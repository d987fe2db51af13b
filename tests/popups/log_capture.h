// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brimbell::test {

// Collects the log lines written while it lives (one capture at a time) and
// passes them on to the handler that was there before.
class LogCapture {
public:
    LogCapture() {
        current_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return lines_; }
    bool contains(const QString& line) const { return lines_.contains(line); }
    QStringList matching(const QString& part) const { return lines_.filter(part); }
    void clear() { lines_.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (!current_)
            return;
        current_->lines_ << msg;
        if (current_->previous_)
            current_->previous_(type, ctx, msg);
    }
    static inline LogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

} // namespace brimbell::test
