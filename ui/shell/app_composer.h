// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

namespace brimbell {

class Clock;
class HostBridge;
class HostWindow;
class LocalStorage;
class WindowShell;

// Builds the UI layer inside every window: one UI layer per window with its
// feature objects, and for the main window also the alarm cache, scheduler,
// runner and popup window manager. Shared by all windows: the local storage
// and the clock. Each window's objects live and die with the window.
class AppComposer : public QObject {
    Q_OBJECT
public:
    // appDir: where the local storage lives (the host's app data directory).
    AppComposer(const QString& appDir, Clock& clock, QObject* parent = nullptr);
    // The program's own: the wall clock, owned by the composer.
    explicit AppComposer(const QString& appDir, QObject* parent = nullptr);
    ~AppComposer() override;

    void buildWindow(HostWindow& window, HostBridge& bridge, WindowShell& shell);

    LocalStorage& storage() { return *storage_; }

private:
    void build(HostWindow& window, HostBridge& bridge, WindowShell& shell);

    std::unique_ptr<Clock> ownedClock_;
    std::unique_ptr<LocalStorage> storage_;
    Clock& clock_;
};

} // namespace brimbell
