// SPDX-License-Identifier: MIT
// What a list item shows of a record, and what the today drawer lists: the
// time texts, the countdown text, repeat summaries and tips of every kind in
// both languages, next-ring times and the coming list's order.
#include "lists_harness.h"
#include "ui/alarms/alarm_list_texts.h"
#include "ui/alarms/coming_alarms.h"
#include "ui/core/message_catalogue.h"

#include <QRegularExpression>

using namespace brimbell;
using lists::at;
using lists::json;
using lists::jsonList;

namespace {

// Wraps a content object in the outer record the text helpers expect. The defaults give a
// switched-on alarm in category 0, so a data row needs to spell out nothing but the content.
QJsonObject record(const QJsonObject& content, int on = 1, const QString& id = QStringLiteral("a1")) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), on},
                       {QStringLiteral("content"), content}};
}

// Goes through the harness's at(), which also fills lastAlarmTimestamp in the countdown rows, so
// "now" and the stored moments are parsed the same way. The result is a QDateTime in the machine's
// local time zone.
QDateTime local(const QString& text) {
    return QDateTime::fromMSecsSinceEpoch(at(text));
}

// Reduces records to their names in list order, so one comparison checks both which alarms were
// listed and how they were sorted.
QStringList names(const QList<QJsonObject>& list) {
    QStringList out;
    for (const QJsonObject& r : list)
        out.append(AlarmRecord::name(r));
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name without that ending. The class has no fields: every test
// builds its own catalogue or harness, so the tests don't depend on one another. Q_OBJECT in a
// .cpp file is why the .moc file is included at the end.
class TestListTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repeatSummary_data();
    void repeatSummary();
    void tips_data();
    void tips();
    void timeTexts_data();
    void timeTexts();
    void countdownText_data();
    void countdownText();
    void countdownSecondsLeft_data();
    void countdownSecondsLeft();
    void moveAndDeleteTexts();

    void getRingTime_data();
    void getRingTime();
    void isAlarmTodayRing_data();
    void isAlarmTodayRing();
    void comingList_data();
    void comingList();
    void comingListPutsDelayedFirstAndLogs();
    void comingListCalendarSubAlarms();
    void comingListCourseBells();
};

// The content column is JSON text, parsed only in repeatSummary(), so a row can hold the malformed
// shapes further down as easily as the good ones.
void TestListTexts::repeatSummary_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    QTest::newRow("day") << cn << QStringLiteral(R"({"type":"day","time":["07:30"]})")
                         << QStringLiteral("每天");
    QTest::newRow("day zh-TW as is") << tw << QStringLiteral(R"({"type":"day","time":["07:30"]})")
                                     << QStringLiteral("每天");
    QTest::newRow("week 1 3 5") << cn << QStringLiteral(R"({"type":"week","freq":[1,3,5]})")
                                << QStringLiteral("周一、周三、周五");
    QTest::newRow("week 1 3 5 zh-TW")
        << tw << QStringLiteral(R"({"type":"week","freq":[1,3,5]})") << QStringLiteral("週一、週三、週五");
    // Weekday 0 is Sunday. The days are named in stored order, so [6,0] gives Saturday first;
    // sorting the numbers would put Sunday in front.
    QTest::newRow("week sunday stored order")
        << cn << QStringLiteral(R"({"type":"week","freq":[6,0]})") << QStringLiteral("周六、周日");
    // Seven weekdays collapse into the same word a daily alarm gets, instead of a list of seven
    // names.
    QTest::newRow("week all seven") << cn << QStringLiteral(R"({"type":"week","freq":[1,2,3,4,5,6,0]})")
                                    << QStringLiteral("每天");
    // The numbers are joined with 、 and the day sign is written once, after the last one.
    QTest::newRow("month 1 15") << cn << QStringLiteral(R"({"type":"month","freq":[1,15],"isLastDay":false})")
                                << QStringLiteral("每月1、15日");
    // isLastDay wins over the stored dates: the 3 in freq doesn't appear in the text.
    QTest::newRow("month last day") << cn << QStringLiteral(R"({"type":"month","freq":[3],"isLastDay":true})")
                                    << QStringLiteral("每月月末");
    // The cc flag leaves the summary alone, so a lunar 30 reads like a solar 30. The difference
    // shows in the lunar tip, which tips() returns.
    QTest::newRow("month lunar same numbers")
        << tw << QStringLiteral(R"({"type":"month","freq":[30],"cc":true})") << QStringLiteral("每月30日");
    // Months and dates are two separate lists, joined one after the other. The text names 1 and 6,
    // then 1 and 15; it doesn't pair them into single dates.
    QTest::newRow("year") << cn << QStringLiteral(R"({"type":"year","freqMonth":[1,6],"freqDate":[1,15]})")
                          << QStringLiteral("每年1、6月的1、15日");
    QTest::newRow("year zh-TW as is")
        << tw << QStringLiteral(R"({"type":"year","freqMonth":[2],"freqDate":[29]})")
        << QStringLiteral("每年2月的29日");
    QTest::newRow("countdown") << cn << QStringLiteral(R"({"type":"countDown","time":15})")
                               << QStringLiteral("倒计时");
    QTest::newRow("countdown zh-TW") << tw << QStringLiteral(R"({"type":"countDown","time":15})")
                                     << QStringLiteral("倒計時");
    // The summary names both words even with freq [true,false]. Which of the two is switched on is
    // told by timeTexts(), which does read the flags.
    QTest::newRow("half hour both words whatever the flags")
        << cn << QStringLiteral(R"({"type":"halfOrOne","freq":[true,false]})")
        << QStringLiteral("整点 | 半点");
    QTest::newRow("half hour zh-TW") << tw << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
                                     << QStringLiteral("整點 | 半點");
    // A calendar alarm has no repeat to describe, so its summary is empty although it carries a
    // date.
    QTest::newRow("calendar ring alarm")
        << cn << QStringLiteral(R"({"type":"calendar","date":"2024-05-06","time":["15:00"]})")
        << QStringLiteral("");
    QTest::newRow("unknown kind") << cn << QStringLiteral(R"({"type":"weird"})") << QStringLiteral("");
    QTest::newRow("no type") << cn << QStringLiteral(R"({"name":"x"})") << QStringLiteral("");
    // A weekly freq that isn't an array gives an empty summary; the text "1,3" is not split into
    // days.
    QTest::newRow("week freq not a list")
        << cn << QStringLiteral(R"({"type":"week","freq":"1,3"})") << QStringLiteral("");
    // Members are judged one by one: the text "1" is read as Monday, 9 and null are skipped, and 0
    // is Sunday. One bad member doesn't spoil the rest.
    QTest::newRow("week freq odd members")
        << cn << QStringLiteral(R"({"type":"week","freq":["1",9,null,0]})") << QStringLiteral("周一、周日");
    // Unlike the weekly case, the fixed words stay when freq is unusable, leaving the month text
    // with no number in it. The yearly row below does the same with both of its lists missing.
    QTest::newRow("month freq not a list")
        << cn << QStringLiteral(R"({"type":"month","freq":15})") << QStringLiteral("每月日");
    QTest::newRow("year lists missing")
        << cn << QStringLiteral(R"({"type":"year"})") << QStringLiteral("每年月的日");
    // Weekly alarms by the official working days read by their rule.
    QTest::newRow("week official workdays")
        << cn << QStringLiteral(R"({"type":"week","freq":[1,2,3,4,5],"workdayRule":"cn-work"})")
        << QStringLiteral("法定工作日");
    // A known workdayRule replaces the weekday names altogether: [6,0] would otherwise read as
    // Saturday and Sunday.
    QTest::newRow("week official rest days zh-TW")
        << tw << QStringLiteral(R"({"type":"week","freq":[6,0],"workdayRule":"cn-rest"})")
        << QStringLiteral("法定休息日");
    // A rule that isn't recognised is ignored, and the text falls back to the weekdays in freq.
    QTest::newRow("week unknown rule reads the weekdays")
        << cn << QStringLiteral(R"({"type":"week","freq":[1],"workdayRule":"x"})") << QStringLiteral("周一");
}

void TestListTexts::repeatSummary() {
    QFETCH(QString, lang);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    MessageCatalogue cat(lang);
    QCOMPARE(AlarmListTexts::repeatSummary(record(json(content.toUtf8().constData())), cat), expected);
}

// The delayed mark has a column of its own because it sits on the record itself, beside content
// and not inside it.
void TestListTexts::tips_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<QStringList>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    // A systemAction of "none" and an empty exec count as not set, as does a once that is false,
    // so no tip comes out.
    QTest::newRow("none") << cn
                          << QStringLiteral(R"({"type":"day","once":false,"systemAction":"none","exec":""})")
                          << false << QStringList();
    // The tips are compared as a list, so their order is fixed here too: lunar, once, repeat,
    // system action, script, delayed. The type has to be countDown for the repeat tip to appear.
    QTest::newRow("all in order") << cn
                                  << QStringLiteral(
                                         R"({"type":"countDown","cc":true,"once":true,"repeat":true,
                                         "systemAction":"shutdown","exec":"notify-send hi"})")
                                  << true << QStringList{QStringLiteral("农历"), QStringLiteral("一次"),
                                                         QStringLiteral("重复"), QStringLiteral("关机"),
                                                         QStringLiteral("脚本"), QStringLiteral("稍后提醒")};
    QTest::newRow("all in order zh-TW")
        << tw << QStringLiteral(R"({"type":"countDown","cc":true,"once":true,"repeat":true,
                                               "systemAction":"restart","exec":"x"})")
        << true << QStringList{QStringLiteral("農曆"), QStringLiteral("一次"),   QStringLiteral("重複"),
                               QStringLiteral("重啟"), QStringLiteral("指令碼"), QStringLiteral("稍後提醒")};
    // The lunar tip depends on the cc flag and not on the type, so a day alarm that still carries
    // the flag shows it.
    QTest::newRow("lunar tip kept on a converted day alarm")
        << cn << QStringLiteral(R"({"type":"day","cc":true})") << false
        << QStringList{QStringLiteral("农历")};
    // The same flag that gives a tip on a countdown gives none on a day alarm.
    QTest::newRow("repeat only on countdowns")
        << cn << QStringLiteral(R"({"type":"day","repeat":true})") << false << QStringList();
    QTest::newRow("restart") << cn << QStringLiteral(R"({"type":"week","systemAction":"restart"})") << false
                             << QStringList{QStringLiteral("重启")};
    QTest::newRow("once on half hour") << cn << QStringLiteral(R"({"type":"halfOrOne","once":true})") << false
                                       << QStringList{QStringLiteral("一次")};
    // A flag counts when it is the JSON value true. The text "true" and the number 1 are both
    // taken as not set.
    QTest::newRow("flags must be true, not truthy")
        << cn << QStringLiteral(R"({"type":"day","cc":"true","once":1})") << false << QStringList();
    QTest::newRow("delayed copy") << cn << QStringLiteral(R"({"type":"day"})") << true
                                  << QStringList{QStringLiteral("稍后提醒")};
}

// The delayed key is inserted just for rows that ask for it. In the other rows it is absent, not
// false, which is how a plain stored alarm looks.
void TestListTexts::tips() {
    QFETCH(QString, lang);
    QFETCH(QString, content);
    QFETCH(bool, delayed);
    QFETCH(QStringList, expected);
    MessageCatalogue cat(lang);
    QJsonObject r = record(json(content.toUtf8().constData()));
    if (delayed)
        r.insert(QStringLiteral("isDelayMindAlarm"), true);
    QCOMPARE(AlarmListTexts::tips(r, cat), expected);
}

// The time key changes meaning with the type: a number of minutes for countdowns, a list of clock
// times for dated and daily kinds, and nothing at all for halfOrOne, which is read from its freq
// flags.
void TestListTexts::timeTexts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    QTest::newRow("countdown") << cn << QStringLiteral(R"({"type":"countDown","time":15})")
                               << QStringList{QStringLiteral("15分钟")};
    // Minutes are shown as stored and never turned into hours: 120 stays 120 minutes.
    QTest::newRow("countdown zh-TW") << tw << QStringLiteral(R"({"type":"countDown","time":120})")
                                     << QStringList{QStringLiteral("120分鐘")};
    // Without a number of minutes the list is empty; there is no "0 minutes" text.
    QTest::newRow("countdown without time")
        << cn << QStringLiteral(R"({"type":"countDown"})") << QStringList();
    // In freq the first flag is the full hour and the second the half hour. The 07:00 in time is
    // left out of the result, so a leftover time on such an alarm does no harm to its text.
    QTest::newRow("full hour") << cn
                               << QStringLiteral(
                                      R"({"type":"halfOrOne","freq":[true,false],"time":["07:00"]})")
                               << QStringList{QStringLiteral("整点")};
    QTest::newRow("half hour") << cn << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
                               << QStringList{QStringLiteral("半点")};
    // Both flags give one joined text, not two entries in the list.
    QTest::newRow("both") << cn << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true],"time":""})")
                          << QStringList{QStringLiteral("整点+半点")};
    QTest::newRow("both zh-TW") << tw << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true]})")
                                << QStringList{QStringLiteral("整點+半點")};
    // Times are neither sorted nor stripped of repeats, so the item shows exactly the stored list.
    // Picking the earliest one is left to getRingTime().
    QTest::newRow("day stored order with repeats")
        << cn << QStringLiteral(R"({"type":"day","time":["09:00","08:00","09:00"]})")
        << QStringList{QStringLiteral("09:00"), QStringLiteral("08:00"), QStringLiteral("09:00")};
    QTest::newRow("week one") << cn << QStringLiteral(R"({"type":"week","time":["18:00"]})")
                              << QStringList{QStringLiteral("18:00")};
    QTest::newRow("day no time") << cn << QStringLiteral(R"({"type":"day"})") << QStringList();
    QTest::newRow("day empty time") << cn << QStringLiteral(R"({"type":"day","time":[]})") << QStringList();
    QTest::newRow("calendar ring alarm")
        << cn << QStringLiteral(R"({"type":"calendar","time":["09:00","15:00"]})")
        << QStringList{QStringLiteral("09:00"), QStringLiteral("15:00")};
    // null, empty text and objects are dropped, while the good times around them keep their order.
    QTest::newRow("time list with junk")
        << cn << QStringLiteral(R"({"type":"day","time":["08:00",null,"",{"a":1},"09:00"]})")
        << QStringList{QStringLiteral("08:00"), QStringLiteral("09:00")};
    // A single text in place of a list is taken as a list of one time.
    QTest::newRow("time a bare text")
        << cn << QStringLiteral(R"({"type":"day","time":"06:00"})") << QStringList{QStringLiteral("06:00")};
    // The bare-text leniency above has no counterpart for countdowns: minutes must be a plain
    // number, and [15] gives nothing.
    QTest::newRow("countdown minutes as a list")
        << cn << QStringLiteral(R"({"type":"countDown","time":[15]})") << QStringList();
    QTest::newRow("half hour flags not a list")
        << cn << QStringLiteral(R"({"type":"halfOrOne","freq":true})") << QStringList();
}

void TestListTexts::timeTexts() {
    QFETCH(QString, lang);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    MessageCatalogue cat(lang);
    QCOMPARE(AlarmListTexts::timeTexts(record(json(content.toUtf8().constData())), cat), expected);
}

// The text is minutes and seconds, each padded to two digits, followed by two spaces that are part
// of the result. 899 is 14 * 60 + 59, hence 14:59. Minutes aren't carried into hours, so 7200
// reads 120:00. The qint64 casts are needed because Qt Test requires the value's type to match the
// column's.
void TestListTexts::countdownText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full quarter") << qint64(900) << QStringLiteral("15:00  ");
    QTest::newRow("one second less") << qint64(899) << QStringLiteral("14:59  ");
    QTest::newRow("below ten") << qint64(65) << QStringLiteral("01:05  ");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00  ");
    QTest::newRow("two hours") << qint64(7200) << QStringLiteral("120:00  ");
}

void TestListTexts::countdownText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(AlarmListTexts::countdownText(seconds), expected);
}

// The due moment is lastAlarmTimestamp plus time in minutes, and what is left of it is given in
// whole seconds. In the first row 1000000 + 15 * 60000 - 1000000 is 900000 ms, or 900 s.
void TestListTexts::countdownSecondsLeft_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("just started") << QStringLiteral(
                                         R"({"type":"countDown","time":15,"lastAlarmTimestamp":1000000})")
                                  << qint64(1000000) << qint64(900);
    // 900000 - 1999 leaves 898001 ms, and the part below a second is cut off, giving 898.
    QTest::newRow("cut toward zero") << QStringLiteral(
                                            R"({"type":"countDown","time":15,"lastAlarmTimestamp":1000000})")
                                     << qint64(1000000 + 1999) << qint64(898);
    // An overdue countdown gives a negative number instead of stopping at 0. Here 60000 - 65500 is
    // -5500 ms; cutting toward zero gives -5, where rounding down would give -6.
    QTest::newRow("overdue cut toward zero")
        << QStringLiteral(R"({"type":"countDown","time":1,"lastAlarmTimestamp":0})") << qint64(60000 + 5500)
        << qint64(-5);
    // With no lastAlarmTimestamp the countdown is taken as started at 0, so 60000 - 67000 is -7000
    // ms and the result is -7.
    QTest::newRow("missing moment counts as 0")
        << QStringLiteral(R"({"type":"countDown","time":1})") << qint64(60000 + 7000) << qint64(-7);
}

// The result is an optional. QVERIFY leaves the function when it fails, so the dereference below
// is not reached with an empty one.
void TestListTexts::countdownSecondsLeft() {
    QFETCH(QString, content);
    QFETCH(qint64, nowMs);
    QFETCH(qint64, expected);
    const auto left = AlarmListTexts::countdownSecondsLeft(record(json(content.toUtf8().constData())), nowMs);
    QVERIFY(left.has_value());
    QCOMPARE(*left, expected);
}

// The spaces are part of the expected texts: ideographic ones (U+3000) around the arrow and after
// the group name, and an ordinary one after the question mark. A change that trims them fails
// here.
void TestListTexts::moveAndDeleteTexts() {
    MessageCatalogue cn(QStringLiteral("zh-CN")), tw(QStringLiteral("zh-TW"));
    // Category ids count from 0 while the group names follow 甲乙丙丁, so id 1 is the second name and
    // id 3 the fourth.
    QCOMPARE(AlarmListTexts::moveEntryText(QStringLiteral("1"), cn),
             QStringLiteral("移动\u3000=>\u3000乙\u3000"));
    QCOMPARE(AlarmListTexts::moveEntryText(QStringLiteral("3"), tw),
             QStringLiteral("移動\u3000=>\u3000丁\u3000"));
    QCOMPARE(AlarmListTexts::deleteQuestion(QStringLiteral("早起"), cn),
             QStringLiteral("您确定要删除闹钟【早起】吗？ "));
    QCOMPARE(AlarmListTexts::deleteQuestion(QStringLiteral("早起"), tw),
             QStringLiteral("您確定要刪除鬧鐘【早起】嗎？ "));
    // For anything but a countdown the optional must be empty. A 0 would look the same as a
    // countdown that is due this very second.
    QVERIFY(!AlarmListTexts::countdownSecondsLeft(
        record(json(QStringLiteral(R"({"type":"day","time":["07:00"]})"))), 0));
}

// The result is a zero-padded HH:mm text, so comparing texts compares times. "99:99" means no ring
// is left today, and as a text it sorts after every real time.
void TestListTexts::getRingTime_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    // 2024-05-06 is a Monday.
    QTest::newRow("day later entry") << QStringLiteral("2024-05-06 10:00")
                                     << QStringLiteral(R"({"type":"day","time":["09:00","10:00","10:30"]})")
                                     << QStringLiteral("10:30");
    // The smallest time after now is taken, not the first one in the list: 21:00 and 12:00 are
    // also later than 08:00, but 09:15 wins.
    QTest::newRow("day smallest later, any order")
        << QStringLiteral("2024-05-06 08:00")
        << QStringLiteral(R"({"type":"day","time":["21:00","09:15","12:00"]})") << QStringLiteral("09:15");
    // A listed time has to be strictly later than the current minute. An alarm set for 10:30 has
    // nothing left at 10:30.
    QTest::newRow("day current minute not listed")
        << QStringLiteral("2024-05-06 10:30") << QStringLiteral(R"({"type":"day","time":["10:30"]})")
        << QStringLiteral("99:99");
    QTest::newRow("day no list") << QStringLiteral("2024-05-06 10:00") << QStringLiteral(R"({"type":"day"})")
                                 << QStringLiteral("99:99");
    QTest::newRow("day empty list") << QStringLiteral("2024-05-06 10:00")
                                    << QStringLiteral(R"({"type":"day","time":[]})")
                                    << QStringLiteral("99:99");
    QTest::newRow("week") << QStringLiteral("2024-05-06 17:00")
                          << QStringLiteral(R"({"type":"week","freq":[1],"time":["18:00"]})")
                          << QStringLiteral("18:00");
    QTest::newRow("month") << QStringLiteral("2024-05-06 17:00")
                           << QStringLiteral(R"({"type":"month","freq":[6],"time":["23:59"]})")
                           << QStringLiteral("23:59");
    QTest::newRow("year") << QStringLiteral("2024-05-06 17:00")
                          << QStringLiteral(
                                 R"({"type":"year","freqMonth":[5],"freqDate":[6],"time":["17:01"]})")
                          << QStringLiteral("17:01");
    // 23:50 plus 15 minutes is 00:05 on the next day. Just the clock time is returned, so nothing
    // in the text tells that it belongs to tomorrow; the coming list's order is affected by this.
    QTest::newRow("countdown due tomorrow")
        << QStringLiteral("2024-05-06 23:55")
        << QStringLiteral(R"({"type":"countDown","time":15,"lastAlarmTimestamp":%1})")
               .arg(at(QStringLiteral("2024-05-06 23:50")))
        << QStringLiteral("00:05");
    // A countdown's due time isn't compared with now: 08:00 plus 5 minutes gives 08:05 even at
    // noon, not "99:99".
    QTest::newRow("countdown overdue still listed")
        << QStringLiteral("2024-05-06 12:00")
        << QStringLiteral(R"({"type":"countDown","time":5,"lastAlarmTimestamp":%1})")
               .arg(at(QStringLiteral("2024-05-06 08:00")))
        << QStringLiteral("08:05");
    // With both flags on, the nearer of the two candidates is taken: 10:30 comes before 11:00.
    QTest::newRow("half both at 10:10")
        << QStringLiteral("2024-05-06 10:10") << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true]})")
        << QStringLiteral("10:30");
    // At 10:40 this hour's half has passed, so the next full hour is what remains.
    QTest::newRow("half both at 10:40")
        << QStringLiteral("2024-05-06 10:40") << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true]})")
        << QStringLiteral("11:00");
    // The half at 23:30 has passed and the next full hour would be midnight, which is no longer
    // today.
    QTest::newRow("half both at 23:40")
        << QStringLiteral("2024-05-06 23:40") << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true]})")
        << QStringLiteral("99:99");
    // The full hour follows the strict rule of the time lists: at 10:00 the current hour counts as
    // gone and 11:00 is next.
    QTest::newRow("full at hh:00 skips the current hour")
        << QStringLiteral("2024-05-06 10:00") << QStringLiteral(R"({"type":"halfOrOne","freq":[true,false]})")
        << QStringLiteral("11:00");
    // The half hour differs from the full hour here: at 10:30 the current minute still counts.
    // Making the two alike would change this result to 99:99. The 23:30 and 23:31 rows below mark
    // the same edge at the end of the day.
    QTest::newRow("half at hh:30 counts the current half")
        << QStringLiteral("2024-05-06 10:30") << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
        << QStringLiteral("10:30");
    QTest::newRow("half at hh:00") << QStringLiteral("2024-05-06 10:00")
                                   << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
                                   << QStringLiteral("10:30");
    QTest::newRow("full after 23:00")
        << QStringLiteral("2024-05-06 23:00") << QStringLiteral(R"({"type":"halfOrOne","freq":[true,false]})")
        << QStringLiteral("99:99");
    QTest::newRow("half at 23:30") << QStringLiteral("2024-05-06 23:30")
                                   << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
                                   << QStringLiteral("23:30");
    QTest::newRow("half at 23:31") << QStringLiteral("2024-05-06 23:31")
                                   << QStringLiteral(R"({"type":"halfOrOne","freq":[false,true]})")
                                   << QStringLiteral("99:99");
    // 23:00 is the last full hour of a day that can be returned; one minute later, in the "full
    // after 23:00" row, there is none.
    QTest::newRow("full at 22:59") << QStringLiteral("2024-05-06 22:59")
                                   << QStringLiteral(R"({"type":"halfOrOne","freq":[true,false]})")
                                   << QStringLiteral("23:00");
    QTest::newRow("no flags") << QStringLiteral("2024-05-06 10:00")
                              << QStringLiteral(R"({"type":"halfOrOne","freq":[false,false]})")
                              << QStringLiteral("99:99");
}

// The third argument is the clock text of the same moment as the first. Both come from t, so the
// date and the time of day can't disagree.
void TestListTexts::getRingTime() {
    QFETCH(QString, now);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    const QDateTime t = local(now);
    QCOMPARE(
        ComingAlarms::getRingTime(t, record(json(content.toUtf8().constData())), AlarmRecord::timeOfDay(t)),
        expected);
}

// Two things must hold for true: the date fits the alarm's repeat rule, and a ring time is still
// left today. The false rows break one of them at a time.
void TestListTexts::isAlarmTodayRing_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("expected");
    const QString monday18 = QStringLiteral(R"({"type":"week","freq":[1],"time":["18:00"]})");
    QTest::newRow("monday alarm on a monday") << QStringLiteral("2024-05-06 17:00") << monday18 << true;
    QTest::newRow("monday alarm on a tuesday") << QStringLiteral("2024-05-07 17:00") << monday18 << false;
    // The weekday fits, but 18:00 isn't later than 18:00, so nothing is left to ring.
    QTest::newRow("monday alarm after its time") << QStringLiteral("2024-05-06 18:00") << monday18 << false;
    QTest::newRow("month other day") << QStringLiteral("2024-05-07 08:00")
                                     << QStringLiteral(R"({"type":"month","freq":[6],"time":["09:00"]})")
                                     << false;
    // May has 31 days, so isLastDay alone makes the date fit although freq is empty.
    QTest::newRow("month last day") << QStringLiteral("2024-05-31 08:00")
                                    << QStringLiteral(
                                           R"({"type":"month","freq":[],"isLastDay":true,"time":["09:00"]})")
                                    << true;
    // The date 6 fits but June isn't in freqMonth; month and date must both match.
    QTest::newRow("year other month")
        << QStringLiteral("2024-06-06 08:00")
        << QStringLiteral(R"({"type":"year","freqMonth":[5],"freqDate":[6],"time":["09:00"]})") << false;
    QTest::newRow("day kinds pass the day test")
        << QStringLiteral("2024-05-07 08:00") << QStringLiteral(R"({"type":"day","time":["09:00"]})") << true;
    // A type that isn't known has no date rule to fail, so it passes on its later time alone.
    QTest::newRow("unknown kind with times")
        << QStringLiteral("2024-05-07 08:00") << QStringLiteral(R"({"type":"weird","time":["09:00"]})")
        << true;
}

void TestListTexts::isAlarmTodayRing() {
    QFETCH(QString, now);
    QFETCH(QString, content);
    QFETCH(bool, expected);
    const QDateTime t = local(now);
    QCOMPARE(ComingAlarms::isAlarmTodayRing(t, record(json(content.toUtf8().constData())),
                                            AlarmRecord::timeOfDay(t)),
             expected);
}

// group0 and group1 are stored lists for categories 0 and 1. Two groups are needed to show how
// ties between categories are ordered.
void TestListTexts::comingList_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("group0");
    QTest::addColumn<QString>("group1");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("only what is later today")
        << QStringLiteral("2024-05-06 10:00")
        << QStringLiteral(R"([{"id":"1","on_state":1,"content":{"type":"day","name":"nine","time":["09:00"]}},
               {"id":"2","on_state":1,"content":{"type":"day","name":"ten","time":["10:00"]}},
               {"id":"3","on_state":1,"content":{"type":"day","name":"half past","time":["10:30"]}}])")
        << QStringLiteral("[]") << QStringList{QStringLiteral("half past")};
    // on_state decides, with no exception for a one-time alarm. It may be stored as the text "1",
    // which counts as on just like the number.
    QTest::newRow("switched off once alarm not listed")
        << QStringLiteral("2024-05-06 10:00")
        << QStringLiteral(
               R"([{"id":"1","on_state":0,"content":{"type":"day","name":"off","once":true,"time":["11:00"]}},
               {"id":"2","on_state":"1","content":{"type":"day","name":"text on","time":["11:00"]}}])")
        << QStringLiteral("[]") << QStringList{QStringLiteral("text on")};
    // The sort key is the next ring: half at 10:30, the two elevens at 11:00, the two noons at
    // 12:00. "a eleven" also has 23:00, but its nearest time counts. Equal keys keep category
    // order and then list order, so the sort must be stable.
    QTest::newRow("sorted by next ring, ties in category then list order")
        << QStringLiteral("2024-05-06 10:00")
        << QStringLiteral(
               R"([{"id":"1","on_state":1,"content":{"type":"day","name":"a noon","time":["12:00"]}},
               {"id":"2","on_state":1,"content":{"type":"day","name":"a eleven","time":["11:00","23:00"]}},
               {"id":"3","on_state":1,"content":{"type":"day","name":"b noon","time":["12:00"]}}])")
        << QStringLiteral(
               R"([{"id":"4","on_state":1,"content":{"type":"day","name":"c eleven","time":["11:00"]}},
               {"id":"5","on_state":1,"content":{"type":"halfOrOne","name":"half","freq":[false,true]}}])")
        << QStringList{QStringLiteral("half"), QStringLiteral("a eleven"), QStringLiteral("c eleven"),
                       QStringLiteral("a noon"), QStringLiteral("b noon")};
    // The keys are compared as clock texts with no date, so 00:05 of tomorrow sorts ahead of 23:58
    // tonight.
    QTest::newRow("countdown due tomorrow comes first")
        << QStringLiteral("2024-05-06 23:55")
        << QStringLiteral(R"([{"id":"1","on_state":1,"content":{"type":"day","name":"late","time":["23:58"]}},
               {"id":"2","on_state":1,"content":{"type":"countDown","name":"count","time":15,"lastAlarmTimestamp":%1}}])")
               .arg(at(QStringLiteral("2024-05-06 23:50")))
        << QStringLiteral("[]") << QStringList{QStringLiteral("count"), QStringLiteral("late")};
    QTest::newRow("weekly on the wrong day")
        << QStringLiteral("2024-05-07 17:00")
        << QStringLiteral(
               R"([{"id":"1","on_state":1,"content":{"type":"week","name":"mon","freq":[1],"time":["18:00"]}}])")
        << QStringLiteral("[]") << QStringList();
    // getRingTime() gives "99:99" for this alarm at 23:40, and an alarm with that result is left
    // out of the list instead of being placed at its end.
    QTest::newRow("half hour at 23:40 not listed")
        << QStringLiteral("2024-05-06 23:40")
        << QStringLiteral(
               R"([{"id":"1","on_state":1,"content":{"type":"halfOrOne","name":"h","freq":[true,true]}}])")
        << QStringLiteral("[]") << QStringList();
    // The first record's content is text that can't be parsed as JSON. It is skipped by itself,
    // and the record after it is still listed.
    QTest::newRow("undecoded content passed over")
        << QStringLiteral("2024-05-06 10:00")
        << QStringLiteral(
               R"([{"id":"1","on_state":1,"content":"{broken"},{"id":"2","on_state":1,"content":{"type":"day","name":"ok","time":["11:00"]}}])")
        << QStringLiteral("[]") << QStringList{QStringLiteral("ok")};
}

// Every row gets a new harness, so alarms saved by one row can't show up in the next. The empty
// braces mean no delayed alarms, and with no course callback course alarms play no part.
void TestListTexts::comingList() {
    QFETCH(QString, now);
    QFETCH(QString, group0);
    QFETCH(QString, group1);
    QFETCH(QStringList, expected);
    lists::Harness h(at(now));
    h.cache.saveData(QJsonDocument::fromJson(group0.toUtf8()).array(), QStringLiteral("0"));
    h.cache.saveData(QJsonDocument::fromJson(group1.toUtf8()).array(), QStringLiteral("1"));
    QCOMPARE(names(ComingAlarms::build(local(now), {}, h.cache)), expected);
}

void TestListTexts::comingListPutsDelayedFirstAndLogs() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00")));
    h.cache.saveData(
        jsonList(QStringLiteral(
            R"([{"id":"1","on_state":1,"content":{"type":"day","name":"soon","time":["10:01"]}}])")),
        QStringLiteral("0"));
    // A delayed copy is listed first whatever its time, and even when off.
    const QJsonObject delayed = json(QStringLiteral(
        R"({"id":"9","on_state":0,"content":{"type":"day","name":"later","time":["06:00"]}})"));
    // Has to be set before build() runs. Qt Test fails the test if no matching message arrives, so
    // this also proves that the list is logged, with "later" ahead of "soon".
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                        "^\\.\\. this\\.comingAlarms\\. \\[.*\"later\".*\"soon\".*\\]$")));
    const QList<QJsonObject> coming =
        ComingAlarms::build(local(QStringLiteral("2024-05-06 10:00")), {delayed}, h.cache);
    QCOMPARE(names(coming), (QStringList{QStringLiteral("later"), QStringLiteral("soon")}));
    // build() adds this mark itself, since the record passed in had none. The alarm from the cache
    // must not get it, or its item would show the delayed tip too.
    QCOMPARE(coming[0].value(QStringLiteral("isDelayMindAlarm")).toBool(), true);
    QVERIFY(!coming[1].contains(QStringLiteral("isDelayMindAlarm")));
    MessageCatalogue cat;
    QVERIFY(AlarmListTexts::tips(coming[0], cat).contains(QStringLiteral("稍后提醒")));
}

void TestListTexts::comingListCalendarSubAlarms() {
    lists::Harness h(at(QStringLiteral("2024-05-06 12:00")));
    // At 12:00 on 6 May one sub-alarm survives. Morning has passed and "no times" has nothing to
    // ring; c2 is for the next day, c3 is switched off, and c4 sits in category 100 without being
    // a calendar alarm, so its 13:00 is ignored.
    h.cache.saveData(jsonList(QStringLiteral(R"([
        {"id":"c1","category":"100","on_state":1,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
            {"name":"morning","times":["09:00"],"ring":3},
            {"name":"afternoon","times":["11:00","15:00"],"systemAction":"shutdown"},
            {"name":"no times","times":[]}]}},
        {"id":"c2","category":"100","on_state":1,"content":{"type":"calendar","date":"2024-05-07","subAlarms":[
            {"name":"tomorrow","times":["13:00"]}]}},
        {"id":"c3","category":"100","on_state":0,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
            {"name":"off day","times":["13:00"]}]}},
        {"id":"c4","category":"100","on_state":1,"content":{"type":"day","name":"wrong kind","time":["13:00"]}}])")),
                     QStringLiteral("100"));
    h.cache.saveData(
        jsonList(QStringLiteral(
            R"([{"id":"d","on_state":1,"content":{"type":"day","name":"group","time":["14:00"]}}])")),
        QStringLiteral("2"));
    const QList<QJsonObject> coming =
        ComingAlarms::build(local(QStringLiteral("2024-05-06 12:00")), {}, h.cache);
    // Sub-alarms are sorted in with the ordinary groups by their next ring. "afternoon" counts as
    // 15:00, not as its passed 11:00, and so comes after 14:00.
    QCOMPARE(names(coming), (QStringList{QStringLiteral("group"), QStringLiteral("afternoon")}));
    const QJsonObject sub = coming[1];
    // The id is the parent's id, "_cal_" and the sub-alarm's position in subAlarms, counted from
    // 0. The position is that of the stored list: "afternoon" keeps 1 although "morning" was
    // dropped.
    QCOMPARE(sub.value(QStringLiteral("id")).toString(), QStringLiteral("c1_cal_1"));
    const QJsonObject content = sub.value(QStringLiteral("content")).toObject();
    // The whole stored list is carried over, including 11:00, which has passed. Course bells are
    // treated differently: they keep the remaining times only.
    QCOMPARE(lists::compact(content.value(QStringLiteral("time"))), QStringLiteral(R"(["11:00","15:00"])"));
    QCOMPARE(content.value(QStringLiteral("systemAction")).toString(), QStringLiteral("shutdown"));
    // toString() gives an empty text for a missing key as well, so this holds whether exec is
    // absent or stored empty.
    QCOMPARE(content.value(QStringLiteral("exec")).toString(), QString());
    MessageCatalogue cat;
    QCOMPARE(AlarmListTexts::repeatSummary(sub, cat), QString());
    // The sub-alarm's "times" became "time" in the built record, which lets the ordinary text
    // helpers read it like any other alarm.
    QCOMPARE(AlarmListTexts::timeTexts(sub, cat),
             (QStringList{QStringLiteral("11:00"), QStringLiteral("15:00")}));
}

void TestListTexts::comingListCourseBells() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00")));
    // The sections are never read here: the callback below decides the times by name. k3 is
    // switched off to show that it isn't even asked about.
    h.cache.saveData(jsonList(QStringLiteral(R"([
        {"id":"k1","category":"101","on_state":1,"content":{"type":"course","name":"bells","sections":["1"]}},
        {"id":"k2","category":"101","on_state":1,"content":{"type":"course","name":"all done","sections":["2"]}},
        {"id":"k3","category":"101","on_state":0,"content":{"type":"course","name":"off","sections":["1"]}}])")),
                     QStringLiteral("101"));
    h.cache.saveData(
        jsonList(QStringLiteral(
            R"([{"id":"d","on_state":1,"content":{"type":"day","name":"group","time":["10:45"]}}])")),
        QStringLiteral("0"));
    const QDateTime now = local(QStringLiteral("2024-05-06 10:00"));
    // Without the course feature no course alarm is listed.
    QCOMPARE(names(ComingAlarms::build(now, {}, h.cache)), QStringList{QStringLiteral("group")});

    // Collects the names the callback is called with. It is captured by reference, so it has to
    // outlive the build() call that uses the callback.
    QList<QString> asked;
    // The bells come back in a deliberately awkward shape: out of order, with a repeat, a passed
    // time, the current minute and an empty text. "all done" gets nothing but a passed time, so it
    // must not be listed.
    const ComingAlarms::CourseTimes times = [&asked](const QDateTime&, const QJsonObject& r) {
        asked.append(AlarmRecord::name(r));
        if (AlarmRecord::name(r) == QLatin1String("bells"))
            return QStringList{QStringLiteral("11:50"), QStringLiteral("07:50"), QStringLiteral("10:40"),
                               QStringLiteral("11:50"), QStringLiteral("10:00"), QStringLiteral("")};
        return QStringList{QStringLiteral("08:00")};
    };
    const QList<QJsonObject> coming = ComingAlarms::build(now, {}, h.cache, times);
    // The next bell is 10:40, five minutes ahead of the group alarm at 10:45, although the
    // callback named 11:50 first.
    QCOMPARE(names(coming), (QStringList{QStringLiteral("bells"), QStringLiteral("group")}));
    // Both switched-on alarms are asked about exactly once and in stored order, "all done"
    // included, since its times are needed to find that nothing is left.
    QCOMPARE(asked, (QList<QString>{QStringLiteral("bells"), QStringLiteral("all done")}));
    // The record gets the remaining times as its list. 07:50 has passed, 10:00 is the current
    // minute, the empty text is dropped and 11:50 is kept once, which leaves 10:40 and 11:50 in
    // rising order.
    QCOMPARE(
        lists::compact(coming[0].value(QStringLiteral("content")).toObject().value(QStringLiteral("time"))),
        QStringLiteral(R"(["10:40","11:50"])"));
}

// The folders are isolated before the application object exists and before any test runs, so keep
// that call first. qExec() returns non-zero when a test fails, and passing it on makes the process
// report the failure.
int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestListTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_list_texts.moc"
