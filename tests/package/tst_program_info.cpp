// SPDX-License-Identifier: MIT
// --version and --help of the three programs: exit 0, the version from the
// one place the build sets it, and no display needed for either.
#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// Starts each of the three programs as a child process and checks its exit code and what it prints
// about itself. The data slots build rows of program and option, and QTest calls the slot of the
// same name once per row. Each test goes through run(), which finds the program by way of binary()
// and hands back an Outcome. The tests share no state but the BRIMBELL_BINARY_DIR variable, which
// must name the directory that holds bin/.
QString binary(const QString& name) {
    return QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(u"bin/" % name);
}

struct Outcome {
    // Stays -1 when the program fails to start, crashes or runs out of time, so comparing it with
    // 0 fails in each of those cases.
    int code = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    // Neither answer may need the window system.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform such as offscreen, inherited from the test run, would let a program open a GUI
    // without a display and hide the very dependency looked for here.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(binary(program), args);
    Outcome o;
    // waitForFinished() is also false when the program could not be started, so a missing binary
    // ends here without waiting out the 30 seconds.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return o;
    o.code = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

} // namespace

class TestProgramInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void version_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        for (const char* program : {"brimbell", "brimbell-service", "brimbell-cli"}) {
            for (const char* option : {"--version", "-v"})
                QTest::addRow("%s %s", program, option)
                    << QString::fromLatin1(program) << QString::fromLatin1(option);
        }
    }
    void version() {
        QFETCH(QString, program);
        QFETCH(QString, option);
        const Outcome o = run(program, {option});
        QCOMPARE(o.code, 0);
        // The whole output is compared: with version 1.2.3, brimbell-cli must print "brimbell-cli
        // 1.2.3" and one newline, nothing before or after.
        QCOMPARE(o.out, program % u' ' % QStringLiteral(BRIMBELL_VERSION) % u'\n');
        // Even a warning on standard error fails the row.
        QCOMPARE(o.err, QString());
    }

    void help_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("mentions");
        const QStringList common{QStringLiteral("--help"), QStringLiteral("--version")};
        for (const char* option : {"--help", "-h"}) {
            QTest::addRow("brimbell %s", option)
                << QStringLiteral("brimbell") << QString::fromLatin1(option)
                << (common + QStringList{QStringLiteral("Usage: brimbell"), QStringLiteral("--autostart"),
                                         QStringLiteral("--service-url")});
            QTest::addRow("brimbell-service %s", option)
                << QStringLiteral("brimbell-service") << QString::fromLatin1(option)
                << (common + QStringList{QStringLiteral("--config"), QStringLiteral("--database"),
                                         QStringLiteral("--mail")});
            // The search is case-sensitive, and this program's help starts its usage line in lower
            // case, unlike brimbell's "Usage:".
            QTest::addRow("brimbell-cli %s", option)
                << QStringLiteral("brimbell-cli") << QString::fromLatin1(option)
                << (common + QStringList{QStringLiteral("usage: brimbell-cli"), QStringLiteral("lunar"),
                                         QStringLiteral("template")});
        }
    }
    void help() {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QStringList, mentions);
        const Outcome o = run(program, {option});
        QCOMPARE(o.code, 0);
        for (const QString& m : mentions)
            QVERIFY2(o.out.contains(m), qPrintable(m + u" missing from:\n" + o.out));
    }

    // An answer to --version comes before anything else the command line
    // asks: no instance is started, nothing is written.
    void versionWinsOverOtherArguments() {
        const Outcome o =
            run(QStringLiteral("brimbell"), {QStringLiteral("--autostart"), QStringLiteral("--version")});
        QCOMPARE(o.code, 0);
        // The literals are joined by the compiler, so BRIMBELL_VERSION must be defined as a quoted
        // string.
        QCOMPARE(o.out, QStringLiteral("brimbell " BRIMBELL_VERSION "\n"));
    }
};

// The guiless main creates only a QCoreApplication, so the test itself runs without a display too.
QTEST_GUILESS_MAIN(TestProgramInfo)
#include "tst_program_info.moc"
