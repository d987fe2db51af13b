// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace brimbell {

// Asks the user whether a command line that arrived with an alarm may run
// on this computer. The main window implements it with a modal dialog that
// shows the command line as plain text. done is called exactly once:
// true for "allow", false for "refuse" and for a dialog dismissed otherwise.
class ScriptApprovalPrompt {
public:
    virtual ~ScriptApprovalPrompt() = default;
    virtual void askApproval(const QString& commandLine, std::function<void(bool allowed)> done) = 0;
};

} // namespace brimbell
