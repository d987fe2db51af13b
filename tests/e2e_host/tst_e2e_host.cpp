// SPDX-License-Identifier: MIT
// The built brimbell program started as a user would: one instance per
// user, the hand-over of a second launch, a crashed instance's leftovers,
// and a start before there is a tray.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// Waits in real time: QTRY_* counts its steps, not the time its condition
// takes, and these conditions ask other programs.
#define WAIT_UNTIL(expr, ms) QVERIFY2(QTest::qWaitFor([&] { return bool(expr); }, ms), #expr)

namespace {

QString programPath() {
    return QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(QStringLiteral("bin/brimbell"));
}

// One user's environment: its own data and config folders.
class UserHome {
public:
    UserHome() {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), dir_.path());
        env_.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    }

    QString appDir() const { return dir_.filePath(QStringLiteral("data/com.brimbell.app")); }
    QProcessEnvironment& env() { return env_; }

    void writeRenderSetting(bool miniWithRun) {
        QDir().mkpath(appDir());
        QFile f(QDir(appDir()).filePath(QStringLiteral("render-setting.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            QByteArray("{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":false,\"miniWithRun\":") +
            (miniWithRun ? "true" : "false") + ",\"turnonAfterEdit\":true}");
    }

    std::unique_ptr<QProcess> launch(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setProgram(programPath());
        p->setArguments(args);
        p->start();
        return p;
    }

    // The socket a running instance of this user listens on.
    QString socketPath() const {
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(appDir().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        QString runtime = env_.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty())
            runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return QDir(runtime).filePath(u"brimbell-" % key % u".sock");
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

// Everything the process printed on standard output so far.
QString outputOf(QProcess& p, QByteArray& buffer) {
    buffer += p.readAllStandardOutput();
    return QString::fromUtf8(buffer);
}

// The output of a short helper program; nullopt when it failed.
std::optional<QString> runTool(const QString& program, const QStringList& args) {
    QProcess x;
    x.start(program, args);
    if (!x.waitForFinished(5000) || x.exitStatus() != QProcess::NormalExit || x.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(x.readAllStandardOutput());
}

// What a helper printed, whatever its exit code: a window search walks every
// window of the display, and one that other tests destroy meanwhile makes
// it end with an error after it printed what it found. display: another X
// display than the test's own, when given.
QString run(const QString& program, const QStringList& args, const QString& display = QString()) {
    QProcess x;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        x.setProcessEnvironment(env);
    }
    x.start(program, args);
    x.waitForFinished(5000);
    return QString::fromUtf8(x.readAllStandardOutput());
}

// A visible main window of the process: titled "Brimbell" and at least the
// minimum size (the tray icon's own little window has the title too).
bool hasVisibleWindow(qint64 pid, const QString& display = QString()) {
    const QStringList ids =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
             QStringLiteral("^Brimbell$")},
            display)
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, display);
        int width = 0;
        int height = 0;
        for (const QString& line : shell.split(u'\n')) {
            if (line.startsWith(u"WIDTH="))
                width = line.mid(6).toInt();
            else if (line.startsWith(u"HEIGHT="))
                height = line.mid(7).toInt();
        }
        // Window ids are reused between clients: make sure it is still ours.
        if (width >= 560 && height >= 360 &&
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), id}, display).trimmed() ==
                QString::number(pid))
            return true;
    }
    return false;
}

// The little window the tray host embeds for the process's icon.
QString trayWindowOf(qint64 pid, const QString& display = QString()) {
    const QStringList ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid)},
                                display)
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, display);
        if (shell.contains(QStringLiteral("WIDTH=")) && !shell.contains(QStringLiteral("WIDTH=0"))) {
            int width = 0;
            for (const QString& line : shell.split(u'\n')) {
                if (line.startsWith(u"WIDTH="))
                    width = line.mid(6).toInt();
            }
            if (width > 0 && width <= 64)
                return id;
        }
    }
    return QString();
}

// An X display of the test's own, without a tray host: Xvfb picks a free
// display number and names it on its standard output.
class PrivateDisplay {
public:
    PrivateDisplay() {
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        xvfb_.start();
        QByteArray out;
        (void)QTest::qWaitFor(
            [&] {
                out += xvfb_.readAllStandardOutput();
                return out.contains('\n') || xvfb_.state() == QProcess::NotRunning;
            },
            15000);
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            name_ = u':' + QString::number(number);
    }
    ~PrivateDisplay() {
        for (QProcess* p : {&trayer_, &xvfb_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }
    QString name() const { return name_; }
    void startTrayHost() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        trayer_.setProcessEnvironment(env);
        trayer_.start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                       QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                       QStringLiteral("32")});
    }
    bool trayHostRuns() const { return trayer_.state() == QProcess::Running; }

private:
    QProcess xvfb_;
    QProcess trayer_;
    QString name_;
};

void stop(QProcess* p) {
    if (p && p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
}

} // namespace

class TestE2eHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secondLaunchShowsTheFirst_data();
    void secondLaunchShowsTheFirst();
    void trayClickShowsTheHiddenWindow();
    void simultaneousLaunchesLeaveOne();
    void crashLeftoversDoNotBlock();
    void startsBeforeTheTrayHostAndGetsItsIconLater();
    void normalStartWithoutATrayShowsTheWindow();
};

void TestE2eHost::initTestCase() {
    QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed");
    QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "a display with a tray host is needed");
}

void TestE2eHost::secondLaunchShowsTheFirst_data() {
    QTest::addColumn<QStringList>("secondArgs");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("--autostart") << QStringList{QStringLiteral("--autostart")};
}

void TestE2eHost::secondLaunchShowsTheFirst() {
    QFETCH(QStringList, secondArgs);
    UserHome home;
    home.writeRenderSetting(true);
    // Started by the system with miniWithRun: hidden, in the tray.
    auto first = home.launch({QStringLiteral("--autostart")});
    QByteArray firstOut;
    WAIT_UNTIL(outputOf(*first, firstOut).contains(QStringLiteral("[setup] main-setting: ")), 15000);
    QVERIFY(
        outputOf(*first, firstOut).startsWith(QStringLiteral("[setup] render-setting: RenderSetting { ")));
    QVERIFY(!hasVisibleWindow(first->processId()));

    auto second = home.launch(secondArgs);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(!second->readAllStandardOutput().contains("[setup]"), "the second launch ran the setup");

    WAIT_UNTIL(hasVisibleWindow(first->processId()), 10000);
    QCOMPARE(first->state(), QProcess::Running);
    stop(first.get());
}

void TestE2eHost::trayClickShowsTheHiddenWindow() {
    UserHome home;
    home.writeRenderSetting(true);
    auto p = home.launch({QStringLiteral("--autostart")});
    QByteArray out;
    WAIT_UNTIL(outputOf(*p, out).contains(QStringLiteral("[setup] main-setting: ")), 15000);
    QString tray;
    WAIT_UNTIL(!(tray = trayWindowOf(p->processId())).isEmpty(), 10000);
    QVERIFY(!hasVisibleWindow(p->processId()));
    QVERIFY(runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--window"), tray, QStringLiteral("8"),
                     QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")}));
    WAIT_UNTIL(hasVisibleWindow(p->processId()), 10000);
    stop(p.get());
}

void TestE2eHost::simultaneousLaunchesLeaveOne() {
    UserHome home;
    home.writeRenderSetting(false);
    auto a = home.launch({});
    auto b = home.launch({});
    WAIT_UNTIL(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 15000);
    QProcess* ended = a->state() == QProcess::NotRunning ? a.get() : b.get();
    QProcess* running = ended == a.get() ? b.get() : a.get();
    QCOMPARE(ended->exitCode(), 0);
    QVERIFY(!ended->readAllStandardOutput().contains("[setup]"));
    QByteArray out;
    WAIT_UNTIL(outputOf(*running, out).contains(QStringLiteral("[setup] main-setting: ")), 15000);
    WAIT_UNTIL(hasVisibleWindow(running->processId()), 10000);
    QCOMPARE(running->state(), QProcess::Running);
    stop(running);
}

void TestE2eHost::crashLeftoversDoNotBlock() {
    UserHome home;
    home.writeRenderSetting(false);
    auto first = home.launch({});
    QByteArray out;
    WAIT_UNTIL(outputOf(*first, out).contains(QStringLiteral("[setup] main-setting: ")), 15000);
    first->kill(); // a crash: no clean-up of the lock or the socket
    QVERIFY(first->waitForFinished(5000));
    QVERIFY2(QFile::exists(home.socketPath()), qPrintable(home.socketPath()));

    auto next = home.launch({});
    QByteArray nextOut;
    WAIT_UNTIL(outputOf(*next, nextOut).contains(QStringLiteral("[setup] main-setting: ")), 15000);
    QCOMPARE(next->state(), QProcess::Running);
    // And it is reachable: a further launch hands over to it.
    auto another = home.launch({});
    QVERIFY(another->waitForFinished(15000));
    QCOMPARE(another->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
    stop(next.get());
}

void TestE2eHost::startsBeforeTheTrayHostAndGetsItsIconLater() {
    // A start with the system before the panel is up: setup used to fail
    // with exit code 1, and no alarm rang that session.
    PrivateDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not name a display");
    UserHome home;
    home.writeRenderSetting(true);
    home.env().insert(QStringLiteral("DISPLAY"), display.name());
    auto p = home.launch({QStringLiteral("--autostart")});
    QByteArray out;
    const QString warning = QStringLiteral("[setup] no notification area (system tray) yet");
    WAIT_UNTIL(outputOf(*p, out).contains(warning) || p->state() == QProcess::NotRunning, 15000);
    QCOMPARE(p->state(), QProcess::Running);
    QCOMPARE(outputOf(*p, out).count(warning), 1);
    QVERIFY(!hasVisibleWindow(p->processId(), display.name())); // hidden, as asked
    QVERIFY(trayWindowOf(p->processId(), display.name()).isEmpty());

    display.startTrayHost();
    WAIT_UNTIL(display.trayHostRuns(), 10000);
    WAIT_UNTIL(!trayWindowOf(p->processId(), display.name()).isEmpty(), 15000);
    QCOMPARE(p->state(), QProcess::Running);

    // Launching it again is the way back to the hidden window, tray or not.
    auto again = home.launch({});
    QVERIFY(again->waitForFinished(15000));
    QCOMPARE(again->exitCode(), 0);
    WAIT_UNTIL(hasVisibleWindow(p->processId(), display.name()), 10000);
    stop(p.get());
}

void TestE2eHost::normalStartWithoutATrayShowsTheWindow() {
    // Started by hand on a desktop without a notification area: the window
    // shows even with "start hidden" on, since no icon could bring it back.
    PrivateDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not name a display");
    UserHome home;
    home.writeRenderSetting(true);
    home.env().insert(QStringLiteral("DISPLAY"), display.name());
    auto p = home.launch({});
    QByteArray out;
    // A loaded machine can take its time; on failure the program's own lines say why.
    QVERIFY2(QTest::qWaitFor([&] { return bool(hasVisibleWindow(p->processId(), display.name())); }, 30000),
             qPrintable(outputOf(*p, out)));
    QCOMPARE(p->state(), QProcess::Running);
    stop(p.get());
}

QTEST_GUILESS_MAIN(TestE2eHost)
#include "tst_e2e_host.moc"
