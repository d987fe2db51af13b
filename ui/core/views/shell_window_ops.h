// SPDX-License-Identifier: MIT
#pragma once

#include "ui/core/popup_window_manager.h"

namespace brimbell {

class WindowShell;

// The popup window manager's window operations over the host's real window
// shell: labels are looked up in the shell, positions are the shell's outer
// positions in physical pixels. The composition root hands one to the
// manager; a test may override single operations to make them fail.
class ShellWindowOps : public PopupWindowManager::WindowOps {
public:
    explicit ShellWindowOps(WindowShell& shell) : shell_(shell) {}

    void createWindow(const WindowDefinition& def, std::function<void(bool created)> onCreated,
                      std::function<void()> onCloseRequested) override;
    bool exists(const QString& label) const override;
    void destroyWindow(const QString& label) override;
    std::optional<QPoint> outerPosition(const QString& label, QString* error) const override;
    bool setOuterPosition(const QString& label, const QPoint& physical, QString* error) override;
    bool show(const QString& label, QString* error) override;
    std::optional<ScreenArea> mainScreenArea() const override;

protected:
    WindowShell& shell() const { return shell_; }

private:
    WindowShell& shell_;
};

} // namespace brimbell
