// SPDX-License-Identifier: MIT
#include "cli/cli_command_table.h"

namespace brimbell {

// Picks a command by comparing the first argument with the names in commands_, in the order they
// were added, and hands it the arguments that follow. Help and version are answered before that
// search, so a command added under one of those names would not be reached.
int CliCommandTable::run(const QStringList& args, QTextStream& out, QTextStream& err) const {
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        // Without arguments the usage is an error reply, on err with exit code 2; asked for, it is
        // the answer, on out with 0.
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? exitUsage : exitOk;
    }
    if (args.first() == QLatin1String("--version") || args.first() == QLatin1String("-v")) {
        out << "brimbell-cli " BRIMBELL_VERSION "\n";
        return exitOk;
    }
    for (const Command& command : commands_) {
        if (command.name == args.first())
            return command.run(args.mid(1), out, err);
    }
    err << "brimbell-cli: unknown command \"" << args.first() << "\"\n";
    printUsage(err);
    return exitUsage;
}

void CliCommandTable::printUsage(QTextStream& stream) const {
    stream << "usage: brimbell-cli COMMAND [ARGUMENTS]\n"
              "       brimbell-cli --help | --version\n\ncommands:\n";
    for (const Command& command : commands_)
        stream << "  " << command.name << ' ' << command.usage << "\n      " << command.summary << '\n';
}

} // namespace brimbell
