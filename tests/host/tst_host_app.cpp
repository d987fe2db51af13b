// SPDX-License-Identifier: MIT
// The host's start-up on a real display with a tray: the main window's
// sizes, start hidden, hide on close, the size rule, and the tray menu.
#include "host/commands/settings_files.h"
#include "host/host_bridge.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/shell/host_app.h"
#include "host/shell/tray_icon.h"
#include "tests/support/log_capture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace brimbell;

namespace {

// Stands in for the system's autostart entry and notes each call as one line of text, program and
// arguments joined by blanks, so a test can compare the whole entry at once. Its calls report
// success.
class RecordingAutostart : public Autostart {
public:
    bool enable(const QString& program, const QStringList& arguments, QString*) override {
        calls << (u"enable " % program % u' ' % arguments.join(u' '));
        return true;
    }
    bool disable(QString*) override {
        calls << QStringLiteral("disable");
        return true;
    }
    // The host is told that no entry exists, whatever was enabled before.
    bool isEnabled() const override { return false; }
    QStringList calls;
};

// Accepts a command and starts nothing, so no test can launch a program through it.
class NoRunner : public CommandRunner {
public:
    bool start(const QString&, QString*) override { return true; }
};

// Writes the settings file by hand, with the two fields no test varies fixed. lang goes in as it
// is, without JSON escaping, so it must not hold quotes or backslashes. One arg() call with three
// texts replaces them in a single pass.
QByteArray renderFile(bool miniWithRun, const QString& lang = QStringLiteral("zh-CN"),
                      bool runWithSystem = true) {
    return QStringLiteral("{\"delayMindMin\":5,\"lang\":\"%1\",\"runWithSystem\":%2,\"miniWithRun\":%3,"
                          "\"turnonAfterEdit\":true}")
        .arg(lang, runWithSystem ? QStringLiteral("true") : QStringLiteral("false"),
             miniWithRun ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The settings hold device pixels while Qt measures widgets in logical ones. At a ratio of 1.5 a
// saved width of 680 becomes 453 logical pixels, and 453 * 1.5 = 679.5 rounds back to 680.
QSize physicalSize(const QWidget* w) {
    const qreal dpr = w->devicePixelRatioF();
    return QSize(qRound(w->width() * dpr), qRound(w->height() * dpr));
}

} // namespace

// Tests that need a host run a real HostApp in this process. What would reach outside it is
// replaced by makeHost(): the settings directory, autostart, commands and exit. The order is files
// first, then makeHost(), then start(), since the settings are read at the start.
class TestHostApp : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Shared with the host, so the recorded calls can still be read after a host is gone.
    std::shared_ptr<RecordingAutostart> autostart_;
    // Exit codes the host asked for. The process does not end, so a test can show that no exit was
    // requested.
    QList<int> exits_;

    // The folder is not made until a file is written or the host asks for it, so a test that
    // writes nothing sees a first start.
    QString appDir() const { return dir_->filePath(QStringLiteral("app")); }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(appDir());
        QFile f(QDir(appDir()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker tells a file that cannot be opened, such as one never written, from an empty one.
    QByteArray readFile(const QString& name) const {
        QFile f(QDir(appDir()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Overrides the options that touch the system and keeps what else the caller set, such as
    // prepare and contentFactory. The exit callback refers to this object, so a host must not
    // outlive it.
    std::unique_ptr<HostApp> makeHost(HostOptions options = {}) {
        const QString dir = appDir();
        options.appDir = [dir] {
            QDir().mkpath(dir);
            return dir;
        };
        options.autostart = autostart_;
        options.commandRunner = std::make_shared<NoRunner>();
        options.programPath = [] { return QStringLiteral("/opt/brimbell/brimbell"); };
        options.exit = [this](int code) { exits_ << code; };
        return std::make_unique<HostApp>(std::move(options));
    }

    // Lets every task queued so far run (the queued show sequence included).
    static bool settle() {
        bool done = false;
        // The timer belongs to this local object. If the wait gives up after 5 seconds, the timer
        // goes with it and cannot write to done after the function has returned.
        QObject context;
        QTimer::singleShot(0, &context, [&done] { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 5000);
    }

    // Measured on the whole screen, panels included, and on the window with its frame: 680 x 420
    // on 1920 x 1080 belongs at 620,330 from the screen's corner. Two pixels are allowed for
    // rounding.
    static void centred(const QWidget* w) {
        const QRect screen = w->screen()->geometry();
        const QPoint expected =
            screen.topLeft() + QPoint((screen.width() - w->frameGeometry().width()) / 2,
                                      (screen.height() - w->frameGeometry().height()) / 2);
        QVERIFY2((w->frameGeometry().topLeft() - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("at %1,%2, expected %3,%4")
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void setupLinesAndDefaultWindow();
    void savedSizeIsRaised_data();
    void savedSizeIsRaised();
    void savedSizeBeyondTheScreenIsFitted_data();
    void savedSizeBeyondTheScreenIsFitted();
    void startHidden_data();
    void startHidden();
    void closeRequestHides();
    void resizeSavesAndMinimizeSkips();
    void trayMenuFollowsTheSettings_data();
    void trayMenuFollowsTheSettings();
    void trayMenuFollowsLanguageEvents();
    void trayMenuOpensBesideItsIcon_data();
    void trayMenuOpensBesideItsIcon();
    void trayQuitOnlyEmitsTheEvent();
    void startWithSystemRefreshedOnlyWhenOn();
    void contentFactoryFillsTheMainWindow();
    void languageFromPayload_data();
    void languageFromPayload();
};

// When this fails, Qt Test runs none of the tests that follow.
void TestHostApp::initTestCase() {
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "these tests need a display with a tray host");
}

// Runs before each test and before each row of a table, so every row starts with an empty
// directory, no recorded calls and no exits.
void TestHostApp::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    autostart_ = std::make_shared<RecordingAutostart>();
    exits_.clear();
}

void TestHostApp::setupLinesAndDefaultWindow() {
    test::LogCapture log;
    auto host = makeHost();
    // Other programs on the display may take the focus later; what counts
    // is that the show sequence gave it to the main window.
    bool focused = false;
    QObject watch; // ends the connection with this test function
    // The focus may change before the main window or its handle exists, so the pointer is tested
    // first. The lambda uses host, which outlives watch because it is declared before it.
    connect(qApp, &QGuiApplication::focusWindowChanged, &watch, [&](QWindow* w) {
        if (w && host->mainWindow() && w == host->mainWindow()->windowHandle())
            focused = true;
    });
    QString error;
    QVERIFY2(host->start({QStringLiteral("brimbell")}, &error), qPrintable(error));
    QCOMPARE(log.withPrefix(QStringLiteral("[setup]")),
             QStringList({QStringLiteral(
                              "[setup] render-setting: RenderSetting { delay_mind_min: 5, lang: \"zh-CN\", "
                              "run_with_system: true, mini_with_run: false, turnon_after_edit: true, "
                              "show_sidebar: true }"),
                          QStringLiteral("[setup] main-setting: MainSetting { width: 680, height: 420 }")}));
    HostWindow* main = host->mainWindow();
    QVERIFY(main);
    QCOMPARE(main->label(), QStringLiteral("main"));
    QCOMPARE(main->windowTitle(), QStringLiteral("Brimbell"));
    QVERIFY(main->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!main->isVisible()); // hidden until the queued show sequence runs
    QTRY_VERIFY(main->isVisible());
    QCOMPARE(physicalSize(main), QSize(680, 420));
    const qreal dpr = main->devicePixelRatioF();
    QCOMPARE(QSize(qRound(main->minimumWidth() * dpr), qRound(main->minimumHeight() * dpr)), QSize(560, 360));
    centred(main);
    QTRY_VERIFY(focused);
}

// Each side is raised on its own, to at least 560 and 360: 900x250 keeps its width and gets 360. A
// file that lacks a field is dropped as a whole, so its width of 1000 does not survive and the
// default 680x420 applies.
void TestHostApp::savedSizeIsRaised_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("400x300") << QByteArray("{\"width\":400,\"height\":300}") << QSize(560, 360);
    QTest::newRow("900x250") << QByteArray("{\"width\":900,\"height\":250}") << QSize(900, 360);
    QTest::newRow("1000x700") << QByteArray("{\"width\":1000,\"height\":700}") << QSize(1000, 700);
    QTest::newRow("negative") << QByteArray("{\"width\":-2147483648,\"height\":-1}") << QSize(560, 360);
    QTest::newRow("unreadable") << QByteArray("{\"width\":1000}") << QSize(680, 420);
}

void TestHostApp::savedSizeIsRaised() {
    QFETCH(QByteArray, file);
    QFETCH(QSize, expected);
    writeFile(QStringLiteral("main-setting.json"), file);
    auto host = makeHost();
    QString error;
    QVERIFY2(host->start({}, &error), qPrintable(error));
    QCOMPARE(physicalSize(host->mainWindow()), expected);
    QTRY_VERIFY(host->mainWindow()->isVisible());
    QCOMPARE(physicalSize(host->mainWindow()), expected);
    centred(host->mainWindow());
}

// 2147483647 is the largest 32-bit signed value, where adding or scaling up would overflow. The
// last two rows show that a side that fits is kept.
void TestHostApp::savedSizeBeyondTheScreenIsFitted_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::newRow("20000x20000") << qint64(20000) << qint64(20000);
    QTest::newRow("2147483647x2147483647") << qint64(2147483647) << qint64(2147483647);
    QTest::newRow("only too wide") << qint64(30000) << qint64(500);
    QTest::newRow("only too high") << qint64(700) << qint64(30000);
}

void TestHostApp::savedSizeBeyondTheScreenIsFitted() {
    // A 20000 x 20000 window opened at (-9040,-9460) with its title bar
    // off-screen and 1.7 GB of memory behind it.
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    writeFile(QStringLiteral("main-setting.json"),
              QStringLiteral("{\"width\":%1,\"height\":%2}").arg(width).arg(height).toUtf8());
    auto host = makeHost();
    QString error;
    QVERIFY2(host->start({}, &error), qPrintable(error));
    HostWindow* main = host->mainWindow();
    QTRY_VERIFY(main->isVisible());
    const QRect free = main->screen()->availableGeometry();
    // The minimum is applied first and the free area last, so the screen wins. With 1920 x 1040
    // free, 700x30000 becomes 700x1040.
    const QSize expected(int(std::min<qint64>(std::max<qint64>(width, 560), free.width())),
                         int(std::min<qint64>(std::max<qint64>(height, 360), free.height())));
    QCOMPARE(main->size(), expected);
    QVERIFY2(free.contains(main->frameGeometry()), qPrintable(QStringLiteral("at %1,%2 size %3x%4")
                                                                  .arg(main->frameGeometry().x())
                                                                  .arg(main->frameGeometry().y())
                                                                  .arg(main->frameGeometry().width())
                                                                  .arg(main->frameGeometry().height())));
    // What is stored is what the window got.
    const QSize applied = physicalSize(main);
    // Waited for, since the file holds the huge size at first.
    QTRY_COMPARE(readFile(QStringLiteral("main-setting.json")),
                 QStringLiteral("{\n  \"width\": %1,\n  \"height\": %2\n}")
                     .arg(applied.width())
                     .arg(applied.height())
                     .toUtf8());
}

// The window stays hidden when two things meet: --autostart among the arguments, at any place, and
// miniWithRun in the settings. The argument has to match exactly, case included and with nothing
// added.
void TestHostApp::startHidden_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("miniWithRun");
    QTest::addColumn<bool>("shown");
    const QString program = QStringLiteral("/opt/brimbell/brimbell");
    QTest::newRow("autostart, mini") << QStringList{program, QStringLiteral("--autostart")} << true << false;
    QTest::newRow("autostart among others")
        << QStringList{program, QStringLiteral("-x"), QStringLiteral("--autostart")} << true << false;
    QTest::newRow("autostart, not mini")
        << QStringList{program, QStringLiteral("--autostart")} << false << true;
    QTest::newRow("manual, mini") << QStringList{program} << true << true;
    QTest::newRow("prefix only") << QStringList{program, QStringLiteral("--autostart=1")} << true << true;
    QTest::newRow("other case") << QStringList{program, QStringLiteral("--AutoStart")} << true << true;
}

void TestHostApp::startHidden() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, miniWithRun);
    QFETCH(bool, shown);
    writeFile(QStringLiteral("render-setting.json"), renderFile(miniWithRun));
    auto host = makeHost();
    QString error;
    QVERIFY2(host->start(arguments, &error), qPrintable(error));
    // Waiting for visibility cannot prove that a window stays hidden. settle() lets the queued
    // show sequence have its turn, after which the state can be judged.
    QVERIFY(settle());
    QCOMPARE(host->mainWindow()->isVisible(), shown);
    QVERIFY(host->tray() && host->tray()->systemTrayIcon()->isVisible());
    if (!shown) {
        // The tray's "open" brings it up, centred.
        host->tray()->activateItem(QStringLiteral("open"));
        QTRY_VERIFY(host->mainWindow()->isVisible());
        centred(host->mainWindow());
    }
}

// Two ways to close are tried, the window's own close() and the close_window command. Both only
// hide it: the same window object remains and no exit is asked for.
void TestHostApp::closeRequestHides() {
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({}, &error));
    HostWindow* main = host->mainWindow();
    QTRY_VERIFY(main->isVisible());

    QVERIFY(!main->close());     // the close is cancelled ...
    QVERIFY(!main->isVisible()); // ... and the window hidden
    QVERIFY(settle());
    QCOMPARE(host->mainWindow(), main);
    QVERIFY(host->tray()->systemTrayIcon()->isVisible());

    host->showMainWindow();
    QTRY_VERIFY(main->isVisible());
    bool answered = false;
    host->bridge().invoke(QStringLiteral("close_window"), {{QStringLiteral("label"), QStringLiteral("main")}},
                          [&](const HostResult&) { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(!main->isVisible());
    QCOMPARE(host->mainWindow(), main);
    QVERIFY(exits_.isEmpty());
}

void TestHostApp::resizeSavesAndMinimizeSkips() {
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({}, &error));
    HostWindow* main = host->mainWindow();
    QTRY_VERIFY(main->isVisible());

    const qreal dpr = main->devicePixelRatioF();
    // The file is in device pixels, so the wanted 720x480 is divided by the ratio first.
    main->resize(qRound(720 / dpr), qRound(480 / dpr));
    QTRY_COMPARE(readFile(QStringLiteral("main-setting.json")),
                 QByteArray("{\n  \"width\": 720,\n  \"height\": 480\n}"));

    test::LogCapture log;
    main->setWindowState(main->windowState() | Qt::WindowMinimized);
    // A minimized window is seen here as 0x0. Saving that would lose the user's size, so it is
    // skipped and the file keeps 720x480.
    QTRY_COMPARE(log.withPrefix(QStringLiteral("[save_main_window_size]")),
                 QStringList{QStringLiteral("[save_main_window_size] skip invalid size: 0x0")});
    QCOMPARE(readFile(QStringLiteral("main-setting.json")),
             QByteArray("{\n  \"width\": 720,\n  \"height\": 480\n}"));

    // The show sequence unminimizes.
    host->showMainWindow();
    QTRY_VERIFY(!main->isMinimized() && main->isVisible());
}

// Only the exact text zh-TW gives the traditional label; the other values fall back to the
// simplified one. An empty file column means that no file is written.
void TestHostApp::trayMenuFollowsTheSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("open");
    QTest::newRow("zh-TW") << renderFile(false, QStringLiteral("zh-TW")) << QStringLiteral("打開");
    QTest::newRow("zh-CN") << renderFile(false, QStringLiteral("zh-CN")) << QStringLiteral("打开");
    QTest::newRow("no file") << QByteArray() << QStringLiteral("打开");
    QTest::newRow("zh-tw lower case") << renderFile(false, QStringLiteral("zh-tw")) << QStringLiteral("打开");
    QTest::newRow("empty") << renderFile(false, QString()) << QStringLiteral("打开");
}

void TestHostApp::trayMenuFollowsTheSettings() {
    QFETCH(QByteArray, file);
    QFETCH(QString, open);
    if (!file.isEmpty())
        writeFile(QStringLiteral("render-setting.json"), file);
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({}, &error));
    TrayIcon* tray = host->tray();
    QVERIFY(tray);
    QCOMPARE(tray->id(), QStringLiteral("main"));
    QCOMPARE(tray->systemTrayIcon()->toolTip(), QStringLiteral("Brimbell"));
    QVERIFY(!tray->systemTrayIcon()->icon().isNull());
    QCOMPARE(tray->systemTrayIcon()->contextMenu(), tray->menu());
    const QList<QAction*> actions = tray->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->objectName(), QStringLiteral("open"));
    QCOMPARE(actions.at(0)->text(), open);
    QCOMPARE(actions.at(1)->objectName(), QStringLiteral("quit"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("退出"));
    for (QAction* a : actions) {
        QVERIFY(a->isEnabled());
        QVERIFY(a->shortcut().isEmpty());
    }
}

void TestHostApp::trayMenuOpensBesideItsIcon_data() {
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QPoint>("expected");
    // Screen 0,0 1920x1080; menu 120x60.
    // The fault: opened at the cursor, the menu covered the icon it came from.
    QTest::newRow("bottom panel") << QRect(1800, 1056, 24, 24) << QPoint(1800, 1056 - 60);
    // There is no room above an icon at y 0, so the menu goes below it, at 0 + 24.
    QTest::newRow("top panel") << QRect(1800, 0, 24, 24) << QPoint(1800, 24);
    // Starting at x 1900 the menu would end at 2020, so it is moved left until it ends at 1920.
    QTest::newRow("at the right edge") << QRect(1900, 1056, 20, 24) << QPoint(1920 - 120, 1056 - 60);
    // Without an icon rectangle the cursor's position is used as it is.
    QTest::newRow("platform does not tell") << QRect() << QPoint(1810, 1060);
}

void TestHostApp::trayMenuOpensBesideItsIcon() {
    QFETCH(QRect, icon);
    QFETCH(QPoint, expected);
    const QSize menu(120, 60);
    const QPoint at = TrayIcon::menuPosition(icon, menu, QRect(0, 0, 1920, 1080), QPoint(1810, 1060));
    QCOMPARE(at, expected);
    // The rectangles may touch: in the bottom panel case the menu covers y 996 to 1055 and the
    // icon begins at 1056.
    if (icon.isValid())
        QVERIFY(!QRect(at, menu).intersects(icon));
}

void TestHostApp::trayMenuFollowsLanguageEvents() {
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({}, &error));
    // Looks the entry up anew each time. The menu is rebuilt when the language changes, so a kept
    // action would belong to the old one.
    const auto openText = [&host] { return host->tray()->menu()->actions().value(0)->text(); };
    QCOMPARE(openText(), QStringLiteral("打开"));

    host->bridge().emitEvent(QStringLiteral("tray-language-changed"), QStringLiteral("zh-TW"));
    QTRY_COMPARE(openText(), QStringLiteral("打開"));
    // The tray icon has to be handed the rebuilt menu, or it would open the former one.
    QCOMPARE(host->tray()->systemTrayIcon()->contextMenu(), host->tray()->menu());
    host->bridge().emitEvent(QStringLiteral("tray-language-changed"), QStringLiteral("zh-CN"));
    QTRY_COMPARE(openText(), QStringLiteral("打开"));
    host->bridge().emitEvent(QStringLiteral("tray-language-changed"), QStringLiteral("zh-TW"));
    QTRY_COMPARE(openText(), QStringLiteral("打開"));
    // Sent after zh-TW, so that falling back to the simplified label shows as a change.
    host->bridge().emitEvent(QStringLiteral("tray-language-changed"), QStringLiteral("en-US"));
    QTRY_COMPARE(openText(), QStringLiteral("打开"));
    // The listener does not write the settings.
    QCOMPARE(readFile(QStringLiteral("render-setting.json")), QByteArray("<missing>"));
    // The rebuilt menu still works.
    host->tray()->menu()->actions().value(0)->trigger();
    QTRY_VERIFY(host->mainWindow()->isVisible());
}

void TestHostApp::trayQuitOnlyEmitsTheEvent() {
    // Together with --autostart this keeps the window hidden, so the last check can tell that the
    // quit entry does not bring it up.
    writeFile(QStringLiteral("render-setting.json"), renderFile(true));
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({QStringLiteral("--autostart")}, &error));
    QList<QJsonValue> payloads;
    host->bridge().listen(QStringLiteral("tray-quit-requested"), [&](const QJsonValue& v) { payloads << v; });
    host->tray()->menu()->actions().value(1)->trigger();
    // Quitting is left to whoever listens: the host sends one event with a null payload and does
    // not exit itself.
    QTRY_COMPARE(payloads.size(), 1);
    QVERIFY(payloads.at(0).isNull());
    QVERIFY(exits_.isEmpty());
    QVERIFY(!host->mainWindow()->isVisible());
}

void TestHostApp::startWithSystemRefreshedOnlyWhenOn() {
    {
        auto host = makeHost();
        QString error;
        QVERIFY(host->start({}, &error));
        // No file means the default, run with system on, so the entry is written at start with
        // --autostart added.
        QCOMPARE(autostart_->calls, QStringList{QStringLiteral("enable /opt/brimbell/brimbell --autostart")});
    }
    autostart_->calls.clear();
    {
        // Started against another service, the entry keeps it.
        auto host = makeHost();
        QString error;
        QVERIFY(host->start({QStringLiteral("/opt/brimbell/brimbell"), QStringLiteral("--service-url"),
                             QStringLiteral("http://127.0.0.1:9")},
                            &error));
        QCOMPARE(autostart_->calls,
                 QStringList{QStringLiteral(
                     "enable /opt/brimbell/brimbell --autostart --service-url http://127.0.0.1:9")});
    }
    autostart_->calls.clear();
    writeFile(QStringLiteral("render-setting.json"), renderFile(false, QStringLiteral("zh-CN"), false));
    auto host = makeHost();
    QString error;
    QVERIFY(host->start({}, &error));
    // Off at start means nothing is done, not even a removal.
    QVERIFY(autostart_->calls.isEmpty());
}

// Follows the order of start-up and shut-down. prepare runs when the commands exist but no window
// does, then the factory fills the window, both before start() returns.
void TestHostApp::contentFactoryFillsTheMainWindow() {
    HostOptions options;
    QStringList seen;
    QStringList gone;
    options.prepare = [&](HostApp& host) {
        seen << QStringLiteral("prepare");
        QVERIFY(host.bridge().hasCommand(QStringLiteral("quit_app")));
        QVERIFY(!host.mainWindow());
        auto* longLived = new QObject(host.scope());
        connect(longLived, &QObject::destroyed, this, [&gone] { gone << QStringLiteral("scope"); });
    };
    options.contentFactory = [&seen, &gone, this](HostWindow& window, HostBridge& bridge, WindowShell&) {
        connect(&window, &QObject::destroyed, this, [&gone] { gone << QStringLiteral("window"); });
        seen << window.label();
        QVERIFY(bridge.hasCommand(QStringLiteral("read_setting")));
        window.setContent(new QLabel(QStringLiteral("page")));
    };
    auto host = makeHost(std::move(options));
    QString error;
    QVERIFY(host->start({}, &error));
    QCOMPARE(seen, QStringList({QStringLiteral("prepare"), QStringLiteral("main")}));
    HostWindow* main = host->mainWindow();
    QVERIFY(qobject_cast<QLabel*>(main->content()));
    QTRY_VERIFY(main->isVisible());
    // The page fills the window; thin strips along the frameless edges stay
    // above it for resizing.
    QCOMPARE(main->childAt(main->width() / 2, main->height() / 2), main->content());
    // childAt() returns the topmost child at a point. The points are the top left corner, the top
    // edge, the right edge and the bottom right corner, just inside the window.
    for (const QPoint& p :
         {QPoint(1, 1), QPoint(main->width() / 2, 1), QPoint(main->width() - 2, main->height() / 2),
          QPoint(main->width() - 2, main->height() - 2)}) {
        QWidget* at = main->childAt(p);
        QVERIFY(at);
        QCOMPARE(at->objectName(), QStringLiteral("resize-grip"));
    }
    host.reset();
    // The window goes before the scope, so a page can use objects from prepare until its own end.
    QCOMPARE(gone, QStringList({QStringLiteral("window"), QStringLiteral("scope")}));
}

void TestHostApp::languageFromPayload_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("lang");
    QTest::newRow("text") << QJsonValue(QStringLiteral("zh-TW")) << QStringLiteral("zh-TW");
    QTest::newRow("quoted inside") << QJsonValue(QStringLiteral("\"zh-TW\""))
                                   << QStringLiteral("\\\"zh-TW\\");
    QTest::newRow("number") << QJsonValue(5) << QStringLiteral("5");
    QTest::newRow("null") << QJsonValue() << QStringLiteral("null");
}

void TestHostApp::languageFromPayload() {
    QFETCH(QJsonValue, payload);
    QFETCH(QString, lang);
    QCOMPARE(TrayIcon::languageFromPayload(payload), lang);
}

QTEST_MAIN(TestHostApp)
#include "tst_host_app.moc"
