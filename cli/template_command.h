// SPDX-License-Identifier: MIT
#pragma once

#include "cli/cli_command_table.h"

namespace brimbell {

// "template check|sections|preview FILE": a timetable workbook as the course
// page would take it. check prints the first import check's message and
// exits 1, or prints "ok N" with the number of sections; sections prints the
// section list as stored under "courseSections"; preview prints the sheet
// preview as one line of JSON. A file that is no workbook exits 1 with the
// reader's failure on standard error.
namespace TemplateCommand {
CliCommandTable::Command command();
int run(const QStringList& args, QTextStream& out, QTextStream& err);
} // namespace TemplateCommand

} // namespace brimbell
