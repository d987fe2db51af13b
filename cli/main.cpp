// SPDX-License-Identifier: MIT
// brimbell-cli: headless tools for users and tests.
#include "cli/cli_command_table.h"
#include "cli/lunar_command.h"
#include "cli/template_command.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

// Registers the lunar and template commands, passes the table the arguments after the program name
// and returns its exit code to the caller of the program.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimbell-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMBELL_VERSION));

    brimbell::CliCommandTable table;
    table.add(brimbell::LunarCommand::command());
    table.add(brimbell::TemplateCommand::command());

    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = table.run(QCoreApplication::arguments().mid(1), out, err);
    // QTextStream buffers its text, so both streams are emptied before the exit code is returned.
    out.flush();
    err.flush();
    return code;
}
