// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace brimbell {

// The commands of brimbell-cli by name. Each command gets its own arguments
// (without the program and command names) and writes to out/err; its result
// is the exit code: 0 done, 1 the input was readable but wrong (a file that
// does not check out), 2 the arguments were wrong.
class CliCommandTable {
public:
    struct Command {
        QString name;
        QString usage;   // arguments, as shown after the name
        QString summary; // one line
        std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
    };

    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 2;

    void add(Command command) { commands_.append(std::move(command)); }
    // args: the command name and its arguments.
    int run(const QStringList& args, QTextStream& out, QTextStream& err) const;
    void printUsage(QTextStream& stream) const;

private:
    QList<Command> commands_;
};

} // namespace brimbell
