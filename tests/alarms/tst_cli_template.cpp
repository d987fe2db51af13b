// SPDX-License-Identifier: MIT
// brimbell-cli template, run as a teacher runs it before uploading a timetable.
#include "tests/course/workbook_fixtures.h"
#include "tests/support/program_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brimbell::testing;

// Runs the template command of the built brimbell-cli on the shipped course template and on small
// workbooks made on the spot, then checks exit code, stdout and stderr. initTestCase must run
// first, as it sets the paths that the other slots use; generated files go through write() into
// one shared temporary directory. Code 0 means success, 1 a file that is faulty, unreadable or
// absent, and 2 wrong arguments. Faults found in a timetable are reported on stdout, whereas a
// file that cannot be read as a workbook is reported on stderr.
class TestCliTemplate : public QObject {
    Q_OBJECT

    QString program_;
    QString template_;
    // Created with the test object, so it exists before initTestCase checks it, and removed with
    // its contents when the object is destroyed.
    QTemporaryDir dir_;

    using Outcome = brimbell::test::ProgramRun;
    Outcome run(const QStringList& args) { return brimbell::test::runToEnd(program_, args); }

    // Stores bytes under name in dir_, replacing a file of that name, and returns the full path
    // for the command line. The file is closed when f goes out of scope, so the data is on disk
    // before the program starts.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // A short write counts as a failure. qFatal is used because QVERIFY returns without a
        // value, which does not compile in a function returning QString.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Turns rows of cell text into sheet XML, wraps that in the workbook's entries, zips them and
    // saves the result. The first row is the header.
    QString timetable(const QString& name, const QList<QStringList>& rows) {
        return write(name, zipOf(workbookEntries(sheetXmlOf(rows)), dir_.path()));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        program_ =
            QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(QStringLiteral("bin/brimbell-cli"));
        QVERIFY2(QFileInfo::exists(program_), qPrintable(program_));
        // The template comes from the source tree, while the program comes from the build tree, so
        // both environment variables are needed.
        template_ = QDir(qEnvironmentVariable("BRIMBELL_SOURCE_DIR"))
                        .filePath(QStringLiteral("assets/templates/course-template.xlsx"));
        QVERIFY2(QFileInfo::exists(template_), qPrintable(template_));
    }

    void checkTheBuiltInTemplate() {
        const Outcome o = run({QStringLiteral("template"), QStringLiteral("check"), template_});
        QCOMPARE(o.err, QString());
        // The number is the count of sections: sectionsAsStored expects 9 from the same workbook.
        QCOMPARE(o.out, QStringLiteral("ok 9\n"));
        QCOMPARE(o.code, 0);
    }

    void checkFailures_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        const QStringList header{QStringLiteral("节次"), QStringLiteral("时间"), QStringLiteral("周一")};
        // Only the third header cell differs from the accepted form. The message counts columns
        // from 1 and gives both the expected and the actual text.
        QTest::newRow("wrong weekday form")
            << QList<QStringList>{{QStringLiteral("节次"), QStringLiteral("时间"), QStringLiteral("星期一")},
                                  {QStringLiteral("1"), QStringLiteral("08:00-08:45")}}
            << QStringLiteral("第一行第3列应为「周一」，实际为「星期一」\n");
        // The start times do ascend, but period 5 starts at 11:30, before period 4 ends at 11:40.
        // An overlap is enough to fail, and the message names the later period.
        QTest::newRow("periods out of order")
            << QList<QStringList>{header,
                                  {QStringLiteral("4"), QStringLiteral("10:55-11:40")},
                                  {QStringLiteral("5"), QStringLiteral("11:30-12:15")}}
            << QStringLiteral("节次时间顺序不正确：5（11:30-12:15）\n");
        // The header is valid here, so the check gets past it and fails on finding no period rows.
        QTest::newRow("no periods") << QList<QStringList>{header}
                                    << QStringLiteral("模板中未解析到节次时间，请检查节次和时间两列\n");
    }
    void checkFailures() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        // The row's tag becomes the file name, which gives each case its own workbook in dir_.
        const Outcome o =
            run({QStringLiteral("template"), QStringLiteral("check"),
                 timetable(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".xlsx"), rows)});
        // The finding is the command's result, so it is on stdout with stderr empty; code 1 still
        // lets a script notice it.
        QCOMPARE(o.out, message);
        QCOMPARE(o.err, QString());
        QCOMPARE(o.code, 1);
    }

    void sectionsAsStored() {
        const Outcome o = run({QStringLiteral("template"), QStringLiteral("sections"), template_});
        QCOMPARE(o.code, 0);
        const QJsonArray sections = QJsonDocument::fromJson(o.out.toUtf8()).array();
        // Output that is not JSON parses to an empty array and stops here with size 0, before
        // first() and last() are called, which need a non-empty array.
        QCOMPARE(sections.size(), 9);
        const QJsonObject first = sections.first().toObject();
        QCOMPARE(first.value(QLatin1StringView("name")).toString(), QStringLiteral("高等数学"));
        QCOMPARE(first.value(QLatin1StringView("type")).toString(), QStringLiteral("course"));
        const QJsonObject range = first.value(QLatin1StringView("ranges")).toArray().first().toObject();
        QCOMPARE(range.value(QLatin1StringView("start")).toString(), QStringLiteral("08:00"));
        QCOMPARE(range.value(QLatin1StringView("days")).toArray(), QJsonArray{1});
        QCOMPARE(sections.last().toObject().value(QLatin1StringView("name")).toString(),
                 QStringLiteral("晚自习"));
    }

    // Key order can only be checked on the raw text, since QJsonObject keeps its keys sorted.
    // Single values further down are read from the parsed document instead.
    void previewJson() {
        const Outcome o = run({QStringLiteral("template"), QStringLiteral("preview"), template_});
        QCOMPARE(o.code, 0);
        QVERIFY(o.out.endsWith(u'\n'));
        // The documented shape, keys in their order.
        QVERIFY2(
            o.out.startsWith(QStringLiteral(
                "{\"sheetName\": \"课程表\", \"cols\": [{\"key\": \"c1\", \"width\": 96}, {\"key\": \"c2\", "
                "\"width\": 110}, ")),
            qPrintable(o.out.left(200)));
        // Pins the first cell of the first row in full up to its top border, so a renamed, added
        // or moved key in that stretch fails the test.
        QVERIFY(o.out.contains(QStringLiteral("\"rows\": [{\"key\": \"r1\", \"height\": 35, \"cells\": "
                                              "[{\"key\": \"c1_1\", \"col\": 1, \"text\": "
                                              "\"节次\", \"colspan\": 1, \"rowspan\": 1, \"style\": "
                                              "{\"fontFamily\": [\"微软雅黑\", \"Microsoft "
                                              "YaHei\", \"sans-serif\"], \"fontSize\": 15, \"bold\": true, "
                                              "\"color\": \"#C0C0C0\", \"background\": "
                                              "\"#2A2A2A\", \"hAlign\": \"center\", \"vAlign\": \"middle\", "
                                              "\"borderTop\": {\"width\": 1, \"style\": "
                                              "\"solid\", \"color\": \"#333333\"}, ")));
        const QJsonDocument doc = QJsonDocument::fromJson(o.out.toUtf8());
        QVERIFY(doc.isObject());
        const QJsonArray rows = doc.object().value(QLatin1StringView("rows")).toArray();
        QCOMPARE(rows.size(), 14);
        QCOMPARE(rows.at(1).toObject().value(QLatin1StringView("height")).toInt(), 32);
        // Indexes count from 0, so this is the third cell listed in the fourth row.
        const QJsonObject c4_3 =
            rows.at(3).toObject().value(QLatin1StringView("cells")).toArray().at(2).toObject();
        QCOMPARE(c4_3.value(QLatin1StringView("text")).toString(), QStringLiteral("高等数学"));
        QCOMPARE(c4_3.value(QLatin1StringView("style"))
                     .toObject()
                     .value(QLatin1StringView("background"))
                     .toString(),
                 QStringLiteral("#22313F"));
    }

    void notAWorkbook_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("text") << QByteArray("just text\n") << QStringLiteral("not a workbook");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("not a workbook");
        // The entity is declared but never used, so the refusal cannot depend on its being
        // expanded. The sheet is zipped like a normal one, which is why the expected error differs
        // from that for plain text.
        const QByteArray head =
            QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet xmlns=\"") +
            kMainNs + "\"/>";
        QTest::newRow("entity declaration")
            << zipOf(workbookEntries(head), dir_.path()) << QStringLiteral("workbook refused");
    }
    void notAWorkbook() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // The three actions must fail alike, with nothing on stdout that a caller could take for a
        // result. bad.xlsx is written afresh for each.
        for (const char* action : {"check", "sections", "preview"}) {
            const Outcome o = run({QStringLiteral("template"), QString::fromLatin1(action),
                                   write(QStringLiteral("bad.xlsx"), bytes)});
            QCOMPARE(o.code, 1);
            QCOMPARE(o.out, QString());
            QVERIFY2(o.err.contains(error), qPrintable(o.err));
        }
    }

    // No test creates none.xlsx. The arguments are well formed, so the code is 1, not the 2 of a
    // usage error.
    void missingFile() {
        const Outcome o = run({QStringLiteral("template"), QStringLiteral("check"),
                               dir_.filePath(QStringLiteral("none.xlsx"))});
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains(QStringLiteral("no such file")), qPrintable(o.err));
    }

    // The files named here are not created by the test. Expecting code 2 and the usage text means
    // the arguments are judged before a missing file is reported.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{QStringLiteral("template")};
        QTest::newRow("no file") << QStringList{QStringLiteral("template"), QStringLiteral("check")};
        QTest::newRow("unknown action")
            << QStringList{QStringLiteral("template"), QStringLiteral("fix"), QStringLiteral("a.xlsx")};
        QTest::newRow("two files") << QStringList{QStringLiteral("template"), QStringLiteral("check"),
                                                  QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx")};
    }
    void badArguments() {
        QFETCH(QStringList, args);
        const Outcome o = run(args);
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(QStringLiteral("usage: brimbell-cli template check|sections|preview FILE")),
                 qPrintable(o.err));
    }

    // Help that was asked for goes to stdout with code 0; badArguments expects the same synopsis
    // on stderr with code 2.
    void helpListsTheCommand() {
        const Outcome o = run({QStringLiteral("--help")});
        QCOMPARE(o.code, 0);
        QVERIFY(o.out.contains(QStringLiteral("template check|sections|preview FILE")));
    }
};

// Starts a QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliTemplate)
#include "tst_cli_template.moc"
