// SPDX-License-Identifier: MIT
#include "host/platform/command_runner.h"

#include <QProcess>
#include <QStringList>

namespace brimbell {

namespace {

class ShellCommandRunner final : public CommandRunner {
public:
    explicit ShellCommandRunner(QString shell) : shell_(std::move(shell)) {}

    bool start(const QString& commandLine, QString* error) override {
        // startDetached gives the child its own session (setsid) and a double
        // fork, so nothing is waited for and no zombie is left; the child
        // inherits our environment, working directory and output streams.
        QProcess process;
        process.setProgram(shell_);
        process.setArguments({QStringLiteral("-c"), commandLine});
        process.setStandardInputFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            *error = process.errorString();
            return false;
        }
        return true;
    }

private:
    QString shell_;
};

} // namespace

std::unique_ptr<CommandRunner> createPlatformCommandRunner(const QString& interpreter) {
    return std::make_unique<ShellCommandRunner>(interpreter.isEmpty() ? QStringLiteral("/bin/sh")
                                                                      : interpreter);
}

QString shutdownCommandLine() {
    return QStringLiteral("systemctl poweroff");
}

QString restartCommandLine() {
    return QStringLiteral("systemctl reboot");
}

} // namespace brimbell
