// SPDX-License-Identifier: MIT
#pragma once

#include "cli/cli_command_table.h"

namespace brimbell {

// "lunar FROM [TO]": the lunar date of every day from FROM to TO (both
// yyyy-MM-dd, TO defaults to FROM), one line each:
// "yyyy-MM-dd lYear lMonth lDay leap|-", or "yyyy-MM-dd none" outside the table.
namespace LunarCommand {
CliCommandTable::Command command();
int run(const QStringList& args, QTextStream& out, QTextStream& err);
} // namespace LunarCommand

} // namespace brimbell
