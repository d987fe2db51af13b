// SPDX-License-Identifier: MIT
#pragma once

#include "host/commands/course_template_files.h"

#include <functional>

namespace brimbell {

class HostBridge;
class SettingsFiles;
class SystemActions;

// The program's seventeen host commands, installed into a bridge.
class HostCommands {
public:
    // The windows are the shell's; the commands only name them by label.
    struct Context {
        std::function<void(const QString& label)> closeWindow; // a close request, if the window exists
        std::function<void()> hideMainWindow;
        SettingsFiles& settings;
        SystemActions& system;
        CourseTemplateFiles& templates;
        SaveDialogProvider saveDialog;
        std::function<QString()> appDir;
        std::function<void()> showMainWindow;
        std::function<void(int code)> exit;
    };

    static void install(HostBridge& bridge, Context context);
};

} // namespace brimbell
