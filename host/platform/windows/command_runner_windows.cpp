// SPDX-License-Identifier: MIT
#include "host/platform/command_runner.h"

#include <QProcess>
#include <QStringList>

namespace brimbell {

namespace {

class CmdCommandRunner final : public CommandRunner {
public:
    explicit CmdCommandRunner(QString interpreter) : interpreter_(std::move(interpreter)) {}

    bool start(const QString& commandLine, QString* error) override {
        // QProcess quotes each argument by the usual rules of the platform
        // when it holds blanks or quotes; the handles are released at once.
        QProcess process;
        process.setProgram(interpreter_);
        process.setArguments({QStringLiteral("/C"), commandLine});
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            *error = process.errorString();
            return false;
        }
        return true;
    }

private:
    QString interpreter_;
};

} // namespace

std::unique_ptr<CommandRunner> createPlatformCommandRunner(const QString& interpreter) {
    return std::make_unique<CmdCommandRunner>(interpreter.isEmpty() ? QStringLiteral("cmd") : interpreter);
}

QString shutdownCommandLine() {
    return QStringLiteral("shutdown /s /t 0");
}

QString restartCommandLine() {
    return QStringLiteral("shutdown /r /t 0");
}

} // namespace brimbell
