// SPDX-License-Identifier: MIT
// The whole product as a user meets it: the built brimbell-service (SQLite,
// codes in its outbox) and the built brimbell program with a fresh profile,
// on the test display. Every step is done with the mouse and keyboard
// (xdotool) and checked on what is on screen: the program's X windows and
// the texts a screen reader gets from its accessibility tree (AT-SPI, read
// by product/atspi_dump.py). Each step is one test function; once a step
// fails the later ones are skipped, and a screenshot and the accessibility
// tree of the failing step are kept in the artefacts folder printed at start.
//
// The walk: first start and the login panel opens by itself; the code from
// the outbox and sign in; a day alarm for the next minute through the add
// drawer, seen in its list and in today's drawer; it rings at its minute
// with its popup in the corner and its sound on the null sink; "稍后提醒"
// rings it again after the delay; a pomodoro focus phase ends with its
// popup; one alarm of each other kind; a calendar reminder for later today,
// seen in its day's drawer and in today's drawer; a class bell on the
// built-in timetable, seen in the course alarm drawer; "退出" from the tray
// menu asks, and the program ends with exit code 0.
#include "tests/support/program_process.h"
#include "tests/support/service_process.h"
#include "tests/support/x_windows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

using namespace xwindows;

namespace {

constexpr int kWaitMs = 20000;
// The program's one-second beats and whole-minute delays run this many times
// faster (a test option of the program): a 25-minute focus phase lasts 15 s,
// the 5-minute "稍后提醒" delay 3 s. Alarms still ring at their wall-clock minute.
constexpr int kBeatFactor = 100;
const QString kTodayEmpty = QStringLiteral("要么没闹~ 要么闹完了~");

// One object of the accessibility tree that is on show.
struct Node {
    QString role;
    QString name;
    QRect box;
    QString text;
};

QString describe(const QList<Node>& nodes) {
    QString out;
    for (const Node& n : nodes)
        out += QStringLiteral("%1 | %2 | %3,%4 %5x%6 | %7\n")
                   .arg(n.role, n.name)
                   .arg(n.box.x())
                   .arg(n.box.y())
                   .arg(n.box.width())
                   .arg(n.box.height())
                   .arg(n.text);
    return out;
}

} // namespace

class TestE2eProduct : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void firstStartOpensTheLoginPanel();
    void signInWithTheMailedCode();
    void addDayAlarmForTheNextMinute();
    void alarmRingsAtItsMinuteWithPopupAndSound();
    void laterRingsAgainAfterTheDelay();
    void pomodoroFocusPhaseEndsWithItsPopup();
    void addOneAlarmOfEachOtherKind();
    void addCalendarReminderForToday();
    void addClassBell();
    void quitFromTheTrayAsksAndEndsWithZero();

private:
    // The accessibility tree of the program as a screen reader reads it now.
    QList<Node> tree() const;
    // Waits until some node on show satisfies the test; returns it.
    std::optional<Node> waitFor(const std::function<bool(const Node&)>& test, int ms = kWaitMs);
    std::optional<Node> waitForNamed(const QString& role, const QString& name, int ms = kWaitMs) {
        return waitFor([&](const Node& n) { return n.role == role && n.name == name; }, ms);
    }
    bool showing(const std::function<bool(const Node&)>& test) const;
    std::optional<Node> boxUnder(const QString& label);
    std::optional<Node> boxRightOf(const QString& label);
    int ringsOf(const QString& name);
    void closeDrawer();
    // Waits until the add drawer (its title label, not the "+" button of the
    // same name) is gone.
    bool addDrawerClosed() {
        return QTest::qWaitFor(
            [&] {
                return !showing([](const Node& n) {
                    return n.role == QStringLiteral("label") && n.name == QStringLiteral("添加闹钟");
                });
            },
            kWaitMs);
    }
    void openNav(const QString& name);
    void click(const QRect& box, int button = 1);
    void typeText(const QString& text);
    void key(const QString& keys);
    QString output() { return program_.output(); }
    bool waitForOutput(const QString& line, int ms = kWaitMs) { return program_.waitForOutput(line, ms); }
    void keepArtefacts(const QString& step);

    brimbell::test::ServiceProcess service_;
    QTemporaryDir home_;
    QString busAddress_;
    QProcess bus_;
    brimbell::test::ProgramProcess program_;
    QString artefacts_;
    bool broken_ = false;
    QString name_ = QStringLiteral("E2E wake up");
    QDateTime due_;
};

QList<Node> TestE2eProduct::tree() const {
    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    dump.setProcessEnvironment(env);
    dump.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(BRIMBELL_ATSPI_DUMP), QString::number(program_.pid())});
    dump.waitForFinished(15000);
    QList<Node> nodes;
    for (const QString& line :
         QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() < 4)
            continue;
        const QStringList b = f.at(2).split(u',');
        if (b.size() != 4)
            continue;
        nodes.append({f.at(0), f.at(1),
                      QRect(b.at(0).toInt(), b.at(1).toInt(), b.at(2).toInt(), b.at(3).toInt()), f.at(3)});
    }
    return nodes;
}

std::optional<Node> TestE2eProduct::waitFor(const std::function<bool(const Node&)>& test, int ms) {
    std::optional<Node> found;
    (void)QTest::qWaitFor(
        [&] {
            for (const Node& n : tree())
                if (test(n)) {
                    found = n;
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

bool TestE2eProduct::showing(const std::function<bool(const Node&)>& test) const {
    for (const Node& n : tree())
        if (test(n))
            return true;
    return false;
}

void TestE2eProduct::click(const QRect& box, int button) {
    const QPoint c = box.center();
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(c.x()),
         QString::number(c.y()), QStringLiteral("click"), QString::number(button)});
}

void TestE2eProduct::typeText(const QString& text) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void TestE2eProduct::key(const QString& keys) {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

void TestE2eProduct::keepArtefacts(const QString& step) {
    QDir().mkpath(artefacts_);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   QDir(artefacts_).filePath(step + QStringLiteral(".png"))});
    QFile f(QDir(artefacts_).filePath(step + QStringLiteral(".txt")));
    if (f.open(QIODevice::WriteOnly))
        f.write((describe(tree()) + QStringLiteral("\n--- program output\n") + output()).toUtf8());
    qWarning().noquote() << "screenshot and accessibility tree of the failed step in" << artefacts_;
}

void TestE2eProduct::initTestCase() {
    QVERIFY(home_.isValid());
    artefacts_ = qEnvironmentVariable("BRIMBELL_ARTEFACTS");
    if (artefacts_.isEmpty())
        artefacts_ =
            QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(QStringLiteral("Testing/artefacts"));
    artefacts_ = QDir(artefacts_)
                     .filePath(QStringLiteral("tst_e2e_product-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    qInfo().noquote() << "artefacts of a failed step go to" << artefacts_;

    QVERIFY2(service_.start(), qPrintable(service_.error()));

    // A session bus of the program's own, as a desktop session has, that
    // starts only the accessibility bus: no credential store on it, so the
    // program keeps its token in its own profile and no token of another
    // test signs it in.
    const QString services = home_.filePath(QStringLiteral("dbus-services"));
    QVERIFY(QDir().mkpath(services));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                        QDir(services).filePath(QStringLiteral("org.a11y.Bus.service"))));
    busAddress_ = QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("bus"));
    QFile standard(QStringLiteral("/usr/share/dbus-1/session.conf"));
    QVERIFY(standard.open(QIODevice::ReadOnly));
    QString conf = QString::fromUtf8(standard.readAll());
    conf.replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                 QStringLiteral("<listen>%1</listen>").arg(busAddress_));
    conf.replace(QStringLiteral("<standard_session_servicedirs />"),
                 QStringLiteral("<servicedir>%1</servicedir>").arg(services));
    QVERIFY(conf.contains(services));
    QFile config(home_.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(conf.toUtf8());
    config.close();
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(bus_.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(home_.filePath(QStringLiteral("bus"))); }, 10000));

    program_.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    program_.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    program_.setEnv(QStringLiteral("BRIMBELL_SERVICE_URL"), service_.url().toString());
    program_.setEnv(QStringLiteral("BRIMBELL_TEST_BEAT_FACTOR"), QString::number(kBeatFactor));
    QVERIFY2(program_.start(), qPrintable(program_.error()));
    QVERIFY2(waitForOutput(QStringLiteral("[test] beats and minute delays %1 times faster").arg(kBeatFactor)),
             qPrintable(output()));
}

void TestE2eProduct::cleanup() {
    if (QTest::currentTestFailed()) {
        broken_ = true;
        keepArtefacts(QString::fromLatin1(QTest::currentTestFunction()));
    }
}

void TestE2eProduct::cleanupTestCase() {
    program_.kill();
    if (bus_.state() != QProcess::NotRunning) {
        bus_.terminate();
        bus_.waitForFinished(5000);
    }
}

#define SKIP_IF_BROKEN()                                                                                     \
    if (broken_)                                                                                             \
    QSKIP("an earlier step failed")

void TestE2eProduct::firstStartOpensTheLoginPanel() {
    SKIP_IF_BROKEN();
    // The main window: 680 x 420, titled Brimbell, in the middle of the screen.
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
                for (const QString& id : program_.windows()) {
                    const auto g = geometryOf(id);
                    if (g && g->width == 680 && g->height == 420 &&
                        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed() ==
                            QStringLiteral("Brimbell"))
                        return true;
                }
                return false;
            },
            kWaitMs),
        qPrintable(output()));
    QVERIFY(waitForNamed(QStringLiteral("page tab"), QStringLiteral("甲")));
    // Nobody has signed in: the service refuses the first queries, and the
    // login panel comes up by itself.
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("登录")));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("E-Mail：")));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("验证码：")));
    QVERIFY(waitForNamed(QStringLiteral("push button"), QStringLiteral("获取")));
}

// The text box on the right of a form's label.
std::optional<Node> TestE2eProduct::boxRightOf(const QString& label) {
    const std::optional<Node> caption = waitForNamed(QStringLiteral("label"), label);
    if (!caption)
        return std::nullopt;
    return waitFor([&](const Node& n) {
        return n.role == QStringLiteral("text") && n.box.top() == caption->box.top() &&
               n.box.left() > caption->box.right();
    });
}

// How often the program has rung the alarm of that name so far.
int TestE2eProduct::ringsOf(const QString& name) {
    return int(output().count(QStringLiteral("[runner] showAlarm -> ") + name + QStringLiteral(" id:")));
}

// The close button at the top right of the drawer on show, and the drawer gone.
void TestE2eProduct::closeDrawer() {
    const auto close = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("关闭") &&
               n.box.top() < 360 && n.box.left() > 1200 && n.box.left() < 1280;
    });
    QVERIFY(close);
    const int before = int(tree().size());
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return tree().size() < before; }, kWaitMs));
}

// The text box right under a label, as a user finds it.
std::optional<Node> TestE2eProduct::boxUnder(const QString& label) {
    const std::optional<Node> caption = waitForNamed(QStringLiteral("label"), label);
    if (!caption)
        return std::nullopt;
    return waitFor([&](const Node& n) {
        return n.role == QStringLiteral("text") && n.box.top() >= caption->box.bottom() &&
               n.box.top() - caption->box.bottom() < 40 && n.box.left() == caption->box.left();
    });
}

void TestE2eProduct::signInWithTheMailedCode() {
    SKIP_IF_BROKEN();
    const QString account = QStringLiteral("walk.user@mail.example");
    const auto mail = boxUnder(QStringLiteral("E-Mail："));
    QVERIFY(mail);
    click(mail->box);
    typeText(account);
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == account; }));

    const auto get = waitForNamed(QStringLiteral("push button"), QStringLiteral("获取"));
    QVERIFY(get);
    click(get->box);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service_.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    const auto codeBox = boxUnder(QStringLiteral("验证码："));
    QVERIFY(codeBox);
    click(codeBox->box);
    typeText(code);
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == code; }));

    // The panel's wide button (its title is a label of the same text).
    const auto login = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("登录") &&
               n.box.width() > 200;
    });
    QVERIFY(login);
    click(login->box);
    // Signed in: the panel slides away and the main window is all there is.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return !showing([](const Node& n) { return n.name == QStringLiteral("验证码："); }); },
                 kWaitMs),
             qPrintable(output()));
    QVERIFY(waitForNamed(QStringLiteral("page tab"), QStringLiteral("甲")));
}

void TestE2eProduct::addDayAlarmForTheNextMinute() {
    SKIP_IF_BROKEN();
    // Ten seconds at least to fill in the form before the alarm's minute.
    QVERIFY(QTest::qWaitFor([] { return QTime::currentTime().second() < 45; }, 20000));
    const QDateTime now = QDateTime::currentDateTime();
    due_ = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    const QString hhmm = due_.toString(QStringLiteral("HH:mm"));

    // The round add button at the foot of the list.
    const auto add = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.box.width() == 40 && n.box.height() == 40 &&
               n.box.top() > 600;
    });
    QVERIFY(add);
    click(add->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("添加闹钟")));
    QVERIFY(waitForNamed(QStringLiteral("page tab"), QStringLiteral("每天")));
    for (const QString& kind : {QStringLiteral("每周"), QStringLiteral("每月"), QStringLiteral("每年"),
                                QStringLiteral("整点"), QStringLiteral("倒数")})
        QVERIFY2(
            showing([&](const Node& n) { return n.role == QStringLiteral("page tab") && n.name == kind; }),
            qPrintable(kind));

    const auto nameBox = boxRightOf(QStringLiteral("名称："));
    QVERIFY(nameBox);
    click(nameBox->box);
    typeText(name_);
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == name_; }));

    const auto timeBox = boxRightOf(QStringLiteral("时间："));
    QVERIFY(timeBox);
    QCOMPARE(timeBox->text, QStringLiteral("00:00"));
    // Into the text part of the entry (its left end is a button of its own).
    click(timeBox->box.adjusted(timeBox->box.width() / 3, 0, 0, 0));
    key(QStringLiteral("ctrl+a"));
    typeText(hhmm);
    key(QStringLiteral("Return"));
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == hhmm; }));

    // The sound: the row right of "铃声：" opens the sound panel.
    const auto ringLabel = waitForNamed(QStringLiteral("label"), QStringLiteral("铃声："));
    QVERIFY(ringLabel);
    click(QRect(ringLabel->box.right() + 20, ringLabel->box.top(), 200, ringLabel->box.height()));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("选择铃声")));
    const auto gull = waitForNamed(QStringLiteral("push button"), QStringLiteral("海鸥"));
    QVERIFY(gull);
    click(gull->box);
    // The panel's own confirm button, right of the form's.
    const auto take = waitFor([&](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("确定") &&
               n.box.left() > ringLabel->box.left() + 40;
    });
    QVERIFY(take);
    click(take->box);
    QVERIFY(QTest::qWaitFor(
        [&] { return !showing([](const Node& n) { return n.name == QStringLiteral("选择铃声"); }); },
        kWaitMs));

    const auto save = waitForNamed(QStringLiteral("push button"), QStringLiteral("确定"));
    QVERIFY(save);
    click(save->box);
    QVERIFY2(addDrawerClosed(), qPrintable(output()));

    // Listed in "甲": its row's edit button opens the form with what was saved.
    const auto edit = waitForNamed(QStringLiteral("push button"), QStringLiteral("修改闹钟"));
    QVERIFY(edit);
    click(edit->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("修改闹钟")));
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == name_; }));
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == hhmm; }));
    const auto close = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("关闭") &&
               n.box.top() < 360 && n.box.left() > 1200;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor(
        [&] { return !showing([](const Node& n) { return n.name == QStringLiteral("名称："); }); }, kWaitMs));
    // Today's drawer lists it among the coming alarms.
    const auto today = waitForNamed(QStringLiteral("push button"), QStringLiteral("今日闹钟"));
    QVERIFY(today);
    click(today->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("今日闹钟")));
    // Its rows are drawn, not told to a screen reader: what can be read is
    // that the drawer is not empty now (and is, once the alarm has rung).
    QVERIFY(!showing([](const Node& n) { return n.name == kTodayEmpty; }));
    closeDrawer();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QDateTime::currentDateTime() < due_, "the add took until the alarm's minute");
}

void TestE2eProduct::alarmRingsAtItsMinuteWithPopupAndSound() {
    SKIP_IF_BROKEN();
    QVERIFY(!due_.isNull());
    QList<Geometry> popups;
    QVERIFY2(QTest::qWaitFor([&] { return !(popups = popupsOf(program_.pid())).isEmpty(); },
                             int(QDateTime::currentDateTime().msecsTo(due_)) + 5000),
             qPrintable(output()));
    const qint64 late = due_.msecsTo(QDateTime::currentDateTime());
    QVERIFY2(late >= 0 && late < 3000, qPrintable(QString::number(late)));
    // Bottom-right corner of the 1920 x 1080 screen.
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first().x, 1920 - 300 - 10);
    QCOMPARE(popups.first().y, 1080 - 190);
    // It names the alarm and offers "稍后提醒".
    QVERIFY(
        waitFor([&](const Node& n) { return (n.name == name_ || n.text == name_) && n.box.left() >= 1600; }));
    QVERIFY(waitForNamed(QStringLiteral("push button"), QStringLiteral("稍后提醒")));
    QCOMPARE(ringsOf(name_), 1);
    // Its sound plays into the null sink.
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
                return run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")})
                    .contains(QStringLiteral("application.process.id = \"%1\"").arg(program_.pid()));
            },
            kWaitMs),
        qPrintable(run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")})));
}

void TestE2eProduct::laterRingsAgainAfterTheDelay() {
    SKIP_IF_BROKEN();
    const auto later = waitForNamed(QStringLiteral("push button"), QStringLiteral("稍后提醒"));
    QVERIFY(later);
    click(later->box);
    // The popup goes, and after the delay (5 minutes, on the fast beats 3 s)
    // the alarm rings again.
    QVERIFY2(waitForOutput(QStringLiteral("[windowMgr] received alarm-later-mind")), qPrintable(output()));
    QVERIFY2(QTest::qWaitFor([&] { return ringsOf(name_) == 2; }, kWaitMs), qPrintable(output()));
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.pid()).size() == 1; }, kWaitMs));
    QVERIFY(waitForNamed(QStringLiteral("push button"), QStringLiteral("稍后提醒")));
    // Closed for good with its close button.
    const auto close = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("关闭") &&
               n.box.left() >= 1600;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.pid()).isEmpty(); }, kWaitMs));
    // Rung today: today's drawer has nothing left to come.
    const auto today = waitForNamed(QStringLiteral("push button"), QStringLiteral("今日闹钟"));
    QVERIFY(today);
    click(today->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), kTodayEmpty));
    closeDrawer();
    if (QTest::currentTestFailed())
        return;
}

void TestE2eProduct::pomodoroFocusPhaseEndsWithItsPopup() {
    SKIP_IF_BROKEN();
    openNav(QStringLiteral("番茄钟"));
    const auto status = waitForNamed(QStringLiteral("label"), QStringLiteral("未开始"));
    QVERIFY(status);
    // The clock shows the whole focus phase, the round start button is
    // under the status.
    QVERIFY(waitFor([](const Node& n) { return n.name == QStringLiteral("25:00"); }));
    const auto start = waitFor([&](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("开始") &&
               n.box.top() > status->box.bottom();
    });
    QVERIFY(start);
    click(start->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("专注中")));
    // 25 minutes of one-second ticks, a hundred times faster.
    QVERIFY2(QTest::qWaitFor([&] { return popupsOf(program_.pid()).size() == 1; }, 90000),
             qPrintable(output()));
    QVERIFY(waitFor(
        [](const Node& n) { return n.name == QStringLiteral("专注了25分钟！") && n.box.left() >= 1600; }));
    QVERIFY(waitForNamed(QStringLiteral("push button"), QStringLiteral("休息5分钟")));
    // The page is back at its start.
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("未开始")));
    // Closed with the button in its top bar: the popup corner, over the
    // tray, is clear again.
    const auto close = waitFor([](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("关闭") &&
               n.box.left() >= 1600 && n.box.top() >= 1080 - 190 && n.box.top() < 1080 - 190 + 28;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.pid()).isEmpty(); }, kWaitMs));
}

void TestE2eProduct::addOneAlarmOfEachOtherKind() {
    SKIP_IF_BROKEN();
    openNav(QStringLiteral("闹钟"));
    QVERIFY(waitForNamed(QStringLiteral("page tab"), QStringLiteral("甲")));
    const QStringList kinds{QStringLiteral("每周"), QStringLiteral("每月"), QStringLiteral("每年"),
                            QStringLiteral("整点"), QStringLiteral("倒数")};
    for (int k = 0; k < kinds.size(); ++k) {
        const QString& kind = kinds.at(k);
        const auto add = waitFor([](const Node& n) {
            return n.role == QStringLiteral("push button") && n.box.width() == 40 && n.box.height() == 40 &&
                   n.box.top() > 600;
        });
        QVERIFY(add);
        click(add->box);
        QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("添加闹钟")));
        const auto tab = waitForNamed(QStringLiteral("page tab"), kind);
        QVERIFY(tab);
        click(tab->box);
        const auto nameBox = boxRightOf(QStringLiteral("名称："));
        QVERIFY(nameBox);
        click(nameBox->box);
        const QString name = QStringLiteral("E2E kind %1").arg(k + 2);
        typeText(name);
        QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == name; }));
        // A weekly, monthly or yearly alarm needs its day (and month): one
        // that is not today. The yearly form has a "1" for the month and one
        // for the day.
        const QString day = kind == QStringLiteral("每周") ? QStringLiteral("周日")
                            : kind == QStringLiteral("每年") || kind == QStringLiteral("每月")
                                ? QStringLiteral("1")
                                : QString();
        if (!day.isEmpty()) {
            QVERIFY(waitForNamed(QStringLiteral("check box"), day));
            QList<QRect> boxes;
            for (const Node& n : tree())
                if (n.role == QStringLiteral("check box") && n.name == day)
                    boxes.append(n.box);
            QCOMPARE(boxes.size(), kind == QStringLiteral("每年") ? 2 : 1);
            for (const QRect& b : boxes)
                click(b);
        }
        if (kind == QStringLiteral("整点")) {
            // On the hour or the half hour, whichever is not minutes away.
            const int minute = QTime::currentTime().minute();
            const QString which =
                minute >= 15 && minute < 45 ? QStringLiteral("整点") : QStringLiteral("半点");
            const auto box = waitForNamed(QStringLiteral("check box"), which);
            QVERIFY(box);
            click(box->box);
        }
        const auto save = waitFor([](const Node& n) {
            return n.role == QStringLiteral("push button") && n.name == QStringLiteral("确定") &&
                   n.box.width() > 400;
        });
        QVERIFY(save);
        click(save->box);
        QVERIFY2(addDrawerClosed(), qPrintable(kind + QStringLiteral("\n") + output().right(2000)));
        // One more row in "甲", each with its edit button.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         int rows = 0;
                         for (const Node& n : tree())
                             rows += n.role == QStringLiteral("push button") &&
                                     n.name == QStringLiteral("修改闹钟");
                         return rows == k + 2;
                     },
                     kWaitMs),
                 qPrintable(kind));
    }
}

// The sidebar entry of that page, and the page on show.
void TestE2eProduct::openNav(const QString& name) {
    const auto nav = waitForNamed(QStringLiteral("check box"), name);
    QVERIFY(nav);
    click(nav->box);
}

void TestE2eProduct::addCalendarReminderForToday() {
    SKIP_IF_BROKEN();
    openNav(QStringLiteral("日历"));
    const auto today = waitForNamed(QStringLiteral("push button"), QStringLiteral("今天"));
    QVERIFY(today);
    // The month grid is drawn: its header row (title and buttons) is as
    // wide as the grid and sits at its top left; the grid is the node of the
    // same left, top and width below it.
    const auto header = waitFor([&](const Node& n) {
        return n.box.height() == 40 && n.box.contains(today->box) && n.box.width() > 300;
    });
    QVERIFY(header);
    const auto grid = waitFor([&](const Node& n) {
        return n.box.left() == header->box.left() && n.box.top() == header->box.top() &&
               n.box.width() == header->box.width() && n.box.height() > 200;
    });
    QVERIFY2(grid, qPrintable(describe(tree())));
    // Six weeks from the Monday on or before the 1st, seven columns sharing
    // the width, under the header (40), a gap (10) and the weekday row (30).
    const QDate date = QDate::currentDate();
    const QDate first(date.year(), date.month(), 1);
    const qint64 index = first.addDays(1 - first.dayOfWeek()).daysTo(date);
    const int row = int(index / 7);
    const int column = int(index % 7);
    const int gridTop = grid->box.top() + 40 + 10 + 30;
    const int cell = (grid->box.bottom() - gridTop - 7) / 6;
    const int inner = grid->box.width() - 8;
    const int left = grid->box.left() + column * inner / 7 + column + 1;
    click(QRect(left + 4, gridTop + 1 + row * (cell + 1) + 4, inner / 7 - 8, cell - 8));
    const auto add = waitForNamed(QStringLiteral("push button"), QStringLiteral("添加闹钟"));
    QVERIFY2(add, qPrintable(describe(tree())));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("这一天没有闹钟")));
    click(add->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("添加闹钟")));

    // Later today, far enough not to ring during the walk.
    const QTime now = QTime::currentTime();
    const QString hhmm =
        (now.hour() < 23 ? now.addSecs(30 * 60) : QTime(23, 59)).toString(QStringLiteral("HH:mm"));
    const QString name = QStringLiteral("E2E reminder");
    const auto nameBox = boxRightOf(QStringLiteral("名称："));
    QVERIFY(nameBox);
    click(nameBox->box);
    typeText(name);
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == name; }));
    const auto timeBox = boxRightOf(QStringLiteral("时间："));
    QVERIFY(timeBox);
    click(timeBox->box.adjusted(timeBox->box.width() / 3, 0, 0, 0));
    key(QStringLiteral("ctrl+a"));
    typeText(hhmm);
    key(QStringLiteral("Return"));
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == hhmm; }));
    const auto save = waitForNamed(QStringLiteral("push button"), QStringLiteral("确定"));
    QVERIFY(save);
    click(save->box);
    QVERIFY2(addDrawerClosed(), qPrintable(output().right(2000)));
    // The day's drawer lists it with its time.
    QVERIFY2(waitForNamed(QStringLiteral("label"), name), qPrintable(describe(tree())));
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("label") && n.name == hhmm; }));
    closeDrawer();
    if (QTest::currentTestFailed())
        return;
    // Today's drawer has it among the coming alarms, under its name and time.
    const auto todayButton = waitForNamed(QStringLiteral("push button"), QStringLiteral("今日闹钟"));
    QVERIFY(todayButton);
    click(todayButton->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("今日闹钟")));
    QVERIFY2(waitFor([&](const Node& n) {
                 return n.name.startsWith(name + QStringLiteral("，")) && n.name.contains(hhmm);
             }),
             qPrintable(describe(tree())));
    closeDrawer();
}

void TestE2eProduct::addClassBell() {
    SKIP_IF_BROKEN();
    openNav(QStringLiteral("课程表"));
    // The built-in timetable is there from the start.
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("课程表")));
    const auto settings = waitForNamed(QStringLiteral("push button"), QStringLiteral("闹钟设置"));
    QVERIFY(settings);
    click(settings->box);
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("暂无闹钟")));
    const auto add = waitForNamed(QStringLiteral("push button"), QStringLiteral("添加闹钟"));
    QVERIFY(add);
    click(add->box);
    const auto nameBox = boxRightOf(QStringLiteral("名称："));
    QVERIFY2(nameBox, qPrintable(describe(tree())));
    const QString name = QStringLiteral("E2E class bell");
    click(nameBox->box);
    typeText(name);
    QVERIFY(waitFor([&](const Node& n) { return n.role == QStringLiteral("text") && n.text == name; }));
    const auto before = waitForNamed(QStringLiteral("check box"), QStringLiteral("上课前"));
    QVERIFY(before);
    click(before->box);
    // The timetable's sections are toggles; 高等数学 is on Monday's and
    // Wednesday's first periods.
    const auto maths = waitForNamed(QStringLiteral("check box"), QStringLiteral("高等数学"));
    QVERIFY(maths);
    click(maths->box);
    // The form is longer than the window: the wheel brings its confirm
    // button up into the drawer.
    const auto editor = waitFor([](const Node& n) {
        return n.role == QStringLiteral("frame") && n.name == QStringLiteral("添加闹钟");
    });
    QVERIFY(editor);
    std::optional<Node> save;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     save = std::nullopt;
                     for (const Node& n : tree())
                         if (n.role == QStringLiteral("push button") && n.name == QStringLiteral("确定"))
                             save = n;
                     if (save && editor->box.contains(save->box.center()))
                         return true;
                     click(QRect(maths->box.left(), maths->box.bottom() + 40, 1, 1), 5);
                     return false;
                 },
                 kWaitMs),
             qPrintable(describe(tree())));
    click(save->box);
    // Listed in the drawer under its name, the empty text gone.
    QVERIFY2(waitFor([&](const Node& n) { return n.name == name && n.role != QStringLiteral("text"); }),
             qPrintable(describe(tree()) + output().right(2000)));
    QVERIFY(QTest::qWaitFor(
        [&] { return !showing([](const Node& n) { return n.name == QStringLiteral("暂无闹钟"); }); },
        kWaitMs));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("高等数学")));
    closeDrawer();
}

void TestE2eProduct::quitFromTheTrayAsksAndEndsWithZero() {
    SKIP_IF_BROKEN();
    // The program's icon in the tray at the foot of the screen.
    QString icon;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The embedded icon has no title of its own.
            const QStringList ids =
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(program_.pid())})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const auto g = geometryOf(id);
                if (g && g->y >= 1080 - 32 && g->width <= 32 && g->height <= 32)
                    icon = id;
            }
            return !icon.isEmpty();
        },
        kWaitMs));
    const auto g = geometryOf(icon);
    QVERIFY(g);
    click(QRect(g->x, g->y, g->width, g->height), 3);
    // Its menu ("打开", "退出") is a popup of its own that the accessibility
    // tree does not list: it is seen as a new window over the tray, and
    // worked with the keys, as the menu grabs them.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList ids =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--pid"), QString::number(program_.pid())})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const auto m = geometryOf(id);
                if (m && m->y > 900 && m->height > 32 && m->height < 150 && m->x > 1700)
                    return true;
            }
            return false;
        },
        kWaitMs));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    // The main window asks.
    const auto question = waitFor([](const Node& n) {
        return n.text.contains(QStringLiteral("确定要退出Brimbell吗")) ||
               n.name.contains(QStringLiteral("确定要退出Brimbell吗"));
    });
    QVERIFY2(question, qPrintable(output()));
    QVERIFY(waitForNamed(QStringLiteral("label"), QStringLiteral("确认退出")));
    const auto yes = waitFor([&](const Node& n) {
        return n.role == QStringLiteral("push button") && n.name == QStringLiteral("确定") &&
               n.box.top() > question->box.bottom();
    });
    QVERIFY(yes);
    click(yes->box);
    QVERIFY2(program_.process().waitForFinished(kWaitMs), qPrintable(output()));
    QCOMPARE(program_.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program_.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eProduct)
#include "tst_e2e_product.moc"
