// SPDX-License-Identifier: MIT
// The logic under the editors: keypad keys and time validation, picker
// insertion and today's mark, the initial working copies of every kind and
// conversion, and the save checks, changes and body.
#include "ui/alarms/alarm_record.h"
#include "ui/editing/alarm_save_rules.h"
#include "ui/editing/digit_input_rules.h"
#include "ui/editing/editor_defaults.h"
#include "ui/editing/editor_kinds.h"
#include "ui/editing/picker_rules.h"
#include "ui/editing/working_copy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace brimbell;

namespace {

// Malformed text gives a null document and so an empty object, without failing by itself. A typo
// in a row's JSON therefore turns into {} on that side of the comparison, which is worth checking
// first when a row fails oddly.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Needs a JSON array at the top level; an object or broken text comes back as an empty array,
// which would look like the legitimate "[]" of some rows.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Builds a record whose content is already decoded to an object. The id is a QJsonValue because
// callers pass text as well as numbers, and the body test depends on that type surviving.
QJsonObject record(const QJsonObject& content, const QJsonValue& id = QStringLiteral("r1")) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("category"), QStringLiteral("0")},
            {QStringLiteral("on_state"), 1},
            {QStringLiteral("content"), content}};
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name plus suffix, so both have to be
// renamed together, and QFETCH finds a column by the exact name given to addColumn. Slots without
// a _data partner run once. Since the class carries Q_OBJECT inside a .cpp, the .moc include at
// the bottom is what supplies its meta-object code; dropping it breaks the link.
class TestEditingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyPress_data();
    void keyPress();
    void validate_data();
    void validate();
    void timeTexts_data();
    void timeTexts();

    void toggle_data();
    void toggle();
    void weekdayClicksInAnyOrder_data();
    void weekdayClicksInAnyOrder();
    void todayMark_data();
    void todayMark();

    void initialCopy_data();
    void initialCopy();
    void undecodedContentStartsFromDefaults();

    void check_data();
    void check();
    void prepare_data();
    void prepare();
    void body_data();
    void body();
    void moreOptionsWanted_data();
    void moreOptionsWanted();
    void kinds();
    void workingCopyReportsRealChangesOnly();
};

// keys: the digits pressed in order from a display text with the pop-over
// just opened (position 0); shown: the display after each key.
void TestEditingRules::keyPress_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    // Must hold one text per key, because the test indexes it with the key's position in the
    // string.
    QTest::addColumn<QStringList>("shown");
    // Digits are replaced in place, not shifted. The first 0 lands on the 0 of 07:30 and changes
    // nothing visible, 8 replaces the 7, 1 replaces the 3 and 5 replaces the last 0.
    QTest::newRow("overwrite from the left") << QStringLiteral("07:30") << QStringLiteral("0815")
                                             << QStringList{QStringLiteral("07:30"), QStringLiteral("08:30"),
                                                            QStringLiteral("08:10"), QStringLiteral("08:15")};
    // An empty text acts like four zeros, so the first key 1 already shows the complete time
    // 10:00.
    QTest::newRow("from an empty box") << QString() << QStringLiteral("1234")
                                       << QStringList{QStringLiteral("10:00"), QStringLiteral("12:00"),
                                                      QStringLiteral("12:30"), QStringLiteral("12:34")};
    // After four keys the position is back at 0, so the fifth key, 0, replaces the leading 1 of
    // 12:34 and leaves the other three digits alone.
    QTest::newRow("fifth key wraps to the first digit")
        << QString() << QStringLiteral("12340")
        << QStringList{QStringLiteral("10:00"), QStringLiteral("12:00"), QStringLiteral("12:30"),
                       QStringLiteral("12:34"), QStringLiteral("02:34")};
    // Key presses do no range check: 50:00 is shown as typed. It takes validate to turn it into
    // 00:00, which the "keypad 50:00" row there covers.
    QTest::newRow("a first 5 reads 50")
        << QString() << QStringLiteral("5") << QStringList{QStringLiteral("50:00")};
    QTest::newRow("blanks around the text are cut")
        << QStringLiteral("  09:15 ") << QStringLiteral("1") << QStringList{QStringLiteral("19:15")};
    // Missing digits are filled with zeros on the right: 9 becomes 90:00, then 1 replaces the 9
    // for 10:00 and 2 gives 12:00. Padding on the left would have produced 10:09 for the first
    // key.
    QTest::newRow("hand-typed short text is extended")
        << QStringLiteral("9") << QStringLiteral("12")
        << QStringList{QStringLiteral("10:00"), QStringLiteral("12:00")};
    // The digits beyond the fourth are cut before the key is applied: 123456 becomes 1234, and 9
    // over the first digit gives 92:34.
    QTest::newRow("a long text keeps four digits")
        << QStringLiteral("123456") << QStringLiteral("9") << QStringList{QStringLiteral("92:34")};
    // The full-width colon is not counted as a digit place, and the result comes back with the
    // plain ASCII colon.
    QTest::newRow("full-width colon typed by hand")
        << QStringLiteral("12：30") << QStringLiteral("0") << QStringList{QStringLiteral("02:30")};
}

void TestEditingRules::keyPress() {
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    QString text = start;
    int position = 0;
    for (int i = 0; i < keys.size(); ++i) {
        // The text and position returned by one call feed the next, as the function receives all
        // its state through its arguments. digitValue gives -1 for a character that is no digit,
        // so the keys column has to contain digits only.
        const DigitInputRules::KeyResult r =
            DigitInputRules::keyPress(text, position, keys.at(i).digitValue());
        QCOMPARE(r.text, shown.at(i));
        // The position counts digits and skips the colon, which is why it cycles through 0 to 3
        // although the text has five characters.
        QCOMPARE(r.position, (position + 1) % 4);
        text = r.text;
        position = r.position;
    }
}

void TestEditingRules::validate_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("valid");
    QTest::newRow("four digits") << QStringLiteral("0930") << QStringLiteral("09:30");
    // Without a colon exactly four digits are needed. 930 is not taken as 09:30; the whole text
    // falls back to 00:00.
    QTest::newRow("three digits") << QStringLiteral("930") << QStringLiteral("00:00");
    // With a colon the parts may be shorter than two digits and are padded on the left, so 9:5
    // means 09:05 and not 09:50.
    QTest::newRow("single-digit parts") << QStringLiteral("9:5") << QStringLiteral("09:05");
    QTest::newRow("full-width colon") << QStringLiteral("12：30") << QStringLiteral("12:30");
    QTest::newRow("hour 24") << QStringLiteral("24:00") << QStringLiteral("00:00");
    // An hour or minute beyond its range becomes 0 without touching the other part: 12:75 keeps
    // its 12. The hour 24 is already out of range, since the last valid one is 23.
    QTest::newRow("minute 75") << QStringLiteral("12:75") << QStringLiteral("12:00");
    QTest::newRow("four zeros") << QStringLiteral("0000") << QStringLiteral("00:00");
    QTest::newRow("already valid") << QStringLiteral("23:59") << QStringLiteral("23:59");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("00:00");
    QTest::newRow("keypad 50:00") << QStringLiteral("50:00") << QStringLiteral("00:00");
    QTest::newRow("blanks around") << QStringLiteral("  7:05 ") << QStringLiteral("07:05");
    // A part that is no number is replaced by 0 and the minute 30 is kept. Compare the negative
    // and fractional rows below, where the whole time is discarded.
    QTest::newRow("not a number counts as 0") << QStringLiteral("ab:30") << QStringLiteral("00:30");
    QTest::newRow("empty minute") << QStringLiteral("12:") << QStringLiteral("12:00");
    // More than one colon rejects the text as a whole, so neither 01:02 nor 02:03 is picked out of
    // 1:2:3.
    QTest::newRow("two colons") << QStringLiteral("1:2:3") << QStringLiteral("00:00");
    QTest::newRow("letters") << QStringLiteral("noon") << QStringLiteral("00:00");
    // A negative part throws away the other part too: the result is 00:00 and not 00:30. A
    // fractional minute does the same to a good hour, as 9:30.5 loses its 9.
    QTest::newRow("negative hour") << QStringLiteral("-5:30") << QStringLiteral("00:00");
    // Four characters long, yet not four digits. A length check alone would split it into -9 and
    // 30.
    QTest::newRow("negative four characters") << QStringLiteral("-930") << QStringLiteral("00:00");
    QTest::newRow("fractional minute") << QStringLiteral("9:30.5") << QStringLiteral("00:00");
    QTest::newRow("fractional four characters") << QStringLiteral("12.5") << QStringLiteral("00:00");
    QTest::newRow("plus sign") << QStringLiteral("+7:15") << QStringLiteral("07:15");
    // Two hundred nines do not fit any built-in integer type. The hour has to end as 0 like any
    // other out-of-range hour, with the minute 30 kept, and must not wrap round to some valid
    // number.
    QTest::newRow("very long hour") << QString(200, u'9') + QStringLiteral(":30") << QStringLiteral("00:30");
    QTest::newRow("very long digits") << QString(5000, u'1') << QStringLiteral("00:00");
    // The length of a part does not matter, only its value: seven characters that amount to 9 are
    // still a valid hour.
    QTest::newRow("leading zeros") << QStringLiteral("0000009:0000005") << QStringLiteral("09:05");
    // Digits outside ASCII count as digits both with and without a colon, and the result is
    // written in ASCII.
    QTest::newRow("full-width digits") << QStringLiteral("１２：３０") << QStringLiteral("12:30");
    QTest::newRow("full-width four digits") << QStringLiteral("０９３０") << QStringLiteral("09:30");
    // A floating-point parse would read 1e1 as 10 and yield 10:00. Expecting 00:00 pins down that
    // exponent notation is not accepted.
    QTest::newRow("exponent is no number") << QStringLiteral("1e1:00") << QStringLiteral("00:00");
    QTest::newRow("only a colon") << QStringLiteral(":") << QStringLiteral("00:00");
}

void TestEditingRules::validate() {
    QFETCH(QString, typed);
    QFETCH(QString, valid);
    QCOMPARE(DigitInputRules::validate(typed), valid);
    // A valid time stays as it is.
    QCOMPARE(DigitInputRules::validate(valid), valid);
}

void TestEditingRules::timeTexts_data() {
    QTest::addColumn<QJsonValue>("bound");
    QTest::addColumn<QStringList>("texts");
    // An absent key in a JSON object reads as an undefined value. That, an empty list, an empty
    // text and a value of the wrong type all give a single 00:00, so an editor has one row to
    // show.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringList{QStringLiteral("00:00")};
    QTest::newRow("empty list") << QJsonValue(QJsonArray()) << QStringList{QStringLiteral("00:00")};
    QTest::newRow("order and duplicates kept")
        << QJsonValue(arr(R"(["08:00","07:00","08:00"])"))
        << QStringList{QStringLiteral("08:00"), QStringLiteral("07:00"), QStringLiteral("08:00")};
    QTest::newRow("a lone text") << QJsonValue(QStringLiteral("08:00"))
                                 << QStringList{QStringLiteral("08:00")};
    QTest::newRow("empty text") << QJsonValue(QString()) << QStringList{QStringLiteral("00:00")};
    QTest::newRow("not a list") << QJsonValue(true) << QStringList{QStringLiteral("00:00")};
    // Numbers are turned into text, while null and objects are dropped. The texts are not
    // validated at this stage: 7:5 stays 7:5 and does not become 07:05.
    QTest::newRow("odd members") << QJsonValue(arr(R"([930, null, {"a":1}, "7:5"])"))
                                 << QStringList{QStringLiteral("930"), QStringLiteral("7:5")};
}

void TestEditingRules::timeTexts() {
    QFETCH(QJsonValue, bound);
    QFETCH(QStringList, texts);
    QCOMPARE(DigitInputRules::timeTexts(bound), texts);
}

void TestEditingRules::toggle_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonValue>("before");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QJsonArray>("after");
    // The picker kinds go through the table as int, a type Qt Test can store without registering
    // the enum as a metatype. The test casts them back before the call.
    const int week = int(PickerRules::Kind::WeekDay);
    const int date = int(PickerRules::Kind::Date);
    const int month = int(PickerRules::Kind::Month);
    // An undefined list counts as empty, so the first click on a field that was never set creates
    // the list.
    QTest::newRow("no list bound") << date << QJsonValue(QJsonValue::Undefined) << 5 << arr("[5]");
    QTest::newRow("into the middle") << date << QJsonValue(arr("[1,10]")) << 5 << arr("[1,5,10]");
    QTest::newRow("at the end") << date << QJsonValue(arr("[1,10]")) << 31 << arr("[1,10,31]");
    QTest::newRow("at the front") << month << QJsonValue(arr("[3,12]")) << 1 << arr("[1,3,12]");
    QTest::newRow("removed") << date << QJsonValue(arr("[1,5,10]")) << 5 << arr("[1,10]");
    QTest::newRow("last one removed") << month << QJsonValue(arr("[7]")) << 7 << arr("[]");
    // Sunday is stored as 0 but ranks after Saturday's 6 for week days. A plain numeric comparison
    // would put it first and give [0,1,6].
    QTest::newRow("Sunday goes last") << week << QJsonValue(arr("[1,6]")) << 0 << arr("[1,6,0]");
    QTest::newRow("Saturday before Sunday") << week << QJsonValue(arr("[1,0]")) << 6 << arr("[1,6,0]");
    QTest::newRow("Monday before Sunday") << week << QJsonValue(arr("[0]")) << 1 << arr("[1,0]");
    QTest::newRow("Sunday is no month day 0") << date << QJsonValue(arr("[1,6]")) << 3 << arr("[1,3,6]");
    // Membership is judged by numeric value, so the text "5" matches a click on 5. Were it missed,
    // the click would add a second 5 instead of removing the first.
    QTest::newRow("a digit text member is removed")
        << date << QJsonValue(arr(R"([1,"5"])")) << 5 << arr("[1]");
    // Removal takes out each matching member, not just the first one. Otherwise the day would
    // still count as chosen after the click that should clear it.
    QTest::newRow("duplicates all go") << date << QJsonValue(arr("[5,2,5]")) << 5 << arr("[2]");
    // The list is not sorted again. The new member goes in front of the first greater one: 9 is
    // greater than 4, so 4 lands at the start and the 3 stays behind the 9.
    QTest::newRow("unsorted list: before the first greater")
        << date << QJsonValue(arr("[9,3]")) << 4 << arr("[4,9,3]");
    // Members that are no numbers stay where they are and are passed over when the place is
    // sought, so 4 goes right before 8, the first number greater than it.
    QTest::newRow("junk members are never greater")
        << date << QJsonValue(arr(R"(["x",null,8])")) << 4 << arr(R"(["x",null,4,8])");
}

void TestEditingRules::toggle() {
    QFETCH(int, kind);
    QFETCH(QJsonValue, before);
    QFETCH(int, clicked);
    QFETCH(QJsonArray, after);
    QCOMPARE(PickerRules::toggle(before, clicked, PickerRules::Kind(kind)), after);
}

void TestEditingRules::weekdayClicksInAnyOrder_data() {
    QTest::addColumn<QList<int>>("clicks");
    // The rows hold the same three days, so they share one expected list. The orders with Sunday
    // before Monday or Wednesday matter most, because the later day then has to slip in ahead of
    // the 0.
    QTest::newRow("Sun Mon Wed") << QList<int>{0, 1, 3};
    QTest::newRow("Mon Wed Sun") << QList<int>{1, 3, 0};
    QTest::newRow("Wed Sun Mon") << QList<int>{3, 0, 1};
    QTest::newRow("Sun Wed Mon") << QList<int>{0, 3, 1};
}

void TestEditingRules::weekdayClicksInAnyOrder() {
    QFETCH(QList<int>, clicks);
    // Starts undefined rather than as an empty array, so the first click also covers a missing
    // list.
    QJsonValue list = QJsonValue::Undefined;
    for (int d : clicks)
        list = PickerRules::toggle(list, d, PickerRules::Kind::WeekDay);
    QCOMPARE(list.toArray(), arr("[1,3,0]"));
    // A whole week in any order reads Monday first, Sunday last.
    QJsonValue week = QJsonArray();
    // The seven days are distinct, so these clicks only insert. The list grows as [0], [6,0],
    // [3,6,0], [3,5,6,0] and so on until it is complete.
    for (int d : {0, 6, 3, 5, 1, 4, 2})
        week = PickerRules::toggle(week, d, PickerRules::Kind::WeekDay);
    QCOMPARE(week.toArray(), arr("[1,2,3,4,5,6,0]"));
}

void TestEditingRules::todayMark_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("cc");
    QTest::addColumn<int>("mark");
    const int week = int(PickerRules::Kind::WeekDay);
    const int date = int(PickerRules::Kind::Date);
    const int month = int(PickerRules::Kind::Month);
    QTest::newRow("Saturday") << QDate(2024, 2, 10) << week << false << 6;
    // QDate::dayOfWeek numbers Sunday as 7, whereas the week-day lists use 0. Without that mapping
    // the mark would match no day on Sundays.
    QTest::newRow("Sunday is 0") << QDate(2024, 2, 11) << week << false << 0;
    QTest::newRow("weekday ignores cc") << QDate(2024, 2, 11) << week << true << 0;
    QTest::newRow("solar day") << QDate(2024, 2, 10) << date << false << 10;
    // 10 February 2024 is the lunar new year, so with cc set the same date marks day 1 of month 1
    // in place of the solar day 10 and month 2.
    QTest::newRow("lunar day (new year)") << QDate(2024, 2, 10) << date << true << 1;
    QTest::newRow("solar month") << QDate(2024, 2, 10) << month << false << 2;
    QTest::newRow("lunar month") << QDate(2024, 2, 10) << month << true << 1;
    QTest::newRow("lunar day 30 of month 12") << QDate(2024, 2, 9) << date << true << 30;
    // 22 March 2023 opens the leap second month. The mark carries no leap flag and is simply 2,
    // like the regular second month before it.
    QTest::newRow("leap month reads as its number") << QDate(2023, 3, 22) << month << true << 2;
    // When the lunar date cannot be worked out the mark is -1, which equals no day or month
    // number. The row after this one shows that solar marks for the same date do not depend on the
    // table.
    QTest::newRow("outside the lunar table") << QDate(2101, 1, 1) << date << true << -1;
    QTest::newRow("solar outside the table is fine") << QDate(2101, 1, 1) << date << false << 1;
}

void TestEditingRules::todayMark() {
    QFETCH(QDate, today);
    QFETCH(int, kind);
    QFETCH(bool, cc);
    QFETCH(int, mark);
    QCOMPARE(PickerRules::todayMark(PickerRules::Kind(kind), today, cc), mark);
}

void TestEditingRules::initialCopy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonValue>("content"); // of the record; undefined for a new alarm
    QTest::addColumn<QJsonObject>("expected");

    const QJsonValue none = QJsonValue::Undefined;
    QTest::newRow("new day") << QStringLiteral("day") << none
                             << obj(R"({"type":"day","name":"","once":false,"time":["00:00"]})");
    QTest::newRow("new week") << QStringLiteral("week") << none
                              << obj(R"({"type":"week","name":"","once":false,"freq":[],"time":["00:00"]})");
    QTest::newRow("new month")
        << QStringLiteral("month") << none
        << obj(R"({"type":"month","name":"","once":false,"freq":[],"time":["00:00"],"cc":false,"isLastDay":false})");
    QTest::newRow("new year")
        << QStringLiteral("year") << none
        << obj(R"({"type":"year","name":"","once":false,"freqMonth":[],"freqDate":[],"cc":false,"time":["00:00"]})");
    QTest::newRow("new halfOrOne")
        << QStringLiteral("halfOrOne") << none
        << obj(R"({"type":"halfOrOne","name":"","once":false,"freq":[false,false]})");
    // Here time is a number of minutes and not a list of texts, freq holds seven flags and not day
    // numbers, and repeat stands in the place of once. Code that handles time or freq across kinds
    // has to look at the type first.
    QTest::newRow("new countDown")
        << QStringLiteral("countDown") << none
        << obj(R"({"type":"countDown","name":"","repeat":false,"freq":[false,false,false,false,false,false,false],"time":15})");

    // Carries each optional field along with two times, so the conversions below show by their
    // results which fields survive.
    const QJsonObject week =
        obj(R"({"type":"week","name":"Gym","once":true,"freq":[1,5],"time":["07:00","19:00"],
                                     "ring":3,"systemAction":"shutdown","exec":"backup.sh"})");
    // When the type already matches, nothing is reset: both times and the chosen days stay.
    QTest::newRow("same kind: deep copy") << QStringLiteral("week") << QJsonValue(week) << week;
    // This conversion begins with the month defaults and copies over only the name, once,
    // systemAction and exec. The week days 1 and 5 must not turn into days of the month, so freq
    // is emptied.
    QTest::newRow("week -> month drops the sound and the days")
        << QStringLiteral("month") << QJsonValue(week)
        << obj(R"({"type":"month","name":"Gym","once":true,"freq":[],"time":["00:00"],"cc":false,"isLastDay":false,
                   "systemAction":"shutdown","exec":"backup.sh"})");
    // This conversion begins with the old content and replaces only type and time. The week's freq
    // therefore remains in the result, although a new day alarm has no such field.
    QTest::newRow("week -> day keeps everything but time")
        << QStringLiteral("day") << QJsonValue(week)
        << obj(R"({"type":"day","name":"Gym","once":true,"freq":[1,5],"time":["00:00"],
                   "ring":3,"systemAction":"shutdown","exec":"backup.sh"})");
    // The old content is kept again, but freq must change shape from day numbers to the two flags,
    // and time becomes an empty text rather than a list.
    QTest::newRow("week -> halfOrOne clears time")
        << QStringLiteral("halfOrOne") << QJsonValue(week)
        << obj(R"({"type":"halfOrOne","name":"Gym","once":true,"freq":[false,false],"time":"",
                   "ring":3,"systemAction":"shutdown","exec":"backup.sh"})");

    const QJsonObject day = obj(R"({"type":"day","name":"Tea","once":false,"time":["15:00"],"ring":"7"})");
    // Unlike a new countdown, this one keeps the source's once beside the added repeat. The ring
    // stays the text "7"; it is not converted to a number.
    QTest::newRow("day -> countDown keeps name and sound, 15 minutes")
        << QStringLiteral("countDown") << QJsonValue(day)
        << obj(R"({"type":"countDown","name":"Tea","once":false,"time":15,"ring":"7","repeat":false,
                   "freq":[false,false,false,false,false,false,false]})");
    QTest::newRow("day -> year: new defaults with name and once")
        << QStringLiteral("year") << QJsonValue(day)
        << obj(R"({"type":"year","name":"Tea","once":false,"freqMonth":[],"freqDate":[],"cc":false,"time":["00:00"]})");

    // Has no once on purpose: the year conversion then shows the default false, while the day
    // conversion, which works on the old content, leaves the field absent.
    const QJsonObject lunarMonth = obj(
        R"({"type":"month","name":"Rent","freq":[1],"time":["09:00"],"cc":true,"isLastDay":false,"ring":2})");
    QTest::newRow("month -> year keeps cc")
        << QStringLiteral("year") << QJsonValue(lunarMonth)
        << obj(R"({"type":"year","name":"Rent","once":false,"freqMonth":[],"freqDate":[],"cc":true,"time":["00:00"]})");
    QTest::newRow("lunar month -> day still carries cc")
        << QStringLiteral("day") << QJsonValue(lunarMonth)
        << obj(R"({"type":"day","name":"Rent","freq":[1],"time":["00:00"],"cc":true,"isLastDay":false,"ring":2})");
    // For the same kind only a missing cc is filled in. Other absent fields, such as once and
    // isLastDay, are not added, so readers of the copy have to cope without them.
    QTest::newRow("same kind month without cc gets cc false")
        << QStringLiteral("month")
        << QJsonValue(obj(R"({"type":"month","name":"A","freq":[2],"time":["01:00"]})"))
        << obj(R"({"type":"month","name":"A","freq":[2],"time":["01:00"],"cc":false})");
    QTest::newRow("same kind year without cc gets cc false")
        << QStringLiteral("year")
        << QJsonValue(obj(R"({"type":"year","name":"A","freqMonth":[2],"freqDate":[3],"time":["01:00"]})"))
        << obj(R"({"type":"year","name":"A","freqMonth":[2],"freqDate":[3],"time":["01:00"],"cc":false})");
    // The 7 minutes cannot serve as a time list, so time restarts at 00:00. The ring, repeat and
    // lastAlarmTimestamp are dropped, and once takes its default because the source has none.
    QTest::newRow("countDown -> week keeps only the shared fields")
        << QStringLiteral("week")
        << QJsonValue(obj(R"({"type":"countDown","name":"Eggs","time":7,"repeat":true,"ring":1,
                                        "lastAlarmTimestamp":5})"))
        << obj(R"({"type":"week","name":"Eggs","once":false,"freq":[],"time":["00:00"]})");
    // With no type to compare, the content is treated as a conversion even though it looks like a
    // day alarm, and its 10:00 is lost.
    QTest::newRow("missing type counts as another kind")
        << QStringLiteral("day") << QJsonValue(obj(R"({"name":"X","time":["10:00"]})"))
        << obj(R"({"type":"day","name":"X","time":["00:00"]})");
    // The name is made text even when the kind does not change; the time survives because this is
    // no conversion.
    QTest::newRow("a numeric name becomes its text")
        << QStringLiteral("day") << QJsonValue(obj(R"({"type":"day","name":42,"time":["10:00"]})"))
        << obj(R"({"type":"day","name":"42","time":["10:00"]})");
}

void TestEditingRules::initialCopy() {
    QFETCH(QString, kind);
    QFETCH(QJsonValue, content);
    QFETCH(QJsonObject, expected);
    // An undefined content column stands for having no record at all, which is different from a
    // record with empty content. The explicit optional type gives both branches of the conditional
    // a common type.
    const std::optional<QJsonObject> rec =
        content.isUndefined() ? std::nullopt : std::optional<QJsonObject>(record(content.toObject()));
    // Whole objects are compared, so a surplus field fails a row just as a missing one does. Key
    // order in the literals is irrelevant.
    QCOMPARE(EditorDefaults::initial(kind, rec), expected);
}

void TestEditingRules::undecodedContentStartsFromDefaults() {
    // A row whose content did not decode keeps it as text.
    QJsonObject rec = record({});
    // Replaces the content object by text that is not JSON. The initial copy must then equal that
    // of a new alarm for each kind, and the kind read from such a record leads to the first tab.
    rec.insert(QStringLiteral("content"), QStringLiteral("{not json"));
    for (const QString& kind : EditorKinds::names())
        QCOMPARE(EditorDefaults::initial(kind, rec), EditorDefaults::newAlarm(kind));
    QCOMPARE(EditorKinds::tabOf(AlarmRecord::kind(rec)), 0);
}

void TestEditingRules::check_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("message"); // empty: may be saved
    QTest::newRow("no name") << QStringLiteral("day") << obj(R"({"name":"","time":["00:00"]})")
                             << QStringLiteral("请输入闹钟名称");
    QTest::newRow("name missing") << QStringLiteral("countDown") << obj(R"({"time":5})")
                                  << QStringLiteral("请输入闹钟名称");
    // Both the name and the days are missing here. Only one message is returned, and the name's
    // comes first.
    QTest::newRow("name first, before the kind")
        << QStringLiteral("week") << obj(R"({"name":"","freq":[]})") << QStringLiteral("请输入闹钟名称");
    QTest::newRow("day ok") << QStringLiteral("day") << obj(R"({"name":"a","time":["00:00"]})")
                            << QStringLiteral("");
    QTest::newRow("week without days")
        << QStringLiteral("week") << obj(R"({"name":"a","freq":[]})") << QStringLiteral("请选择【哪天】");
    // The day 0 is Sunday and counts as a choice; a check that looked for a nonzero member would
    // wrongly refuse it.
    QTest::newRow("week with a day") << QStringLiteral("week") << obj(R"({"name":"a","freq":[0]})")
                                     << QStringLiteral("");
    QTest::newRow("month without days")
        << QStringLiteral("month") << obj(R"({"name":"a","freq":[],"isLastDay":false})")
        << QStringLiteral("请选择【哪天】");
    // The last-day flag is a choice in its own right, so a month alarm may be saved with an empty
    // freq as long as the flag is set.
    QTest::newRow("month end without days")
        << QStringLiteral("month") << obj(R"({"name":"a","freq":[],"isLastDay":true})") << QStringLiteral("");
    // A year alarm needs at least one month and at least one day. Either gap gives the same
    // message, which names both.
    QTest::newRow("year without months")
        << QStringLiteral("year") << obj(R"({"name":"a","freqMonth":[],"freqDate":[1]})")
        << QStringLiteral("请选择【哪月】及【哪天】");
    QTest::newRow("year without days")
        << QStringLiteral("year") << obj(R"({"name":"a","freqMonth":[1],"freqDate":[]})")
        << QStringLiteral("请选择【哪月】及【哪天】");
    QTest::newRow("year ok") << QStringLiteral("year")
                             << obj(R"({"name":"a","freqMonth":[1],"freqDate":[1]})") << QStringLiteral("");
    // The list has two members even when nothing is chosen, so the flags' values have to be
    // examined; testing for an empty list would let this through.
    QTest::newRow("no half-hour flag")
        << QStringLiteral("halfOrOne") << obj(R"({"name":"a","freq":[false,false]})")
        << QStringLiteral("请选择【整点】或【半点】");
    QTest::newRow("half hour only") << QStringLiteral("halfOrOne")
                                    << obj(R"({"name":"a","freq":[false,true]})") << QStringLiteral("");
    // Zero, a missing time and a negative time get the same message. The smallest countdown that
    // may be saved is 1 minute.
    QTest::newRow("countdown 0") << QStringLiteral("countDown") << obj(R"({"name":"a","time":0})")
                                 << QStringLiteral("请输入【倒数分钟数】");
    QTest::newRow("countdown missing")
        << QStringLiteral("countDown") << obj(R"({"name":"a"})") << QStringLiteral("请输入【倒数分钟数】");
    QTest::newRow("countdown negative") << QStringLiteral("countDown") << obj(R"({"name":"a","time":-3})")
                                        << QStringLiteral("请输入【倒数分钟数】");
    QTest::newRow("countdown ok") << QStringLiteral("countDown") << obj(R"({"name":"a","time":1})")
                                  << QStringLiteral("");
}

void TestEditingRules::check() {
    QFETCH(QString, kind);
    QFETCH(QJsonObject, content);
    QFETCH(QString, message);
    QCOMPARE(AlarmSaveRules::check(kind, content), message);
}

void TestEditingRules::prepare_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonObject>("expected");
    // Two things change here: the type is overwritten with the kind being saved, replacing the
    // stale "day", and once is switched off because two week days are chosen.
    QTest::newRow("week, two days: once off")
        << QStringLiteral("week") << obj(R"({"type":"day","once":true,"freq":[1,5]})")
        << obj(R"({"type":"week","once":false,"freq":[1,5]})");
    QTest::newRow("week, one day: once kept") << QStringLiteral("week") << obj(R"({"once":true,"freq":[3]})")
                                              << obj(R"({"type":"week","once":true,"freq":[3]})");
    QTest::newRow("month, two days") << QStringLiteral("month")
                                     << obj(R"({"once":true,"freq":[1,2],"isLastDay":true})")
                                     << obj(R"({"type":"month","once":false,"freq":[1,2],"isLastDay":true})");
    // Either list holding more than one member is enough to switch once off: two months with one
    // day, or one month with two days. It stays on only with one of each.
    QTest::newRow("year, two months")
        << QStringLiteral("year") << obj(R"({"once":true,"freqMonth":[1,2],"freqDate":[1]})")
        << obj(R"({"type":"year","once":false,"freqMonth":[1,2],"freqDate":[1]})");
    QTest::newRow("year, two dates")
        << QStringLiteral("year") << obj(R"({"once":true,"freqMonth":[1],"freqDate":[1,9]})")
        << obj(R"({"type":"year","once":false,"freqMonth":[1],"freqDate":[1,9]})");
    QTest::newRow("year, one of each")
        << QStringLiteral("year") << obj(R"({"once":true,"freqMonth":[1],"freqDate":[9]})")
        << obj(R"({"type":"year","once":true,"freqMonth":[1],"freqDate":[9]})");
    // The list's length is 2 in any case, so what counts is how many flags are true. With both
    // set, once goes off.
    QTest::newRow("both half-hour flags")
        << QStringLiteral("halfOrOne") << obj(R"({"once":true,"freq":[true,true]})")
        << obj(R"({"type":"halfOrOne","once":false,"freq":[true,true]})");
    QTest::newRow("day keeps once") << QStringLiteral("day") << obj(R"({"once":true})")
                                    << obj(R"({"type":"day","once":true})");
    // The old stamp 1 is overwritten with the time passed to prepare, in milliseconds, while the 5
    // minutes stay untouched.
    QTest::newRow("countdown restarts")
        << QStringLiteral("countDown") << obj(R"({"time":5,"lastAlarmTimestamp":1})")
        << obj(R"({"type":"countDown","time":5,"lastAlarmTimestamp":1700000000000})");
}

void TestEditingRules::prepare() {
    QFETCH(QString, kind);
    QFETCH(QJsonObject, content);
    QFETCH(QJsonObject, expected);
    // Changes content in place, hence the comparison of the same variable below. Passing a fixed
    // time instead of reading the clock keeps the countdown row repeatable.
    AlarmSaveRules::prepare(kind, content, 1700000000000);
    QCOMPARE(content, expected);
}

void TestEditingRules::body_data() {
    QTest::addColumn<bool>("turnon");
    QTest::addColumn<QJsonValue>("id"); // undefined: a new alarm
    // Listed alphabetically, because the test sorts the body's keys before comparing.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("update");
    const QJsonValue none = QJsonValue::Undefined;
    QTest::newRow("add, switched on")
        << true << none
        << QStringList{QStringLiteral("category"), QStringLiteral("content"), QStringLiteral("on_state")}
        << false;
    // With turnon false the body has no on_state at all; it does not send 0. For an update this
    // means that saving does not ask for the switch to change.
    QTest::newRow("add, left to the service")
        << false << none << QStringList{QStringLiteral("category"), QStringLiteral("content")} << false;
    QTest::newRow("update, switched on") << true << QJsonValue(QStringLiteral("r9"))
                                         << QStringList{QStringLiteral("category"), QStringLiteral("content"),
                                                        QStringLiteral("id"), QStringLiteral("on_state")}
                                         << true;
    QTest::newRow("update keeps its switch")
        << false << QJsonValue(17)
        << QStringList{QStringLiteral("category"), QStringLiteral("content"), QStringLiteral("id")} << true;
    // An empty text id does not identify a stored record, so editedId returns nothing and the add
    // body is used, without an id key.
    QTest::newRow("a record with an empty id is added")
        << false << QJsonValue(QString())
        << QStringList{QStringLiteral("category"), QStringLiteral("content")} << false;
}

void TestEditingRules::body() {
    QFETCH(bool, turnon);
    QFETCH(QJsonValue, id);
    QFETCH(QStringList, keys);
    QFETCH(bool, update);
    // The name mixes characters outside ASCII with escaped quotes, so that nesting the content as
    // JSON text inside the body is tested on escaping and encoding too.
    const QJsonObject content = obj(R"({"type":"day","name":"早起 \"x\"","time":["07:00"]})");
    std::optional<QJsonObject> rec;
    if (!id.isUndefined())
        rec = record(content, id);
    // The category passed here is "2" while the helper's record has "0". The check on the body
    // below therefore proves that the chosen category is sent, not the one stored in the record.
    const RecordFields fields = AlarmSaveRules::fields(QStringLiteral("2"), content, turnon);
    const std::optional<QJsonValue> edited = AlarmSaveRules::editedId(rec);
    QCOMPARE(edited.has_value(), update);
    // The body as the records client sends it.
    const QJsonObject b =
        edited ? RecordsClient::updateBody(*edited, fields) : RecordsClient::addBody(fields);
    QStringList got = b.keys();
    got.sort();
    QCOMPARE(got, keys);
    QCOMPARE(b.value(QStringLiteral("category")), QJsonValue(QStringLiteral("2")));
    // The content travels as JSON text that reads back as the same object.
    QVERIFY(b.value(QStringLiteral("content")).isString());
    // The text is parsed before comparing, so the test does not depend on spacing or on the order
    // of keys in the serialised form.
    QCOMPARE(QJsonDocument::fromJson(b.value(QStringLiteral("content")).toString().toUtf8()).object(),
             content);
    if (turnon)
        QCOMPARE(b.value(QStringLiteral("on_state")), QJsonValue(1));
    // The key comparison above has already settled whether an id belongs in the body, so this
    // guard just skips the add rows. The value is compared with its type: the number 17 must not
    // arrive as the text "17".
    if (b.contains(QStringLiteral("id")))
        QCOMPARE(b.value(QStringLiteral("id")), id);
}

void TestEditingRules::moreOptionsWanted_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("open");
    QTest::newRow("nothing") << obj("{}") << false;
    // Both "none" and an empty text mean that no action is set. Testing only for the key's
    // presence would open the options for such alarms.
    QTest::newRow("none") << obj(R"({"systemAction":"none"})") << false;
    QTest::newRow("empty action") << obj(R"({"systemAction":""})") << false;
    QTest::newRow("shutdown") << obj(R"({"systemAction":"shutdown"})") << true;
    QTest::newRow("restart") << obj(R"({"systemAction":"restart"})") << true;
    // An empty script counts as no script. One real value, either an action or a script, is enough
    // to open the options.
    QTest::newRow("empty script") << obj(R"({"exec":""})") << false;
    QTest::newRow("script") << obj(R"({"exec":"notify-send hi"})") << true;
}

void TestEditingRules::moreOptionsWanted() {
    QFETCH(QJsonObject, content);
    QFETCH(bool, open);
    QCOMPARE(AlarmSaveRules::moreOptionsWanted(content), open);
}

void TestEditingRules::kinds() {
    // The order is part of the contract, since the position in this list is the tab number:
    // countDown stands last of six and so has tab 5.
    QCOMPARE(EditorKinds::names(),
             (QStringList{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                          QStringLiteral("year"), QStringLiteral("halfOrOne"), QStringLiteral("countDown")}));
    QCOMPARE(EditorKinds::tabLabelKey(QStringLiteral("halfOrOne")), QStringLiteral("整点"));
    QCOMPARE(EditorKinds::tabOf(QStringLiteral("countDown")), 5);
    // Unknown and empty kinds fall back to tab 0, which is also the tab of "day". A result of 0
    // therefore does not prove that the kind was recognised.
    QCOMPARE(EditorKinds::tabOf(QStringLiteral("calendar")), 0);
    QCOMPARE(EditorKinds::tabOf(QString()), 0);
    QVERIFY(EditorKinds::hasTimeList(QStringLiteral("year")));
    // These two kinds have no list of times: a new halfOrOne alarm carries no time at all, and a
    // countdown stores a number of minutes.
    QVERIFY(!EditorKinds::hasTimeList(QStringLiteral("halfOrOne")));
    QVERIFY(!EditorKinds::hasTimeList(QStringLiteral("countDown")));
}

void TestEditingRules::workingCopyReportsRealChangesOnly() {
    WorkingCopy copy(obj(R"({"name":"a"})"));
    // The spy has to be connected before the first set, or the count of 0 after the unchanged name
    // would prove nothing.
    QSignalSpy changed(&copy, &WorkingCopy::changed);
    copy.set(QStringLiteral("name"), QStringLiteral("a"));
    QCOMPARE(changed.count(), 0);
    copy.set(QStringLiteral("ring"), 3);
    QCOMPARE(changed.count(), 1);
    // Setting an undefined value removes the key, and that counts as a change. Repeating it on the
    // absent key changes nothing, so the count stays at 2.
    copy.set(QStringLiteral("ring"), QJsonValue(QJsonValue::Undefined));
    QVERIFY(!copy.contains(QStringLiteral("ring")));
    QCOMPARE(changed.count(), 2);
    copy.set(QStringLiteral("ring"), QJsonValue(QJsonValue::Undefined));
    QCOMPARE(changed.count(), 2);
}

// Runs without creating an application object or an event loop. That suffices because the spy
// receives the signal directly within the set call; a test that needs widgets or queued signals
// would require another main macro.
QTEST_APPLESS_MAIN(TestEditingRules)
#include "tst_editing_rules.moc"
