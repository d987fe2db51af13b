// SPDX-License-Identifier: MIT
#pragma once

// The whole program in the test's own process, as main.cpp composes it, for
// whole-program tests that drive its real widgets. Header only: it needs the
// host and the UI, which the rest of the test support does not link.

#include "host/shell/host_app.h"
#include "tests/support/kept_autostart.h"
#include "tests/support/program_process.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_composer.h"
#include "ui/shell/main_view.h"

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <memory>
#include <type_traits>

namespace brimbell::test {

// The host and its UI on one profile folder; start-with-system stays in
// this process (the user's login is not touched) and quitting only counts.
class InProcessProgram {
public:
    // Against the service at `service`, found as a user's start script
    // points the program there; on the program's own clock, or on `clock`
    // (which outlives this).
    InProcessProgram(const QString& appDir, const QUrl& service, Clock* clock = nullptr) {
        qputenv("BRIMBELL_SERVICE_URL", service.toString().toUtf8());
        HostOptions options;
        options.appDir = [appDir] { return appDir; };
        options.autostart = std::make_shared<KeptAutostart>();
        options.exit = [this](int) { ++exitCalls_; };
        options.prepare = [this, appDir, clock](HostApp& app) {
            Theme::apply(*qApp);
            composer_ =
                clock ? new AppComposer(appDir, *clock, app.scope()) : new AppComposer(appDir, app.scope());
        };
        options.contentFactory = [this](HostWindow& window, HostBridge& bridge, WindowShell& shell) {
            if (composer_)
                composer_->buildWindow(window, bridge, shell);
        };
        host_ = std::make_unique<HostApp>(std::move(options));
    }

    // Starts the host with this process's arguments; false with error().
    bool start() {
        if (!host_->start(QCoreApplication::arguments(), &error_) && error_.isEmpty())
            error_ = QStringLiteral("the host did not start");
        if (error_.isEmpty() && !composer_)
            error_ = QStringLiteral("the host made no UI layer");
        return error_.isEmpty();
    }
    QString error() const { return error_; }
    // Started, and its main window on show with the main view in it within ms.
    bool startShown(int ms) {
        if (!start())
            return false;
        if (!waitForMainView(ms))
            error_ = QStringLiteral("the main window did not show its main view");
        return error_.isEmpty();
    }

    // The main window on show with its main view in it; null after ms.
    MainView* waitForMainView(int ms) {
        HostWindow* w = window();
        if (!w || !QTest::qWaitFor([w] { return w->isVisible() && w->findChild<MainView*>(); }, ms))
            return nullptr;
        return w->findChild<MainView*>();
    }

    HostApp& host() { return *host_; }
    HostWindow* window() const { return host_ ? host_->mainWindow() : nullptr; }
    MainView* view() const { return window() ? window()->findChild<MainView*>() : nullptr; }
    AppComposer& composer() { return *composer_; }
    // Its windows on show whose labels begin with prefix ("alarm_" for the
    // popups of ringing alarms, "pomodoro_" for the pomodoro's).
    QList<HostWindow*> shownWindows(const QString& prefix) const {
        QList<HostWindow*> out;
        for (HostWindow* w : host_->shell().windows())
            if (w->label().startsWith(prefix) && w->isVisible())
                out.append(w);
        return out;
    }
    // How often the program asked to end its process.
    int exitCalls() const { return exitCalls_; }
    // The windows and the UI go; the test's checks after this see no program.
    void stop() { host_.reset(); }

private:
    std::unique_ptr<HostApp> host_;
    AppComposer* composer_ = nullptr;
    QString error_;
    int exitCalls_ = 0;
};

// The main() of an in-process test: the user's folders in a profile of their
// own before anything reads them, `prepare` (for more variables), then the
// application object as the program sets it up, and the test object, made
// with the profile when it takes one.
template <class Test>
int runInProcess(int argc, char** argv, const char* sourceFile, void (*prepare)() = nullptr) {
    UserProfile profile;
    if (!profile.isValid())
        return 1;
    profile.applyToThisProcess();
    if (prepare)
        prepare();
    // As the program does: the ads strip's pages need shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimbell"));
    QApplication::setQuitOnLastWindowClosed(false);
#ifdef QT_TESTCASE_BUILDDIR
    QTest::setMainSourcePath(sourceFile, QT_TESTCASE_BUILDDIR);
#else
    QTest::setMainSourcePath(sourceFile);
#endif
    if constexpr (std::is_constructible_v<Test, const UserProfile&>) {
        Test test(profile);
        return QTest::qExec(&test, argc, argv);
    } else {
        Test test;
        return QTest::qExec(&test, argc, argv);
    }
}

} // namespace brimbell::test
