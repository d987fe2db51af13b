// SPDX-License-Identifier: MIT
// The bridge and the command table: argument decoding before any body
// runs, each command's answer, host events, and the course template files
// with the save dialog answered through its seam.
#include "host/commands/course_template_files.h"
#include "host/commands/settings_files.h"
#include "host/commands/system_actions.h"
#include "host/host_bridge.h"
#include "host/host_commands.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"
#include "host/shell/save_dialog.h"
#include "host/shell/window_shell.h"
#include "tests/support/log_capture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brimbell;

namespace {

// Test double that keeps every command line it is given and starts nothing. Fixture passes it,
// with the autostart and opener doubles below, to SystemActions, so a command runs from the bridge
// down to this edge without touching the machine. The tests then compare the recorded list.
class RecordingRunner : public CommandRunner {
public:
    // Reports success for any line, including an empty one, and leaves the error pointer
    // untouched.
    bool start(const QString& commandLine, QString*) override {
        started << commandLine;
        return true;
    }
    QStringList started;
};

// Both calls append to one list, so a test can check their order relative to each other as well as
// their arguments.
class RecordingAutostart : public Autostart {
public:
    bool enable(const QString& program, const QStringList& arguments, QString*) override {
        // Program and arguments are flattened into one string, for example "enable
        // /opt/brimbell/brimbell --autostart", so one comparison covers both.
        calls << (u"enable " % program % u' ' % arguments.join(u' '));
        return true;
    }
    bool disable(QString*) override {
        calls << QStringLiteral("disable");
        return true;
    }
    // A fixed answer: earlier enable and disable calls do not change it.
    bool isEnabled() const override { return false; }
    QStringList calls;
};

class RecordingOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened << url.toString();
        return false; // a failure must not change the answer
    }
    QStringList opened;
};

// Builds the JSON form of a byte body, one number from 0 to 255 per byte. A plain string literal
// converts to QByteArray only up to its first zero byte, so data containing zeros needs the
// constructor that takes a length.
QJsonArray byteList(const QByteArray& bytes) {
    QJsonArray list;
    // The quint8 cast matters where char is signed: '\xff' would otherwise become -1, a value the
    // bridge refuses, instead of 255.
    for (char c : bytes)
        list.append(int(quint8(c)));
    return list;
}

} // namespace

class TestHostCommands : public QObject {
    Q_OBJECT

private:
    // Members are built in declaration order, so the folder and the doubles exist before the
    // services made from them, and the constructor body installs the commands last. The lambdas
    // capture this, so a Fixture has to stay where it was created.
    struct Fixture {
        // Each Fixture gets its own empty folder, deleted with it, so no test sees settings or
        // templates left by another.
        QTemporaryDir dir;
        WindowShell shell;
        SettingsFiles settings{[this] { return dir.path(); }};
        RecordingRunner runner;
        RecordingAutostart autostart;
        RecordingOpener opener;
        // The program path comes from a fixed callback rather than the running test binary, which
        // lets systemCommands compare the exact autostart entry.
        SystemActions system{runner, autostart, opener,
                             [] { return QStringLiteral("/opt/brimbell/brimbell"); }};
        CourseTemplateFiles templates{[this] { return dir.path(); }};
        HostBridge bridge;
        int shows = 0;
        // Exit codes are collected instead of ending the process, so a test can go on after
        // quit_app and look at them.
        QList<int> exits;
        QStringList dialogNames;
        // The dialog's answer, kept until the test gives it.
        std::function<void(std::optional<QString>)> pendingDialog;

        Fixture() {
            // The context is filled by position. The hide and show callbacks have the same shape,
            // so swapping them would still compile and only windowCommands would notice.
            HostCommands::install(
                bridge, HostCommands::Context{
                            [this](const QString& label) { shell.requestClose(shell.findByLabel(label)); },
                            [this] {
                                // The window is looked up when the command runs, not at install
                                // time. Tests add "main" after the Fixture is built, and most
                                // create no window at all, in which case nothing is hidden.
                                if (HostWindow* w = shell.findByLabel(QStringLiteral("main")))
                                    w->hide();
                            },
                            settings,
                            system,
                            templates,
                            [this](const QString& name, std::function<void(std::optional<QString>)> done) {
                                dialogNames << name;
                                // Keeping the callback instead of calling it stands for a dialog
                                // left open: the export has no answer until the test calls
                                // pendingDialog with a path, or with nullopt for a cancel.
                                pendingDialog = std::move(done);
                            },
                            [this] { return dir.path(); },
                            [this] { ++shows; },
                            [this](int code) { exits << code; },
                        });
        }
        QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    };

    // Invokes and waits for the answer (an error text of its own when none came).
    static std::optional<HostResult> call(HostBridge& bridge, const QString& name,
                                          const QJsonObject& args = {}) {
        std::optional<HostResult> answer;
        bridge.invoke(name, args, [&answer](const HostResult& r) { answer = r; });
        // Answers arrive in a later turn of the event loop, so the wait has to keep that loop
        // running. After 5 seconds without one, a failure text is returned, which then shows up in
        // the caller's comparison.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
            return HostResult::fail(QStringLiteral("<no answer within 5 s>"));
        // The optional is filled on both ways out, so callers may use the result without testing
        // it first.
        return answer;
    }
    // Same waiting as call(), but the payload travels as a plain byte body instead of JSON
    // arguments, which is the form save_course_template takes.
    static std::optional<HostResult> callRaw(HostBridge& bridge, const QString& name,
                                             const QByteArray& body) {
        std::optional<HostResult> answer;
        bridge.invokeRaw(name, body, [&answer](const HostResult& r) { answer = r; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
            return HostResult::fail(QStringLiteral("<no answer within 5 s>"));
        return answer;
    }

private Q_SLOTS:
    // Qt Test runs the private slots as test functions. One whose name ends in _data is not a test
    // itself: it supplies rows, and the function of the same name runs once for each row.
    void tableHasTheSeventeenCommands();
    void answersComeInALaterTurn();
    void decodeErrorsRunNoBody_data();
    void decodeErrorsRunNoBody();
    void argumentEdgesThatAreAccepted();
    void windowCommands();
    void quitAppExitsWithoutAnswer();
    void settingsCommands();
    void systemCommands();
    void openExternalUrlOnlyWeb_data();
    void openExternalUrlOnlyWeb();
    void eventsReachEveryListenerInOrder();
    void listenerGoesWithItsContext();
    void answerDroppedWhenContextGone();
    void templateFreshInstallation();
    void templateSaveReadReset();
    void templateExport_data();
    void templateExport();
    void templateExportCancelAndEmpty();
    void templateExportDoesNotBlockOtherCommands();
    void realSaveDialogIsNonBlocking();
};

void TestHostCommands::tableHasTheSeventeenCommands() {
    Fixture f;
    QStringList expected{
        QStringLiteral("close_window"),
        QStringLiteral("quit_app"),
        QStringLiteral("hide_main_window"),
        QStringLiteral("show_main_window"),
        QStringLiteral("read_setting"),
        QStringLiteral("write_setting"),
        QStringLiteral("get_app_dir"),
        QStringLiteral("save_main_window_size"),
        QStringLiteral("set_run_with_system"),
        QStringLiteral("exec_command"),
        QStringLiteral("shutdown_system"),
        QStringLiteral("restart_system"),
        QStringLiteral("open_external_url"),
        QStringLiteral("read_course_template"),
        QStringLiteral("save_course_template"),
        QStringLiteral("reset_course_template"),
        QStringLiteral("export_course_template"),
    };
    // QCOMPARE on lists depends on order and the bridge gives its names sorted, so the list above
    // can stay grouped by topic. A command added or removed has to be changed there too.
    expected.sort();
    QCOMPARE(f.bridge.commandNames(), expected);
}

void TestHostCommands::answersComeInALaterTurn() {
    Fixture f;
    bool answered = false;
    f.bridge.invoke(QStringLiteral("get_app_dir"), {}, [&](const HostResult&) { answered = true; });
    QVERIFY(!answered); // not inside invoke()
    QTRY_VERIFY(answered);

    // Calls are served in order of arrival.
    QStringList order;
    f.bridge.invoke(QStringLiteral("read_setting"), {{QStringLiteral("name"), QStringLiteral("x")}},
                    [&](const HostResult&) { order << QStringLiteral("first"); });
    // The unknown name sits in the middle on purpose: a refused call must neither overtake the one
    // before it nor be left behind by the one after it.
    f.bridge.invoke(QStringLiteral("nope"), {},
                    [&](const HostResult&) { order << QStringLiteral("second"); });
    f.bridge.invoke(QStringLiteral("get_app_dir"), {},
                    [&](const HostResult&) { order << QStringLiteral("third"); });
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order,
             QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

// Each row is a call that must fail while its arguments are decoded. The third column is a piece
// of text the error has to contain: the name of the offending argument or, for a command that does
// not exist, "unknown".
void TestHostCommands::decodeErrorsRunNoBody_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("unknown name") << QStringLiteral("launch_rocket") << QJsonObject{}
                                  << QStringLiteral("unknown");
    QTest::newRow("exec_command without cmd")
        << QStringLiteral("exec_command") << QJsonObject{} << QStringLiteral("cmd");
    QTest::newRow("exec_command cmd number")
        << QStringLiteral("exec_command") << QJsonObject{{QStringLiteral("cmd"), 5}} << QStringLiteral("cmd");
    // The text "true" is not converted to a boolean, and neither is the number 1 in the next row.
    QTest::newRow("enabled as text") << QStringLiteral("set_run_with_system")
                                     << QJsonObject{{QStringLiteral("enabled"), QStringLiteral("true")}}
                                     << QStringLiteral("enabled");
    QTest::newRow("enabled as number")
        << QStringLiteral("set_run_with_system") << QJsonObject{{QStringLiteral("enabled"), 1}}
        << QStringLiteral("enabled");
    QTest::newRow("width fraction") << QStringLiteral("save_main_window_size")
                                    << QJsonObject{{QStringLiteral("width"), 800.5},
                                                   {QStringLiteral("height"), 600}}
                                    << QStringLiteral("width");
    // 2147483648 is one more than the largest 32-bit integer. It is written as a double because it
    // does not fit an int; 2147483647 is accepted in argumentEdgesThatAreAccepted.
    QTest::newRow("width above int32")
        << QStringLiteral("save_main_window_size")
        << QJsonObject{{QStringLiteral("width"), 2147483648.0}, {QStringLiteral("height"), 600}}
        << QStringLiteral("width");
    QTest::newRow("height as text") << QStringLiteral("save_main_window_size")
                                    << QJsonObject{{QStringLiteral("width"), 800},
                                                   {QStringLiteral("height"), QStringLiteral("600")}}
                                    << QStringLiteral("height");
    QTest::newRow("height missing") << QStringLiteral("save_main_window_size")
                                    << QJsonObject{{QStringLiteral("width"), 800}}
                                    << QStringLiteral("height");
    // The data here is well formed, so the missing fileName is the only thing left to complain
    // about.
    QTest::newRow("fileName missing")
        << QStringLiteral("export_course_template")
        << QJsonObject{{QStringLiteral("data"), byteList("PK\3\4")}} << QStringLiteral("fileName");
    // 80 and 75 are valid bytes and 256 is the first value past the range. Cut down to eight bits
    // it would silently become 0, so the whole list has to be refused.
    QTest::newRow("data value 256") << QStringLiteral("export_course_template")
                                    << QJsonObject{{QStringLiteral("data"), QJsonArray{80, 75, 256}},
                                                   {QStringLiteral("fileName"), QStringLiteral("a.xlsx")}}
                                    << QStringLiteral("data");
    // The lower edge: -1 cut down to eight bits would pass as 255.
    QTest::newRow("data value -1") << QStringLiteral("export_course_template")
                                   << QJsonObject{{QStringLiteral("data"), QJsonArray{-1}},
                                                  {QStringLiteral("fileName"), QStringLiteral("a.xlsx")}}
                                   << QStringLiteral("data");
    QTest::newRow("data value text") << QStringLiteral("export_course_template")
                                     << QJsonObject{{QStringLiteral("data"),
                                                     QJsonArray{QStringLiteral("80")}},
                                                    {QStringLiteral("fileName"), QStringLiteral("a.xlsx")}}
                                     << QStringLiteral("data");
    QTest::newRow("data not a list") << QStringLiteral("export_course_template")
                                     << QJsonObject{{QStringLiteral("data"), QStringLiteral("PK")},
                                                    {QStringLiteral("fileName"), QStringLiteral("a.xlsx")}}
                                     << QStringLiteral("data");
    QTest::newRow("content missing") << QStringLiteral("write_setting")
                                     << QJsonObject{{QStringLiteral("name"), QStringLiteral("main-setting")}}
                                     << QStringLiteral("content");
    // The key is present but holds null, which must be refused like a wrong type and not read as
    // an empty name.
    QTest::newRow("name null") << QStringLiteral("read_setting")
                               << QJsonObject{{QStringLiteral("name"), QJsonValue::Null}}
                               << QStringLiteral("name");
    QTest::newRow("url missing") << QStringLiteral("open_external_url") << QJsonObject{}
                                 << QStringLiteral("url");
    QTest::newRow("label number") << QStringLiteral("close_window")
                                  << QJsonObject{{QStringLiteral("label"), 1}} << QStringLiteral("label");
}

void TestHostCommands::decodeErrorsRunNoBody() {
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(QString, errorPart);
    Fixture f;
    // Created before the call so that it sees any line a command body would print.
    test::LogCapture log;
    const std::optional<HostResult> answer = call(f.bridge, command, args);
    QVERIFY(answer);
    QVERIFY(answer->isError());
    // The whole error text is printed on failure, since the row only says which part was expected.
    QVERIFY2(answer->error.contains(errorPart), qPrintable(answer->error));
    // No body ran: nothing started, registered, opened, written or printed.
    QVERIFY(f.runner.started.isEmpty());
    QVERIFY(f.autostart.calls.isEmpty());
    QVERIFY(f.dialogNames.isEmpty());
    // The folder starts empty, so any file found here would have been written by a command body.
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(log.infoLines().isEmpty());
}

void TestHostCommands::argumentEdgesThatAreAccepted() {
    Fixture f;
    // An empty command line still starts the interpreter.
    std::optional<HostResult> a =
        call(f.bridge, QStringLiteral("exec_command"), {{QStringLiteral("cmd"), QString()}});
    QVERIFY(a && !a->isError());
    // A list holding one empty string differs from an empty list: this shows the runner was called
    // with "" and not skipped.
    QCOMPARE(f.runner.started, QStringList{QString()});
    // Integral numbers at the ends of the 32-bit range decode; unknown
    // arguments are ignored.
    a = call(f.bridge, QStringLiteral("save_main_window_size"),
             {{QStringLiteral("width"), 2147483647},
              {QStringLiteral("height"), -2147483647 - 1},
              {QStringLiteral("extra"), true}});
    // The height is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int, so
    // negating it would not give an int. Both ends of the range and the unknown "extra" must pass
    // together.
    QVERIFY(a && !a->isError());
}

void TestHostCommands::windowCommands() {
    Fixture f;
    // The definition is built by a lambda called on the spot, so only the label differs from the
    // defaults. "main" is the label the Fixture's hide callback looks for.
    HostWindow* main = f.shell.createWindow([] {
        WindowDefinition def;
        def.label = QStringLiteral("main");
        return def;
    }());
    int closeRequests = 0;
    main->addCloseListener([&](bool& prevent) {
        ++closeRequests;
        // Refusing the close keeps the window alive, so the test can count the request and then
        // still find the same window by its label.
        prevent = true;
    });
    // Shown first, otherwise the check after hide_main_window would hold even if the command did
    // nothing.
    main->show();

    std::optional<HostResult> a = call(f.bridge, QStringLiteral("hide_main_window"));
    // A JSON null is how a command with nothing to report answers success. The kind is checked as
    // well, because a result of another kind could also carry a null json field.
    QVERIFY(a && a->kind == HostResult::Kind::Json && a->json.isNull());
    QVERIFY(!main->isVisible());

    a = call(f.bridge, QStringLiteral("show_main_window"));
    QVERIFY(a && a->json.isNull());
    // The show command goes through the Fixture's callback, which only counts, so the window
    // itself stays hidden here.
    QCOMPARE(f.shows, 1);

    a = call(f.bridge, QStringLiteral("close_window"), {{QStringLiteral("label"), QStringLiteral("main")}});
    QVERIFY(a && a->json.isNull());
    QCOMPARE(closeRequests, 1);
    QCOMPARE(f.shell.findByLabel(QStringLiteral("main")), main);

    // A label with no window is not an error: the answer is the same null as for a real window.
    a = call(f.bridge, QStringLiteral("close_window"), {{QStringLiteral("label"), QStringLiteral("nobody")}});
    QVERIFY(a && a->json.isNull());
}

void TestHostCommands::quitAppExitsWithoutAnswer() {
    Fixture f;
    bool quitAnswered = false;
    // Invoked directly because call() would wait the full 5 seconds for an answer that must not
    // come.
    f.bridge.invoke(QStringLiteral("quit_app"), {}, [&](const HostResult&) { quitAnswered = true; });
    // A later call is answered, so the quit call had its turn already.
    QVERIFY(!call(f.bridge, QStringLiteral("get_app_dir"))->isError());
    // Exactly one exit with code 0. The later get_app_dir answer above guarantees the quit call
    // has already run, as calls are served in order.
    QCOMPARE(f.exits, QList<int>{0});
    QVERIFY(!quitAnswered);
}

void TestHostCommands::settingsCommands() {
    Fixture f;
    std::optional<HostResult> a = call(f.bridge, QStringLiteral("get_app_dir"));
    QVERIFY(a);
    QCOMPARE(a->json.toString(), f.dir.path());

    // Nothing has been written yet, so this reads the default settings. The comparison is on the
    // exact text, so key order and spacing count too.
    a = call(f.bridge, QStringLiteral("read_setting"),
             {{QStringLiteral("name"), QStringLiteral("render-setting")}});
    QCOMPARE(a->json.toString(),
             QStringLiteral("{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":true,"
                            "\"miniWithRun\":false,\"turnonAfterEdit\":true,"
                            "\"showSidebar\":true}"));
    a = call(f.bridge, QStringLiteral("read_setting"),
             {{QStringLiteral("name"), QStringLiteral("course-template")}});
    // An unset course-template gives an empty JSON string, neither null nor an error.
    QCOMPARE(a->json, QJsonValue(QString()));

    a = call(f.bridge, QStringLiteral("write_setting"),
             {{QStringLiteral("name"), QStringLiteral("render-setting")},
              {QStringLiteral("content"), QStringLiteral("{\"delayMindMin\":2.5}")}});
    QVERIFY(a && !a->isError() && a->json.isNull()); // a bad content still succeeds
    // The write answered success, yet the refused content must not have left a file behind.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("render-setting.json"))));

    a = call(f.bridge, QStringLiteral("save_main_window_size"),
             {{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}});
    QVERIFY(a && a->json.isNull());
    // The size saved by the previous command is read back through the general settings command,
    // which shows that both use the same "main-setting" entry.
    a = call(f.bridge, QStringLiteral("read_setting"),
             {{QStringLiteral("name"), QStringLiteral("main-setting")}});
    QCOMPARE(a->json.toString(), QStringLiteral("{\"width\":800,\"height\":600}"));
}

void TestHostCommands::systemCommands() {
    Fixture f;
    test::LogCapture log;
    std::optional<HostResult> a = call(f.bridge, QStringLiteral("exec_command"),
                                       {{QStringLiteral("cmd"), QStringLiteral("notify-send hi")}});
    QVERIFY(a && a->json.isNull());
    a = call(f.bridge, QStringLiteral("shutdown_system"));
    QVERIFY(a && a->json.isNull());
    a = call(f.bridge, QStringLiteral("restart_system"));
    QVERIFY(a && a->json.isNull());
    // The line shows the command actually run.
    QCOMPARE(f.runner.started,
             QStringList({QStringLiteral("notify-send hi"), QStringLiteral("systemctl poweroff"),
                          QStringLiteral("systemctl reboot")}));
    // The whole list of info lines is compared, so an additional line from any of the three
    // commands would fail the test as well.
    QCOMPARE(log.infoLines(), QStringList({QStringLiteral("[exec_command] cmd: notify-send hi"),
                                           QStringLiteral("[exec_command] cmd: systemctl poweroff"),
                                           QStringLiteral("[exec_command] cmd: systemctl reboot")}));

    a = call(f.bridge, QStringLiteral("set_run_with_system"), {{QStringLiteral("enabled"), true}});
    QVERIFY(a && a->json.isNull());
    a = call(f.bridge, QStringLiteral("set_run_with_system"), {{QStringLiteral("enabled"), false}});
    QVERIFY(a && a->json.isNull());
    // Switching on registers the Fixture's program path with the --autostart argument, while
    // switching off passes no arguments.
    QCOMPARE(f.autostart.calls, QStringList({QStringLiteral("enable /opt/brimbell/brimbell --autostart"),
                                             QStringLiteral("disable")}));
}

void TestHostCommands::openExternalUrlOnlyWeb_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // empty: refused
    QTest::newRow("https") << QStringLiteral("https://brimbell.app/download?v=2.2.1")
                           << QStringLiteral("https://brimbell.app/download?v=2.2.1");
    // Upper-case letters must not get a web address refused. The expected text is in lower case
    // because QUrl normalises scheme and host.
    QTest::newRow("http upper case") << QStringLiteral("HTTP://Example.com/x")
                                     << QStringLiteral("http://example.com/x");
    QTest::newRow("local file") << QStringLiteral("file:///usr/bin/xterm") << QString();
    QTest::newRow("bare path") << QStringLiteral("/usr/bin/xterm") << QString();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("custom scheme") << QStringLiteral("steam://run/1") << QString();
    // The scheme alone would pass; the row is refused because nothing stands between the second
    // and third slash, so the host is empty.
    QTest::newRow("no host") << QStringLiteral("http:///etc/passwd") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestHostCommands::openExternalUrlOnlyWeb() {
    QFETCH(QString, url);
    QFETCH(QString, opened);
    Fixture f;
    test::LogCapture log;
    const std::optional<HostResult> a =
        call(f.bridge, QStringLiteral("open_external_url"), {{QStringLiteral("url"), url}});
    // Opened and refused addresses get the same null answer, even though the opener reports
    // failure. Only the opener's list and the log tell the two cases apart.
    QVERIFY(a && !a->isError() && a->json.isNull());
    if (opened.isEmpty()) {
        QVERIFY(f.opener.opened.isEmpty());
        // A refusal leaves exactly one line with the command's prefix, whereas the accepted branch
        // must print no info line.
        QCOMPARE(log.withPrefix(QStringLiteral("[open_external_url]")).size(), 1);
    } else {
        QCOMPARE(f.opener.opened, QStringList{opened});
        QVERIFY(log.infoLines().isEmpty());
    }
}

void TestHostCommands::eventsReachEveryListenerInOrder() {
    // A bare bridge is enough here, since events need none of the commands.
    HostBridge bridge;
    QStringList got;
    bridge.listen(QStringLiteral("alarm-later-mind"), [&](const QJsonValue& v) {
        got << u"a:" % v.toObject().value(QStringLiteral("popup_id")).toString();
    });
    // The id is kept only for this listener, as it is the one removed later.
    const int second = bridge.listen(QStringLiteral("alarm-later-mind"),
                                     [&](const QJsonValue&) { got << QStringLiteral("b"); });
    bridge.listen(QStringLiteral("other"), [&](const QJsonValue&) { got << QStringLiteral("other"); });
    bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                     QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("p1")}});
    QVERIFY(got.isEmpty()); // delivered in a later turn
    // Listeners of one event run in the order they were added, and the one for "other" stays
    // silent.
    QTRY_COMPARE(got, QStringList({QStringLiteral("a:p1"), QStringLiteral("b")}));

    bridge.unlisten(second);
    got.clear();
    bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                     QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("p2")}});
    // Sent after the event under test, so once "other" has arrived the earlier event has been
    // delivered in full and the missing "b" means the listener is really gone.
    bridge.emitEvent(QStringLiteral("other"), QJsonValue::Null);
    QTRY_COMPARE(got, QStringList({QStringLiteral("a:p2"), QStringLiteral("other")}));
}

void TestHostCommands::listenerGoesWithItsContext() {
    HostBridge bridge;
    int calls = 0;
    // Held by a smart pointer so that the test picks the moment the listener's owner dies.
    auto context = std::make_unique<QObject>();
    bridge.listen(
        QStringLiteral("tray-quit-requested"), [&](const QJsonValue&) { ++calls; }, context.get());
    bridge.emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    // The first delivery shows that the listener works, which gives the unchanged count at the end
    // its meaning.
    QTRY_COMPARE(calls, 1);
    // Emitted while the context lives, delivered after it is gone.
    bridge.emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    // Destroyed between emitting and delivering, before the event loop gets another turn. That is
    // the case a check made only while emitting would miss.
    context.reset();
    int marker = 0;
    bridge.listen(QStringLiteral("tray-quit-requested"), [&](const QJsonValue&) { ++marker; });
    bridge.emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    // This listener was added while the second event was still waiting, so it may be called once
    // or twice. One call is enough to know that delivery has gone on.
    QTRY_VERIFY(marker >= 1);
    QCOMPARE(calls, 1);
}

void TestHostCommands::answerDroppedWhenContextGone() {
    Fixture f;
    bool answered = false;
    auto context = std::make_unique<QObject>();
    f.bridge.invoke(
        QStringLiteral("get_app_dir"), {}, [&](const HostResult&) { answered = true; }, context.get());
    // No event loop turn has passed since invoke(), so the answer is still outstanding when its
    // context goes.
    context.reset();
    // A second call answered in order proves the first had its turn, so the flag checked next is
    // final and not just early.
    QVERIFY(!call(f.bridge, QStringLiteral("get_app_dir"))->isError());
    QVERIFY(!answered);
}

void TestHostCommands::templateFreshInstallation() {
    Fixture f;
    std::optional<HostResult> a = call(f.bridge, QStringLiteral("read_course_template"));
    QVERIFY(a && a->isError());
    // Reading a template that was never saved is an error with a fixed code, while resetting one
    // is a success that answers false for "nothing removed".
    QCOMPARE(a->error, QStringLiteral("no-user-template"));
    a = call(f.bridge, QStringLiteral("reset_course_template"));
    QVERIFY(a && !a->isError());
    QCOMPARE(a->json, QJsonValue(false));
}

void TestHostCommands::templateSaveReadReset() {
    Fixture f;
    test::LogCapture log;
    const QString file = f.path(QStringLiteral("course-template.xlsx"));

    std::optional<HostResult> a =
        callRaw(f.bridge, QStringLiteral("save_course_template"), QByteArray("PK\0", 3));
    // Three bodies are refused with this code: three bytes starting with PK, no bytes at all, and
    // four bytes that do not start with PK. Length and beginning therefore both count.
    QCOMPARE(a->error, QStringLiteral("invalid-excel"));
    a = callRaw(f.bridge, QStringLiteral("save_course_template"), QByteArray());
    QCOMPARE(a->error, QStringLiteral("invalid-excel"));
    a = callRaw(f.bridge, QStringLiteral("save_course_template"), QByteArray("XLSX"));
    QCOMPARE(a->error, QStringLiteral("invalid-excel"));
    // A JSON call carries no byte body.
    a = call(f.bridge, QStringLiteral("save_course_template"),
             {{QStringLiteral("data"), byteList("PK\0\0")}});
    QCOMPARE(a->error, QStringLiteral("invalid-payload"));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(call(f.bridge, QStringLiteral("read_course_template"))->error,
             QStringLiteral("no-user-template"));

    // The length is given because the literal contains zero bytes. With four bytes and the PK
    // start, this body is accepted.
    const QByteArray book("PK\0\0", 4);
    a = callRaw(f.bridge, QStringLiteral("save_course_template"), book);
    QVERIFY(a && !a->isError() && a->json.isNull());
    QCOMPARE(log.infoLines(), QStringList{u"[course] user template saved: \"" % file % u"\" (4 bytes)"});

    a = call(f.bridge, QStringLiteral("read_course_template"));
    // The template comes back as raw bytes, not as JSON, so the test reads the bytes field.
    QCOMPARE(a->kind, HostResult::Kind::Bytes);
    QCOMPARE(a->bytes, book);

    // A refused body leaves the older template in place.
    QCOMPARE(callRaw(f.bridge, QStringLiteral("save_course_template"), QByteArray())->error,
             QStringLiteral("invalid-excel"));
    QCOMPARE(call(f.bridge, QStringLiteral("read_course_template"))->bytes, book);

    // Replacing leaves no temporary file beside it.
    const QByteArray bigger = QByteArray("PK\3\4") + QByteArray(5000, 'x');
    QVERIFY(!callRaw(f.bridge, QStringLiteral("save_course_template"), bigger)->isError());
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("course-template.xlsx")});
    QCOMPARE(call(f.bridge, QStringLiteral("read_course_template"))->bytes, bigger);

    // Drops the lines of the saves above, so the next comparison sees only what the reset prints.
    log.clear();
    a = call(f.bridge, QStringLiteral("reset_course_template"));
    QCOMPARE(a->json, QJsonValue(true));
    QCOMPARE(log.infoLines(), QStringList{u"[course] user template removed: \"" % file % u'"'});
    QVERIFY(!QFile::exists(file));
    QCOMPARE(call(f.bridge, QStringLiteral("reset_course_template"))->json, QJsonValue(false));

    // An empty file is told apart from a missing one.
    QFile empty(file);
    // Opening for writing creates a file of zero bytes. It is made directly because
    // save_course_template refuses an empty body.
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(call(f.bridge, QStringLiteral("read_course_template"))->error,
             QStringLiteral("empty-user-template"));
}

void TestHostCommands::templateExport_data() {
    QTest::addColumn<QString>("chosen");   // relative to the temporary folder
    QTest::addColumn<QString>("expected"); // the file written
    QTest::newRow("no extension gets .xlsx")
        << QStringLiteral("timetable") << QStringLiteral("timetable.xlsx");
    QTest::newRow(".xls kept") << QStringLiteral("timetable.xls") << QStringLiteral("timetable.xls");
    QTest::newRow(".xlsx kept") << QStringLiteral("课程表.xlsx") << QStringLiteral("课程表.xlsx");
    // The dot in "v1.2" belongs to the folder. Looking for a dot in the whole path would take the
    // name as already having an extension and write "v1.2/timetable".
    QTest::newRow("dotted folder, bare name")
        << QStringLiteral("v1.2/timetable") << QStringLiteral("v1.2/timetable.xlsx");
    // A dot at the start makes a hidden name, not an extension, so .xlsx is still added.
    QTest::newRow("leading dot only") << QStringLiteral(".timetable") << QStringLiteral(".timetable.xlsx");
}

void TestHostCommands::templateExport() {
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    Fixture f;
    // Needed by the dotted-folder row, since exporting into a folder that does not exist fails.
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("v1.2")));
    test::LogCapture log;
    // 304 bytes, 300 of them 0xff, so the trip through the JSON number list is checked at the top
    // of the byte range as well.
    const QByteArray book = QByteArray("PK\3\4") + QByteArray(300, '\xff');
    std::optional<HostResult> answer;
    // Invoked directly because call() would wait for an answer that comes only after the test has
    // answered the dialog.
    f.bridge.invoke(QStringLiteral("export_course_template"),
                    {{QStringLiteral("data"), byteList(book)},
                     {QStringLiteral("fileName"), QStringLiteral("课程表.xlsx")}},
                    [&](const HostResult& r) { answer = r; });
    QTRY_VERIFY(bool(f.pendingDialog));
    // The name sent by the caller reaches the dialog unchanged as its suggestion.
    QCOMPARE(f.dialogNames, QStringList{QStringLiteral("课程表.xlsx")});
    f.pendingDialog(f.path(chosen));
    QTRY_VERIFY(answer);
    QVERIFY2(!answer->isError(), qPrintable(answer->error));
    QCOMPARE(answer->json, QJsonValue(true));
    QFile written(f.path(expected));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), book);
    // The line names the file actually written, with the added extension, not the path chosen in
    // the dialog.
    QCOMPARE(log.infoLines(), QStringList{u"[course] template exported: \"" % f.path(expected) % u'"'});
}

void TestHostCommands::templateExportCancelAndEmpty() {
    Fixture f;
    // call() is usable here because an empty list is refused before any dialog opens, as the empty
    // dialogNames below confirms.
    std::optional<HostResult> a = call(f.bridge, QStringLiteral("export_course_template"),
                                       {{QStringLiteral("data"), QJsonArray{}},
                                        {QStringLiteral("fileName"), QStringLiteral("课程表.xlsx")}});
    QCOMPARE(a->error, QStringLiteral("empty-template"));
    QVERIFY(f.dialogNames.isEmpty());

    std::optional<HostResult> answer;
    f.bridge.invoke(QStringLiteral("export_course_template"),
                    {{QStringLiteral("data"), byteList("PK\3\4")},
                     {QStringLiteral("fileName"), QStringLiteral("x.xlsx")}},
                    [&](const HostResult& r) { answer = r; });
    QTRY_VERIFY(bool(f.pendingDialog));
    // A cancelled dialog is a normal outcome: the answer is false, not an error, and nothing is
    // written.
    f.pendingDialog(std::nullopt);
    QTRY_VERIFY(answer);
    QCOMPARE(answer->json, QJsonValue(false));
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());

    // A place that cannot be written answers the system's error text.
    answer.reset();
    // The callback of the cancelled export is still stored. Without clearing it, the wait below
    // would pass at once and the path would go to the old call; the old answer is cleared above
    // for the same reason.
    f.pendingDialog = nullptr;
    f.bridge.invoke(QStringLiteral("export_course_template"),
                    {{QStringLiteral("data"), byteList("PK\3\4")},
                     {QStringLiteral("fileName"), QStringLiteral("x.xlsx")}},
                    [&](const HostResult& r) { answer = r; });
    QTRY_VERIFY(bool(f.pendingDialog));
    f.pendingDialog(f.path(QStringLiteral("missing-folder/x.xlsx")));
    QTRY_VERIFY(answer);
    QVERIFY(answer->isError());
    // The wording depends on the system, so only its presence is checked.
    QVERIFY(!answer->error.isEmpty());
}

void TestHostCommands::templateExportDoesNotBlockOtherCommands() {
    Fixture f;
    std::optional<HostResult> exportAnswer;
    f.bridge.invoke(QStringLiteral("export_course_template"),
                    {{QStringLiteral("data"), byteList("PK\3\4")},
                     {QStringLiteral("fileName"), QStringLiteral("x.xlsx")}},
                    [&](const HostResult& r) { exportAnswer = r; });
    QTRY_VERIFY(bool(f.pendingDialog));
    // While the dialog is open other commands are answered.
    std::optional<HostResult> other = call(f.bridge, QStringLiteral("read_setting"),
                                           {{QStringLiteral("name"), QStringLiteral("main-setting")}});
    QVERIFY(!other->isError());
    // The other answer did not come from the export finishing first: that one is still waiting for
    // the dialog.
    QVERIFY(!exportAnswer);
    // Answering the dialog late must still complete the export normally.
    f.pendingDialog(f.path(QStringLiteral("late")));
    QTRY_VERIFY(exportAnswer);
    QCOMPARE(exportAnswer->json, QJsonValue(true));
}

void TestHostCommands::realSaveDialogIsNonBlocking() {
    QTemporaryDir dir;
    const SaveDialogProvider provider = SaveDialog::provider({});
    // Finds the dialog among the application's top-level widgets, as the provider does not hand it
    // out. The visibility test skips one that was already closed but may still exist.
    const auto openDialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                return d;
        }
        return static_cast<QFileDialog*>(nullptr);
    };

    // Two levels of optional: the outer one tells whether the callback has run, the inner one
    // whether a path was chosen. A cancel thus differs from no answer yet.
    std::optional<std::optional<QString>> chosen;
    provider(QStringLiteral("课程表.xlsx"), [&](std::optional<QString> path) { chosen = path; });
    // We are back here while the dialog is open.
    QFileDialog* dialog = nullptr;
    // The assignment sits inside the retried condition, so the search repeats until the dialog
    // appears and the pointer is then ready to use.
    QTRY_VERIFY((dialog = openDialog()));
    QVERIFY(!chosen);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Excel (*.xlsx)")});
    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.filePath(QStringLiteral("out")));
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    QTRY_VERIFY(chosen);
    QVERIFY(chosen->has_value());
    // The provider returns the name as chosen, without an extension; adding .xlsx is left to the
    // export command.
    QCOMPARE(**chosen, dir.filePath(QStringLiteral("out")));

    // Clears the outer level, otherwise the wait after the second dialog would pass on the first
    // answer.
    chosen.reset();
    provider(QStringLiteral("x.xlsx"), [&](std::optional<QString> path) { chosen = path; });
    QTRY_VERIFY((dialog = openDialog()));
    dialog->reject();
    QTRY_VERIFY(chosen);
    QVERIFY(!chosen->has_value());
}

// Supplies main() with a QApplication, which the windows and the file dialog need. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestHostCommands)
#include "tst_host_commands.moc"
