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
// popup; one alarm of each other kind; "退出" from the tray menu asks, and
// the program ends with exit code 0.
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

using namespace Qt::Literals::StringLiterals;
using namespace xwindows;

namespace {

constexpr int kWaitMs = 20000;
// The program's one-second beats and whole-minute delays run this many times
// faster (a test option of the program): a 25-minute focus phase lasts 15 s,
// the 5-minute "稍后提醒" delay 3 s. Alarms still ring at their wall-clock minute.
constexpr int kBeatFactor = 100;
const QString kTodayEmpty = u"要么没闹~ 要么闹完了~"_s;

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
        out += u"%1 | %2 | %3,%4 %5x%6 | %7\n"_s.arg(n.role, n.name)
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
    void click(const QRect& box, int button = 1);
    void typeText(const QString& text);
    void key(const QString& keys);
    QString output();
    bool waitForOutput(const QString& line, int ms = kWaitMs);
    QList<QString> windowsOfProgram() const;
    void keepArtefacts(const QString& step);

    ServiceProcess service_;
    QTemporaryDir home_;
    QString busAddress_;
    QProcess bus_;
    QProcess program_;
    QString output_;
    QString artefacts_;
    bool broken_ = false;
    QString name_ = u"E2E wake up"_s;
    QDateTime due_;
};

QList<Node> TestE2eProduct::tree() const {
    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress_);
    dump.setProcessEnvironment(env);
    dump.start(u"/usr/bin/python3"_s,
               {QStringLiteral(BRIMBELL_ATSPI_DUMP), QString::number(program_.processId())});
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
    run(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(c.x()), QString::number(c.y()),
                       u"click"_s, QString::number(button)});
}

void TestE2eProduct::typeText(const QString& text) {
    run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, text});
}

void TestE2eProduct::key(const QString& keys) {
    run(u"xdotool"_s, {u"key"_s, keys});
}

QString TestE2eProduct::output() {
    output_ += QString::fromUtf8(program_.readAll());
    return output_;
}

bool TestE2eProduct::waitForOutput(const QString& line, int ms) {
    return QTest::qWaitFor([&] { return output().contains(line); }, ms);
}

QList<QString> TestE2eProduct::windowsOfProgram() const {
    return run(u"xdotool"_s, {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                              QString::number(program_.processId()), u"--name"_s, u"."_s})
        .split(u'\n', Qt::SkipEmptyParts);
}

void TestE2eProduct::keepArtefacts(const QString& step) {
    QDir().mkpath(artefacts_);
    run(u"import"_s, {u"-window"_s, u"root"_s, QDir(artefacts_).filePath(step + u".png"_s)});
    QFile f(QDir(artefacts_).filePath(step + u".txt"_s));
    if (f.open(QIODevice::WriteOnly))
        f.write((describe(tree()) + u"\n--- program output\n"_s + output()).toUtf8());
    qWarning().noquote() << "screenshot and accessibility tree of the failed step in" << artefacts_;
}

void TestE2eProduct::initTestCase() {
    QVERIFY(home_.isValid());
    artefacts_ = qEnvironmentVariable("BRIMBELL_ARTEFACTS");
    if (artefacts_.isEmpty())
        artefacts_ = QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(u"Testing/artefacts"_s);
    artefacts_ =
        QDir(artefacts_)
            .filePath(u"tst_e2e_product-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s));
    qInfo().noquote() << "artefacts of a failed step go to" << artefacts_;

    QVERIFY2(service_.start(), qPrintable(service_.error()));

    // A session bus of the program's own, as a desktop session has, that
    // starts only the accessibility bus: no credential store on it, so the
    // program keeps its token in its own profile and no token of another
    // test signs it in.
    const QString services = home_.filePath(u"dbus-services"_s);
    QVERIFY(QDir().mkpath(services));
    QVERIFY(QFile::copy(u"/usr/share/dbus-1/services/org.a11y.Bus.service"_s,
                        QDir(services).filePath(u"org.a11y.Bus.service"_s)));
    busAddress_ = u"unix:path="_s + home_.filePath(u"bus"_s);
    QFile standard(u"/usr/share/dbus-1/session.conf"_s);
    QVERIFY(standard.open(QIODevice::ReadOnly));
    QString conf = QString::fromUtf8(standard.readAll());
    conf.replace(QRegularExpression(u"<listen>[^<]*</listen>"_s), u"<listen>%1</listen>"_s.arg(busAddress_));
    conf.replace(u"<standard_session_servicedirs />"_s, u"<servicedir>%1</servicedir>"_s.arg(services));
    QVERIFY(conf.contains(services));
    QFile config(home_.filePath(u"bus.conf"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(conf.toUtf8());
    config.close();
    bus_.start(u"dbus-daemon"_s, {u"--nofork"_s, u"--config-file="_s + config.fileName()});
    QVERIFY(bus_.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(home_.filePath(u"bus"_s)); }, 10000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home_.filePath(u"home"_s));
    env.insert(u"XDG_DATA_HOME"_s, home_.filePath(u"home/data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home_.filePath(u"home/config"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home_.filePath(u"home/cache"_s));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress_);
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    env.insert(u"BRIMBELL_SERVICE_URL"_s, service_.url().toString());
    env.insert(u"BRIMBELL_TEST_BEAT_FACTOR"_s, QString::number(kBeatFactor));
    QVERIFY(QDir().mkpath(home_.filePath(u"home"_s)));
    program_.setProcessEnvironment(env);
    program_.setProgram(QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(u"bin/brimbell"_s));
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.start();
    QVERIFY(program_.waitForStarted(10000));
    QVERIFY2(waitForOutput(u"[test] beats and minute delays %1 times faster"_s.arg(kBeatFactor)),
             qPrintable(output()));
}

void TestE2eProduct::cleanup() {
    if (QTest::currentTestFailed()) {
        broken_ = true;
        keepArtefacts(QString::fromLatin1(QTest::currentTestFunction()));
    }
}

void TestE2eProduct::cleanupTestCase() {
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(5000);
    }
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
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const QString& id : windowsOfProgram()) {
                         const auto g = geometryOf(id);
                         if (g && g->width == 680 && g->height == 420 &&
                             run(u"xdotool"_s, {u"getwindowname"_s, id}).trimmed() == u"Brimbell"_s)
                             return true;
                     }
                     return false;
                 },
                 kWaitMs),
             qPrintable(output()));
    QVERIFY(waitForNamed(u"page tab"_s, u"甲"_s));
    // Nobody has signed in: the service refuses the first queries, and the
    // login panel comes up by itself.
    QVERIFY(waitForNamed(u"label"_s, u"登录"_s));
    QVERIFY(waitForNamed(u"label"_s, u"E-Mail："_s));
    QVERIFY(waitForNamed(u"label"_s, u"验证码："_s));
    QVERIFY(waitForNamed(u"push button"_s, u"获取"_s));
}

// The text box on the right of a form's label.
std::optional<Node> TestE2eProduct::boxRightOf(const QString& label) {
    const std::optional<Node> caption = waitForNamed(u"label"_s, label);
    if (!caption)
        return std::nullopt;
    return waitFor([&](const Node& n) {
        return n.role == u"text"_s && n.box.top() == caption->box.top() &&
               n.box.left() > caption->box.right();
    });
}

// How often the program has rung the alarm of that name so far.
int TestE2eProduct::ringsOf(const QString& name) {
    return int(output().count(u"[runner] showAlarm -> "_s + name + u" id:"_s));
}

// The close button at the top right of the drawer on show, and the drawer gone.
void TestE2eProduct::closeDrawer() {
    const auto close = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.name == u"关闭"_s && n.box.top() < 360 &&
               n.box.left() > 1200 && n.box.left() < 1280;
    });
    QVERIFY(close);
    const int before = int(tree().size());
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return tree().size() < before; }, kWaitMs));
}

// The text box right under a label, as a user finds it.
std::optional<Node> TestE2eProduct::boxUnder(const QString& label) {
    const std::optional<Node> caption = waitForNamed(u"label"_s, label);
    if (!caption)
        return std::nullopt;
    return waitFor([&](const Node& n) {
        return n.role == u"text"_s && n.box.top() >= caption->box.bottom() &&
               n.box.top() - caption->box.bottom() < 40 && n.box.left() == caption->box.left();
    });
}

void TestE2eProduct::signInWithTheMailedCode() {
    SKIP_IF_BROKEN();
    const QString account = u"walk.user@mail.example"_s;
    const auto mail = boxUnder(u"E-Mail："_s);
    QVERIFY(mail);
    click(mail->box);
    typeText(account);
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == account; }));

    const auto get = waitForNamed(u"push button"_s, u"获取"_s);
    QVERIFY(get);
    click(get->box);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service_.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    const auto codeBox = boxUnder(u"验证码："_s);
    QVERIFY(codeBox);
    click(codeBox->box);
    typeText(code);
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == code; }));

    // The panel's wide button (its title is a label of the same text).
    const auto login = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.name == u"登录"_s && n.box.width() > 200;
    });
    QVERIFY(login);
    click(login->box);
    // Signed in: the panel slides away and the main window is all there is.
    QVERIFY2(QTest::qWaitFor([&] { return !showing([](const Node& n) { return n.name == u"验证码："_s; }); },
                             kWaitMs),
             qPrintable(output()));
    QVERIFY(waitForNamed(u"page tab"_s, u"甲"_s));
}

void TestE2eProduct::addDayAlarmForTheNextMinute() {
    SKIP_IF_BROKEN();
    // Ten seconds at least to fill in the form before the alarm's minute.
    QVERIFY(QTest::qWaitFor([] { return QTime::currentTime().second() < 45; }, 20000));
    const QDateTime now = QDateTime::currentDateTime();
    due_ = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    const QString hhmm = due_.toString(u"HH:mm"_s);

    // The round add button at the foot of the list.
    const auto add = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.box.width() == 40 && n.box.height() == 40 && n.box.top() > 600;
    });
    QVERIFY(add);
    click(add->box);
    QVERIFY(waitForNamed(u"label"_s, u"添加闹钟"_s));
    QVERIFY(waitFor([](const Node& n) { return n.role == u"page tab"_s && n.name == u"每天"_s; }));
    for (const QString& kind : {u"每周"_s, u"每月"_s, u"每年"_s, u"整点"_s, u"倒数"_s})
        QVERIFY2(showing([&](const Node& n) { return n.role == u"page tab"_s && n.name == kind; }),
                 qPrintable(kind));

    const auto nameBox = boxRightOf(u"名称："_s);
    QVERIFY(nameBox);
    click(nameBox->box);
    typeText(name_);
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == name_; }));

    const auto timeBox = boxRightOf(u"时间："_s);
    QVERIFY(timeBox);
    QCOMPARE(timeBox->text, u"00:00"_s);
    // Into the text part of the entry (its left end is a button of its own).
    click(timeBox->box.adjusted(timeBox->box.width() / 3, 0, 0, 0));
    key(u"ctrl+a"_s);
    typeText(hhmm);
    key(u"Return"_s);
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == hhmm; }));

    // The sound: the row right of "铃声：" opens the sound panel.
    const auto ringLabel = waitForNamed(u"label"_s, u"铃声："_s);
    QVERIFY(ringLabel);
    click(QRect(ringLabel->box.right() + 20, ringLabel->box.top(), 200, ringLabel->box.height()));
    QVERIFY(waitForNamed(u"label"_s, u"选择铃声"_s));
    const auto gull = waitForNamed(u"push button"_s, u"海鸥"_s);
    QVERIFY(gull);
    click(gull->box);
    // The panel's own confirm button, right of the form's.
    const auto take = waitFor([&](const Node& n) {
        return n.role == u"push button"_s && n.name == u"确定"_s && n.box.left() > ringLabel->box.left() + 40;
    });
    QVERIFY(take);
    click(take->box);
    QVERIFY(QTest::qWaitFor([&] { return !showing([](const Node& n) { return n.name == u"选择铃声"_s; }); },
                            kWaitMs));

    const auto save = waitForNamed(u"push button"_s, u"确定"_s);
    QVERIFY(save);
    click(save->box);
    QVERIFY2(QTest::qWaitFor([&] { return !showing([](const Node& n) { return n.name == u"添加闹钟"_s; }); },
                             kWaitMs),
             qPrintable(output()));

    // Listed in "甲": its row's edit button opens the form with what was saved.
    const auto edit = waitForNamed(u"push button"_s, u"修改闹钟"_s);
    QVERIFY(edit);
    click(edit->box);
    QVERIFY(waitForNamed(u"label"_s, u"修改闹钟"_s));
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == name_; }));
    QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == hhmm; }));
    const auto close = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.name == u"关闭"_s && n.box.top() < 360 && n.box.left() > 1200;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return !showing([](const Node& n) { return n.name == u"名称："_s; }); },
                            kWaitMs));
    // Today's drawer lists it among the coming alarms.
    const auto today = waitForNamed(u"push button"_s, u"今日闹钟"_s);
    QVERIFY(today);
    click(today->box);
    QVERIFY(waitForNamed(u"label"_s, u"今日闹钟"_s));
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
    QVERIFY2(QTest::qWaitFor([&] { return !(popups = popupsOf(program_.processId())).isEmpty(); },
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
    QVERIFY(waitFor([](const Node& n) { return n.role == u"push button"_s && n.name == u"稍后提醒"_s; }));
    QCOMPARE(ringsOf(name_), 1);
    // Its sound plays into the null sink.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return run(u"pactl"_s, {u"list"_s, u"sink-inputs"_s})
                         .contains(u"application.process.id = \"%1\""_s.arg(program_.processId()));
                 },
                 kWaitMs),
             qPrintable(run(u"pactl"_s, {u"list"_s, u"sink-inputs"_s})));
}

void TestE2eProduct::laterRingsAgainAfterTheDelay() {
    SKIP_IF_BROKEN();
    const auto later = waitForNamed(u"push button"_s, u"稍后提醒"_s);
    QVERIFY(later);
    click(later->box);
    // The popup goes, and after the delay (5 minutes, on the fast beats 3 s)
    // the alarm rings again.
    QVERIFY2(waitForOutput(u"[windowMgr] received alarm-later-mind"_s), qPrintable(output()));
    QVERIFY2(QTest::qWaitFor([&] { return ringsOf(name_) == 2; }, kWaitMs), qPrintable(output()));
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.processId()).size() == 1; }, kWaitMs));
    QVERIFY(waitFor([](const Node& n) { return n.role == u"push button"_s && n.name == u"稍后提醒"_s; }));
    // Closed for good with its close button.
    const auto close = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.name == u"关闭"_s && n.box.left() >= 1600;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.processId()).isEmpty(); }, kWaitMs));
    // Rung today: today's drawer has nothing left to come.
    const auto today = waitForNamed(u"push button"_s, u"今日闹钟"_s);
    QVERIFY(today);
    click(today->box);
    QVERIFY(waitForNamed(u"label"_s, kTodayEmpty));
    closeDrawer();
    if (QTest::currentTestFailed())
        return;
}

void TestE2eProduct::pomodoroFocusPhaseEndsWithItsPopup() {
    SKIP_IF_BROKEN();
    const auto nav = waitFor([](const Node& n) { return n.role == u"check box"_s && n.name == u"番茄钟"_s; });
    QVERIFY(nav);
    click(nav->box);
    const auto status = waitForNamed(u"label"_s, u"未开始"_s);
    QVERIFY(status);
    // The round start button under the status.
    const auto start = waitFor([&](const Node& n) {
        return n.role == u"push button"_s && n.box.width() == 96 && n.box.top() > status->box.bottom();
    });
    QVERIFY(start);
    click(start->box);
    QVERIFY(waitForNamed(u"label"_s, u"专注中"_s));
    // 25 minutes of one-second ticks, a hundred times faster.
    QVERIFY2(QTest::qWaitFor([&] { return popupsOf(program_.processId()).size() == 1; }, 90000),
             qPrintable(output()));
    QVERIFY(waitFor([](const Node& n) { return n.name == u"专注了25分钟！"_s && n.box.left() >= 1600; }));
    QVERIFY(waitFor([](const Node& n) { return n.role == u"push button"_s && n.name == u"休息5分钟"_s; }));
    // The page is back at its start.
    QVERIFY(waitForNamed(u"label"_s, u"未开始"_s));
    // Closed with the button in its top bar (which has no accessible name):
    // the popup corner, over the tray, is clear again.
    const auto close = waitFor([](const Node& n) {
        return n.role == u"push button"_s && n.box.left() >= 1600 && n.box.top() >= 1080 - 190 &&
               n.box.top() < 1080 - 190 + 28 && n.box.width() < 40;
    });
    QVERIFY(close);
    click(close->box);
    QVERIFY(QTest::qWaitFor([&] { return popupsOf(program_.processId()).isEmpty(); }, kWaitMs));
}

void TestE2eProduct::addOneAlarmOfEachOtherKind() {
    SKIP_IF_BROKEN();
    const auto nav = waitFor([](const Node& n) { return n.role == u"check box"_s && n.name == u"闹钟"_s; });
    QVERIFY(nav);
    click(nav->box);
    QVERIFY(waitForNamed(u"page tab"_s, u"甲"_s));
    const QStringList kinds{u"每周"_s, u"每月"_s, u"每年"_s, u"整点"_s, u"倒数"_s};
    for (int k = 0; k < kinds.size(); ++k) {
        const QString& kind = kinds.at(k);
        const auto add = waitFor([](const Node& n) {
            return n.role == u"push button"_s && n.box.width() == 40 && n.box.height() == 40 &&
                   n.box.top() > 600;
        });
        QVERIFY(add);
        click(add->box);
        QVERIFY(waitForNamed(u"label"_s, u"添加闹钟"_s));
        const auto tab = waitForNamed(u"page tab"_s, kind);
        QVERIFY(tab);
        click(tab->box);
        const auto nameBox = boxRightOf(u"名称："_s);
        QVERIFY(nameBox);
        click(nameBox->box);
        const QString name = u"E2E kind %1"_s.arg(k + 2);
        typeText(name);
        QVERIFY(waitFor([&](const Node& n) { return n.role == u"text"_s && n.text == name; }));
        // A weekly, monthly or yearly alarm needs its day (and month): one
        // that is not today. The yearly form has a "1" for the month and one
        // for the day.
        const QString day = kind == u"每周"_s                        ? u"周日"_s
                            : kind == u"每年"_s || kind == u"每月"_s ? u"1"_s
                                                                     : QString();
        if (!day.isEmpty()) {
            QVERIFY(waitForNamed(u"check box"_s, day));
            QList<QRect> boxes;
            for (const Node& n : tree())
                if (n.role == u"check box"_s && n.name == day)
                    boxes.append(n.box);
            QCOMPARE(boxes.size(), kind == u"每年"_s ? 2 : 1);
            for (const QRect& b : boxes)
                click(b);
        }
        if (kind == u"整点"_s) {
            // On the hour or the half hour, whichever is not minutes away.
            const int minute = QTime::currentTime().minute();
            const QString which = minute >= 15 && minute < 45 ? u"整点"_s : u"半点"_s;
            const auto box = waitForNamed(u"check box"_s, which);
            QVERIFY(box);
            click(box->box);
        }
        const auto save = waitFor([](const Node& n) {
            return n.role == u"push button"_s && n.name == u"确定"_s && n.box.width() > 400;
        });
        QVERIFY(save);
        click(save->box);
        QVERIFY2(
            QTest::qWaitFor([&] { return !showing([](const Node& n) { return n.name == u"添加闹钟"_s; }); },
                            kWaitMs),
            qPrintable(kind + u"\n"_s + output().right(2000)));
        // One more row in "甲", each with its edit button.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         int rows = 0;
                         for (const Node& n : tree())
                             rows += n.role == u"push button"_s && n.name == u"修改闹钟"_s;
                         return rows == k + 2;
                     },
                     kWaitMs),
                 qPrintable(kind));
    }
}

void TestE2eProduct::quitFromTheTrayAsksAndEndsWithZero() {
    SKIP_IF_BROKEN();
    // The program's icon in the tray at the foot of the screen.
    QString icon;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The embedded icon has no title of its own.
            const QStringList ids =
                run(u"xdotool"_s, {u"search"_s, u"--pid"_s, QString::number(program_.processId())})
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
            const QStringList ids = run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                                       QString::number(program_.processId())})
                                        .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const auto m = geometryOf(id);
                if (m && m->y > 900 && m->height > 32 && m->height < 150 && m->x > 1700)
                    return true;
            }
            return false;
        },
        kWaitMs));
    key(u"Down"_s);
    key(u"Down"_s);
    key(u"Return"_s);
    // The main window asks.
    const auto question = waitFor([](const Node& n) {
        return n.text.contains(u"确定要退出Brimbell吗"_s) || n.name.contains(u"确定要退出Brimbell吗"_s);
    });
    QVERIFY2(question, qPrintable(output()));
    QVERIFY(waitForNamed(u"label"_s, u"确认退出"_s));
    const auto yes = waitFor([&](const Node& n) {
        return n.role == u"push button"_s && n.name == u"确定"_s && n.box.top() > question->box.bottom();
    });
    QVERIFY(yes);
    click(yes->box);
    QVERIFY2(program_.waitForFinished(kWaitMs), qPrintable(output()));
    QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program_.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eProduct)
#include "tst_e2e_product.moc"
