// SPDX-License-Identifier: MIT
// brimbell-cli lunar, run as a user runs it.
#include "tests/support/program_process.h"

#include <QDir>
#include <QTest>

// Runs the built brimbell-cli program once per case and compares its exit code, stdout and stderr
// with fixed text. The path in program_ is set by initTestCase, which Qt Test calls before the
// other slots, and each test then goes through run(). A slot ending in _data fills the table that
// the slot of the same name fetches row by row. Accepted calls must exit with 0, and refused
// arguments with 2 and nothing on stdout.
class TestCliLunar : public QObject {
    Q_OBJECT

    QString program_;

    using Outcome = brimbell::test::ProgramRun;
    // Adds nothing to args, so the caller names the subcommand too. That lets badArguments pass an
    // empty list or another command.
    Outcome run(const QStringList& args) { return brimbell::test::runToEnd(program_, args); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test slots. With the variable unset, the program is
    // looked for under the current directory.
    void initTestCase() {
        program_ =
            QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(QStringLiteral("bin/brimbell-cli"));
        QVERIFY2(QFileInfo::exists(program_), qPrintable(program_));
    }

    // Rows hold only the dates. An output line is the date, then lunar year, month, day, and
    // "leap" or "-"; after 2023 2 30 the month number 2 repeats, told apart only by "leap".
    void oneLinePerDate_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one date") << QStringList{QStringLiteral("2023-03-22")}
                                  << QStringLiteral("2023-03-22 2023 2 1 leap\n");
        QTest::newRow("range across the leap month")
            << QStringList{QStringLiteral("2023-03-20"), QStringLiteral("2023-03-23")}
            << QStringLiteral("2023-03-20 2023 2 29 -\n2023-03-21 2023 2 30 -\n2023-03-22 2023 2 1 "
                              "leap\n2023-03-23 2023 2 2 leap\n");
        // A date outside the table is no error: it prints "none", and the run still exits with 0.
        QTest::newRow("start of the table")
            << QStringList{QStringLiteral("1900-01-30"), QStringLiteral("1900-01-31")}
            << QStringLiteral("1900-01-30 none\n1900-01-31 1900 1 1 -\n");
        QTest::newRow("end of the table")
            << QStringList{QStringLiteral("2100-12-31"), QStringLiteral("2101-01-01")}
            << QStringLiteral("2100-12-31 2100 12 1 -\n2101-01-01 none\n");
        // Both ends of a range are included, so equal dates give one line, not two or none.
        QTest::newRow("same day twice")
            << QStringList{QStringLiteral("2024-02-10"), QStringLiteral("2024-02-10")}
            << QStringLiteral("2024-02-10 2024 1 1 -\n");
    }
    void oneLinePerDate() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Outcome o = run(QStringList{QStringLiteral("lunar")} + args);
        // Compared first, so that a failing run shows the program's own message instead of just a
        // wrong code.
        QCOMPARE(o.err, QString());
        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, expected);
    }

    void aWholeYear() {
        const Outcome o =
            run({QStringLiteral("lunar"), QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")});
        QCOMPARE(o.code, 0);
        // Output ends in a newline, which would leave an empty last element and make the count
        // 367.
        const QStringList lines = o.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 366);
        QCOMPARE(lines.first(), QStringLiteral("2024-01-01 2023 11 20 -"));
        // Index 59 is 29 February: 31 days of January plus 28 of February come before it.
        QCOMPARE(lines.at(59), QStringLiteral("2024-02-29 2024 1 20 -"));
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no date") << QStringList{QStringLiteral("lunar")}
                                 << QStringLiteral("usage: brimbell-cli lunar");
        QTest::newRow("not a date") << QStringList{QStringLiteral("lunar"), QStringLiteral("tomorrow")}
                                    << QStringLiteral("not a date");
        QTest::newRow("no such day") << QStringList{QStringLiteral("lunar"), QStringLiteral("2023-02-29")}
                                     << QStringLiteral("not a date");
        // Month and day need two digits each.
        QTest::newRow("unpadded") << QStringList{QStringLiteral("lunar"), QStringLiteral("2023-2-1")}
                                  << QStringLiteral("not a date");
        QTest::newRow("backwards") << QStringList{QStringLiteral("lunar"), QStringLiteral("2023-02-02"),
                                                  QStringLiteral("2023-02-01")}
                                   << QStringLiteral("is before FROM");
        QTest::newRow("three dates") << QStringList{QStringLiteral("lunar"), QStringLiteral("2023-02-02"),
                                                    QStringLiteral("2023-02-03"),
                                                    QStringLiteral("2023-02-04")}
                                     << QStringLiteral("usage:");
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("solar")} << QStringLiteral("unknown command \"solar\"");
        QTest::newRow("nothing") << QStringList() << QStringLiteral("usage: brimbell-cli COMMAND");
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Outcome o = run(args);
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        // Holds for the backwards range too, though both its dates are valid: no line may be
        // printed before the order is checked.
        QCOMPARE(o.out, QString());
    }

    void helpListsTheCommands() {
        const Outcome o = run({QStringLiteral("--help")});
        QCOMPARE(o.code, 0);
        QVERIFY(o.out.contains(QStringLiteral("lunar FROM [TO]")));
    }
};

QTEST_GUILESS_MAIN(TestCliLunar)
#include "tst_cli_lunar.moc"
