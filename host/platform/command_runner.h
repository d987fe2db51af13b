// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

namespace brimbell {

// Starts a command line through the platform's command interpreter and
// returns at once; the started process is never waited for.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // False (with the system's error text) when the interpreter could not be
    // started; what the command line then does is not reported.
    virtual bool start(const QString& commandLine, QString* error) = 0;
};

// interpreter: empty for the platform's own (tests name a missing one).
std::unique_ptr<CommandRunner> createPlatformCommandRunner(const QString& interpreter = QString());

// The fixed command lines that shut down and restart the computer.
QString shutdownCommandLine();
QString restartCommandLine();

} // namespace brimbell
