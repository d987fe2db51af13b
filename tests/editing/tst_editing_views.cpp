// SPDX-License-Identifier: MIT
// The time entry widgets, the pickers, the more-options section, the six
// editors and the add drawer, driven through their real widgets offscreen
// against a fake service and a manual clock.
#include "editing_fixture.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/event_bus.h"
#include "ui/editing/editor_defaults.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/count_down_editor.h"
#include "ui/editing/views/date_checker.h"
#include "ui/editing/views/digit_input_pop.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/half_or_one_editor.h"
#include "ui/editing/views/help_mark.h"
#include "ui/editing/views/month_checker.h"
#include "ui/editing/views/month_editor.h"
#include "ui/editing/views/more_options.h"
#include "ui/editing/views/week_day_checker.h"
#include "ui/editing/views/week_editor.h"
#include "ui/editing/views/year_editor.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/number_box.h"
#include "ui/kit/popover.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolTip>

using namespace brimbell;

namespace {

// Text that does not parse gives an empty array instead of an error, so a slip in an expected
// literal would compare equal to an empty list. Keep the literals here well formed.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Moves the focus away from whatever has it, as a click elsewhere would.
void leaveFocus(QWidget* window) {
    // The window is asked for a button made by an earlier call, so repeated calls share a single
    // sink. The window owns it as parent, and nothing here deletes it.
    auto* sink = window->findChild<QPushButton*>(QStringLiteral("focusSink"));
    if (!sink) {
        sink = new QPushButton(window);
        // This name is what the lookup above finds on the next call; without it, every call would
        // add another button.
        sink->setObjectName(QStringLiteral("focusSink"));
        sink->setGeometry(0, 0, 4, 4);
        // A child added to a window that is already on screen stays hidden until it is shown, and
        // a hidden widget cannot take the focus at once.
        sink->show();
    }
    sink->setFocus(Qt::MouseFocusReason);
}

// Types text as a keyboard with an input method would, one character at a
// time (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* w, const QString& text) {
    // The loop walks UTF-16 units, so a character outside the basic plane would arrive as two
    // separate halves. The Chinese texts used here are one unit per character.
    for (QChar c : text) {
        // Control characters fail isPrint and take the second branch: a tab in the text would
        // arrive as text under Key_unknown and not act as the Tab key. Tests that need Tab, Enter
        // or Esc send the key themselves.
        if (c.unicode() < 128 && c.isPrint())
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Qt Test calls initTestCase first, then the other slots in the order declared here, and runs a
// slot that has a _data twin once per row of that twin. The class has no fields, so a test hands
// nothing to the next one through it; windows, clocks and services are built locally in the test
// that needs them.
class TestEditingViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void keypadCells();
    void timeEntryKeys_data();
    void timeEntryKeys();
    void timeEntryTyping_data();
    void timeEntryTyping();
    void timeEntryOutsideChange();
    void timeGroupRows();
    void timeGroupNoEcho();
    void pickersInsertAndMark();
    void pickerTodayFollowsLunar();
    void moreOptionsOpensItself();

    void dayEditorSaves();
    void weekEditorSaves();
    void monthEditorSaves();
    void yearEditorSaves();
    void halfOrOneEditorSaves();
    void countDownEditorSaves();
    void toastsLastTheirTime();
    void keypadClosedBySaveClickDelivers();
    void keypadSitsWhereItCoversTheLeast_data();
    void keypadSitsWhereItCoversTheLeast();
    void keypadClosesWhenTheFocusLeavesTheEntry();
    void longNameShowsFromItsStart();

    void drawerOpensAddAndEdit();
    void conversions();
    void switchingTabsDiscardsInput();
    void rememberedTabPerDrawer();
    void turnonAfterEditOff();
    void countdownRestartsOnEverySave();
    void failedSaveKeepsTheForm();
    void answerAfterCloseStillReloads();
    void scriptApprovedOnSave();
    void undecodedRecordOpensDayDefaults();
    void closingStopsPreview();
    void helpTooltips();
    void languageSwitch();
};

void TestEditingViews::initTestCase() {
    // The theme belongs to the application, not to one test, so it is set once before any widget
    // exists. keypadSitsWhereItCoversTheLeast later compares a pixel with Theme::background.
    Theme::apply(*qApp);
}

void TestEditingViews::keypadCells() {
    // The constructor argument decides whether the pad has an "x" key. Either way there are twelve
    // cells: ten digits, "x" and one blank with it, or ten digits and two blanks without it.
    DigitInputPop pad(true);
    QSignalSpy keys(&pad, &DigitInputPop::keyPressed);
    QCOMPARE(pad.blankCells().size(), 1);
    for (int d = 0; d <= 9; ++d)
        QVERIFY(pad.key(QString::number(d)));
    click(pad.key(QStringLiteral("7")));
    click(pad.key(QStringLiteral("x")));
    QCOMPARE(keys.count(), 2);
    // A digit travels as the number 7 and the other key as the text "x". Receivers must tell the
    // two apart by type, which is why both are compared as QVariant.
    QCOMPARE(keys.at(0).at(0).value<QVariant>(), QVariant(7));
    QCOMPARE(keys.at(1).at(0).value<QVariant>(), QVariant(QStringLiteral("x")));

    DigitInputPop noBack(false);
    QSignalSpy none(&noBack, &DigitInputPop::keyPressed);
    QVERIFY(!noBack.key(QStringLiteral("x")));
    QCOMPARE(noBack.blankCells().size(), 2);
    // Blank cells only fill the grid. Clicking both must leave the spy empty, or an entry would
    // take a press on a gap as a key.
    for (QWidget* blank : noBack.blankCells())
        click(blank);
    QCOMPARE(none.count(), 0);
}

// In these rows "shown" is the text while the keypad is still open, and "reported" is the value
// delivered once it closes. The two differ when the keyed digits make no valid time.
void TestEditingViews::timeEntryKeys_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reported"); // on close; empty: nothing reported
    QTest::newRow("07:30 -> 08:15") << QStringLiteral("07:30") << QStringLiteral("0815")
                                    << QStringLiteral("08:15") << QStringLiteral("08:15");
    QTest::newRow("empty -> 12:34") << QStringLiteral("") << QStringLiteral("1234") << QStringLiteral("12:34")
                                    << QStringLiteral("12:34");
    // The four digits fill positions 0 to 3 and give 12:34. The fifth key goes back to position 0
    // and overwrites the 1 there, which leaves 02:34.
    QTest::newRow("fifth key wraps") << QStringLiteral("") << QStringLiteral("12340")
                                     << QStringLiteral("02:34") << QStringLiteral("02:34");
    // From an empty start the positions not yet keyed show as zero, so a lone 5 in the first place
    // reads 50:00. Hour 50 is out of range, and closing turns the whole into 00:00.
    QTest::newRow("5 alone becomes 00:00")
        << QStringLiteral("") << QStringLiteral("5") << QStringLiteral("50:00") << QStringLiteral("00:00");
    // Keying the value the box already had ends in the same value, so no signal is due. The empty
    // last column is the marker for that case, not an expected time.
    QTest::newRow("same digits: nothing to report")
        << QStringLiteral("07:30") << QStringLiteral("0730") << QStringLiteral("07:30") << QStringLiteral("");
}

void TestEditingViews::timeEntryKeys() {
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, reported);
    EditingEnv env;
    // The window is the parent and deletes the entry when the environment goes, so the plain
    // pointer needs no delete.
    auto* entry = new DigitInputTime(start, env.window.get());
    entry->move(40, 40);
    entry->show();
    QSignalSpy changed(entry, &DigitInputTime::valueChanged);
    click(entry->lineEdit());
    // The pop-over may open after the click has returned, so the check waits with the event loop
    // running before it touches the keypad.
    QTRY_VERIFY(entry->isPopoverOpen());
    QCOMPARE(entry->keyPosition(), 0);
    // Beside the box, not over it.
    Popover* card = entry->popover();
    // The two rectangles can be compared only in one coordinate system. The box is mapped into the
    // card's parent, and the card's own rectangle is shifted by the card's position in that same
    // parent.
    const QRect box(entry->lineEdit()->mapTo(card->parentWidget(), QPoint(0, 0)), entry->lineEdit()->size());
    QVERIFY(!card->cardRect().translated(card->pos()).intersects(box));
    // Without an "x" key a wrong digit is corrected by keying on: the position wraps after the
    // fourth digit and the next round overwrites.
    QVERIFY(!entry->keypad()->hasBackspace());
    for (QChar k : keys)
        click(entry->keypad()->key(QString(k)));
    QCOMPARE(entry->text(), shown);
    // The display runs ahead; the bound value waits for the close.
    QCOMPARE(entry->value(), start);
    QCOMPARE(changed.count(), 0);
    // Closing is the commit. Until here the keys have changed just the text, so whoever is bound
    // to the value never sees a half-keyed time such as 50:00.
    entry->closePopover();
    QTRY_VERIFY(!entry->isPopoverOpen());
    if (reported.isEmpty()) {
        QCOMPARE(changed.count(), 0);
    } else {
        // Four keys still make a single report, because validation and delivery happen once at the
        // close. Value and text must then agree, also where the display had run ahead to something
        // invalid.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), reported);
        QCOMPARE(entry->value(), reported);
        QCOMPARE(entry->text(), reported);
    }
    // Opening again starts over at the first digit.
    click(entry->lineEdit());
    QTRY_VERIFY(entry->isPopoverOpen());
    // The position is not kept between openings. If it were, a time keyed into a reopened pad
    // after a lone 5 would begin at the second digit.
    QCOMPARE(entry->keyPosition(), 0);
    entry->closePopover();
}

// These rows fix the rules for typed text. Four digits need no colon, three are not enough, and
// parts around a colon are padded, so 9:5 gives 09:05. A minute out of range costs the minute
// alone, 12:75 to 12:00, whereas -5:30 loses its valid 30 as well.
void TestEditingViews::timeEntryTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("valid");
    QTest::newRow("0930") << QStringLiteral("0930") << QStringLiteral("09:30");
    QTest::newRow("930") << QStringLiteral("930") << QStringLiteral("00:00");
    QTest::newRow("9:5") << QStringLiteral("9:5") << QStringLiteral("09:05");
    // Input methods for Chinese often produce the full-width forms, so the wide colon here and the
    // wide digits in a later row must be read like their ASCII forms.
    QTest::newRow("full-width colon") << QStringLiteral("12：30") << QStringLiteral("12:30");
    QTest::newRow("24:00") << QStringLiteral("24:00") << QStringLiteral("00:00");
    QTest::newRow("12:75") << QStringLiteral("12:75") << QStringLiteral("12:00");
    QTest::newRow("0000") << QStringLiteral("0000") << QStringLiteral("00:00");
    QTest::newRow("blanks around") << QStringLiteral("  8:45  ") << QStringLiteral("08:45");
    QTest::newRow("negative") << QStringLiteral("-5:30") << QStringLiteral("00:00");
    QTest::newRow("fractional") << QStringLiteral("7.5:10") << QStringLiteral("00:00");
    // Three hundred sevens have no colon and are not four digits. The row makes sure that such a
    // length ends in 00:00 like any other unusable text.
    QTest::newRow("very long") << QString(300, u'7') << QStringLiteral("00:00");
    QTest::newRow("full-width digits") << QStringLiteral("０８：０５") << QStringLiteral("08:05");
    QTest::newRow("words") << QStringLiteral("tomorrow") << QStringLiteral("00:00");
}

void TestEditingViews::timeEntryTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, valid);
    EditingEnv env;
    auto* entry = new DigitInputTime(QStringLiteral("06:00"), env.window.get());
    entry->show();
    QSignalSpy changed(entry, &DigitInputTime::valueChanged);
    entry->lineEdit()->setFocus(Qt::TabFocusReason); // no pop-over: the keyboard types into the box
    // With everything selected, the first typed character replaces 06:00. Otherwise the new text
    // would be added to the old.
    entry->lineEdit()->selectAll();
    typeText(entry->lineEdit(), typed);
    // Blanks are cut while typing.
    QCOMPARE(entry->text(), typed.trimmed());
    // Typing changes the text alone; the bound value stays at 06:00 until the box is left or Enter
    // is pressed.
    QCOMPARE(entry->value(), QStringLiteral("06:00"));
    // Moving the focus to the sink ends the edit, and that is what triggers validation, the new
    // value and the signal.
    leaveFocus(env.window.get());
    QCOMPARE(entry->text(), valid);
    QCOMPARE(entry->value(), valid);
    // None of the present rows ends at 06:00, so they all expect exactly one signal. The other
    // branch covers a row whose result equals the starting value, where nothing changes and
    // nothing is reported.
    QCOMPARE(changed.count(), valid == QLatin1String("06:00") ? 0 : 1);

    // Enter validates as well.
    entry->lineEdit()->setFocus(Qt::TabFocusReason);
    entry->lineEdit()->selectAll();
    typeText(entry->lineEdit(), QStringLiteral("1:2"));
    QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
    // Validation on Enter must not depend on losing the focus: the box still has it here, and 1:2
    // has already become 01:02.
    QCOMPARE(entry->value(), QStringLiteral("01:02"));
}

void TestEditingViews::timeEntryOutsideChange() {
    EditingEnv env;
    // Taken as it is at creation ...
    DigitInputTime entry(QStringLiteral("7:5"), env.window.get());
    // The entry lives on the stack but has the window as parent. It is declared after the
    // environment and so is destroyed first, which takes it off the window's list of children
    // before the window deletes them.
    QSignalSpy changed(&entry, &DigitInputTime::valueChanged);
    QCOMPARE(entry.value(), QStringLiteral("7:5"));
    QCOMPARE(entry.text(), QStringLiteral("7:5"));
    // ... validated when the owner changes it.
    entry.setValue(QStringLiteral("9:5"));
    QCOMPARE(entry.text(), QStringLiteral("09:05"));
    // The owner handed over 9:5 and the entry kept 09:05, so the owner's copy is out of date. The
    // signal exists to tell it about that correction.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("09:05"));
    // The first call repeats the current value and the second brings a new valid one. In both the
    // owner already knows the result, so the count must stay at one.
    entry.setValue(QStringLiteral("09:05"));
    entry.setValue(QStringLiteral("18:40"));
    QCOMPARE(entry.text(), QStringLiteral("18:40"));
    QCOMPARE(changed.count(), 1); // valid values are taken without a report
}

void TestEditingViews::timeGroupRows() {
    EditingEnv env;
    auto* group = new DigitInputTimeGroup(env.window.get());
    group->show();
    QSignalSpy changed(group, &DigitInputTimeGroup::timesChanged);
    // An empty list still shows one row at 00:00, because the group never goes below one row. That
    // filled-in row is not reported, so loading a form does not count as an edit.
    group->setTimes({});
    QCOMPARE(group->times(), QStringList{QStringLiteral("00:00")});
    QCOMPARE(group->rowCount(), 1);
    // A single row has no remove button at all, and removeButton returns null for it. Callers have
    // to test the pointer before clicking.
    QVERIFY(!group->removeButton(0));
    QCOMPARE(changed.count(), 0);

    click(group->addButton());
    QCOMPARE(group->rowCount(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toStringList(),
             (QStringList{QStringLiteral("00:00"), QStringLiteral("00:00")}));
    QVERIFY(group->removeButton(0) && group->removeButton(1));
    // The add button sits on the last row only.
    QVERIFY(group->addButton()->parentWidget() == group->entry(1)->parentWidget());
    int shownAdds = 0;
    // The search takes in hidden buttons, so a row may keep its add button as long as it is
    // hidden. isHidden looks at the widget's own state and does not depend on the window being on
    // screen.
    for (IconButton* b : group->findChildren<IconButton*>(QStringLiteral("digitInputTimeAdd")))
        shownAdds += b->isHidden() ? 0 : 1;
    QCOMPARE(shownAdds, 1);

    // The short form matters. An entry signals a value it had to correct, and the group passes
    // that on as timesChanged; a valid 07:15 would be taken without a signal from the entry, as
    // timeEntryOutsideChange shows.
    group->entry(1)->setValue(QStringLiteral("7:15"));
    QCOMPARE(changed.last().at(0).toStringList(),
             (QStringList{QStringLiteral("00:00"), QStringLiteral("07:15")}));
    click(group->addButton());
    group->entry(2)->setValue(QStringLiteral("7:15")); // duplicates stay, no sorting
    QCOMPARE(group->times(),
             (QStringList{QStringLiteral("00:00"), QStringLiteral("07:15"), QStringLiteral("07:15")}));

    // Rows are addressed by position, not by time. That keeps removal exact when two rows hold the
    // same 07:15, as they do after this click.
    click(group->removeButton(0));
    QCOMPARE(group->times(), (QStringList{QStringLiteral("07:15"), QStringLiteral("07:15")}));
    // From two rows down to one: the row that remains loses its remove button again, and the last
    // report holds the single time.
    click(group->removeButton(1));
    QCOMPARE(group->times(), QStringList{QStringLiteral("07:15")});
    QCOMPARE(group->rowCount(), 1);
    QVERIFY(!group->removeButton(0));
    QCOMPARE(changed.last().at(0).toStringList(), QStringList{QStringLiteral("07:15")});
}

void TestEditingViews::timeGroupNoEcho() {
    EditingEnv env;
    DigitInputTimeGroup group(env.window.get());
    QSignalSpy changed(&group, &DigitInputTimeGroup::timesChanged);
    // The owner writes every report back, as a binding would.
    QObject::connect(&group, &DigitInputTimeGroup::timesChanged, &group,
                     [&group](const QStringList& list) { group.setTimes(list); });
    group.setTimes({QStringLiteral("08:00"), QStringLiteral("09:00")});
    // The pointer is kept to notice a rebuild. If the group recreated its rows while the user was
    // in one of them, this address would change and the focus and cursor would be lost.
    DigitInputTime* first = group.entry(0);
    // The user types a time into the second row and leaves it.
    group.entry(1)->lineEdit()->setText(QStringLiteral("1000"));
    Q_EMIT group.entry(1)->lineEdit()->editingFinished();
    // One edit, one report. A group that also reported the list written back would call the
    // handler again, and the two would keep each other going.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(group.entry(0), first); // no rebuild: the echo was recognised
    group.setTimes({QStringLiteral("08:00"), QStringLiteral("10:00")});
    QCOMPARE(changed.count(), 1);
    // Another list is shown, and not reported back.
    group.setTimes({QStringLiteral("11:00")});
    QCOMPARE(group.rowCount(), 1);
    QCOMPARE(group.entry(0)->text(), QStringLiteral("11:00"));
    QCOMPARE(changed.count(), 1);
}

void TestEditingViews::pickersInsertAndMark() {
    EditingEnv env;
    WeekDayChecker week(env.catalogue(), env.clock, env.window.get());
    // Sunday has the value 0 but stands last, so the week begins on Monday. This order also
    // decides how chosen days are sorted in the list.
    QCOMPARE(week.values(), (QList<int>{1, 2, 3, 4, 5, 6, 0}));
    QCOMPARE(week.cell(1)->text(), QStringLiteral("周一"));
    QCOMPARE(week.cell(0)->text(), QStringLiteral("周日"));
    // Today's value is taken from the clock passed to the picker, not from the system date, so the
    // result is the same on any day the test runs.
    QCOMPARE(week.todayValue(), 6); // Saturday
    QSignalSpy changed(&week, &ValueChecker::listChanged);
    click(week.cell(0));
    click(week.cell(1));
    click(week.cell(3));
    // The clicks came as 0, 1, 3 and the list reads 1, 3, 0. Values are inserted in the picker's
    // display order, neither by click nor by size; a plain numeric sort would put Sunday first.
    QCOMPARE(changed.last().at(0).toJsonArray(), arr("[1,3,0]"));
    QVERIFY(week.isChecked(0) && week.cell(0)->isChecked());
    QVERIFY(!week.cell(2)->isChecked());
    // A second click on a checked cell takes its value out, and the others keep their order.
    click(week.cell(1));
    QCOMPARE(changed.last().at(0).toJsonArray(), arr("[3,0]"));
    QVERIFY(!week.cell(1)->isChecked());

    DateChecker days(env.clock, env.window.get());
    QCOMPARE(days.values().size(), 31);
    QCOMPARE(days.cell(31)->text(), QStringLiteral("31"));
    // The starting list leaves a gap, so the click on 12 has to insert between 5 and 20 and not
    // just append.
    days.setList(arr("[5,20]"));
    QSignalSpy dayChanged(&days, &ValueChecker::listChanged);
    click(days.cell(12));
    QCOMPARE(dayChanged.last().at(0).toJsonArray(), arr("[5,12,20]"));

    MonthChecker months(env.clock, env.window.get());
    QCOMPARE(months.values().size(), 12);
    QSignalSpy monthChanged(&months, &ValueChecker::listChanged);
    // A picker that was never given a list treats it as empty, so the first click produces a
    // one-element array.
    click(months.cell(12)); // no list bound yet
    QCOMPARE(monthChanged.last().at(0).toJsonArray(), arr("[12]"));

    // Names come from the catalogue when the picker is made.
    env.catalogue().setLanguage(QStringLiteral("zh-TW"));
    // A second picker is needed to see the new language: the one made earlier keeps the names it
    // was built with, as the last check confirms.
    WeekDayChecker traditional(env.catalogue(), env.clock, env.window.get());
    QCOMPARE(traditional.cell(1)->text(), QStringLiteral("週一"));
    QCOMPARE(week.cell(1)->text(), QStringLiteral("周一"));
}

void TestEditingViews::pickerTodayFollowsLunar() {
    EditingEnv env;
    // 2024-02-10 is the first day of the first lunar month.
    DateChecker days(env.clock, env.window.get());
    MonthChecker months(env.clock, env.window.get());
    QCOMPARE(days.todayValue(), 10);
    QCOMPARE(months.todayValue(), 2);
    QVERIFY(days.cell(10)->property("today").toBool());
    // The flag switches the reading of today to the lunar calendar. The clock's day 10 of month 2
    // becomes day 1 of month 1, and the highlight has to leave the old cell as well as appear on
    // the new one.
    days.setCc(true);
    months.setCc(true);
    QCOMPARE(days.todayValue(), 1);
    QCOMPARE(months.todayValue(), 1);
    QVERIFY(days.cell(1)->property("today").toBool());
    QVERIFY(!days.cell(10)->property("today").toBool());

    // Through the month editor's "农历" box.
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 2);
    // The cast gives null when another editor is showing, and the check below ends the test before
    // the pointer is used. The other tests that need a specific editor rely on the same pattern.
    auto* month = qobject_cast<MonthEditor*>(d->editor());
    QVERIFY(month);
    QCOMPARE(month->days()->todayValue(), 10);
    // The box does two things: it writes "cc" into the working copy that will be saved, and it
    // moves the picker's idea of today. The second click has to undo both.
    click(month->lunarCheck());
    QCOMPARE(month->workingCopy().value(QStringLiteral("cc")), QJsonValue(true));
    QCOMPARE(month->days()->todayValue(), 1);
    click(month->lunarCheck());
    QCOMPARE(month->days()->todayValue(), 10);
}

void TestEditingViews::moreOptionsOpensItself() {
    EditingEnv env;
    // The copy is declared before the view that works on it, so it is destroyed after the view.
    WorkingCopy copy(EditingEnv::obj(R"({"type":"day","name":"a"})"));
    MoreOptions more(copy, env.catalogue(), env.window.get());
    more.resize(520, 220);
    more.show();
    QVERIFY(!more.isExpanded());
    QCOMPARE(more.toggleButton()->text(), QStringLiteral("更多操作"));
    // The copy has no "systemAction" key, and so no button is checked, not even "none". Checking
    // one here would suggest a choice the record does not contain.
    for (const char* a : {"none", "shutdown", "restart"})
        QVERIFY(!more.actionButton(QString::fromLatin1(a))->isChecked());
    QCOMPARE(more.execEdit()->maxLength(), 2048);
    QCOMPARE(more.execEdit()->placeholderText(), QStringLiteral("请输入程序或脚本"));
    QCOMPARE(more.actionButton(QStringLiteral("none"))->text(), QStringLiteral("无操作"));

    // Storing "none" is an action without effect, so it is no reason to open the section. A
    // script, set two lines further on, is.
    copy.set(QStringLiteral("systemAction"), QStringLiteral("none"));
    QVERIFY(!more.isExpanded());
    copy.set(QStringLiteral("exec"), QStringLiteral("echo hi"));
    QVERIFY(more.isExpanded());
    // It only ever opens by itself.
    copy.set(QStringLiteral("exec"), QString());
    QVERIFY(more.isExpanded());
    // The user's toggle works in both directions. It is just the automatic part that goes one way,
    // so clearing a script does not fold the section up under someone who is typing.
    click(more.toggleButton());
    QVERIFY(!more.isExpanded());
    click(more.toggleButton());
    QVERIFY(more.isExpanded());

    click(more.actionButton(QStringLiteral("restart")));
    QCOMPARE(copy.value(QStringLiteral("systemAction")), QJsonValue(QStringLiteral("restart")));
    // The three buttons exclude one another: picking shutdown unchecks restart and overwrites the
    // stored value instead of adding to it.
    click(more.actionButton(QStringLiteral("shutdown")));
    QCOMPARE(copy.value(QStringLiteral("systemAction")), QJsonValue(QStringLiteral("shutdown")));
    QVERIFY(!more.actionButton(QStringLiteral("restart"))->isChecked());
    // The script reaches the copy as it is typed, with no need to leave the field. The earlier
    // step emptied the box, so the copy holds exactly this text.
    typeText(more.execEdit(), QStringLiteral("notify-send 起床"));
    QCOMPARE(copy.value(QStringLiteral("exec")), QJsonValue(QStringLiteral("notify-send 起床")));

    // A copy with an action opens it from the start.
    WorkingCopy withAction(EditingEnv::obj(R"({"systemAction":"shutdown"})"));
    MoreOptions open(withAction, env.catalogue(), env.window.get());
    // The section looks at the copy while it is being built, not just at later changes. Otherwise
    // a stored action would stay out of sight when an alarm is opened for editing.
    QVERIFY(open.isExpanded());
    QVERIFY(open.actionButton(QStringLiteral("shutdown"))->isChecked());
}

namespace {

// Types a name into the editor's name box.
void typeName(AlarmEditor* e, const QString& name) {
    // Nothing is cleared first, since the tests call this on an empty name box. Typing real keys
    // makes the editor learn of the name the way it does from a user.
    e->nameEdit()->setFocus(Qt::TabFocusReason);
    typeText(e->nameEdit(), name);
}

// Comparing keys alone catches a field that is missing or should not be there, without fixing
// values that are checked elsewhere. Expected lists must be written in alphabetical order to match
// the sort.
QStringList onlyKeys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

} // namespace

void TestEditingViews::dayEditorSaves() {
    EditingEnv env;
    QStringList updates;
    // The handler collects the category of each event, so the test can check how often the alarm
    // list is told to reload and for which group.
    env.layer->bus().on(Event_updateAlarmList, [&updates](const QJsonValue& p) {
        updates.append(p[QLatin1String("category")].toString());
    });
    // The category given to the drawer is expected again in two places below: in the request body
    // and in the event after a successful save.
    auto d = env.drawer(QStringLiteral("2"));
    QSignalSpy saved(d.get(), &AddDrawer::saved);
    d->showDrawer();
    AlarmEditor* e = d->editor();
    QCOMPARE(e->kind(), QStringLiteral("day"));
    QCOMPARE(e->nameEdit()->placeholderText(), QStringLiteral("请输入闹钟名称"));
    QCOMPARE(e->nameEdit()->maxLength(), 64);
    QVERIFY(e->isOnceRowShown());
    QCOMPARE(e->onceCheck()->text(), QStringLiteral("一次"));

    // The time kinds save 50 ms after the click.
    click(e->saveButton());
    QVERIFY(env.toastTexts().isEmpty());
    // The clock is manual, so the pending save cannot run by itself. Stopping at 49 and then
    // adding 1 pins the delay to exactly 50 ms.
    env.clock.advance(49);
    QVERIFY(env.toastTexts().isEmpty());
    env.clock.advance(1);
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请输入闹钟名称")});
    QCOMPARE(env.toaster->toasts().first()->kind(), Toast::Kind::Error);
    // The check for a name comes before any request is built, so a refused form costs no call to
    // the service.
    QCOMPARE(env.requester.count(), 0);

    typeName(e, QStringLiteral("起床"));
    DigitInputTime* time = e->timeGroup()->entry(0);
    time->lineEdit()->setFocus(Qt::TabFocusReason);
    time->lineEdit()->selectAll();
    typeText(time->lineEdit(), QStringLiteral("0630"));
    click(e->onceCheck());
    // The click on save takes the focus from the time box, which delivers.
    click(e->saveButton());
    // The click has been handled but the save is still waiting for its 50 ms. That wait leaves
    // room for the time box to deliver 0630 as 06:30 before the content is read.
    QCOMPARE(env.requester.count(), 0);
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    QCOMPARE(env.requester.calls.at(0).path, QStringLiteral("/api/alarm/add"));
    // A new alarm has no "id" yet. Its absence here, and the path ending in add, are what set this
    // apart from saving an existing record.
    QCOMPARE(onlyKeys(env.sentBody(0)), (QStringList{QStringLiteral("category"), QStringLiteral("content"),
                                                     QStringLiteral("on_state")}));
    QCOMPARE(env.sentBody(0).value(QStringLiteral("category")), QJsonValue(QStringLiteral("2")));
    // The state is sent because edited alarms are switched on by the "turnonAfterEdit" setting.
    // turnonAfterEditOff covers the other value, where the key is left out.
    QCOMPARE(env.sentBody(0).value(QStringLiteral("on_state")), QJsonValue(1));
    // Untouched ring, action and script stay out.
    QCOMPARE(env.sentContent(0),
             EditingEnv::obj(R"({"type":"day","name":"起床","once":true,"time":["06:30"]})"));
    // Between request and answer the editor is locked. Without this a second click could send the
    // same alarm twice.
    QVERIFY(e->isSaving());
    QVERIFY(!e->saveButton()->isEnabled());

    // A return code of 0 counts as success. It sets off three things once each: the drawer's
    // signal, the closing, and the reload event with the category.
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});
    QCOMPARE(saved.count(), 1);
    QVERIFY(!d->isOpen());
    QCOMPARE(updates, QStringList{QStringLiteral("2")});
}

void TestEditingViews::weekEditorSaves() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 1);
    auto* w = qobject_cast<WeekEditor*>(d->editor());
    QVERIFY(w);
    // The name is filled in first because it is checked first: with no name the message would be
    // about the name and the missing day would not be reached.
    typeName(w, QStringLiteral("Gym"));
    click(w->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请选择【哪天】")});
    QCOMPARE(env.requester.count(), 0);

    click(w->weekDays()->cell(1));
    QVERIFY(w->isOnceRowShown());
    // "Once" is offered while a single day is chosen. It is switched on here so that the second
    // day has something to take back.
    click(w->onceCheck());
    QCOMPARE(w->workingCopy().value(QStringLiteral("once")), QJsonValue(true));
    click(w->weekDays()->cell(5));
    // A second day hides the row. The box can no longer be reached by the user, so the save has to
    // settle its value, which is checked as false in the content below.
    QVERIFY(!w->isOnceRowShown());
    click(w->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    const QJsonObject c = env.sentContent(0);
    QCOMPARE(c.value(QStringLiteral("freq")).toArray(), arr("[1,5]"));
    QCOMPARE(c.value(QStringLiteral("once")), QJsonValue(false));
    QCOMPARE(c.value(QStringLiteral("type")), QJsonValue(QStringLiteral("week")));
    QCOMPARE(c.value(QStringLiteral("time")).toArray(), arr(R"(["00:00"])"));
    // The form shows what was sent.
    QVERIFY(!w->onceCheck()->isChecked());
}

void TestEditingViews::monthEditorSaves() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 2);
    auto* m = qobject_cast<MonthEditor*>(d->editor());
    QVERIFY(m);
    QCOMPARE(m->lastDayCheck()->text(), QStringLiteral("月末"));
    QCOMPARE(m->lunarCheck()->text(), QStringLiteral("农历"));
    QCOMPARE(m->lastDayHelp()->tip(),
             QStringLiteral("若勾选，系统会自动判断是否为最后一天，如2月28、2月29、小月30、大月31"));
    typeName(m, QStringLiteral("房租"));
    click(m->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请选择【哪天】")});

    QVERIFY(m->isDayRowShown());
    // Choosing the last day takes the place of picking days: the row of days goes away and the
    // check that refused the save above no longer applies.
    click(m->lastDayCheck());
    QVERIFY(!m->isDayRowShown());
    click(m->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    const QJsonObject c = env.sentContent(0);
    QCOMPARE(c.value(QStringLiteral("isLastDay")), QJsonValue(true));
    // With the last day chosen the list of days is still sent, as an empty array, so the content
    // keeps the same keys in both modes.
    QCOMPARE(c.value(QStringLiteral("freq")).toArray(), QJsonArray());
    QCOMPARE(c.value(QStringLiteral("cc")), QJsonValue(false));
    // The failure is deliberate. It unlocks the editor and keeps the drawer open, so the second
    // half of the test can go on with the same form.
    env.requester.fail(0);

    // Unchecked again, the days come back; two of them turn "once" off.
    click(m->lastDayCheck());
    QVERIFY(m->isDayRowShown());
    // Day 15 is clicked first and day 1 later, yet the content must read 1, 15. In between, "once"
    // is ticked while a single day is chosen, so that the second day has to cancel it.
    click(m->days()->cell(15));
    click(m->onceCheck());
    click(m->days()->cell(1));
    QVERIFY(!m->isOnceRowShown());
    click(m->lunarCheck());
    click(m->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 2);
    const QJsonObject c2 = env.sentContent(1);
    QCOMPARE(c2.value(QStringLiteral("freq")).toArray(), arr("[1,15]"));
    QCOMPARE(c2.value(QStringLiteral("once")), QJsonValue(false));
    QCOMPARE(c2.value(QStringLiteral("cc")), QJsonValue(true));
    QCOMPARE(c2.value(QStringLiteral("isLastDay")), QJsonValue(false));
}

void TestEditingViews::yearEditorSaves() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 3);
    auto* y = qobject_cast<YearEditor*>(d->editor());
    QVERIFY(y);
    typeName(y, QStringLiteral("生日"));
    // A month without a day is not enough. The message names both month and day, so it serves
    // whichever of the two is missing.
    click(y->months()->cell(3));
    click(y->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请选择【哪月】及【哪天】")});
    QCOMPARE(env.requester.count(), 0);

    click(y->days()->cell(8));
    QVERIFY(y->isOnceRowShown());
    click(y->onceCheck());
    // Month 3 with day 8 is one date, and "once" makes sense. Adding month 4 gives two dates from
    // a single chosen day, so the rule has to look at the months as well as the days.
    click(y->months()->cell(4));
    QVERIFY(!y->isOnceRowShown());
    click(y->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    const QJsonObject c = env.sentContent(0);
    QCOMPARE(c.value(QStringLiteral("freqMonth")).toArray(), arr("[3,4]"));
    QCOMPARE(c.value(QStringLiteral("freqDate")).toArray(), arr("[8]"));
    QCOMPARE(c.value(QStringLiteral("once")), QJsonValue(false));
    QCOMPARE(c.value(QStringLiteral("cc")), QJsonValue(false));
}

void TestEditingViews::halfOrOneEditorSaves() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 4);
    auto* h = qobject_cast<HalfOrOneEditor*>(d->editor());
    QVERIFY(h);
    // This editor has no times to enter, so timeGroup returns null. Code that works on editors in
    // general must allow for that.
    QVERIFY(!h->timeGroup());
    QCOMPARE(h->fullHourCheck()->text(), QStringLiteral("整点"));
    QCOMPARE(h->fullHourHelp()->tip(), QStringLiteral("每个整点，如13:00、14:00、15:00"));
    QCOMPARE(h->halfHourHelp()->tip(), QStringLiteral("每个半点，如13:30、14:30、15:30"));
    typeName(h, QStringLiteral("报时"));
    // No time list: the save runs at once.
    click(h->saveButton());
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请选择【整点】或【半点】")});

    click(h->fullHourCheck());
    QVERIFY(h->isOnceRowShown());
    click(h->onceCheck());
    // With full and half hours both chosen there is more than one kind of moment, so the "once"
    // row goes away and the tick set just before must not be sent.
    click(h->halfHourCheck());
    QVERIFY(!h->isOnceRowShown());
    click(h->saveButton());
    QCOMPARE(env.requester.count(), 1);
    // The list has a fixed length of two. The later save, with the full hour unticked, sends false
    // and true, which shows that the first place is the full hour and the second the half hour.
    QCOMPARE(env.sentContent(0),
             EditingEnv::obj(R"({"type":"halfOrOne","name":"报时","once":false,"freq":[true,true]})"));

    env.requester.fail(0);
    click(h->fullHourCheck());
    QVERIFY(h->isOnceRowShown());
    // The earlier save had cleared "once", so when the row returns the box is empty and one click
    // turns it on. Had the old tick survived, this click would turn it off.
    click(h->onceCheck());
    click(h->saveButton());
    QCOMPARE(env.sentContent(1),
             EditingEnv::obj(R"({"type":"halfOrOne","name":"报时","once":true,"freq":[false,true]})"));
}

void TestEditingViews::countDownEditorSaves() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 5);
    auto* c = qobject_cast<CountDownEditor*>(d->editor());
    QVERIFY(c);
    // A countdown has no "once" row. It has its own repeat box, and onceCheck returns null here.
    QVERIFY(!c->onceCheck());
    QCOMPARE(c->minutesBox()->value(), 15);
    QCOMPARE(c->minutesBox()->minimum(), 1);
    QCOMPARE(c->minutesBox()->width(), 112);
    QCOMPARE(c->repeatCheck()->text(), QStringLiteral("重复提醒"));
    typeName(c, QStringLiteral("泡面"));
    c->minutesBox()->setFocus(Qt::TabFocusReason);
    // The box starts at 15. Unless that is selected first, the typed 3 would be added to it and
    // not replace it.
    c->minutesBox()->selectAll();
    typeText(c->minutesBox(), QStringLiteral("3"));
    click(c->repeatCheck());
    click(c->saveButton());
    // The request is there without moving the clock: like the full and half hour editor, this one
    // has no time list whose input must first be delivered.
    QCOMPARE(env.requester.count(), 1);
    const QJsonObject sent = env.sentContent(0);
    // The keys are checked as a set because the content differs from the other kinds: there is no
    // "once", and the moment the countdown started is added by the save.
    QCOMPARE(onlyKeys(sent), (QStringList{QStringLiteral("freq"), QStringLiteral("lastAlarmTimestamp"),
                                          QStringLiteral("name"), QStringLiteral("repeat"),
                                          QStringLiteral("time"), QStringLiteral("type")}));
    QCOMPARE(sent.value(QStringLiteral("name")), QJsonValue(QStringLiteral("泡面")));
    QCOMPARE(sent.value(QStringLiteral("time")), QJsonValue(3));
    QCOMPARE(sent.value(QStringLiteral("repeat")), QJsonValue(true));
    // JSON numbers are doubles, so the clock's milliseconds are converted before comparing.
    // Because the clock is manual, the values can be compared exactly.
    QCOMPARE(sent.value(QStringLiteral("lastAlarmTimestamp")).toDouble(), double(env.clock.nowMs()));
    QCOMPARE(sent.value(QStringLiteral("freq")).toArray().size(), 7);
    // The first request is still unanswered at this point. Closing the drawer and opening it for
    // another record must work regardless.
    d->closeDrawer();

    // A stored countdown without usable minutes shows an empty box and asks.
    d->showDrawer(
        EditingEnv::record(EditingEnv::obj(R"({"type":"countDown","name":"x","time":0,"repeat":false})")));
    auto* bad = qobject_cast<CountDownEditor*>(d->editor());
    QVERIFY(bad);
    QVERIFY(bad->minutesBox()->text().isEmpty());
    click(bad->saveButton());
    QCOMPARE(env.toastTexts().last(), QStringLiteral("请输入【倒数分钟数】"));
    QCOMPARE(env.requester.count(), 1);
    bad->minutesBox()->setFocus(Qt::TabFocusReason);
    typeText(bad->minutesBox(), QStringLiteral("20"));
    click(bad->saveButton());
    QCOMPARE(env.requester.count(), 2);
    // A record was passed to showDrawer, so the save goes to the update path. The request numbers
    // run on across the whole test, which is why this is call 1.
    QCOMPARE(env.requester.calls.at(1).path, QStringLiteral("/api/alarm/update"));
    QCOMPARE(env.sentContent(1).value(QStringLiteral("time")), QJsonValue(20));
}

void TestEditingViews::toastsLastTheirTime() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    // The full and half hour tab is used because its save runs at once. The message then starts
    // with the click, and its 1500 ms can be counted without the 50 ms other editors wait.
    clickTab(*d, 4);
    click(d->editor()->saveButton());
    QCOMPARE(env.toaster->count(), 1);
    env.clock.advance(1499);
    QCOMPARE(env.toaster->count(), 1);
    env.clock.advance(1);
    QCOMPARE(env.toaster->count(), 0);
}

// The pop-over has to choose its side by the room available, so the rules are checked in a cramped
// window and in one with plenty of space.
void TestEditingViews::keypadSitsWhereItCoversTheLeast_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("default size") << QSize(680, 420);
    QTest::newRow("maximised") << QSize(1920, 1080);
}

void TestEditingViews::keypadSitsWhereItCoversTheLeast() {
    // The fault: the keypad opened right of the box, centred on it, over
    // the name field, the time row's "+" and the tab underline.
    QFETCH(QSize, window);
    EditingEnv env(window);
    auto d = env.drawer();
    // Without the sliding animation the widgets are at their final places when their rectangles
    // are read. Otherwise the overlap checks would measure a moment on the way.
    d->setAnimationDuration(0);
    d->showDrawer();
    AlarmEditor* e = d->editor();
    QVERIFY(e && e->timeGroup());
    DigitInputTime* time = e->timeGroup()->entry(0);
    click(time->lineEdit());
    QTRY_VERIFY(time->isPopoverOpen());
    Popover* card = time->popover();
    QWidget* top = env.window.get();
    // The card hangs on the window and not on the entry or the form, so neither of them can clip
    // it. This also makes the card's position a window coordinate.
    QCOMPARE(card->parentWidget(), top);
    const auto inWindow = [top](QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); };
    const QRect shown = card->cardRect().translated(card->pos());
    QVERIFY(top->rect().contains(shown));
    // These are the widgets a user still needs to see while keying a time. The second argument
    // prints the class of the one that is covered, since the loop alone would not tell.
    for (QWidget* spared : std::initializer_list<QWidget*>{time->lineEdit(), e->nameEdit(),
                                                           e->timeGroup()->addButton(), d->tabs()})
        QVERIFY2(!shown.intersects(inWindow(spared)), spared->metaObject()->className());
    // Its pointer points at the box.
    const QPoint tip = card->mapTo(top, card->pointerTip());
    // The pointer may stop a little short of the box or reach slightly into it, so the box is
    // widened by 10 pixels on each side before asking whether it contains the tip.
    const QRect box = inWindow(time->lineEdit());
    QVERIFY2(box.adjusted(-10, -10, 10, 10).contains(tip),
             qPrintable(QStringLiteral("tip %1,%2").arg(tip.x()).arg(tip.y())));
    // A shadow lifts it off the white form: just outside the card the
    // picture is darker than the form's white.
    const QImage picture = top->grab().toImage();
    // Three pixels under the middle of the lower edge is outside the card but close enough for its
    // shadow to fall there.
    const QPoint below(shown.center().x(), shown.bottom() + 3);
    // The picture is in device pixels while the point is in logical ones. On a screen with a ratio
    // of 2 an unscaled point would read the wrong spot.
    const QColor c = picture.pixelColor(below * picture.devicePixelRatio());
    QVERIFY2(c.lightness() < Theme::background.lightness() - 4, qPrintable(c.name()));
    time->closePopover();
}

void TestEditingViews::keypadClosesWhenTheFocusLeavesTheEntry() {
    // The fault: Tab moved on and the keypad stayed open.
    EditingEnv env;
    QVERIFY(env.windowActive); // focus changes need an active window
    auto d = env.drawer();
    d->setAnimationDuration(0);
    d->showDrawer();
    AlarmEditor* e = d->editor();
    DigitInputTime* time = e->timeGroup()->entry(0);
    click(time->lineEdit());
    QTRY_VERIFY(time->isPopoverOpen());
    QVERIFY(time->lineEdit()->hasFocus()); // the keys leave the focus in the box
    // The row starts at 00:00. The keys 1 and 9 fill the two hour places, giving 10:00 and then
    // 19:00, with the keypad still open because two positions are left.
    click(time->keypad()->key(QStringLiteral("1")));
    click(time->keypad()->key(QStringLiteral("9")));
    QVERIFY(time->isPopoverOpen());
    QVERIFY(time->lineEdit()->hasFocus());
    QTest::keyClick(time->lineEdit(), Qt::Key_Tab);
    // The checks do not wait: leaving the box and closing the keypad must both be done by the time
    // the key event returns.
    QVERIFY(!time->lineEdit()->hasFocus());
    QVERIFY(!time->isPopoverOpen());
    QCOMPARE(time->value(), QStringLiteral("19:00")); // validated on the way out
    // Esc closes the keypad alone; the drawer stays.
    click(time->lineEdit());
    QTRY_VERIFY(time->isPopoverOpen());
    // The entry has to use up the Esc key itself. If it travelled on to the drawer, one key press
    // could affect both.
    QTest::keyClick(time->lineEdit(), Qt::Key_Escape);
    QVERIFY(!time->isPopoverOpen());
    QVERIFY(d->isOpen());
}

void TestEditingViews::longNameShowsFromItsStart() {
    // The fault: the edit drawer opened with a long name scrolled to its end,
    // its first character cut.
    EditingEnv env(QSize(680, 420));
    auto d = env.drawer();
    d->setAnimationDuration(0);
    const QString name =
        QStringLiteral("每周一早上九点和项目组开例会，记得带上周报和会议纪要以及下周的计划表");
    d->showDrawer(
        EditingEnv::record(QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("time"), QJsonArray{QStringLiteral("09:00")}}}));
    QLineEdit* edit = d->editor()->nameEdit();
    QCOMPARE(edit->text(), name);
    QTRY_VERIFY(edit->isVisible());
    // This guards the test itself: should a font or layout change make the name fit, the checks
    // around it would pass without proving anything.
    QVERIFY(QFontMetrics(edit->font()).horizontalAdvance(name) > edit->width()); // it does not fit
    // A line edit scrolls to keep its cursor in view, so putting the cursor at position 0 is what
    // keeps the beginning of a long name visible.
    QCOMPARE(edit->cursorPosition(), 0);
    // The first character is where the text starts: left of the box's middle.
    QVERIFY(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < edit->width() / 4);
}

void TestEditingViews::keypadClosedBySaveClickDelivers() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    AlarmEditor* e = d->editor();
    typeName(e, QStringLiteral("a"));
    DigitInputTime* time = e->timeGroup()->entry(0);
    click(time->lineEdit());
    QTRY_VERIFY(time->isPopoverOpen());
    // The keys fill the four places in turn and leave 07:45 on display. The keypad is not closed
    // here, so the value has not been delivered yet.
    for (const char* k : {"0", "7", "4", "5"})
        click(time->keypad()->key(QString::fromLatin1(k)));
    QCOMPARE(time->text(), QStringLiteral("07:45"));
    // One click on the save button, through the window system: it closes
    // the pop-over and presses the button.
    QWindow* win = env.window->windowHandle();
    const QPoint at = e->saveButton()->mapTo(env.window.get(), e->saveButton()->rect().center());
    QTest::mousePress(win, Qt::LeftButton, {}, at);
    // The pop-over must close on the press, before the release completes the click on the button.
    // So the time is delivered before the save that follows reads it.
    QTRY_VERIFY(!time->isPopoverOpen());
    QTest::mouseRelease(win, Qt::LeftButton, {}, at);
    QCOMPARE(time->value(), QStringLiteral("07:45"));
    // The press that closed the keypad reached the button too: one click saves.
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    QCOMPARE(env.sentContent(0).value(QStringLiteral("time")).toArray(), arr(R"(["07:45"])"));
}

void TestEditingViews::drawerOpensAddAndEdit() {
    EditingEnv env;
    auto d = env.drawer(QStringLiteral("1"));
    QCOMPARE(d->tabs()->count(), 6);
    // The positions are used as plain numbers throughout these tests: 0 day, 1 week, 2 month, 3
    // year, 4 full and half hours, 5 countdown. Reordering the tabs means changing every clickTab
    // call.
    const QStringList labels = {QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("每月"),
                                QStringLiteral("每年"), QStringLiteral("整点"), QStringLiteral("倒数")};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(d->tabs()->tabText(i), labels.at(i));
    d->showDrawer();
    QVERIFY(d->isOpen());
    QCOMPARE(d->title(), QStringLiteral("添加闹钟"));
    QCOMPARE(d->currentTab(), 0);
    // For a width of 760, 96 percent is 729.6 and rounds to 730. That leaves 30 pixels of mask,
    // where the click at x = 8 below lands.
    QCOMPARE(d->panelWidth(), qRound(760 * 0.96));
    QVERIFY(!d->isMaskClosable());
    // A click on the mask beside the panel leaves it open.
    QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(8, 200));
    QVERIFY(d->isOpen());
    QTest::keyClick(d->panel(), Qt::Key_Escape);
    QVERIFY(d->isOpen());
    // Pressing the header asks the window system to move the window.
    QSignalSpy dragged(d->header(), &DragArea::moveRequested);
    // The request must go out on the press: once the window system takes over the move, it may
    // keep the release for itself.
    QTest::mousePress(d->header(), Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseRelease(d->header(), Qt::LeftButton, {}, QPoint(200, 20));
    QCOMPARE(dragged.count(), 1);

    const QJsonObject week = EditingEnv::obj(R"({"type":"week","name":"Gym","once":false,"freq":[1,5],
        "time":["07:00","19:30"],"ring":3})");
    d->closeDrawer();
    // Closing drops the editor, so pointers fetched earlier must not be used afterwards. Each
    // opening builds a new one.
    QVERIFY(!d->editor());
    d->showDrawer(EditingEnv::record(week, 41));
    QCOMPARE(d->title(), QStringLiteral("修改闹钟"));
    // No tab was clicked: the drawer picks it from the "type" of the record.
    QCOMPARE(d->currentTab(), 1);
    auto* w = qobject_cast<WeekEditor*>(d->editor());
    QVERIFY(w);
    QCOMPARE(w->nameEdit()->text(), QStringLiteral("Gym"));
    QVERIFY(w->weekDays()->isChecked(1) && w->weekDays()->isChecked(5) && !w->weekDays()->isChecked(2));
    QCOMPARE(w->timeGroup()->times(), (QStringList{QStringLiteral("07:00"), QStringLiteral("19:30")}));
    QCOMPARE(w->ringPicker()->text(), QStringLiteral("a fool"));
    QVERIFY(!w->isOnceRowShown());
    QVERIFY(!w->moreOptions()->isExpanded());
    click(w->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(0).path, QStringLiteral("/api/alarm/update"));
    QCOMPARE(env.sentBody(0).value(QStringLiteral("id")), QJsonValue(41));
    QCOMPARE(env.sentBody(0).value(QStringLiteral("on_state")), QJsonValue(1));
    // Nothing was edited, so the content has to come back exactly as it was stored. This catches
    // an editor that adds defaults or loses a key on the way through.
    QCOMPARE(env.sentContent(0), week);
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});
    QVERIFY(!d->isOpen());
}

void TestEditingViews::conversions() {
    EditingEnv env;
    auto d = env.drawer();
    const QJsonObject week = EditingEnv::obj(R"({"type":"week","name":"Gym","once":true,"freq":[1,5],
        "time":["07:00"],"ring":3,"exec":"gym.sh"})");
    // Week to month keeps the name, "once" and the script. The chosen weekdays, the times and the
    // sound go back to what a new month alarm has, as the checks below spell out.
    d->showDrawer(EditingEnv::record(week));
    clickTab(*d, 2);
    auto* m = qobject_cast<MonthEditor*>(d->editor());
    QVERIFY(m);
    QCOMPARE(m->nameEdit()->text(), QStringLiteral("Gym"));
    QCOMPARE(m->days()->list().toArray(), QJsonArray());
    QCOMPARE(m->timeGroup()->times(), QStringList{QStringLiteral("00:00")});
    QCOMPARE(m->ringPicker()->text(), QStringLiteral("- 无 -"));
    // The carried-over script opens the section on the new tab as well, so the user can see that
    // it will be saved along.
    QVERIFY(m->moreOptions()->isExpanded());
    QCOMPARE(m->moreOptions()->execEdit()->text(), QStringLiteral("gym.sh"));
    // Exactly one day is chosen, which keeps "once" allowed. With two, the expected true further
    // down would be sent as false.
    click(m->days()->cell(1));
    click(m->saveButton());
    env.clock.advance(50);
    const QJsonObject sent = env.sentContent(0);
    QVERIFY(!sent.contains(QStringLiteral("ring")));
    QCOMPARE(sent.value(QStringLiteral("type")), QJsonValue(QStringLiteral("month")));
    QCOMPARE(sent.value(QStringLiteral("name")), QJsonValue(QStringLiteral("Gym")));
    QCOMPARE(sent.value(QStringLiteral("once")), QJsonValue(true));
    QCOMPARE(sent.value(QStringLiteral("exec")), QJsonValue(QStringLiteral("gym.sh")));
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});

    const QJsonObject day =
        EditingEnv::obj(R"({"type":"day","name":"Tea","once":false,"time":["15:00"],"ring":7})");
    d->showDrawer(EditingEnv::record(day));
    QCOMPARE(d->currentTab(), 0);
    // Day to countdown keeps the sound, unlike week to month above. The list of times cannot
    // become minutes, so the box shows the same 15 that a new countdown starts with.
    clickTab(*d, 5);
    auto* c = qobject_cast<CountDownEditor*>(d->editor());
    QVERIFY(c);
    QCOMPARE(c->nameEdit()->text(), QStringLiteral("Tea"));
    QCOMPARE(c->ringPicker()->text(), QStringLiteral("夏日山岗"));
    QCOMPARE(c->minutesBox()->value(), 15);
    click(c->saveButton());
    // This second opening uses the same environment, so its request is number 1; the month alarm
    // was number 0.
    const QJsonObject cd = env.sentContent(1);
    QCOMPARE(cd.value(QStringLiteral("ring")), QJsonValue(7));
    QCOMPARE(cd.value(QStringLiteral("time")), QJsonValue(15));
    QCOMPARE(cd.value(QStringLiteral("type")), QJsonValue(QStringLiteral("countDown")));
    QCOMPARE(cd.value(QStringLiteral("repeat")), QJsonValue(false));
    env.requester.succeed(1, {{QStringLiteral("retcode"), 0}});

    // Day -> half hours: the time list goes, the sound stays.
    d->showDrawer(EditingEnv::record(day));
    clickTab(*d, 4);
    auto* h = qobject_cast<HalfOrOneEditor*>(d->editor());
    QVERIFY(h);
    QCOMPARE(h->ringPicker()->text(), QStringLiteral("夏日山岗"));
    QCOMPARE(h->workingCopy().value(QStringLiteral("time")), QJsonValue(QString()));
}

void TestEditingViews::switchingTabsDiscardsInput() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 1);
    auto* w = qobject_cast<WeekEditor*>(d->editor());
    click(w->weekDays()->cell(1));
    click(w->weekDays()->cell(2));
    typeName(w, QStringLiteral("x"));
    clickTab(*d, 0);
    QCOMPARE(d->editor()->kind(), QStringLiteral("day"));
    clickTab(*d, 1);
    // The editor has to be fetched again. Leaving the tab replaced the earlier one, so the old
    // pointer must not be used, and the new form starts from defaults.
    w = qobject_cast<WeekEditor*>(d->editor());
    QVERIFY(w);
    QCOMPARE(w->workingCopy().value(QStringLiteral("freq")).toArray(), QJsonArray());
    QVERIFY(!w->weekDays()->isChecked(1));
    QVERIFY(w->nameEdit()->text().isEmpty());
    // Only the current tab's editor exists.
    QTRY_COMPARE(d->findChildren<AlarmEditor*>().size(), 1);
}

void TestEditingViews::rememberedTabPerDrawer() {
    EditingEnv env;
    auto first = env.drawer(QStringLiteral("0"));
    auto second = env.drawer(QStringLiteral("1"));
    first->showDrawer(EditingEnv::record(EditingEnv::obj(R"({"type":"week","name":"Gym","freq":[2],
        "time":["08:00"]})")));
    // Opening a stored week alarm moves the drawer to that tab, and this counts as the last used
    // tab just like a click does.
    QCOMPARE(first->currentTab(), 1);
    click(first->closeButton());
    QVERIFY(!first->isOpen());
    first->showDrawer();
    QCOMPARE(first->currentTab(), 1);
    QCOMPARE(first->title(), QStringLiteral("添加闹钟"));
    auto* w = qobject_cast<WeekEditor*>(first->editor());
    QVERIFY(w);
    QVERIFY(w->nameEdit()->text().isEmpty());
    // Only the tab is remembered, not the record. Comparing the whole copy with the defaults
    // catches any field of "Gym" that might leak into the new alarm.
    QCOMPARE(w->workingCopy().data(), EditorDefaults::newAlarm(QStringLiteral("week")));
    // Now the tab comes from a click with nothing saved. It must survive closing in the same way.
    clickTab(*first, 3);
    first->closeDrawer();
    first->showDrawer();
    QCOMPARE(first->currentTab(), 3);
    first->closeDrawer();

    // The other group's drawer keeps its own.
    second->showDrawer();
    // The memory belongs to the drawer object, so the use of the first drawer leaves the second at
    // its starting tab.
    QCOMPARE(second->currentTab(), 0);
}

void TestEditingViews::turnonAfterEditOff() {
    EditingEnv env;
    // The setting has to be in place before the save builds its body. The check makes sure that
    // the change was accepted, or the rest would test the default.
    QVERIFY(env.layer->settings().set(QStringLiteral("turnonAfterEdit"), false));
    auto d = env.drawer();
    d->showDrawer();
    typeName(d->editor(), QStringLiteral("a"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(0).path, QStringLiteral("/api/alarm/add"));
    QCOMPARE(onlyKeys(env.sentBody(0)), (QStringList{QStringLiteral("category"), QStringLiteral("content")}));
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});

    d->showDrawer(EditingEnv::record(EditingEnv::obj(R"({"type":"day","name":"b","time":["01:00"]})"), 9));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(1).path, QStringLiteral("/api/alarm/update"));
    // The update carries the "id" but no "on_state", so the service is not asked to switch the
    // alarm on or off.
    QCOMPARE(onlyKeys(env.sentBody(1)),
             (QStringList{QStringLiteral("category"), QStringLiteral("content"), QStringLiteral("id")}));
}

void TestEditingViews::countdownRestartsOnEverySave() {
    EditingEnv env;
    auto d = env.drawer();
    // The stored start of 5 is far from the clock's time, so a save that merely passed the old
    // value on would show at once.
    d->showDrawer(
        EditingEnv::record(EditingEnv::obj(R"({"type":"countDown","name":"Eggs","time":7,"repeat":true,
        "freq":[false,false,false,false,false,false,false],"lastAlarmTimestamp":5})")));
    AlarmEditor* e = d->editor();
    click(e->saveButton());
    const qint64 first = env.clock.nowMs();
    QCOMPARE(env.sentContent(0).value(QStringLiteral("lastAlarmTimestamp")).toDouble(), double(first));
    QCOMPARE(env.sentContent(0).value(QStringLiteral("time")), QJsonValue(7));
    env.requester.fail(0);
    QVERIFY(d->isOpen());
    env.clock.advance(90000);
    // The moment is taken again for each attempt. The retry 90000 ms later must carry the later
    // time; reusing the first would shorten the countdown by a minute and a half.
    click(e->saveButton());
    QCOMPARE(env.sentContent(1).value(QStringLiteral("lastAlarmTimestamp")).toDouble(),
             double(first + 90000));
    env.requester.succeed(1, {{QStringLiteral("retcode"), 0}});

    // Saving the stored alarm again later restarts it from that moment.
    env.clock.advance(60000);
    // The content sent last is fed back as a stored record. After 90000 and then 60000 ms the
    // expected start is the first moment plus 150000, although the record says plus 90000.
    d->showDrawer(EditingEnv::record(env.sentContent(1)));
    click(d->editor()->saveButton());
    QCOMPARE(env.sentContent(2).value(QStringLiteral("lastAlarmTimestamp")).toDouble(),
             double(first + 150000));
}

void TestEditingViews::failedSaveKeepsTheForm() {
    EditingEnv env;
    int updates = 0;
    env.layer->bus().on(Event_updateAlarmList, [&updates](const QJsonValue&) { ++updates; });
    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 1);
    AlarmEditor* e = d->editor();
    typeName(e, QStringLiteral("Gym"));
    click(qobject_cast<WeekEditor*>(e)->weekDays()->cell(2));
    click(qobject_cast<WeekEditor*>(e)->weekDays()->cell(4));
    click(e->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    // A second click while the first is on its way sends no copy.
    click(e->saveButton());
    // The wait is repeated so that a second save, had it been queued by the click, would have run
    // by now.
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    env.requester.fail(0);
    QVERIFY(d->isOpen());
    // The pointer must be the same: showing a new editor with equal values would still lose the
    // cursor and the state of the form.
    QCOMPARE(d->editor(), e);
    QVERIFY(e->saveButton()->isEnabled());
    QCOMPARE(e->nameEdit()->text(), QStringLiteral("Gym"));
    QCOMPARE(e->workingCopy().value(QStringLiteral("freq")).toArray(), arr("[2,4]"));
    // Nothing changed at the service, so the lists are not told to reload.
    QCOMPARE(updates, 0);
    click(e->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 2);
    // The retry has to send the same content. A first attempt that altered the copy while
    // preparing it would show up here as a difference.
    QCOMPARE(env.sentContent(1), env.sentContent(0));
}

void TestEditingViews::answerAfterCloseStillReloads() {
    EditingEnv env;
    QStringList updates;
    env.layer->bus().on(Event_updateAlarmList, [&updates](const QJsonValue& p) {
        updates.append(p[QLatin1String("category")].toString());
    });
    auto d = env.drawer(QStringLiteral("3"));
    d->showDrawer();
    // The name box takes the focus on opening, so a user can type and press Enter without the
    // mouse.
    QVERIFY(d->editor()->nameEdit()->hasFocus());
    typeName(d->editor(), QStringLiteral("晚安"));
    // Enter in the name box saves too.
    QTest::keyClick(d->editor()->nameEdit(), Qt::Key_Return);
    env.clock.advance(50);
    QCOMPARE(env.requester.count(), 1);
    // The user closes the drawer before the service answers.
    click(d->closeButton());
    // The editor that started the request is gone before the answer arrives. The handling of the
    // answer must therefore not rely on it, yet the event with category 3 is still due.
    QTRY_VERIFY(!d->editor());
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});
    QCOMPARE(updates, QStringList{QStringLiteral("3")});
}

void TestEditingViews::scriptApprovedOnSave() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    AlarmEditor* e = d->editor();
    typeName(e, QStringLiteral("备份"));
    click(e->moreOptions()->toggleButton());
    QVERIFY(e->moreOptions()->isExpanded());
    // Quotes, a tilde and Chinese characters are included on purpose. The text has to arrive
    // unchanged, because the approval is looked up with this exact string.
    const QString script = QStringLiteral("backup.sh --all \"~/文档\"");
    e->moreOptions()->execEdit()->setFocus(Qt::TabFocusReason);
    typeText(e->moreOptions()->execEdit(), script);
    click(e->moreOptions()->actionButton(QStringLiteral("shutdown")));
    click(e->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.sentContent(0).value(QStringLiteral("exec")), QJsonValue(script));
    QCOMPARE(env.sentContent(0).value(QStringLiteral("systemAction")),
             QJsonValue(QStringLiteral("shutdown")));
    // Consent comes with the stored alarm, not before.
    QVERIFY(!env.approvals->isApproved(script));
    // The answer, not the click, is what records the consent. Had the service refused the alarm,
    // the script would belong to nothing stored.
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});
    QVERIFY(env.approvals->isApproved(script));

    // A failed save approves nothing; an alarm without a script writes nothing.
    d->showDrawer();
    typeName(d->editor(), QStringLiteral("x"));
    d->editor()->moreOptions()->setExpanded(true);
    d->editor()->moreOptions()->execEdit()->setFocus(Qt::TabFocusReason);
    typeText(d->editor()->moreOptions()->execEdit(), QStringLiteral("rm -rf /tmp/x"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    // A failure leaves the approvals as they were. The drawer is still open after this and is
    // closed by hand further down.
    env.requester.fail(1);
    QVERIFY(!env.approvals->isApproved(QStringLiteral("rm -rf /tmp/x")));
    // The raw stored text is kept as a snapshot. Comparing it after the save of an alarm without a
    // script shows that the approvals were not touched.
    const QString stored = env.storage->value(ScriptApprovals::storageKey());
    d->closeDrawer();
    d->showDrawer();
    typeName(d->editor(), QStringLiteral("y"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    env.requester.succeed(2, {{QStringLiteral("retcode"), 0}});
    QCOMPARE(env.storage->value(ScriptApprovals::storageKey()), stored);
}

void TestEditingViews::undecodedRecordOpensDayDefaults() {
    EditingEnv env;
    auto d = env.drawer();
    // The drawer is opened with an empty content and then opened again without being closed. The
    // second record has to take over completely.
    d->showDrawer(EditingEnv::record(EditingEnv::obj("{}"), QStringLiteral("broken")));
    QJsonObject rec = EditingEnv::record({}, QStringLiteral("broken"));
    rec.insert(QStringLiteral("content"), QStringLiteral("{\"type\":\"week\",")); // text that did not decode
    d->showDrawer(rec);
    // The text mentions a week, but it could not be decoded, so its type is not used and the day
    // tab with its defaults is shown.
    QCOMPARE(d->currentTab(), 0);
    QCOMPARE(d->title(), QStringLiteral("修改闹钟"));
    AlarmEditor* e = d->editor();
    QCOMPARE(e->workingCopy().data(), EditorDefaults::newAlarm(QStringLiteral("day")));
    clickTab(*d, 1);
    // There is nothing usable to carry over between tabs, so the week editor must start from the
    // plain defaults too.
    QCOMPARE(d->editor()->workingCopy().data(), EditorDefaults::newAlarm(QStringLiteral("week")));
    clickTab(*d, 0);
    typeName(d->editor(), QStringLiteral("修好"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(0).path, QStringLiteral("/api/alarm/update"));
    // The identity is taken from the record and not from its content, so saving repairs the stored
    // alarm instead of adding a second one. Text ids go back as text, as the number 41 did as a
    // number.
    QCOMPARE(env.sentBody(0).value(QStringLiteral("id")), QJsonValue(QStringLiteral("broken")));
    QCOMPARE(env.sentContent(0).value(QStringLiteral("name")), QJsonValue(QStringLiteral("修好")));

    // A stored day alarm with an empty time list saves the one row it shows.
    env.requester.succeed(0, {{QStringLiteral("retcode"), 0}});
    d->showDrawer(EditingEnv::record(EditingEnv::obj(R"({"type":"day","name":"a","time":[]})")));
    // The group never has fewer than one row, so an empty list appears as 00:00, and that is what
    // gets saved, even though the user touched nothing.
    QCOMPARE(d->editor()->timeGroup()->times(), QStringList{QStringLiteral("00:00")});
    click(d->editor()->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.sentContent(1).value(QStringLiteral("time")).toArray(), arr(R"(["00:00"])"));
    env.requester.succeed(1, {{QStringLiteral("retcode"), 0}});

    // Malformed times a record brought are saved, and shown, in their valid form.
    d->showDrawer(
        EditingEnv::record(EditingEnv::obj(R"({"type":"day","name":"a","time":["7:5", 930, "25:00"]})")));
    // Entries take their first value as it is, so the form shows what was stored, with the number
    // 930 turned into text. Correcting it at this point would change a record the user has only
    // looked at.
    QCOMPARE(d->editor()->timeGroup()->times(),
             (QStringList{QStringLiteral("7:5"), QStringLiteral("930"), QStringLiteral("25:00")}));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    // The save applies the same rules as typing: 7:5 is padded to 07:05, 930 has neither a colon
    // nor four digits, and hour 25 is out of range, so the last two become 00:00.
    QCOMPARE(env.sentContent(2).value(QStringLiteral("time")).toArray(), arr(R"(["07:05","00:00","00:00"])"));
    QCOMPARE(d->editor()->timeGroup()->times(),
             (QStringList{QStringLiteral("07:05"), QStringLiteral("00:00"), QStringLiteral("00:00")}));
}

void TestEditingViews::closingStopsPreview() {
    EditingEnv env;
    auto d = env.drawer();
    d->showDrawer();
    AlarmEditor* e = d->editor();
    RingPicker* picker = e->ringPicker();
    picker->openPanel();
    QVERIFY(picker->isPanelOpen());
    // The entries are found by an object name built from the ring number, so the test does not
    // depend on titles or on their order in the panel.
    auto* entry = picker->panel()->findChild<QAbstractButton*>(RingPicker::entryName(5));
    click(entry);
    QVERIFY(env.sounds.ring(5)->isActive());
    click(picker->panel()->findChild<QAbstractButton*>(RingPicker::confirmName()));
    // Confirming does both jobs: it writes the number into the working copy and ends the preview
    // that the click on the entry had started.
    QCOMPARE(e->workingCopy().value(QStringLiteral("ring")), QJsonValue(5));
    QVERIFY(!env.sounds.ring(5)->isActive());

    // Previewing again and closing the whole drawer silences it.
    picker->openPanel();
    click(picker->panel()->findChild<QAbstractButton*>(RingPicker::entryName(8)));
    QVERIFY(env.sounds.ring(8)->isActive());
    // The panel is still open and nothing was confirmed. Closing the drawer must stop the sound by
    // itself, or it would go on with no control left to silence it.
    click(d->closeButton());
    QVERIFY(!d->isOpen());
    QVERIFY(!env.sounds.ring(8)->isActive());

    // "- 无 -" confirmed: the content goes without a sound.
    d->showDrawer(
        EditingEnv::record(EditingEnv::obj(R"({"type":"day","name":"a","time":["01:00"],"ring":3})")));
    // The drawer has built a new editor for this record, so the picker has to be fetched again;
    // the old pointer belongs to the closed one.
    picker = d->editor()->ringPicker();
    picker->openPanel();
    click(picker->panel()->findChild<QAbstractButton*>(RingPicker::entryName(0)));
    click(picker->panel()->findChild<QAbstractButton*>(RingPicker::confirmName()));
    // Choosing no sound removes the key altogether and does not store a 0, which matches the
    // content of an alarm that never had a ring.
    QVERIFY(!d->editor()->workingCopy().contains(QStringLiteral("ring")));
}

void TestEditingViews::helpTooltips() {
    EditingEnv env;
    const QString tipText =
        QStringLiteral("若勾选，系统会自动判断是否为最后一天，如2月28、2月29、小月30、大月31");
    const QString bounded = HelpMark::boundedToolTip(tipText, 270);
    // For a bound of 270 the text is put into a frame of width 254, which leaves 16 pixels for
    // what surrounds it. A text that is short enough comes back unchanged.
    QVERIFY(bounded.contains(QLatin1String("width=\"254\"")));
    QCOMPARE(HelpMark::boundedToolTip(QStringLiteral("短"), 270), QStringLiteral("短"));

    auto d = env.drawer();
    d->showDrawer();
    clickTab(*d, 2);
    auto* m = qobject_cast<MonthEditor*>(d->editor());
    // The mark must be on screen before the tip is asked for, because the tip is placed relative
    // to it and the drawer may still be opening.
    QTRY_VERIFY(m->lastDayHelp()->isVisible());
    m->lastDayHelp()->showTip();
    QWidget* label = nullptr;
    // Qt offers no access to the tooltip's widget, so it is looked up by its object name among the
    // top-level windows. The search is repeated until a visible one turns up.
    QTRY_VERIFY((label = [] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                            return w;
                    return static_cast<QWidget*>(nullptr);
                }()) != nullptr);
    // The 4 pixels are allowance for a frame around the bounded text.
    QVERIFY2(label->width() <= 270 + 4, qPrintable(QString::number(label->width())));
    const QPoint markTop = m->lastDayHelp()->mapToGlobal(QPoint(0, 0));
    QVERIFY(label->y() > markTop.y()); // below the mark
    QToolTip::hideText();

    clickTab(*d, 4);
    auto* h = qobject_cast<HalfOrOneEditor*>(d->editor());
    QTRY_VERIFY(h->fullHourHelp()->isVisible());
    // This mark places its tip on the other side, so the check below is reversed: the lower edge
    // of the tip has to end above the top of the mark.
    QCOMPARE(h->fullHourHelp()->placement(), HelpMark::Placement::Above);
    h->fullHourHelp()->showTip();
    QTRY_VERIFY(QToolTip::isVisible());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
            QVERIFY(w->geometry().bottom() < h->fullHourHelp()->mapToGlobal(QPoint(0, 0)).y());
            QVERIFY(w->width() <= 270 + 4);
        }
    }
    QToolTip::hideText();
}

void TestEditingViews::languageSwitch() {
    EditingEnv env;
    // The language is set before the drawer exists, so this part checks the texts a form is built
    // with. The later switches check texts that change while it is open.
    env.catalogue().setLanguage(QStringLiteral("zh-TW"));
    auto d = env.drawer();
    d->showDrawer();
    const QStringList labels = {QStringLiteral("每天"), QStringLiteral("每週"), QStringLiteral("每月"),
                                QStringLiteral("每年"), QStringLiteral("整點"), QStringLiteral("倒數")};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(d->tabs()->tabText(i), labels.at(i));
    QCOMPARE(d->title(), QStringLiteral("添加鬧鐘"));
    QCOMPARE(d->editor()->nameEdit()->placeholderText(), QStringLiteral("請輸入鬧鐘名稱"));
    QCOMPARE(d->editor()->moreOptions()->toggleButton()->text(), QStringLiteral("更多操作"));
    QCOMPARE(d->editor()->onceCheck()->text(), QStringLiteral("一次"));
    clickTab(*d, 1);
    QStringList shown;
    // The form's row labels share one object name, so they are gathered together and the wanted
    // ones checked, without depending on their order or number.
    for (QLabel* l : d->editor()->findChildren<QLabel*>(QStringLiteral("formLabel")))
        shown.append(l->text());
    QVERIFY(shown.contains(QStringLiteral("名稱：")));
    QVERIFY(shown.contains(QStringLiteral("哪天：")));
    QVERIFY(shown.contains(QStringLiteral("指令碼：")));
    // A switch while open changes the texts at once.
    env.catalogue().setLanguage(QStringLiteral("zh-CN"));
    // The drawer follows a change at once. This differs from the day names in a WeekDayChecker,
    // which pickersInsertAndMark shows keeping the language they were made in.
    QCOMPARE(d->tabs()->tabText(1), QStringLiteral("每周"));
    QCOMPARE(d->editor()->nameEdit()->placeholderText(), QStringLiteral("请输入闹钟名称"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    // A message takes its text from the catalogue when the save is refused, so it appears in the
    // language in force at that moment.
    QCOMPARE(env.toastTexts().last(), QStringLiteral("请输入闹钟名称"));
    env.catalogue().setLanguage(QStringLiteral("zh-TW"));
    // Filling in the name lets the save get past its first check, so that the second message,
    // about the missing day, can be seen in the other language.
    typeName(d->editor(), QStringLiteral("a"));
    click(d->editor()->saveButton());
    env.clock.advance(50);
    QCOMPARE(env.toastTexts().last(), QStringLiteral("請選擇【哪天】"));
}

// The macro supplies main with a QApplication, which widgets need. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditingViews)
#include "tst_editing_views.moc"
