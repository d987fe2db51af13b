// SPDX-License-Identifier: MIT
#pragma once

#include "host/commands/course_template_files.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace brimbell {

// The save-file dialog of the workbook export: one "Excel" filter for
// .xlsx, the proposed name preselected, no title or start folder of ours.
// Opened with open(), not exec(), so the event loop keeps serving other
// commands and windows while it is shown.
namespace SaveDialog {
// parent: the window the dialog belongs to (may give nullptr).
SaveDialogProvider provider(std::function<QWidget*()> parent);
} // namespace SaveDialog

} // namespace brimbell
