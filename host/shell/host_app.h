// SPDX-License-Identifier: MIT
#pragma once

#include "host/commands/course_template_files.h"
#include "host/shell/window_shell.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace brimbell {

class Autostart;
class CommandRunner;
class HostBridge;
class SettingsFiles;
class SystemActions;
class TrayIcon;
class UrlOpener;

// What the composition root (and tests) hand to the host.
class HostApp;

struct HostOptions {
    // Runs once inside start(), after the command table is installed and
    // before the main window is made (the application object exists by
    // then). The composition root creates its long-lived objects here and
    // parents them to host.scope(), so they go after every window and
    // before the bridge.
    std::function<void(HostApp& host)> prepare;

    // Builds the UI layer inside each new window, the main window first.
    // Without one a window shows an empty page.
    std::function<void(HostWindow& window, HostBridge& bridge, WindowShell& shell)> contentFactory;

    // Seams; each defaults to the platform's own when left empty.
    SaveDialogProvider saveDialog;
    std::shared_ptr<CommandRunner> commandRunner;
    std::shared_ptr<Autostart> autostart;
    std::shared_ptr<UrlOpener> urlOpener;
    std::function<QString()> appDir;      // default: appDataDir()
    std::function<QString()> programPath; // default: the running program file
    std::function<void(int code)> exit;   // default: QCoreApplication::exit
};

// The host: its facilities and command table, the main window, the setup
// steps and the tray. Owns everything it makes; the event loop is the
// caller's (runHost() runs it for the program).
class HostApp : public QObject {
    Q_OBJECT
public:
    explicit HostApp(HostOptions options = {}, QObject* parent = nullptr);
    ~HostApp() override;

    // Facilities, commands, the main window (hidden) and the setup steps.
    // False with the reason when the setup fails (no tray); the caller then
    // ends the process without showing a window.
    bool start(const QStringList& arguments, QString* error);

    // The show sequence on the window labelled "main"; nothing without one.
    void showMainWindow();

    HostBridge& bridge() { return *bridge_; }
    WindowShell& shell() { return *shell_; }
    SettingsFiles& settings() { return *settings_; }
    TrayIcon* tray() const { return tray_; }
    HostWindow* mainWindow() const;
    // Parent for the composition root's objects: destroyed after the
    // windows and before the bridge.
    QObject* scope() const { return scope_.get(); }

    static WindowDefinition mainWindowDefinition();
    // Only an argument that equals "--autostart" as a whole counts.
    static bool isAutostartLaunch(const QStringList& arguments);

private:
    bool setup(const QStringList& arguments, QString* error);

    HostOptions options_;
    std::unique_ptr<HostBridge> bridge_;
    std::unique_ptr<WindowShell> shell_;
    std::unique_ptr<SettingsFiles> settings_;
    std::unique_ptr<CourseTemplateFiles> templates_;
    std::unique_ptr<SystemActions> system_;
    std::unique_ptr<QObject> scope_;
    TrayIcon* tray_ = nullptr;
};

// The process entry of the program: host log lines, the application object,
// the single-instance guard, HostApp and the event loop. Returns the exit
// code: 0 after quit_app or when a running instance took over, 1 when the
// setup failed.
int runHost(int argc, char** argv, HostOptions options = {});

} // namespace brimbell
