// SPDX-License-Identifier: MIT
// The Linux system actions for real: the detached command runner, the XDG
// autostart entry and the app data directory.
#include "host/commands/system_actions.h"
#include "host/platform/app_dir.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"
#include "tests/support/log_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <unistd.h>

using namespace brimbell;

namespace {

// An opener that launches nothing and reports failure for every address. SystemActions takes an
// opener by reference, so each test that builds one must supply it, though these tests only run
// commands and change the autostart entry.
class NoOpener : public UrlOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// The marker text stands for a file that cannot be opened, so a polling comparison simply fails
// and tries again. Trimming drops the newline that echo leaves, and with it the final newline of a
// desktop entry: a check for "\nExec=...\n" therefore also needs another line after Exec.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Sets the file's modification time a month back, so a later write shows;
// the time set, or an invalid one when the file cannot be touched.
QDateTime backdate(const QString& path) {
    // Thirty days is far more than the one day the tests allow for, so neither coarse file times
    // nor a slow run can blur "untouched" and "written".
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    QFile f(path);
    // ReadWrite without Truncate keeps the content, and setFileTime needs the file to be open.
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(old, QFileDevice::FileModificationTime))
        return {};
    return old;
}

// The direct children of this process, from /proc.
QStringList childrenOfSelf() {
    QStringList children;
    // The kernel lists children per thread, under the thread that started them, so all threads of
    // the process are visited and their lists joined.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString text = readText(tasks.filePath(tid + u"/children"));
        // A thread may end between the listing and the read. Its file is then gone and is passed
        // over.
        if (text != u"<missing>" && !text.isEmpty())
            children << text.split(u' ', Qt::SkipEmptyParts);
    }
    return children;
}

// The Exec value of a desktop entry read back as a launcher reads it: the
// string escapes of the value, then the field codes ("%%" only here), then
// the words with their double-quoted parts. Empty on what a launcher would
// refuse.
std::optional<QStringList> execArguments(const QString& value) {
    // First pass, undoing the string escapes. The file text a\\$b becomes a\$b here, and the
    // second pass turns that into a$b if it stands inside quotes.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != u'\\') {
            unescaped += value.at(i);
            continue;
        }
        // The index moves on to the escaped character. A backslash at the very end has none, so
        // the value is refused.
        if (++i == value.size())
            return std::nullopt;
        const QChar c = value.at(i);
        if (c == u's')
            unescaped += u' ';
        else if (c == u'n')
            unescaped += u'\n';
        else if (c == u't')
            unescaped += u'\t';
        else if (c == u'r')
            unescaped += u'\r';
        else if (c == u'\\')
            unescaped += u'\\';
        else
            return std::nullopt;
    }
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() so that a pair of quotes with nothing between them still
    // counts as a word, an empty argument.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        // Tested before the quote state, so percent signs follow the same rule inside and outside
        // quotes: "%%u%%41" gives %u%41, while a single %u is refused.
        if (c == u'%') {
            if (i + 1 == unescaped.size() || unescaped.at(i + 1) != u'%')
                return std::nullopt; // a field code the entry never means
            // Skips the second sign of the pair, which would otherwise be taken as the start of a
            // new one.
            ++i;
            word += u'%';
            inWord = true;
        } else if (quoted) {
            // The closing quote ends only the quoted part, not the word. Text that follows without
            // a blank is added to the same argument.
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (++i == unescaped.size())
                    return std::nullopt;
                const QChar e = unescaped.at(i);
                // Inside quotes a backslash may stand only before these four characters. Any other
                // pair makes the whole value invalid instead of being kept literally.
                if (e != u'"' && e != u'`' && e != u'$' && e != u'\\')
                    return std::nullopt;
                word += e;
            } else {
                word += c;
            }
        } else if (c == u' ') {
            // Only a started word is stored, so several blanks in a row do not produce empty
            // arguments.
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            // The word so far is kept, so a"b c" reads as the one argument ab c.
            quoted = true;
            // A tab or line break that the first pass produced from an escape also ends up here
            // when it is unquoted, and so does a bare backslash.
            inWord = true;
        } else if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c)) {
            return std::nullopt; // reserved outside quotes
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote that was never closed refuses the value, even if earlier words were complete.
    if (quoted)
        return std::nullopt;
    // The last word has no blank after it to store it. An empty value passes through here and
    // gives an empty list, which is different from a refusal.
    if (inWord)
        words << word;
    return words;
}

} // namespace

// Qt Test calls each slot by name and runs init before every test and again before every data row.
// A slot ending in _data supplies the rows for the slot of the same name, so the two must be
// renamed together.
class TestSystemActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void execAnswersBeforeTheProgramEnds();
    void execDetachesIntoItsOwnSession();
    void missingProgramPrintsOnlyTheCmdLine();
    void interpreterThatCannotStartPrintsSpawnFailed();
    void autostartWrittenRefreshedRemoved();
    void autostartUnchangedIsNotRewritten();
    void autostartQuotesTheProgramPath_data();
    void autostartQuotesTheProgramPath();
    void autostartRefusesUnwritablePath();
    void autostartCarriesTheServiceUrl_data();
    void autostartCarriesTheServiceUrl();
    void autostartArgumentsFromTheLaunch_data();
    void autostartArgumentsFromTheLaunch();
    void appDataDirCreatedPrivate();

private:
    // Replaced by each init, which removes the previous directory with everything a test left in
    // it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Points configuration and data at a fresh directory, so the user's own autostart entry is never
// touched. The subdirectories "config" and "data" are named but not created: the code under test
// has to make them itself.
void TestSystemActions::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("data"))));
}

void TestSystemActions::execAnswersBeforeTheProgramEnds() {
    auto runner = createPlatformCommandRunner();
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    SystemActions actions(*runner, *autostart, opener, [] { return QString(); });
    const QString go = dir_->filePath(QStringLiteral("go"));
    const QString marker = dir_->filePath(QStringLiteral("marker"));
    // The program waits for a file the test creates only after the call
    // returned, so returning first proves it was not waited for.
    actions.execCommand(u"while [ ! -e '" % go % u"' ]; do sleep 0.02; done; echo done > '" % marker % u"'");
    // The marker cannot exist yet, because the program loops until "go" appears. Had execCommand
    // waited for the program, it would never have returned, since "go" is created only below.
    QVERIFY(!QFile::exists(marker));
    QFile goFile(go);
    // Opening for writing creates the file, and its mere existence releases the loop. Nothing
    // needs to be written to it.
    QVERIFY(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    // Polling covers both stages before the end: no marker yet, which reads as "<missing>", and a
    // marker created by the redirection but still empty.
    QTRY_COMPARE_WITH_TIMEOUT(readText(marker), QStringLiteral("done"), 10000);
}

void TestSystemActions::execDetachesIntoItsOwnSession() {
    auto runner = createPlatformCommandRunner();
    const QString out = dir_->filePath(QStringLiteral("facts"));
    // Set before the start, because a process receives a copy of the environment when it is
    // created.
    qputenv("BRIMBELL_TEST_MARK", "inherited");
    QString error;
    // The shell reports on itself: $$ is its process id, and the sixth field of its stat file is
    // its session id. The four lines go to a temporary name that is then renamed, so the final
    // name never shows a half-written file.
    QVERIFY(runner->start(
        u"{ cut -d' ' -f6 /proc/$$/stat; readlink /proc/$$/fd/0; pwd; echo \"$BRIMBELL_TEST_MARK\"; "
        u"} > '" %
            out % u".tmp' && mv '" % out % u".tmp' '" % out % u"'",
        &error));
    // Nothing is left for us to reap: the runner's intermediate process is
    // gone and the shell is not our child.
    QCOMPARE(childrenOfSelf(), QStringList());
    // Waiting for existence is enough, as the rename puts the complete file in place in one step.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    // The lines come in the order of the script: session id, target of standard input, working
    // directory, inherited variable.
    const QStringList facts = readText(out).split(u'\n');
    QCOMPARE(facts.size(), 4);
    // getsid(0) is the session of the test itself. A command in that same session would stay tied
    // to its terminal.
    QVERIFY2(facts.at(0).toLongLong() != qint64(getsid(0)), qPrintable(facts.at(0)));
    // With standard input on the null device the command reads end of file at once, instead of
    // taking input from the program's terminal.
    QCOMPARE(facts.at(1), QStringLiteral("/dev/null"));
    QCOMPARE(facts.at(2), QDir::currentPath());
    QCOMPARE(facts.at(3), QStringLiteral("inherited"));
}

// The shell itself starts, so for the runner the start succeeded. That the shell then finds no
// such program is its own affair and is not logged as an error. The redirection in the command
// keeps the shell's complaint out of the test output.
void TestSystemActions::missingProgramPrintsOnlyTheCmdLine() {
    auto runner = createPlatformCommandRunner();
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    SystemActions actions(*runner, *autostart, opener, [] { return QString(); });
    // Must exist before the call whose lines it is to collect.
    test::LogCapture log;
    actions.execCommand(QStringLiteral("brimbell-no-such-program-4711 --now 2>/dev/null"));
    QCOMPARE(log.infoLines(), QStringList{QStringLiteral(
                                  "[exec_command] cmd: brimbell-no-such-program-4711 --now 2>/dev/null")});
    QVERIFY(log.errorLines().isEmpty());
}

void TestSystemActions::interpreterThatCannotStartPrintsSpawnFailed() {
    // The optional argument replaces the interpreter. This path lies in the fresh directory, where
    // nothing of that name exists, so the start itself fails.
    auto runner = createPlatformCommandRunner(dir_->filePath(QStringLiteral("no-such-shell")));
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    SystemActions actions(*runner, *autostart, opener, [] { return QString(); });
    test::LogCapture log;
    actions.execCommand(QStringLiteral("true"));
    // The command line is logged even when the start fails, so the info line is the same as in a
    // successful run.
    QCOMPARE(log.infoLines(), QStringList{QStringLiteral("[exec_command] cmd: true")});
    const QStringList errors = log.errorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.at(0).startsWith(QStringLiteral("[exec_command] spawn failed: ")));
    // A reason must follow the prefix. Its wording is left open, because it may differ between
    // systems.
    QVERIFY(errors.at(0).size() > QStringLiteral("[exec_command] spawn failed: ").size());
}

void TestSystemActions::autostartWrittenRefreshedRemoved() {
    auto runner = createPlatformCommandRunner();
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    QString program = QStringLiteral("/opt/brimbell/bin/brimbell");
    // The callback captures the variable by reference, so assigning a new path later changes what
    // SystemActions gets at its next call.
    SystemActions actions(*runner, *autostart, opener, [&program] { return program; });
    const QString entry = dir_->filePath(QStringLiteral("config/autostart/com.brimbell.app.desktop"));

    actions.setRunWithSystem(true);
    QVERIFY(autostart->isEnabled());
    const QString text = readText(entry);
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
    // The line breaks on both sides pin the whole line: no quotes round a plain path and no
    // further arguments.
    QVERIFY2(text.contains(QStringLiteral("\nExec=/opt/brimbell/bin/brimbell --autostart\n")),
             qPrintable(text));

    // Refreshed with the path of the program that runs now.
    program = QStringLiteral("/usr/local/bin/brimbell");
    actions.setRunWithSystem(true);
    QVERIFY(readText(entry).contains(QStringLiteral("\nExec=/usr/local/bin/brimbell --autostart\n")));
    // The old path must be gone, which shows that the entry was replaced and not appended to.
    QVERIFY(!readText(entry).contains(QStringLiteral("/opt/")));

    actions.setRunWithSystem(false);
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!autostart->isEnabled());
    // Removing again is no error and creates nothing.
    QString error;
    // Called on the autostart object directly, because its return value and error text are what
    // counts here.
    QVERIFY(autostart->disable(&error));
    QVERIFY(!QFile::exists(entry));
}

void TestSystemActions::autostartUnchangedIsNotRewritten() {
    auto runner = createPlatformCommandRunner();
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    QString program = QStringLiteral("/opt/brimbell/bin/brimbell");
    SystemActions actions(*runner, *autostart, opener, [&program] { return program; });
    const QString entry = dir_->filePath(QStringLiteral("config/autostart/com.brimbell.app.desktop"));
    actions.setRunWithSystem(true);
    const QString text = readText(entry);
    // Without this step a second write within the same second would leave a time that looks
    // unchanged.
    const QDateTime old = backdate(entry);
    QVERIFY(old.isValid());
    // The same entry again (as at every start): the file is not touched.
    actions.setRunWithSystem(true);
    // Compared in whole seconds, so a file system that stores fractions differently does not
    // matter.
    QCOMPARE(QFileInfo(entry).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QCOMPARE(readText(entry), text);

    // A different entry is written.
    program = QStringLiteral("/usr/bin/brimbell");
    actions.setRunWithSystem(true);
    // A write now lands about thirty days after the old time, so one day of margin is ample.
    QVERIFY(QFileInfo(entry).lastModified() > old.addDays(1));
    QVERIFY(readText(entry).contains(QStringLiteral("\nExec=/usr/bin/brimbell --autostart\n")));

    // A damaged entry of the same length is mended.
    QString damaged = readText(entry);
    damaged.replace(QStringLiteral("Type=Application"), QStringLiteral("Type=Applicatio_"));
    {
        // The inner block closes the file, which flushes the damaged text to disk before
        // setRunWithSystem looks at it.
        QFile f(entry);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged.toUtf8());
    }
    actions.setRunWithSystem(true);
    QVERIFY(readText(entry).contains(QStringLiteral("\nType=Application\n")));
}

// Quoted paths are escaped twice: first for the quotes, then for the string value of the key. The
// literals below add a third layer, that of C++.
void TestSystemActions::autostartQuotesTheProgramPath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // Only the path needs quotes. The flag after it stays bare.
    QTest::newRow("blank") << QStringLiteral("/home/li lei/Brimbell/brimbell")
                           << QStringLiteral("Exec=\"/home/li lei/Brimbell/brimbell\" --autostart");
    // The dollar becomes \$ for the quotes and \\$ in the file, written here with four
    // backslashes. The percent sign is doubled so that %c is not read as a field code.
    QTest::newRow("dollar and percent") << QStringLiteral("/opt/a$b%c/brimbell")
                                        << QStringLiteral("Exec=\"/opt/a\\\\$b%%c/brimbell\" --autostart");
    QTest::newRow("quote") << QStringLiteral("/opt/a\"b/brimbell")
                           << QStringLiteral("Exec=\"/opt/a\\\\\"b/brimbell\" --autostart");
    // Characters outside ASCII need neither quotes nor escapes. The entry is read back as UTF-8.
    QTest::newRow("chinese") << QStringLiteral("/opt/闹钟/brimbell")
                             << QStringLiteral("Exec=/opt/闹钟/brimbell --autostart");
}

void TestSystemActions::autostartQuotesTheProgramPath() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    auto autostart = createPlatformAutostart();
    QString error;
    QVERIFY(autostart->enable(program, {QStringLiteral("--autostart")}, &error));
    const QString text =
        readText(dir_->filePath(QStringLiteral("config/autostart/com.brimbell.app.desktop")));
    // Whole lines are compared, so anything extra before or after the expected text fails.
    QVERIFY2(text.split(u'\n').contains(exec), qPrintable(text));
}

void TestSystemActions::autostartRefusesUnwritablePath() {
    auto autostart = createPlatformAutostart();
    QString error;
    // A line break would end the Exec key and smuggle in keys of its own.
    QVERIFY(!autostart->enable(QStringLiteral("/opt/x\nExec=/bin/evil"), {QStringLiteral("--autostart")},
                               &error));
    // The path is refused as a whole, with a reason, rather than written with the line break
    // removed.
    QVERIFY(!error.isEmpty());
    // The directory is fresh, so an enabled state could only come from this refused call.
    QVERIFY(!autostart->isEnabled());
}

void TestSystemActions::autostartCarriesTheServiceUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("exec");
    const QString head = QStringLiteral("Exec=/opt/brimbell/bin/brimbell --autostart --service-url ");
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8080") << head + u"http://127.0.0.1:8080";
    QTest::newRow("path with a blank")
        << QStringLiteral("http://alarm.example/my service") << head + u"\"http://alarm.example/my service\"";
    // The quotes inside the address are escaped, so what looks like a separate --autostart=no
    // stays part of the one address argument.
    QTest::newRow("quote and injected argument")
        << QStringLiteral("http://a.example/\" --autostart=no \"x")
        << head + u"\"http://a.example/\\\\\" --autostart=no \\\\\"x\"";
    QTest::newRow("backtick and dollar") << QStringLiteral("http://a.example/`id`$HOME")
                                         << head + u"\"http://a.example/\\\\`id\\\\`\\\\$HOME\"";
    // One backslash becomes two for the quotes and four for the string value, which are eight in
    // this literal.
    QTest::newRow("backslash") << QStringLiteral("http://a.example/a\\b")
                               << head + u"\"http://a.example/a\\\\\\\\b\"";
    QTest::newRow("percent and field code")
        << QStringLiteral("http://a.example/%u%41") << head + u"\"http://a.example/%%u%%41\"";
    // The semicolon is reserved outside quotes, so it alone is enough to require them. The equals
    // sign is not.
    QTest::newRow("semicolon and equals")
        << QStringLiteral("http://a.example/;x=1") << head + u"\"http://a.example/;x=1\"";
    QTest::newRow("chinese") << QStringLiteral("http://闹钟.example") << head + u"http://闹钟.example";
}

void TestSystemActions::autostartCarriesTheServiceUrl() {
    QFETCH(QString, url);
    QFETCH(QString, exec);
    auto runner = createPlatformCommandRunner();
    auto autostart = createPlatformAutostart();
    NoOpener opener;
    const QString program = QStringLiteral("/opt/brimbell/bin/brimbell");
    SystemActions actions(*runner, *autostart, opener, [&program] { return program; });
    // Takes the complete launch list, program first, and has to be set before the entry is
    // written.
    actions.setLaunchArguments({program, QStringLiteral("--service-url"), url});
    const QString entry = dir_->filePath(QStringLiteral("config/autostart/com.brimbell.app.desktop"));
    actions.setRunWithSystem(true);
    const QString text = readText(entry);
    const QStringList lines = text.split(u'\n');
    QVERIFY2(lines.contains(exec), qPrintable(text));
    // One Exec line, and read back it gives the program exactly what it got.
    QCOMPARE(lines.filter(QStringLiteral("Exec=")).size(), 1);
    // Cuts off the five characters of "Exec=". The expected text can stand in for the file's line,
    // since it was just found there.
    const std::optional<QStringList> words = execArguments(exec.mid(5));
    // Checked first because the comparison below dereferences it. A failed QVERIFY leaves the
    // function.
    QVERIFY(words);
    QCOMPARE(*words,
             (QStringList{program, QStringLiteral("--autostart"), QStringLiteral("--service-url"), url}));

    // The same entry again is not written again.
    const QDateTime old = backdate(entry);
    QVERIFY(old.isValid());
    actions.setRunWithSystem(true);
    QCOMPARE(QFileInfo(entry).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // Without the address the entry changes, and is written.
    actions.setLaunchArguments({program});
    actions.setRunWithSystem(true);
    QVERIFY(QFileInfo(entry).lastModified() > old.addDays(1));
    QVERIFY2(
        readText(entry).split(u'\n').contains(QStringLiteral("Exec=/opt/brimbell/bin/brimbell --autostart")),
        qPrintable(readText(entry)));
}

void TestSystemActions::autostartArgumentsFromTheLaunch_data() {
    QTest::addColumn<QStringList>("launch");
    QTest::addColumn<QStringList>("carried");
    const QString flag = QStringLiteral("--service-url");
    const QString url = QStringLiteral("http://127.0.0.1:9");
    QTest::newRow("none") << QStringList{QStringLiteral("brimbell")} << QStringList();
    QTest::newRow("other arguments stay behind")
        << QStringList{QStringLiteral("brimbell"), QStringLiteral("-platform"), QStringLiteral("xcb"),
                       QStringLiteral("--autostart")}
        << QStringList();
    QTest::newRow("two words") << QStringList{QStringLiteral("brimbell"), flag, url}
                               << QStringList{flag, url};
    // The joined form is split into two words, so both spellings lead to the same entry.
    QTest::newRow("with equals") << QStringList{QStringLiteral("brimbell"), flag + u'=' + url}
                                 << QStringList{flag, url};
    // A flag with no word after it is dropped, not carried on without its value.
    QTest::newRow("without an address") << QStringList{QStringLiteral("brimbell"), flag} << QStringList();
    // Repeated flags are all kept, and the scheme of an address is not judged here.
    QTest::newRow("each, in order") << QStringList{QStringLiteral("brimbell"), flag,
                                                   QStringLiteral("ftp://x"), flag + u'=' + url}
                                    << QStringList{flag, QStringLiteral("ftp://x"), flag, url};
    // As the program reads it: trimmed; a line break inside is no address.
    QTest::newRow("blanks round it") << QStringList{QStringLiteral("brimbell"), flag, u"  " + url + u"\n"}
                                     << QStringList{flag, url};
    QTest::newRow("line break inside")
        << QStringList{QStringLiteral("brimbell"), flag, QStringLiteral("http://a\nExec=/bin/evil")}
        << QStringList();
}

void TestSystemActions::autostartArgumentsFromTheLaunch() {
    QFETCH(QStringList, launch);
    QFETCH(QStringList, carried);
    // The program name is left out and --autostart comes first, once only, even if the launch list
    // already held it.
    QCOMPARE(SystemActions::autostartArguments(launch), QStringList{QStringLiteral("--autostart")} + carried);
}

void TestSystemActions::appDataDirCreatedPrivate() {
    // None of the three levels exists yet, so the call has to create the whole chain.
    const QString base = dir_->filePath(QStringLiteral("deep/er/data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    const QString dir = appDataDir();
    QCOMPARE(dir, base + u"/com.brimbell.app");
    QVERIFY(QFileInfo(dir).isDir());
    // Only the bits for group and others are compared, and all six must be off. The owner's bits
    // are masked out.
    QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    // Asking again finds it.
    QCOMPARE(appDataDir(), dir);
}

// Runs without a GUI application, so no display is needed. The moc include belongs here because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestSystemActions)
#include "tst_system_actions.moc"
