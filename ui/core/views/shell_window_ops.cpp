// SPDX-License-Identifier: MIT
#include "ui/core/views/shell_window_ops.h"

#include "host/shell/window_shell.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace brimbell {

namespace {

// Carries out the popup manager's window operations on the host shell. Each operation on an
// existing window looks its label up anew, and no window pointer is kept in the object between
// calls, so a window destroyed in the meantime is simply not found. Where an error pointer is
// passed, a missing window gives an empty or false result and the gone text in it, so that pointer
// must not be null.
const QString mainLabel = QStringLiteral("main");

QString goneText() {
    return QStringLiteral("window is gone");
}

} // namespace

void ShellWindowOps::createWindow(const WindowDefinition& def, std::function<void(bool created)> onCreated,
                                  std::function<void()> onCloseRequested) {
    // Whatever the shell does, the manager hears exactly once, and never
    // about a window that is already gone.
    auto reported = std::make_shared<bool>(false);
    auto created = std::make_shared<QPointer<HostWindow>>();
    // The QPointer clears itself when the window is destroyed. A report that arrives after that
    // compares w with null and passes false, without ever dereferencing w.
    auto report = [reported, created, onCreated](HostWindow* w) {
        if (*reported)
            return;
        *reported = true;
        if (onCreated)
            onCreated(w && *created == w);
    };
    HostWindow* window = shell_.createWindow(def, report);
    *created = window;
    if (!window) {
        // Goes through the event loop so that this report does not run inside the caller's
        // createWindow call. If the shell has already reported the failure itself, the shared flag
        // turns this into a no-op. With shell_ as context object, the call is dropped when the
        // shell dies first.
        QTimer::singleShot(0, &shell_, [report] { report(nullptr); });
        return;
    }
    if (onCloseRequested)
        window->addCloseListener([onCloseRequested](bool& /*prevent*/) { onCloseRequested(); });
}

bool ShellWindowOps::exists(const QString& label) const {
    return shell_.findByLabel(label) != nullptr;
}

void ShellWindowOps::destroyWindow(const QString& label) {
    // An unknown label is ignored, so destroying a window twice does no harm.
    if (HostWindow* window = shell_.findByLabel(label))
        shell_.destroyWindow(window);
}

std::optional<QPoint> ShellWindowOps::outerPosition(const QString& label, QString* error) const {
    const HostWindow* window = shell_.findByLabel(label);
    if (!window) {
        *error = goneText();
        return std::nullopt;
    }
    return WindowShell::outerPosition(window);
}

bool ShellWindowOps::setOuterPosition(const QString& label, const QPoint& physical, QString* error) {
    HostWindow* window = shell_.findByLabel(label);
    if (!window) {
        *error = goneText();
        return false;
    }
    WindowShell::setOuterPosition(window, physical);
    return true;
}

bool ShellWindowOps::show(const QString& label, QString* error) {
    HostWindow* window = shell_.findByLabel(label);
    if (!window) {
        *error = goneText();
        return false;
    }
    // A ringing popup must not take the keyboard from whatever the user is typing in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    return true;
}

std::optional<PopupWindowManager::WindowOps::ScreenArea> ShellWindowOps::mainScreenArea() const {
    HostWindow* main = shell_.findByLabel(mainLabel);
    QScreen* screen = main ? main->screen() : nullptr;
    // Without a main window the primary screen stands in; with no screen at all the result is
    // empty.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    ScreenArea area;
    area.available = screen->availableGeometry();
    // The ratio comes from the main window when there is one, even if the geometry had to come
    // from the primary screen.
    area.devicePixelRatio = main ? WindowShell::devicePixelRatio(main) : screen->devicePixelRatio();
    return area;
}

} // namespace brimbell
