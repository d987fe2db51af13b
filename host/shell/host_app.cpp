// SPDX-License-Identifier: MIT
#include "host/shell/host_app.h"

#include "host/commands/host_log.h"
#include "host/commands/setting_codec.h"
#include "host/commands/settings_files.h"
#include "host/commands/system_actions.h"
#include "host/host_bridge.h"
#include "host/host_commands.h"
#include "host/host_log_handler.h"
#include "host/platform/app_dir.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"
#include "host/shell/desktop_url_opener.h"
#include "host/shell/save_dialog.h"
#include "host/shell/tray_icon.h"
#include "host/single_instance.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brimbell {

namespace {

// Brings the desktop program up and joins its parts. runHost answers the information options,
// creates the application object, lets only the first instance for an app data directory go on,
// then builds a HostApp, starts it and enters the event loop. The constructor fills gaps in the
// options and creates the bridge, shell, settings, templates and system actions. start() installs
// the commands, creates the main window hidden and ends in setup(), which applies the saved
// settings and adds the tray icon. Closing the main window just hides it, so the event loop goes
// on.
const QString mainLabel = QStringLiteral("main");

// Several sizes are loaded so that Qt can pick a close match instead of scaling one picture for
// every use.
QIcon windowIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/window-%1.png").arg(size), QSize(size, size));
    return icon;
}

// --help and --version are answered before QApplication exists: they need
// no display, so a package check or a terminal without one can ask them.
// Other arguments (--autostart, Qt's own -platform and the like) go on.
int answerInfoArguments(int argc, char** argv) {
    // Starts after the program name. The first match wins, so "-v -h" prints only the version.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::fputs("brimbell " BRIMBELL_VERSION "\n", stdout);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs("Usage: brimbell [--autostart] [--service-url URL]\n"
                       "Brimbell " BRIMBELL_VERSION ", the desktop alarm clock.\n"
                       "\n"
                       "Options:\n"
                       "  --autostart    started by the session's autostart entry: the window stays\n"
                       "                 hidden when the setting to start minimised is on\n"
                       "  --service-url URL\n"
                       "                 the Alarm service's address (also BRIMBELL_SERVICE_URL;\n"
                       "                 default " BRIMBELL_DEFAULT_SERVICE_URL ")\n"
                       "  -h, --help     show this help and exit\n"
                       "  -v, --version  show the version and exit\n"
                       "\n"
                       "Qt's own options (for example -platform xcb) are taken as well.\n"
                       "A second start shows the running instance's window.\n",
                       stdout);
            return 0;
        }
    }
    // Means that nothing was answered; runHost takes a code of 0 or more as its exit code.
    return -1;
}

} // namespace

// Options left empty get their defaults first, because the objects created below take the
// directory callback and dereference the runner, autostart and opener. Callers can set any of them
// to replace the platform's own.
HostApp::HostApp(HostOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.appDir)
        options_.appDir = [] { return appDataDir(); };
    if (!options_.programPath)
        options_.programPath = [] { return QCoreApplication::applicationFilePath(); };
    if (!options_.exit)
        options_.exit = [](int code) { QCoreApplication::exit(code); };
    if (!options_.commandRunner)
        options_.commandRunner = createPlatformCommandRunner();
    if (!options_.autostart)
        options_.autostart = createPlatformAutostart();
    if (!options_.urlOpener)
        options_.urlOpener = createPlatformUrlOpener();

    bridge_ = std::make_unique<HostBridge>();
    shell_ = std::make_unique<WindowShell>();
    settings_ = std::make_unique<SettingsFiles>(options_.appDir);
    templates_ = std::make_unique<CourseTemplateFiles>(options_.appDir);
    system_ = std::make_unique<SystemActions>(*options_.commandRunner, *options_.autostart,
                                              *options_.urlOpener, options_.programPath);
    scope_ = std::make_unique<QObject>();
}

HostApp::~HostApp() {
    // Windows (and the UI layers inside them) go before the bridge they use.
    shell_.reset();
    // The tray icon has no parent, so it is deleted by hand, while the bridge still exists. The
    // pointer is null when setup did not get as far as a working icon, and deleting null does
    // nothing.
    delete tray_;
    tray_ = nullptr;
    scope_.reset();
}

WindowDefinition HostApp::mainWindowDefinition() {
    WindowDefinition def;
    def.label = mainLabel;
    def.startAddress = QUrl(QStringLiteral("index.html"));
    def.title = QStringLiteral("Brimbell");
    def.innerSize = QSize(760, 460);
    def.minimumSize = QSize(100, 100);
    def.resizable = true;
    def.decorations = false;
    def.alwaysOnTop = false;
    def.skipTaskbar = false;
    // Stays hidden until setup() has worked out the size and decided whether this launch shows a
    // window.
    def.visible = false;
    return def;
}

// Compares whole arguments: "--autostart=1" or "--Autostart" does not count.
bool HostApp::isAutostartLaunch(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--autostart"), Qt::CaseSensitive);
}

// Looked up by label on each call, so callers check for null instead of relying on a stored
// pointer.
HostWindow* HostApp::mainWindow() const {
    return shell_->findByLabel(mainLabel);
}

// The show_main_window command, the timer of a normal launch, the tray icon and a second launch of
// the program all end here.
void HostApp::showMainWindow() {
    WindowShell::showSequence(mainWindow());
}

// The order matters: launch arguments are handed over before setup() can write the autostart
// entry, and the commands and content factory are in place before the main window is created.
bool HostApp::start(const QStringList& arguments, QString* error) {
    // The start-with-system entry keeps the service this program was told to use.
    system_->setLaunchArguments(arguments);
    // Facilities and the command table.
    SaveDialogProvider dialog = options_.saveDialog;
    // The default dialog asks for its parent through a callback and gets the main window only
    // while that is visible, so it is not attached to a hidden window.
    if (!dialog) {
        dialog = SaveDialog::provider([this]() -> QWidget* {
            HostWindow* w = mainWindow();
            return w && w->isVisible() ? w : nullptr;
        });
    }
    HostCommands::install(
        *bridge_, HostCommands::Context{
                      [this](const QString& label) { shell_->requestClose(shell_->findByLabel(label)); },
                      [this] {
                          if (HostWindow* w = mainWindow())
                              w->hide();
                      },
                      *settings_,
                      *system_,
                      *templates_,
                      dialog,
                      options_.appDir,
                      [this] { showMainWindow(); },
                      options_.exit,
                  });

    // A hook for the caller, run when the commands are installed but this method has not yet
    // created a window.
    if (options_.prepare)
        options_.prepare(*this);

    shell_->setContentFactory([this](HostWindow& window) {
        if (options_.contentFactory)
            options_.contentFactory(window, *bridge_, *shell_);
        else
            window.setContent(new QWidget());
    });

    // The main window, hidden.
    HostWindow* main = shell_->createWindow(mainWindowDefinition());
    if (main && !QGuiApplication::windowIcon().isNull())
        main->setWindowIcon(QGuiApplication::windowIcon());

    return setup(arguments, error);
}

// Returns false only when the tray icon cannot be created. Without a main window the sizing and
// showing are skipped and the rest still runs.
bool HostApp::setup(const QStringList& arguments, QString* error) {
    const bool autostart = isAutostartLaunch(arguments);

    const RenderSetting render = settings_->readRender();
    hostInfo(u"[setup] render-setting: " % SettingCodec::debugForm(render));
    const MainSetting mainSetting = settings_->readMain();
    hostInfo(u"[setup] main-setting: " % SettingCodec::debugForm(mainSetting));

    if (HostWindow* main = mainWindow()) {
        main->hide();
        const qreal dpr = WindowShell::devicePixelRatio(main);
        // Stored sizes are physical pixels, while Qt widgets use logical ones. Rounding up keeps
        // the result from falling below the physical size: at a ratio of 1.25, 1000 becomes 800
        // and 1001 becomes 801.
        const auto logical = [dpr](qint64 physical) { return qint64(std::ceil(double(physical) / dpr)); };
        const QSize minimum(int(logical(SettingsFiles::minWidth)), int(logical(SettingsFiles::minHeight)));
        main->setMinimumSize(minimum);
        // A stored size below the minimum, zero and negative values included, is raised before it
        // is converted.
        const qint64 width = std::max<qint64>(mainSetting.width, SettingsFiles::minWidth);
        const qint64 height = std::max<qint64>(mainSetting.height, SettingsFiles::minHeight);
        // No larger than the free area of the screen the window opens on (a
        // size saved on a bigger monitor, or a hand-edited file, would put
        // the title bar off-screen and cost memory by the gigabyte); the
        // minimum still wins over a screen smaller than it.
        QSize limit(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        if (screen && !screen->availableGeometry().isEmpty())
            limit = screen->availableGeometry().size();
        // Capping is done in 64 bits, so a huge stored number is cut down before it is narrowed to
        // int. With a limit of 1920 and a minimum of 400, 3000 gives 1920; with a limit of 300 it
        // gives 400.
        const auto fit = [](qint64 wanted, int most, int least) {
            return std::max(least, int(std::min<qint64>(wanted, most)));
        };
        main->resize(fit(logical(width), limit.width(), minimum.width()),
                     fit(logical(height), limit.height(), minimum.height()));

        // The window stays hidden only if the launch came from autostart and the setting asks for
        // it. The zero timer waits for the event loop, so a setup that fails further down ends the
        // program before the window is shown.
        if (!(autostart && render.miniWithRun))
            QTimer::singleShot(0, this, [this] { showMainWindow(); });

        // Refusing the close keeps the window object alive, so later requests to show it still
        // find it by its label.
        main->addCloseListener([main](bool& prevent) {
            prevent = true;
            main->hide();
        });
        // What the window has, so a size beyond the screen is never stored.
        connect(main, &HostWindow::innerSizeChanged, this, [this](int innerWidth, int innerHeight) {
            settings_->saveMainWindowSize(innerWidth, innerHeight);
        });
    }

    tray_ = new TrayIcon();
    if (!tray_->create(render.lang, error)) {
        // Clearing the pointer after the delete keeps the destructor from deleting the icon twice.
        delete tray_;
        tray_ = nullptr;
        return false;
    }
    if (!TrayIcon::isAreaAvailable()) {
        // Not a failure: alarms must ring all the same. The icon shows once a
        // notification area appears; until then launching the program again
        // brings back a hidden main window.
        hostInfo(QStringLiteral("[setup] no notification area (system tray) yet: the tray icon appears once "
                                "there is one; until then starting Brimbell again shows its window"));
    }
    connect(tray_, &TrayIcon::showRequested, this, [this] { showMainWindow(); });
    // The tray's quit entry does not end the program by itself: it sends an event over the bridge,
    // and the quit_app command is what calls the exit callback.
    connect(tray_, &TrayIcon::quitRequested, this,
            [this] { bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null); });
    bridge_->listen(
        QStringLiteral("tray-language-changed"),
        [this](const QJsonValue& payload) {
            if (tray_ && tray_->id() == u"main")
                tray_->setLanguage(TrayIcon::languageFromPayload(payload));
        },
        tray_);

    // Registers again at each start, so a changed program path or changed arguments reach the
    // entry. When the setting is off, nothing is removed here.
    if (render.runWithSystem)
        system_->setRunWithSystem(true);
    return true;
}

// Returns 0 for an answered information option or a second instance, 1 when the instance guard or
// the setup fails, and otherwise the event loop's exit code.
int runHost(int argc, char** argv, HostOptions options) {
    if (const int code = answerInfoArguments(argc, argv); code >= 0)
        return code;
    // Installed before QApplication is created, so messages from its start-up already take this
    // route.
    installHostMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimbell"));
    // Names the installed desktop entry (com.brimbell.app.desktop): the
    // Wayland app id and the menu's entry for the window.
    QGuiApplication::setDesktopFileName(QString::fromUtf16(appIdentifier));
    QApplication::setApplicationVersion(QStringLiteral(BRIMBELL_VERSION));
    // Without this, Qt could end the event loop when the last visible window closes, though the
    // program is meant to go on behind its tray icon.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(windowIcon());

    // HostApp fills in a missing callback only later, so the fallback is repeated here. The key
    // comes from the directory, which lets copies with different directories run side by side.
    const QString appDir = options.appDir ? options.appDir() : appDataDir();
    SingleInstance instance(SingleInstance::keyFor(appDir));
    QString error;
    // Decided before HostApp exists, so a second launch leaves without creating a window or tray
    // icon of its own.
    switch (instance.start(&error)) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "brimbell: %s\n", qUtf8Printable(error));
        return 1;
    case SingleInstance::Role::Primary:
        break;
    }

    // The options are moved away here and must not be read below. Being declared last, host is
    // destroyed before the instance guard and the application object it relies on.
    HostApp host(std::move(options));
    QObject::connect(&instance, &SingleInstance::showRequested, &host, [&host] { host.showMainWindow(); });
    if (!host.start(QCoreApplication::arguments(), &error)) {
        std::fprintf(stderr, "brimbell: setup failed: %s\n", qUtf8Printable(error));
        return 1;
    }
    return app.exec();
}

} // namespace brimbell
