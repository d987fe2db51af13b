// SPDX-License-Identifier: MIT
// What a list item shows of a record, and what the today drawer lists: the
// time texts, the countdown text, repeat summaries and tips of every kind in
// both languages, next-ring times and the coming list's order.
#include "lists_harness.h"
#include "ui/alarms/alarm_list_texts.h"
#include "ui/alarms/coming_alarms.h"
#include "ui/core/message_catalogue.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

using namespace brimbell;
using lists::at;
using lists::json;
using lists::jsonList;

namespace {

QJsonObject record(const QJsonObject& content, int on = 1, const QString& id = QStringLiteral("a1")) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), on},
                       {QStringLiteral("content"), content}};
}

QDateTime local(const QString& text) {
    return QDateTime::fromMSecsSinceEpoch(at(text));
}

QStringList names(const QList<QJsonObject>& list) {
    QStringList out;
    for (const QJsonObject& r : list)
        out.append(AlarmRecord::name(r));
    return out;
}

} // namespace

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

void TestListTexts::repeatSummary_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    QTest::newRow("day") << cn << uR"({"type":"day","time":["07:30"]})"_s << u"每天"_s;
    QTest::newRow("day zh-TW as is") << tw << uR"({"type":"day","time":["07:30"]})"_s << u"每天"_s;
    QTest::newRow("week 1 3 5") << cn << uR"({"type":"week","freq":[1,3,5]})"_s << u"周一、周三、周五"_s;
    QTest::newRow("week 1 3 5 zh-TW")
        << tw << uR"({"type":"week","freq":[1,3,5]})"_s << u"週一、週三、週五"_s;
    QTest::newRow("week sunday stored order")
        << cn << uR"({"type":"week","freq":[6,0]})"_s << u"周六、周日"_s;
    QTest::newRow("week all seven") << cn << uR"({"type":"week","freq":[1,2,3,4,5,6,0]})"_s << u"每天"_s;
    QTest::newRow("month 1 15") << cn << uR"({"type":"month","freq":[1,15],"isLastDay":false})"_s
                                << u"每月1、15日"_s;
    QTest::newRow("month last day") << cn << uR"({"type":"month","freq":[3],"isLastDay":true})"_s
                                    << u"每月月末"_s;
    QTest::newRow("month lunar same numbers")
        << tw << uR"({"type":"month","freq":[30],"cc":true})"_s << u"每月30日"_s;
    QTest::newRow("year") << cn << uR"({"type":"year","freqMonth":[1,6],"freqDate":[1,15]})"_s
                          << u"每年1、6月的1、15日"_s;
    QTest::newRow("year zh-TW as is")
        << tw << uR"({"type":"year","freqMonth":[2],"freqDate":[29]})"_s << u"每年2月的29日"_s;
    QTest::newRow("countdown") << cn << uR"({"type":"countDown","time":15})"_s << u"倒计时"_s;
    QTest::newRow("countdown zh-TW") << tw << uR"({"type":"countDown","time":15})"_s << u"倒計時"_s;
    QTest::newRow("half hour both words whatever the flags")
        << cn << uR"({"type":"halfOrOne","freq":[true,false]})"_s << u"整点 | 半点"_s;
    QTest::newRow("half hour zh-TW") << tw << uR"({"type":"halfOrOne","freq":[false,true]})"_s
                                     << u"整點 | 半點"_s;
    QTest::newRow("calendar ring alarm")
        << cn << uR"({"type":"calendar","date":"2024-05-06","time":["15:00"]})"_s << u""_s;
    QTest::newRow("unknown kind") << cn << uR"({"type":"weird"})"_s << u""_s;
    QTest::newRow("no type") << cn << uR"({"name":"x"})"_s << u""_s;
    QTest::newRow("week freq not a list") << cn << uR"({"type":"week","freq":"1,3"})"_s << u""_s;
    QTest::newRow("week freq odd members")
        << cn << uR"({"type":"week","freq":["1",9,null,0]})"_s << u"周一、周日"_s;
    QTest::newRow("month freq not a list") << cn << uR"({"type":"month","freq":15})"_s << u"每月日"_s;
    QTest::newRow("year lists missing") << cn << uR"({"type":"year"})"_s << u"每年月的日"_s;
    // Weekly alarms by the official working days read by their rule.
    QTest::newRow("week official workdays")
        << cn << uR"({"type":"week","freq":[1,2,3,4,5],"workdayRule":"cn-work"})"_s << u"法定工作日"_s;
    QTest::newRow("week official rest days zh-TW")
        << tw << uR"({"type":"week","freq":[6,0],"workdayRule":"cn-rest"})"_s << u"法定休息日"_s;
    QTest::newRow("week unknown rule reads the weekdays")
        << cn << uR"({"type":"week","freq":[1],"workdayRule":"x"})"_s << u"周一"_s;
}

void TestListTexts::repeatSummary() {
    QFETCH(QString, lang);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    MessageCatalogue cat(lang);
    QCOMPARE(AlarmListTexts::repeatSummary(record(json(content.toUtf8().constData())), cat), expected);
}

void TestListTexts::tips_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<QStringList>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    QTest::newRow("none") << cn << uR"({"type":"day","once":false,"systemAction":"none","exec":""})"_s
                          << false << QStringList();
    QTest::newRow("all in order") << cn << uR"({"type":"countDown","cc":true,"once":true,"repeat":true,
                                         "systemAction":"shutdown","exec":"notify-send hi"})"_s
                                  << true << QStringList{u"农历"_s, u"一次"_s, u"重复"_s,
                                                         u"关机"_s, u"脚本"_s, u"稍后提醒"_s};
    QTest::newRow("all in order zh-TW")
        << tw << uR"({"type":"countDown","cc":true,"once":true,"repeat":true,
                                               "systemAction":"restart","exec":"x"})"_s
        << true << QStringList{u"農曆"_s, u"一次"_s, u"重複"_s, u"重啟"_s, u"指令碼"_s, u"稍後提醒"_s};
    QTest::newRow("lunar tip kept on a converted day alarm")
        << cn << uR"({"type":"day","cc":true})"_s << false << QStringList{u"农历"_s};
    QTest::newRow("repeat only on countdowns")
        << cn << uR"({"type":"day","repeat":true})"_s << false << QStringList();
    QTest::newRow("restart") << cn << uR"({"type":"week","systemAction":"restart"})"_s << false
                             << QStringList{u"重启"_s};
    QTest::newRow("once on half hour")
        << cn << uR"({"type":"halfOrOne","once":true})"_s << false << QStringList{u"一次"_s};
    QTest::newRow("flags must be true, not truthy")
        << cn << uR"({"type":"day","cc":"true","once":1})"_s << false << QStringList();
    QTest::newRow("delayed copy") << cn << uR"({"type":"day"})"_s << true << QStringList{u"稍后提醒"_s};
}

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

void TestListTexts::timeTexts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    const QString cn = QStringLiteral("zh-CN"), tw = QStringLiteral("zh-TW");
    QTest::newRow("countdown") << cn << uR"({"type":"countDown","time":15})"_s << QStringList{u"15分钟"_s};
    QTest::newRow("countdown zh-TW") << tw << uR"({"type":"countDown","time":120})"_s
                                     << QStringList{u"120分鐘"_s};
    QTest::newRow("countdown without time") << cn << uR"({"type":"countDown"})"_s << QStringList();
    QTest::newRow("full hour") << cn << uR"({"type":"halfOrOne","freq":[true,false],"time":["07:00"]})"_s
                               << QStringList{u"整点"_s};
    QTest::newRow("half hour") << cn << uR"({"type":"halfOrOne","freq":[false,true]})"_s
                               << QStringList{u"半点"_s};
    QTest::newRow("both") << cn << uR"({"type":"halfOrOne","freq":[true,true],"time":""})"_s
                          << QStringList{u"整点+半点"_s};
    QTest::newRow("both zh-TW") << tw << uR"({"type":"halfOrOne","freq":[true,true]})"_s
                                << QStringList{u"整點+半點"_s};
    QTest::newRow("day stored order with repeats")
        << cn << uR"({"type":"day","time":["09:00","08:00","09:00"]})"_s
        << QStringList{u"09:00"_s, u"08:00"_s, u"09:00"_s};
    QTest::newRow("week one") << cn << uR"({"type":"week","time":["18:00"]})"_s << QStringList{u"18:00"_s};
    QTest::newRow("day no time") << cn << uR"({"type":"day"})"_s << QStringList();
    QTest::newRow("day empty time") << cn << uR"({"type":"day","time":[]})"_s << QStringList();
    QTest::newRow("calendar ring alarm")
        << cn << uR"({"type":"calendar","time":["09:00","15:00"]})"_s << QStringList{u"09:00"_s, u"15:00"_s};
    QTest::newRow("time list with junk")
        << cn << uR"({"type":"day","time":["08:00",null,"",{"a":1},"09:00"]})"_s
        << QStringList{u"08:00"_s, u"09:00"_s};
    QTest::newRow("time a bare text")
        << cn << uR"({"type":"day","time":"06:00"})"_s << QStringList{u"06:00"_s};
    QTest::newRow("countdown minutes as a list")
        << cn << uR"({"type":"countDown","time":[15]})"_s << QStringList();
    QTest::newRow("half hour flags not a list")
        << cn << uR"({"type":"halfOrOne","freq":true})"_s << QStringList();
}

void TestListTexts::timeTexts() {
    QFETCH(QString, lang);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    MessageCatalogue cat(lang);
    QCOMPARE(AlarmListTexts::timeTexts(record(json(content.toUtf8().constData())), cat), expected);
}

void TestListTexts::countdownText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full quarter") << qint64(900) << u"15:00  "_s;
    QTest::newRow("one second less") << qint64(899) << u"14:59  "_s;
    QTest::newRow("below ten") << qint64(65) << u"01:05  "_s;
    QTest::newRow("zero") << qint64(0) << u"00:00  "_s;
    QTest::newRow("two hours") << qint64(7200) << u"120:00  "_s;
}

void TestListTexts::countdownText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(AlarmListTexts::countdownText(seconds), expected);
}

void TestListTexts::countdownSecondsLeft_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("just started") << uR"({"type":"countDown","time":15,"lastAlarmTimestamp":1000000})"_s
                                  << qint64(1000000) << qint64(900);
    QTest::newRow("cut toward zero") << uR"({"type":"countDown","time":15,"lastAlarmTimestamp":1000000})"_s
                                     << qint64(1000000 + 1999) << qint64(898);
    QTest::newRow("overdue cut toward zero")
        << uR"({"type":"countDown","time":1,"lastAlarmTimestamp":0})"_s << qint64(60000 + 5500) << qint64(-5);
    QTest::newRow("missing moment counts as 0")
        << uR"({"type":"countDown","time":1})"_s << qint64(60000 + 7000) << qint64(-7);
}

void TestListTexts::countdownSecondsLeft() {
    QFETCH(QString, content);
    QFETCH(qint64, nowMs);
    QFETCH(qint64, expected);
    const auto left = AlarmListTexts::countdownSecondsLeft(record(json(content.toUtf8().constData())), nowMs);
    QVERIFY(left.has_value());
    QCOMPARE(*left, expected);
}

void TestListTexts::moveAndDeleteTexts() {
    MessageCatalogue cn(QStringLiteral("zh-CN")), tw(QStringLiteral("zh-TW"));
    QCOMPARE(AlarmListTexts::moveEntryText(QStringLiteral("1"), cn),
             QStringLiteral("移动\u3000=>\u3000乙\u3000"));
    QCOMPARE(AlarmListTexts::moveEntryText(QStringLiteral("3"), tw),
             QStringLiteral("移動\u3000=>\u3000丁\u3000"));
    QCOMPARE(AlarmListTexts::deleteQuestion(QStringLiteral("早起"), cn),
             QStringLiteral("您确定要删除闹钟【早起】吗？ "));
    QCOMPARE(AlarmListTexts::deleteQuestion(QStringLiteral("早起"), tw),
             QStringLiteral("您確定要刪除鬧鐘【早起】嗎？ "));
    QVERIFY(!AlarmListTexts::countdownSecondsLeft(record(json(uR"({"type":"day","time":["07:00"]})"_s)), 0));
}

void TestListTexts::getRingTime_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    // 2024-05-06 is a Monday.
    QTest::newRow("day later entry") << u"2024-05-06 10:00"_s
                                     << uR"({"type":"day","time":["09:00","10:00","10:30"]})"_s << u"10:30"_s;
    QTest::newRow("day smallest later, any order")
        << u"2024-05-06 08:00"_s << uR"({"type":"day","time":["21:00","09:15","12:00"]})"_s << u"09:15"_s;
    QTest::newRow("day current minute not listed")
        << u"2024-05-06 10:30"_s << uR"({"type":"day","time":["10:30"]})"_s << u"99:99"_s;
    QTest::newRow("day no list") << u"2024-05-06 10:00"_s << uR"({"type":"day"})"_s << u"99:99"_s;
    QTest::newRow("day empty list") << u"2024-05-06 10:00"_s << uR"({"type":"day","time":[]})"_s
                                    << u"99:99"_s;
    QTest::newRow("week") << u"2024-05-06 17:00"_s << uR"({"type":"week","freq":[1],"time":["18:00"]})"_s
                          << u"18:00"_s;
    QTest::newRow("month") << u"2024-05-06 17:00"_s << uR"({"type":"month","freq":[6],"time":["23:59"]})"_s
                           << u"23:59"_s;
    QTest::newRow("year") << u"2024-05-06 17:00"_s
                          << uR"({"type":"year","freqMonth":[5],"freqDate":[6],"time":["17:01"]})"_s
                          << u"17:01"_s;
    QTest::newRow("countdown due tomorrow")
        << u"2024-05-06 23:55"_s
        << QStringLiteral(R"({"type":"countDown","time":15,"lastAlarmTimestamp":%1})")
               .arg(at(QStringLiteral("2024-05-06 23:50")))
        << u"00:05"_s;
    QTest::newRow("countdown overdue still listed")
        << u"2024-05-06 12:00"_s
        << QStringLiteral(R"({"type":"countDown","time":5,"lastAlarmTimestamp":%1})")
               .arg(at(QStringLiteral("2024-05-06 08:00")))
        << u"08:05"_s;
    QTest::newRow("half both at 10:10")
        << u"2024-05-06 10:10"_s << uR"({"type":"halfOrOne","freq":[true,true]})"_s << u"10:30"_s;
    QTest::newRow("half both at 10:40")
        << u"2024-05-06 10:40"_s << uR"({"type":"halfOrOne","freq":[true,true]})"_s << u"11:00"_s;
    QTest::newRow("half both at 23:40")
        << u"2024-05-06 23:40"_s << uR"({"type":"halfOrOne","freq":[true,true]})"_s << u"99:99"_s;
    QTest::newRow("full at hh:00 skips the current hour")
        << u"2024-05-06 10:00"_s << uR"({"type":"halfOrOne","freq":[true,false]})"_s << u"11:00"_s;
    QTest::newRow("half at hh:30 counts the current half")
        << u"2024-05-06 10:30"_s << uR"({"type":"halfOrOne","freq":[false,true]})"_s << u"10:30"_s;
    QTest::newRow("half at hh:00") << u"2024-05-06 10:00"_s
                                   << uR"({"type":"halfOrOne","freq":[false,true]})"_s << u"10:30"_s;
    QTest::newRow("full after 23:00")
        << u"2024-05-06 23:00"_s << uR"({"type":"halfOrOne","freq":[true,false]})"_s << u"99:99"_s;
    QTest::newRow("half at 23:30") << u"2024-05-06 23:30"_s
                                   << uR"({"type":"halfOrOne","freq":[false,true]})"_s << u"23:30"_s;
    QTest::newRow("half at 23:31") << u"2024-05-06 23:31"_s
                                   << uR"({"type":"halfOrOne","freq":[false,true]})"_s << u"99:99"_s;
    QTest::newRow("full at 22:59") << u"2024-05-06 22:59"_s
                                   << uR"({"type":"halfOrOne","freq":[true,false]})"_s << u"23:00"_s;
    QTest::newRow("no flags") << u"2024-05-06 10:00"_s << uR"({"type":"halfOrOne","freq":[false,false]})"_s
                              << u"99:99"_s;
}

void TestListTexts::getRingTime() {
    QFETCH(QString, now);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    const QDateTime t = local(now);
    QCOMPARE(
        ComingAlarms::getRingTime(t, record(json(content.toUtf8().constData())), AlarmRecord::timeOfDay(t)),
        expected);
}

void TestListTexts::isAlarmTodayRing_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("expected");
    const QString monday18 = uR"({"type":"week","freq":[1],"time":["18:00"]})"_s;
    QTest::newRow("monday alarm on a monday") << u"2024-05-06 17:00"_s << monday18 << true;
    QTest::newRow("monday alarm on a tuesday") << u"2024-05-07 17:00"_s << monday18 << false;
    QTest::newRow("monday alarm after its time") << u"2024-05-06 18:00"_s << monday18 << false;
    QTest::newRow("month other day") << u"2024-05-07 08:00"_s
                                     << uR"({"type":"month","freq":[6],"time":["09:00"]})"_s << false;
    QTest::newRow("month last day") << u"2024-05-31 08:00"_s
                                    << uR"({"type":"month","freq":[],"isLastDay":true,"time":["09:00"]})"_s
                                    << true;
    QTest::newRow("year other month")
        << u"2024-06-06 08:00"_s << uR"({"type":"year","freqMonth":[5],"freqDate":[6],"time":["09:00"]})"_s
        << false;
    QTest::newRow("day kinds pass the day test")
        << u"2024-05-07 08:00"_s << uR"({"type":"day","time":["09:00"]})"_s << true;
    QTest::newRow("unknown kind with times")
        << u"2024-05-07 08:00"_s << uR"({"type":"weird","time":["09:00"]})"_s << true;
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

void TestListTexts::comingList_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("group0");
    QTest::addColumn<QString>("group1");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("only what is later today")
        << u"2024-05-06 10:00"_s
        << uR"([{"id":"1","on_state":1,"content":{"type":"day","name":"nine","time":["09:00"]}},
               {"id":"2","on_state":1,"content":{"type":"day","name":"ten","time":["10:00"]}},
               {"id":"3","on_state":1,"content":{"type":"day","name":"half past","time":["10:30"]}}])"_s
        << u"[]"_s << QStringList{u"half past"_s};
    QTest::newRow("switched off once alarm not listed")
        << u"2024-05-06 10:00"_s
        << uR"([{"id":"1","on_state":0,"content":{"type":"day","name":"off","once":true,"time":["11:00"]}},
               {"id":"2","on_state":"1","content":{"type":"day","name":"text on","time":["11:00"]}}])"_s
        << u"[]"_s << QStringList{u"text on"_s};
    QTest::newRow("sorted by next ring, ties in category then list order")
        << u"2024-05-06 10:00"_s
        << uR"([{"id":"1","on_state":1,"content":{"type":"day","name":"a noon","time":["12:00"]}},
               {"id":"2","on_state":1,"content":{"type":"day","name":"a eleven","time":["11:00","23:00"]}},
               {"id":"3","on_state":1,"content":{"type":"day","name":"b noon","time":["12:00"]}}])"_s
        << uR"([{"id":"4","on_state":1,"content":{"type":"day","name":"c eleven","time":["11:00"]}},
               {"id":"5","on_state":1,"content":{"type":"halfOrOne","name":"half","freq":[false,true]}}])"_s
        << QStringList{u"half"_s, u"a eleven"_s, u"c eleven"_s, u"a noon"_s, u"b noon"_s};
    QTest::newRow("countdown due tomorrow comes first")
        << u"2024-05-06 23:55"_s
        << QStringLiteral(R"([{"id":"1","on_state":1,"content":{"type":"day","name":"late","time":["23:58"]}},
               {"id":"2","on_state":1,"content":{"type":"countDown","name":"count","time":15,"lastAlarmTimestamp":%1}}])")
               .arg(at(QStringLiteral("2024-05-06 23:50")))
        << u"[]"_s << QStringList{u"count"_s, u"late"_s};
    QTest::newRow("weekly on the wrong day")
        << u"2024-05-07 17:00"_s
        << uR"([{"id":"1","on_state":1,"content":{"type":"week","name":"mon","freq":[1],"time":["18:00"]}}])"_s
        << u"[]"_s << QStringList();
    QTest::newRow("half hour at 23:40 not listed")
        << u"2024-05-06 23:40"_s
        << uR"([{"id":"1","on_state":1,"content":{"type":"halfOrOne","name":"h","freq":[true,true]}}])"_s
        << u"[]"_s << QStringList();
    QTest::newRow("undecoded content passed over")
        << u"2024-05-06 10:00"_s
        << uR"([{"id":"1","on_state":1,"content":"{broken"},{"id":"2","on_state":1,"content":{"type":"day","name":"ok","time":["11:00"]}}])"_s
        << u"[]"_s << QStringList{u"ok"_s};
}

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
        jsonList(uR"([{"id":"1","on_state":1,"content":{"type":"day","name":"soon","time":["10:01"]}}])"_s),
        QStringLiteral("0"));
    // A delayed copy is listed first whatever its time, and even when off.
    const QJsonObject delayed =
        json(uR"({"id":"9","on_state":0,"content":{"type":"day","name":"later","time":["06:00"]}})"_s);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                        "^\\.\\. this\\.comingAlarms\\. \\[.*\"later\".*\"soon\".*\\]$")));
    const QList<QJsonObject> coming =
        ComingAlarms::build(local(QStringLiteral("2024-05-06 10:00")), {delayed}, h.cache);
    QCOMPARE(names(coming), (QStringList{u"later"_s, u"soon"_s}));
    QCOMPARE(coming[0].value(QStringLiteral("isDelayMindAlarm")).toBool(), true);
    QVERIFY(!coming[1].contains(QStringLiteral("isDelayMindAlarm")));
    MessageCatalogue cat;
    QVERIFY(AlarmListTexts::tips(coming[0], cat).contains(QStringLiteral("稍后提醒")));
}

void TestListTexts::comingListCalendarSubAlarms() {
    lists::Harness h(at(QStringLiteral("2024-05-06 12:00")));
    h.cache.saveData(jsonList(uR"([
        {"id":"c1","category":"100","on_state":1,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
            {"name":"morning","times":["09:00"],"ring":3},
            {"name":"afternoon","times":["11:00","15:00"],"systemAction":"shutdown"},
            {"name":"no times","times":[]}]}},
        {"id":"c2","category":"100","on_state":1,"content":{"type":"calendar","date":"2024-05-07","subAlarms":[
            {"name":"tomorrow","times":["13:00"]}]}},
        {"id":"c3","category":"100","on_state":0,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
            {"name":"off day","times":["13:00"]}]}},
        {"id":"c4","category":"100","on_state":1,"content":{"type":"day","name":"wrong kind","time":["13:00"]}}])"_s),
                     QStringLiteral("100"));
    h.cache.saveData(
        jsonList(uR"([{"id":"d","on_state":1,"content":{"type":"day","name":"group","time":["14:00"]}}])"_s),
        QStringLiteral("2"));
    const QList<QJsonObject> coming =
        ComingAlarms::build(local(QStringLiteral("2024-05-06 12:00")), {}, h.cache);
    QCOMPARE(names(coming), (QStringList{u"group"_s, u"afternoon"_s}));
    const QJsonObject sub = coming[1];
    QCOMPARE(sub.value(QStringLiteral("id")).toString(), QStringLiteral("c1_cal_1"));
    const QJsonObject content = sub.value(QStringLiteral("content")).toObject();
    QCOMPARE(lists::compact(content.value(QStringLiteral("time"))), QStringLiteral(R"(["11:00","15:00"])"));
    QCOMPARE(content.value(QStringLiteral("systemAction")).toString(), QStringLiteral("shutdown"));
    QCOMPARE(content.value(QStringLiteral("exec")).toString(), QString());
    MessageCatalogue cat;
    QCOMPARE(AlarmListTexts::repeatSummary(sub, cat), QString());
    QCOMPARE(AlarmListTexts::timeTexts(sub, cat), (QStringList{u"11:00"_s, u"15:00"_s}));
}

void TestListTexts::comingListCourseBells() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00")));
    h.cache.saveData(jsonList(uR"([
        {"id":"k1","category":"101","on_state":1,"content":{"type":"course","name":"bells","sections":["1"]}},
        {"id":"k2","category":"101","on_state":1,"content":{"type":"course","name":"all done","sections":["2"]}},
        {"id":"k3","category":"101","on_state":0,"content":{"type":"course","name":"off","sections":["1"]}}])"_s),
                     QStringLiteral("101"));
    h.cache.saveData(
        jsonList(uR"([{"id":"d","on_state":1,"content":{"type":"day","name":"group","time":["10:45"]}}])"_s),
        QStringLiteral("0"));
    const QDateTime now = local(QStringLiteral("2024-05-06 10:00"));
    // Without the course feature no course alarm is listed.
    QCOMPARE(names(ComingAlarms::build(now, {}, h.cache)), QStringList{u"group"_s});

    QList<QString> asked;
    const ComingAlarms::CourseTimes times = [&asked](const QDateTime&, const QJsonObject& r) {
        asked.append(AlarmRecord::name(r));
        if (AlarmRecord::name(r) == QLatin1String("bells"))
            return QStringList{u"11:50"_s, u"07:50"_s, u"10:40"_s, u"11:50"_s, u"10:00"_s, u""_s};
        return QStringList{u"08:00"_s};
    };
    const QList<QJsonObject> coming = ComingAlarms::build(now, {}, h.cache, times);
    QCOMPARE(names(coming), (QStringList{u"bells"_s, u"group"_s}));
    QCOMPARE(asked, (QList<QString>{u"bells"_s, u"all done"_s}));
    QCOMPARE(
        lists::compact(coming[0].value(QStringLiteral("content")).toObject().value(QStringLiteral("time"))),
        QStringLiteral(R"(["10:40","11:50"])"));
}

int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestListTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_list_texts.moc"
