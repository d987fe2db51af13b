// SPDX-License-Identifier: MIT
// The timetable parser over small workbooks built here and the built-in
// template.
#include "tests/course/workbook_fixtures.h"
#include "ui/core/message_catalogue.h"
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brimbell;
using namespace brimbell::testing;

using Rows = QList<QStringList>;
// QTest::addColumn and QFETCH pass table cells through Qt's meta-type system, so the alias is
// declared to it for the rows columns below.
Q_DECLARE_METATYPE(Rows)

namespace {

// Expected JSON written with single quotes, which none of the texts holds.
QByteArray q(const char* text) {
    // Only the quotes change; the rest of the literal passes byte for byte. Comparisons are
    // therefore exact, and key order and spacing must match the serialiser's: keys in alphabetical
    // order, no blanks between them.
    return QByteArray(text).replace('\'', '"');
}

// A header row of seven columns. The weekdays begin at column 3, so day d stands in column d + 2
// and Friday is column 7; cases that need a weekend append columns 8 and 9.
const QStringList kWeek{QStringLiteral("节次"), QStringLiteral("时间"), QStringLiteral("周一"),
                        QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                        QStringLiteral("周五")};

// The cells are UTF-8 literals, converted one by one. A short list describes the leading columns
// only, which is how most rows below leave their later days out.
QStringList row(std::initializer_list<const char*> cells) {
    QStringList out;
    for (const char* c : cells)
        out.append(QString::fromUtf8(c));
    return out;
}

} // namespace

// The parser is tested on what the real workbook reader delivers: rows become sheet XML, then a
// zip, then a preview, and only its rows reach the checks and buildSections. Tables ending in
// _data feed the slot of the same name, which QTest runs once for each of their rows.
class TestTimetableParser : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Goes through a whole zip in dir_ rather than building PreviewRow values by hand, so extents
    // and merged areas come out as the reader computes them.
    QList<PreviewRow> rowsOf(const Rows& rows, const QStringList& merges) {
        const WorkbookReadResult r =
            readWorkbookPreview(zipOf(workbookEntries(sheetXmlOf(rows, merges)), dir_.path()));
        // QVERIFY expands to a bare return and cannot stand in a function that returns a value, so
        // an unreadable fixture ends the program here, before r.preview is used.
        if (!r.ok())
            qFatal("cannot read the test workbook: %s", qPrintable(r.error));
        return r.preview->rows;
    }

    // The header is checked first and hides what the rows would report, so a case that expects an
    // error about periods needs a valid header. An empty result means that both checks passed.
    QString firstError(const QList<PreviewRow>& rows) {
        if (const auto e = checkHeaderRow(rows))
            return sectionErrorText(*e);
        if (const auto e = checkSectionRows(rows))
            return sectionErrorText(*e);
        return {};
    }

private Q_SLOTS:
    void builtInTemplate() {
        // The source tree is found through the environment; with the variable unset, QDir falls
        // back to the working directory.
        const QString path = QDir(qEnvironmentVariable("BRIMBELL_SOURCE_DIR"))
                                 .filePath(QStringLiteral("assets/templates/course-template.xlsx"));
        const WorkbookReadResult r = readWorkbookPreview(readAll(path));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // Both checks must accept the template before its sections are worth comparing.
        QCOMPARE(firstError(r.preview->rows), QString());
        const QList<Section> sections = buildSections(r.preview->rows);
        // Courses come first and the other sections after them, though 早操 at 06:40 starts before
        // the first course at 08:00. A course over two periods keeps one range for each of them.
        const QByteArray expected =
            q("[{'name':'高等数学','ranges':[{'days':[1],'end':'08:45','start':'08:00'},{'days':[1],'end':'"
              "09:40','start':'08:55'}],'type':'course'},{'name':'大学英语','ranges':[{'days':[3],'end':'10:"
              "45','start':'10:00'},{'days':[3],'end':'11:40','start':'10:55'}],'type':'course'},{'name':'"
              "程序设计','ranges':[{'days':[5],'end':'14:55','start':'14:10'},{'days':[5],'end':'15:50','"
              "start':'15:05'}],'type':'course'},{'name':'体育','ranges':[{'days':[4],'end':'16:50','start':'"
              "16:05'},{'days':[4],'end':'17:45','start':'17:00'}],'type':'course'},{'name':'早操','ranges':["
              "{'days':[1,2,3,4,5],'end':'07:00','start':'06:40'}],'type':'other'},{'name':'晨读','ranges':[{"
              "'days':[1,2,3,4,5],'end':'07:50','start':'07:10'}],'type':'other'},{'name':'午休','ranges':[{'"
              "days':[1,2,3,4,5],'end':'14:00','start':'12:00'}],'type':'other'},{'name':'课外活动','ranges':"
              "[{'days':[1,2,3,4,5],'end':'18:30','start':'17:50'}],'type':'other'},{'name':'晚自习','ranges'"
              ":[{'days':[1,2,3,4,5],'end':'20:30','start':'19:00'}],'type':'other'}]");
        // The count is compared before the long text, so a lost or extra section shows up as a
        // plain number.
        QCOMPARE(sections.size(), 9);
        QCOMPARE(sectionsToJsonText(sections), expected);
        // What is stored reads back as it was built.
        QCOMPARE(normalizeSections(QJsonDocument::fromJson(expected).array()), sections);
    }

    void importChecks_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("merges");
        QTest::addColumn<QString>("error"); // empty: both checks pass
        // Nine columns with Sunday as the last, which makes column 10 the first one outside the
        // week.
        const QStringList fullWeek = kWeek + QStringList{QStringLiteral("周六"), QStringLiteral("周日")};
        const QStringList period = row({"1", "08:00-08:45"});
        QTest::newRow("Monday to Sunday") << Rows{fullWeek, period} << QStringList() << QString();
        // Column 3 is the first one the header check looks at. The check is stricter than
        // weekdayOfHeader, which does accept the 星期 form.
        QTest::newRow("星期一 is not the header's form")
            << Rows{row({"节次", "时间", "星期一", "周二"}), period} << QStringList()
            << QStringLiteral("第一行第3列应为「周一」，实际为「星期一」");
        QTest::newRow("週一 to 週日")
            << Rows{row({"节次", "时间", "週一", "週二", "週三", "週四", "週五", "週六", "週日"}), period}
            << QStringList() << QString();
        // The sheet ends at column 7, so the weekend columns are not asked for.
        QTest::newRow("stops at Friday with nothing beyond")
            << Rows{kWeek, period} << QStringList() << QString();
        // The two cells of period plus six more put the lone space in column 8. That widens the
        // sheet, and the header then has to name Saturday there.
        QTest::newRow("a blank column 8 in the extent")
            << Rows{kWeek, period + row({"", "", "", "", "", " "})} << QStringList()
            << QStringLiteral("第一行第8列应为「周六」");
        // No cell is written in column 8; the merged area reaching H is enough to make the sheet
        // that wide.
        QTest::newRow("a merged area reaching column 8")
            << Rows{kWeek, period} << QStringList{QStringLiteral("G2:H2")}
            << QStringLiteral("第一行第8列应为「周六」");
        // Two cells plus eight give ten columns, one more than the nine the header names.
        QTest::newRow("extent reaches column 10")
            << Rows{fullWeek, period + row({"", "", "", "", "", "", "", "x"})} << QStringList()
            << QStringLiteral("第一行第10列超出周日，最多到「周日」");
        // The time is valid, but a row with an empty label is not counted as a period, so none is
        // found.
        QTest::newRow("no labelled rows") << Rows{kWeek, row({"", "08:00-08:45"})} << QStringList()
                                          << QStringLiteral("模板中未解析到节次时间，请检查节次和时间两列");
        // Period 5 starts at 11:30, before period 4 ends at 11:40. The message names the later
        // row.
        QTest::newRow("overlapping periods")
            << Rows{kWeek, row({"4", "10:55-11:40"}), row({"5", "11:30-12:15"})} << QStringList()
            << QStringLiteral("节次时间顺序不正确：5（11:30-12:15）");
        // A start equal to the previous end, 11:40 on both sides, still counts as in order.
        QTest::newRow("touching periods") << Rows{kWeek, row({"4", "10:55-11:40"}), row({"5", "11:40-12:15"})}
                                          << QStringList() << QString();
        // An end before its start is reported as a bad format, not as a bad order; a range cannot
        // run into the next day.
        QTest::newRow("across midnight") << Rows{kWeek, row({"晚", "23:00-01:00"})} << QStringList()
                                         << QStringLiteral("节次时间格式不正确：晚（23:00-01:00）");
        QTest::newRow("empty range") << Rows{kWeek, row({"1", "08:00-08:00"})} << QStringList()
                                     << QStringLiteral("节次时间格式不正确：1（08:00-08:00）");
        QTest::newRow("no time in the text") << Rows{kWeek, row({"1", "八点"})} << QStringList()
                                             << QStringLiteral("节次时间格式不正确：1（八点）");
        // The three rows also follow one another, 8:45 before 8:50 and 8:55 before 9:00, so the
        // order check passes as well.
        QTest::newRow("loose forms") << Rows{kWeek, row({"1", "8:00-8:45"}), row({"2", "8：50 至 8：55"}),
                                             row({"3", "09:00 ~ 09:45"})}
                                     << QStringList() << QString();
        // A missing time has its own message, distinct from the one for text that cannot be read
        // as a range.
        QTest::newRow("empty time") << Rows{kWeek, row({"早操", ""})} << QStringList()
                                    << QStringLiteral("节次时间未填写：早操");
        // The time in B2 belongs to row 2 alone. Row 3 lies under the merged area and counts as
        // having no time, unlike a course cell, whose vertical merge covers both periods.
        QTest::newRow("time under a merged area")
            << Rows{kWeek, row({"早操", "06:40-07:00"}), row({"晨读", ""})}
            << QStringList{QStringLiteral("B2:B3")} << QStringLiteral("节次时间未填写：晨读");
        // The unreadable time goes unreported because its row has no label; period supplies the
        // labelled row that the check requires.
        QTest::newRow("row without label is skipped")
            << Rows{kWeek, row({"", "garbage"}), period} << QStringList() << QString();
        // Taken as a period, the repeated header would fail on 时间, which is no time range.
        QTest::newRow("a second header row is skipped")
            << Rows{kWeek, period, kWeek, row({"2", "09:00-09:45"})} << QStringList() << QString();
        // Start and end are only compared with each other, 1440 and 1470 minutes here; nothing
        // limits the hour to 23.
        QTest::newRow("hours up to 99 pass")
            << Rows{kWeek, row({"1", "24:00-24:30"})} << QStringList() << QString();
        // With no rows at all, the first weekday column is what is missed, so the header message
        // comes before the one about periods.
        QTest::newRow("empty sheet") << Rows{} << QStringList() << QStringLiteral("第一行第3列应为「周一」");
    }
    void importChecks() {
        QFETCH(Rows, rows);
        QFETCH(QStringList, merges);
        QFETCH(QString, error);
        // A null and an empty QString compare equal, so the {} returned by firstError matches the
        // QString() in the table.
        QCOMPARE(firstError(rowsOf(rows, merges)), error);
    }

    // These sheets go straight to buildSections without the import checks, so some of them would
    // be refused on import: they pin what the builder does by itself.
    void sectionList_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("merges");
        QTest::addColumn<QByteArray>("json");
        // C3 is empty in the data, yet the merge carries the course into row 3 and gives it that
        // period's time too. Column C is column 3, hence day 1.
        QTest::newRow("vertical merge gives two ranges")
            << Rows{kWeek, row({"1", "08:00-08:45", "数学"}), row({"2", "08:55-09:40"})}
            << QStringList{QStringLiteral("C2:C3")}
            << (q("[{'name':'数学','ranges':[{'days':[1],'end':'08:45','start':'08:00'},{'days':[1],'end':'"
                  "09:40','start':'08:55'}],'type':'course'}]"));
        // Columns 3 and 5 are days 1 and 3. Equal times are gathered into one range with both
        // days.
        QTest::newRow("same course on two days")
            << Rows{kWeek, row({"1", "08:00-08:45", "数学", "", "数学"})} << QStringList()
            << (q("[{'name':'数学','ranges':[{'days':[1,3],'end':'08:45','start':'08:00'}],'type':'course'}"
                  "]"));
        // C2:D2 covers Monday and Tuesday, but only the corner's day is taken.
        QTest::newRow("horizontal merge counts for its first day")
            << Rows{kWeek, row({"1", "08:00-08:45", "数学"})} << QStringList{QStringLiteral("C2:D2")}
            << (q("[{'name':'数学','ranges':[{'days':[1],'end':'08:45','start':'08:00'}],'type':'course'}]"));
        // A label of plain digits, or of digits between 第 and 节, marks a class period and makes no
        // section of its own. 第一节 uses a Chinese numeral, so it becomes a section on all five
        // weekdays.
        QTest::newRow("第一节 is a name, 第 3 节 and 10 are numbers")
            << Rows{kWeek, row({"第一节", "08:00-08:45"}), row({"第 3 节", "09:00-09:45"}),
                    row({"10", "10:00-10:45"})}
            << QStringList()
            << (q("[{'name':'第一节','ranges':[{'days':[1,2,3,4,5],'end':'08:45','start':'08:00'}],'type':'"
                  "other'}]"));
        // The first row is already a period. Columns 3 to 7 then stand for Monday to Friday, and 庚
        // and 辛 in columns 8 and 9 are dropped.
        QTest::newRow("without a header row columns 8 and 9 carry no day")
            << Rows{row({"1", "08:00-08:45", "甲", "", "", "", "", "庚", "辛"})} << QStringList()
            << (q("[{'name':'甲','ranges':[{'days':[1],'end':'08:45','start':'08:00'}],'type':'course'}]"));
        // Sections are gathered by name. The course cell in the break's own row adds no second
        // 12:00 range, the Monday lesson at 14:10 is appended, and the type stays other.
        QTest::newRow("a course named like a break joins the break")
            << Rows{kWeek, row({"午休", "12:00-14:00", "午休"}), row({"1", "14:10-14:55", "午休"})}
            << QStringList()
            << (q("[{'name':'午休','ranges':[{'days':[1,2,3,4,5],'end':'14:00','start':'12:00'},{'days':[1],'"
                  "end':'14:55','start':'14:10'}],'type':'other'}]"));
        QTest::newRow("週 header maps the weekend")
            << Rows{row({"节次", "时间", "週一", "週二", "週三", "週四", "週五", "週六", "週日"}),
                    row({"1", "08:00-08:45", "", "", "", "", "", "周末班", "周末班"})}
            << QStringList()
            << (q("[{'name':'周末班','ranges':[{'days':[6,7],'end':'08:45','start':'08:00'}],'type':'course'}"
                  "]"));
        // The label only matters for periods and breaks; 英语 in column 4 still gets day 2 with the
        // time of its row.
        QTest::newRow("row without label still gives courses")
            << Rows{kWeek, row({"", "08:00-08:45", "", "英语"})} << QStringList()
            << (q("[{'name':'英语','ranges':[{'days':[2],'end':'08:45','start':'08:00'}],'type':'course'}]"));
        QTest::newRow("a row without a period gives nothing")
            << Rows{kWeek, row({"1", "", "数学"})} << QStringList() << QByteArray("[]");
        // None of A to F is a weekday, so columns 3 to 7 count as days 1 to 5: 五 in column 7 is
        // day 5, and 六 in column 8 is lost.
        QTest::newRow("header naming no weekday falls back to Monday to Friday")
            << Rows{row({"节次", "时间", "A", "B", "C", "D", "E", "F"}),
                    row({"1", "08:00-08:45", "", "", "", "", "五", "六"})}
            << QStringList()
            << (q("[{'name':'五','ranges':[{'days':[5],'end':'08:45','start':'08:00'}],'type':'course'}]"));
    }
    void sectionList() {
        QFETCH(Rows, rows);
        QFETCH(QStringList, merges);
        QFETCH(QByteArray, json);
        QCOMPARE(sectionsToJsonText(buildSections(rowsOf(rows, merges))), json);
    }

    void parseTimeRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("range"); // "start end", empty: none
        QTest::newRow("plain") << "08:00-08:45"
                               << "08:00 08:45";
        QTest::newRow("one-digit hours") << "8:00-8:45"
                                         << "08:00 08:45";
        // Text before the time is passed over, and the full-width colon and tilde count like their
        // ASCII forms.
        QTest::newRow("full-width colon and tilde") << "上午 8：00～8：45"
                                                    << "08:00 08:45";
        QTest::newRow("至 with spaces") << "8：00 至 8：45"
                                        << "08:00 08:45";
        QTest::newRow("ideographic spaces") << QStringLiteral("08:00\u3000~\u300008:45") << "08:00 08:45";
        QTest::newRow("em dash") << "08:00—08:45"
                                 << "08:00 08:45";
        QTest::newRow("en dash") << "08:00–08:45"
                                 << "08:00 08:45";
        // An hour has at most two digits. At the first character 10 is followed by 8 instead of a
        // colon, so the match starts one character later, at 08:00.
        QTest::newRow("leftmost match") << "108:00-09:00"
                                        << "08:00 09:00";
        // Only the shape is checked at this level.
        QTest::newRow("no range check") << "99:99-99:99"
                                        << "99:99 99:99";
        QTest::newRow("one minute digit") << "8:0-9:00"
                                          << "";
        // A blank alone does not separate the two times.
        QTest::newRow("no separator") << "08:00 08:45"
                                      << "";
        QTest::newRow("full-width digits are no digits") << "０８:００-０９:００"
                                                         << "";
    }
    void parseTimeRange() {
        QFETCH(QString, text);
        QFETCH(QString, range);
        // The slot has the name of the function under test and would hide it, so the call is
        // qualified; shiftTime and weekdayOfHeader need the same.
        const auto r = brimbell::parseTimeRange(text);
        QCOMPARE(r ? r->start + u' ' + r->end : QString(), range);
    }

    void shiftTime_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("shifted");
        // 5 - 10 = -5 minutes, which wraps to 1435, or 23:55.
        QTest::newRow("back over midnight") << "00:05" << -10 << "23:55";
        QTest::newRow("forward over midnight") << "23:50" << 15 << "00:05";
        QTest::newRow("plain") << "08:00" << 45 << "08:45";
        // 60 - 3000 = -2940; adding three days of 1440 minutes gives 1380, or 23:00. Adding a
        // single day would not be enough.
        QTest::newRow("days back") << "01:00" << -3000 << "23:00";
        // Text that is no time gives an empty string instead of a shifted one.
        QTest::newRow("no colon") << "0800" << 5 << "";
        QTest::newRow("not a number") << "ab:00" << 5 << "";
        QTest::newRow("minutes missing") << "08:" << 5 << "";
    }
    void shiftTime() {
        QFETCH(QString, time);
        QFETCH(int, minutes);
        QFETCH(QString, shifted);
        QCOMPARE(brimbell::shiftTime(time, minutes), shifted);
    }

    void minutes() {
        QCOMPARE(toMinutes(QStringLiteral("08:45")), 525);
        // 24 * 60 + 30: the result is not wrapped at midnight, so a time after 24:00 stays later
        // than one before it.
        QCOMPARE(toMinutes(QStringLiteral("24:30")), 1470);
    }

    // Days run from 1 for Monday to 7 for Sunday; 0 means that no weekday was found.
    void weekdayOfHeader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("day");
        QTest::newRow("周一") << "周一" << 1;
        QTest::newRow("週五") << "週五" << 5;
        QTest::newRow("星期天") << "星期天" << 7;
        // The 周 of 第一周 is not followed by a day, so the search has to go on to 星期, skip the space
        // and take 六. What follows in the brackets is ignored.
        QTest::newRow("with space and more") << "第一周 星期 六（单周）" << 6;
        QTest::newRow("ideographic space") << QStringLiteral("周\u3000三") << 3;
        QTest::newRow("周日") << "周日" << 7;
        QTest::newRow("none") << "Monday" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void weekdayOfHeader() {
        QFETCH(QString, text);
        QFETCH(int, day);
        QCOMPARE(brimbell::weekdayOfHeader(text), day);
    }

    void normalize_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("normalized");
        // An entry with a single time text becomes one range of type other. It has no days, and
        // the key is left out rather than filled in.
        QTest::newRow("older entry")
            << (q("[{'name':'午休','time':'12:00-14:00'}]"))
            << (q("[{'name':'午休','ranges':[{'end':'14:00','start':'12:00'}],'type':'other'}]"));
        // A time that cannot be read leaves no range, and the entry goes with it.
        QTest::newRow("older entry without a time")
            << (q("[{'name':'午休','time':'noon'}]")) << QByteArray("[]");
        // The null and the nameless entry disappear, and so do the null range and the one without
        // an end. The unknown type x becomes course, and days that are not a list are dropped
        // while their range stays.
        QTest::newRow("drops nameless and incomplete")
            << (q("[null,{'type':'course'},{'name':'A','type':'x','ranges':[{'start':'08:00'},null,{'start':'"
                  "09:00','end':'09:45','days':'1'}]}]"))
            << (q("[{'name':'A','ranges':[{'end':'09:45','start':'09:00'}],'type':'course'}]"));
        QTest::newRow("not a list") << (q("{'name':'A'}")) << QByteArray("[]");
    }
    void normalize() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, normalized);
        const QJsonDocument doc = QJsonDocument::fromJson(stored);
        // array() of a document holding an object is an empty array, which would hide the case
        // that is not a list; the object is therefore passed on as it is.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        QCOMPARE(sectionsToJsonText(normalizeSections(value)), normalized);
    }

    // Every message is a catalogue key; {name} goes through the catalogue too.
    void errorTextsAreTranslated() {
        const QStringList keys = MessageCatalogue::baseKeys() + MessageCatalogue::extraKeys();
        QStringList asked;
        // Stands in for the catalogue: it records each key and puts it in angle brackets, so the
        // result shows which parts were translated.
        const SectionTextTranslator t = [&](const QString& key, const QHash<QString, QString>& named) {
            asked.append(key);
            QString text = u'<' + key + u'>';
            for (auto it = named.cbegin(); it != named.cend(); ++it)
                text.replace(u'{' + it.key() + u'}', it.value());
            return text;
        };
        SectionError header;
        header.type = QStringLiteral("header");
        header.col = 4;
        header.expect = QStringLiteral("周二");
        header.actual = QStringLiteral("周三");
        // The expected weekday has brackets of its own because it was looked up too, while the
        // actual text is copied from the sheet unchanged.
        QCOMPARE(sectionErrorText(header, t), QStringLiteral("<第一行第4列应为「<周二>」，实际为「周三」>"));
        SectionError order;
        order.type = QStringLiteral("order");
        order.name = QStringLiteral("5");
        order.time = QStringLiteral("11:30-12:15");
        // Only the leading phrase is a key; the name and time of the period follow it
        // untranslated.
        QCOMPARE(sectionErrorText(order, t), QStringLiteral("<节次时间顺序不正确：>5（11:30-12:15）"));
        // These types are checked just for giving some text, but their keys land in asked as well.
        for (const char* type : {"headerExtra", "noSections", "empty", "format"}) {
            SectionError e;
            e.type = QString::fromLatin1(type);
            QVERIFY(!sectionErrorText(e, t).isEmpty());
        }
        // Without an actual text the message takes its shorter form, which is a key of its own.
        header.actual.clear();
        QVERIFY(!sectionErrorText(header, t).isEmpty());
        // Must stay last: asked holds the keys of all calls above only now.
        for (const QString& key : asked)
            QVERIFY2(keys.contains(key), qPrintable(key));
    }
};

// Runs under QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTimetableParser)
#include "tst_timetable_parser.moc"
