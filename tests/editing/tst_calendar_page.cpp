// SPDX-License-Identifier: MIT
// The calendar page with real widgets offscreen against the real
// brimbell-service on a free port, signed in with a code from its outbox:
// the first reminder of a date adds a record and later ones update it, the
// times are saved sorted, cells and drawer list the earliest first, deleting
// the only sub-alarm deletes the record, yesterday's drawer, the empty-name
// toast, consent for a saved script, the reloads the page answers, the map
// drawn from the cache before the first answer (malformed records
// included), two records of one date, and the cell-height bounds.
// The page's pictures: brimbell-pictures.
#include "calendar_page_fixture.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace calendar_fixture;

// Drives the calendar page as a user would, with clicks and typed text, and compares the request
// bodies that went out, the records the service holds and what the drawer and month cells show.
// Tests share the service process started by initTestCase(), but each signs in with a fresh
// account, so the records of one cannot turn up in another. The usual order is makePage(),
// openDay(), a click on add, edit or delete, and a wait for the reload before the widgets are
// read. Saving is delayed on a manual clock, so nothing goes out until that clock is advanced.
class TestCalendarPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void firstReminderAddsLaterOnesUpdateSortedAndOrdered();
    void secondSaveBeforeTheReloadUpdatesTheNewRecord();
    void editReplacesTheSubAlarmInPlace();
    void deleteAsksAndTheLastSubAlarmTakesTheRecord();
    void yesterdaysDrawerDeletesAndAddsButDoesNotEdit();
    void emptyNameToastsAndSendsNothing();
    void savedScriptIsApprovedHere();
    void reloadsOnCreationAndOnTheCalendarsEvents();
    void cacheShowsBeforeTheFirstAnswerMalformedIncluded();
    void twoRecordsOfOneDateBothShowTheFirstIsEdited();
    void cellHeightFollowsThePage_data();
    void cellHeightFollowsThePage();
    void headerFollowsTheLanguage();

private:
    std::unique_ptr<ServiceProcess> service_;
    // Only goes up, since a reused account would bring back the records of an earlier test.
    int accounts_ = 0;
    // Increments before formatting, so the first account ends in 1. The number follows the order
    // of the calls and belongs to no particular test: each row of a data-driven test takes one of
    // its own.
    QString nextAccount() { return QStringLiteral("calendar.user%1@mail.example").arg(++accounts_); }
};

// QtTest calls this slot by its name, once, before the tests. If the service does not start, the
// check fails here and QtTest runs none of the tests, instead of letting each one wait for answers
// that cannot come.
void TestCalendarPage::initTestCase() {
    Theme::apply(*qApp);
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

// Two saves for one date: the first must go out as an add, the second as an update of the same
// record. Times and reminders are both entered latest first, so a list left in the order of entry
// would fail the comparisons.
void TestCalendarPage::firstReminderAddsLaterOnesUpdateSortedAndOrdered() {
    SignedIn s(*service_, nextAccount());
    // A failed check returns only from the function it stands in, so the fixture leaves its
    // trouble in error and each test looks there first, before it builds a page on a session that
    // did not come about.
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    CalendarDayView* day = s.openDay(s.today());
    QVERIFY(day);
    QCOMPARE(day->title(), s.todayText());
    QCOMPARE(day->panelWidth(), 380);
    QVERIFY(day->emptyLabel()->isVisible());
    QCOMPARE(day->emptyLabel()->text(), QStringLiteral("这一天没有闹钟"));

    // The first reminder of the date, two times entered late one first.
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    // The drawer uses one form for all its openings. This pointer serves for the second reminder
    // too, which is why leftovers in the name box are looked for there.
    CalendarAddForm* form = day->form();
    QVERIFY(form->isOpen());
    QCOMPARE(form->title(), QStringLiteral("添加闹钟"));
    QCOMPARE(form->panelWidth(), 360);
    // A click beside the form must not close it, or the typed text would be lost.
    QVERIFY(!form->isMaskClosable());
    QCOMPARE(form->nameEdit()->placeholderText(), QStringLiteral("请输入闹钟名称"));
    QCOMPARE(form->nameEdit()->maxLength(), 64);
    // A new form starts with a single row at 00:00. The click on the group's add button below
    // makes the second row, the one that index 1 refers to.
    QCOMPARE(form->timeGroup()->times(), QStringList{QStringLiteral("00:00")});
    typeInto(form->nameEdit(), QStringLiteral("evening"));
    QTest::mouseClick(form->timeGroup()->addButton(), Qt::LeftButton);
    // The digits are typed without a colon: 1800 becomes 18:00 and 0730 becomes 07:30.
    typeTime(form->timeGroup(), 0, QStringLiteral("1800"));
    typeTime(form->timeGroup(), 1, QStringLiteral("0730"));
    // The form keeps the order of entry. Sorting belongs to saving, so the request below carries
    // 07:30 before 18:00.
    QCOMPARE(form->timeGroup()->times(), (QStringList{QStringLiteral("18:00"), QStringLiteral("07:30")}));
    QVERIFY(s.saveForm(day));
    QVERIFY(!form->isOpen());

    // Collects the bodies sent to this path over the whole test, so counts add up: after the
    // second save the list of adds must still hold one.
    const QList<QJsonObject> adds = s.requester->bodiesOf(QStringLiteral("/api/alarm/add"));
    QCOMPARE(adds.size(), 1);
    QCOMPARE(adds.at(0).value(QStringLiteral("category")).toString(), QStringLiteral("100"));
    QCOMPARE(adds.at(0).value(QStringLiteral("on_state")).toInt(), 1);
    // Compared as compact text of the whole content, so a missing or surplus field fails just like
    // a wrong value. Options that were left alone still travel, with once false, systemAction
    // none, and ring and exec as empty texts.
    QCOMPARE(compact(contentOf(adds.at(0))),
             compact(QJsonObject{
                 {QStringLiteral("type"), QStringLiteral("calendar")},
                 {QStringLiteral("date"), s.todayText()},
                 {QStringLiteral("subAlarms"),
                  QJsonArray{QJsonObject{
                      {QStringLiteral("name"), QStringLiteral("evening")},
                      {QStringLiteral("times"), QJsonArray{QStringLiteral("07:30"), QStringLiteral("18:00")}},
                      {QStringLiteral("once"), false},
                      {QStringLiteral("ring"), QStringLiteral("")},
                      {QStringLiteral("systemAction"), QStringLiteral("none")},
                      {QStringLiteral("exec"), QStringLiteral("")}}}}}));
    QCOMPARE(s.recordsOn(s.todayText()).size(), 1);
    QCOMPARE(s.recordsOn(s.todayText()).at(0).value(QStringLiteral("on_state")).toInt(), 1);
    QCOMPARE(rowNames(*day), QStringList{QStringLiteral("evening")});
    // Several times go round in a carousel; hovering shows them all.
    auto* carousel = qobject_cast<Carousel*>(day->timesWidget(0));
    // The kind of widget depends on the number of times, a Carousel for several and a QLabel for
    // one, so the cast is itself the check. It has to come before the pointer is used.
    QVERIFY(carousel);
    QCOMPARE(carousel->count(), 2);
    QCOMPARE(carousel->autoplayInterval(), 4000);
    QCOMPARE(carousel->toolTip(), QStringLiteral("07:30\n18:00"));
    // isVisibleTo() asks whether the button would show if the drawer did, so the answer does not
    // depend on the state of the window around it.
    QVERIFY(day->editButton(0)->isVisibleTo(day));

    // A later reminder of the date, earlier in the day: an update, and first in cell and drawer.
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    QVERIFY(form->isOpen());
    QCOMPARE(form->nameEdit()->text(), QString()); // nothing kept from the last opening
    typeInto(form->nameEdit(), QStringLiteral("morning"));
    // One row is enough here: the two rows of the first reminder are gone, and the form is back to
    // its single default time.
    typeTime(form->timeGroup(), 0, QStringLiteral("0645"));
    QVERIFY(s.saveForm(day));
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/add")).size(), 1);
    const QList<QJsonObject> updates = s.requester->bodiesOf(QStringLiteral("/api/alarm/update"));
    QCOMPARE(updates.size(), 1);
    // An on_state in the update could overwrite the stored one. Left out, the 1 from the add
    // stays, as the record read back below shows.
    QVERIFY(!updates.at(0).contains(QStringLiteral("on_state")));
    QCOMPARE(updates.at(0).value(QStringLiteral("id")),
             s.recordsOn(s.todayText()).at(0).value(QStringLiteral("id")));
    QCOMPARE(s.recordsOn(s.todayText()).size(), 1);
    QCOMPARE(s.recordsOn(s.todayText()).at(0).value(QStringLiteral("on_state")).toInt(), 1);
    // 06:45 comes before 07:30, the earliest time of evening, so morning leads although it was
    // saved second.
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("morning"), QStringLiteral("evening")}));
    QCOMPARE(cellNames(*s.page, s.todayText()),
             (QStringList{QStringLiteral("morning"), QStringLiteral("evening")}));
    // Row 0 held the carousel of evening before; now it is morning, whose only time gets a plain
    // label.
    QCOMPARE(qobject_cast<QLabel*>(day->timesWidget(0))->text(), QStringLiteral("06:45"));
    // The cell's tooltip gives each reminder a line, times first, and joins several times with a
    // 、, unlike the drawer's carousel, which puts them on separate lines.
    QCOMPARE(s.page->grid()->toolTipFor(s.today()), QStringLiteral("06:45  morning\n07:30、18:00  evening"));
    QVERIFY(s.page->grid()->toolTipFor(s.today().addDays(1)).isEmpty());
}

// Covers the gap between the answer to an add and the answer to the reload that follows it. The
// drawer must already hold the new record in that gap, or the second save would go out as another
// add and leave two records for the date.
void TestCalendarPage::secondSaveBeforeTheReloadUpdatesTheNewRecord() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    CalendarDayView* day = s.openDay(s.today());
    QVERIFY(day);
    const auto queries = [&s] { return s.requester->bodiesOf(QStringLiteral("/api/alarm/query")).size(); };
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    typeInto(day->form()->nameEdit(), QStringLiteral("first"));
    // Taken after the page's own first query and before the click, so a higher count can only mean
    // the reload that follows the save.
    const qsizetype before = queries();
    QTest::mouseClick(day->form()->saveButton(), Qt::LeftButton);
    // The click only starts the form's delay. Moving the manual clock by the full delay runs it
    // out, and then the add is sent.
    s.f.clock.advance(CalendarAddForm::saveDelayMs);
    // The add is answered and its reload asked, but not yet answered.
    QVERIFY(QTest::qWaitFor([&] { return queries() > before; }, kWaitMs));
    QVERIFY(day->record());
    // A save is over when its own request is answered. It does not last until the reload, so the
    // drawer can take the second reminder at once.
    QVERIFY(!day->isSaving());
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    typeInto(day->form()->nameEdit(), QStringLiteral("second"));
    QVERIFY(s.saveForm(day));
    // The answer to the first reload may carry only the first reminder, so the test waits for both
    // rows instead of reading them straight away.
    QVERIFY(QTest::qWaitFor([&] { return day->entries().size() == 2; }, kWaitMs));
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/add")).size(), 1);
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/update")).size(), 1);
    QCOMPARE(s.recordsOn(s.todayText()).size(), 1);
}

// Rows are sorted by time while subAlarms keeps the stored order, so an edit has to find its way
// back to the stored position. Here late is stored first but shown second: editing row 1 must
// change position 0.
void TestCalendarPage::editReplacesTheSubAlarmInPlace() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const QDate date = s.today().addDays(3);
    const QString text = AlarmRecord::dateText(date);
    QVERIFY(s.store(text, QStringLiteral("late"), {QStringLiteral("21:00")}));
    // A second reminder for the same date joins the existing record, so both end up in one
    // subAlarms list, in the order late, early.
    QVERIFY(s.store(text, QStringLiteral("early"), {QStringLiteral("06:00"), QStringLiteral("12:00")}));
    CalendarDayView* day = s.openDay(date);
    QVERIFY(day);
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("early"), QStringLiteral("late")}));

    QTest::mouseClick(day->editButton(1), Qt::LeftButton);
    CalendarAddForm* form = day->form();
    QVERIFY(form->isOpen());
    QCOMPARE(form->title(), QStringLiteral("修改闹钟"));
    QCOMPARE(form->nameEdit()->text(), QStringLiteral("late"));
    QCOMPARE(form->timeGroup()->times(), QStringList{QStringLiteral("21:00")});
    QCOMPARE(day->editing(), std::optional<int>(0)); // its place in subAlarms
    form->nameEdit()->clear();
    typeInto(form->nameEdit(), QStringLiteral("later"));
    QVERIFY(s.saveForm(day));
    // Read from the stored record, because only its order tells a replacement from a removal
    // followed by an append: the latter would give early, later instead of later, early.
    const QJsonArray subs =
        AlarmRecord::content(s.recordsOn(text).at(0)).value(QStringLiteral("subAlarms")).toArray();
    QCOMPARE(subs.size(), 2);
    QCOMPARE(subs.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("later"));
    QCOMPARE(subs.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("early"));
}

// Deleting has two outcomes. While another sub-alarm remains, the record is kept with the shorter
// list; when the last one goes, the record itself is deleted. Both start from the same
// confirmation.
void TestCalendarPage::deleteAsksAndTheLastSubAlarmTakesTheRecord() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const QDate date = s.today().addDays(1);
    const QString text = AlarmRecord::dateText(date);
    QVERIFY(s.store(text, QStringLiteral("牙医"), {QStringLiteral("15:00")}));
    QVERIFY(s.store(text, QStringLiteral("取件"), {QStringLiteral("09:00")}));
    CalendarDayView* day = s.openDay(date);
    QVERIFY(day);
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("取件"), QStringLiteral("牙医")}));

    // The confirmation, and cancelling it.
    QTest::mouseClick(day->deleteButton(1), Qt::LeftButton);
    // The dialog may be destroyed once it closes, and a QPointer turns null when that happens. The
    // check after cancelling therefore accepts a null pointer as well as a closed dialog.
    QPointer<Dialog> confirm = day->confirmation();
    QVERIFY(confirm && confirm->isOpen());
    QCOMPARE(confirm->panelWidth(), 320);
    QVERIFY(!confirm->isMaskClosable());
    QCOMPARE(confirm->title(), QStringLiteral("删除闹钟"));
    QCOMPARE(confirm->text(), QStringLiteral("您确定要删除闹钟【牙医】吗？"));
    bool detail = false;
    // Looks for the text among all labels of the dialog, so the check does not depend on where the
    // line is placed.
    for (QLabel* l : confirm->findChildren<QLabel*>())
        detail = detail || l->text() == QStringLiteral("删除后不可恢复");
    QVERIFY(detail);
    QCOMPARE(confirm->buttonCount(), 2);
    QCOMPARE(confirm->button(0)->text(), QStringLiteral("取消"));
    QCOMPARE(confirm->button(1)->text(), QStringLiteral("删除"));
    // Counts requests to every path, so cancelling is shown to send nothing at all and not merely
    // no delete.
    const qsizetype before = s.requester->sent.size();
    QTest::mouseClick(confirm->button(0), Qt::LeftButton);
    QVERIFY(!confirm || !confirm->isOpen());
    QCOMPARE(s.requester->sent.size(), before);

    // One of two: the record keeps the other.
    QTest::mouseClick(day->deleteButton(1), Qt::LeftButton);
    // Set up before the confirming click, so the signal cannot slip through between click and
    // wait. The same spy serves for the second deletion, because wait() looks for a further signal
    // each time.
    QSignalSpy reloaded(&s.page->book(), &CalendarBook::reloaded);
    QTest::mouseClick(day->confirmation()->button(1), Qt::LeftButton);
    QVERIFY(reloaded.wait(kWaitMs));
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/delete")).size(), 0);
    QCOMPARE(rowNames(*day), QStringList{QStringLiteral("取件")});
    QCOMPARE(cellNames(*s.page, text), QStringList{QStringLiteral("取件")});

    // The only one left: the whole record goes, and the cell shows no names.
    const QJsonValue id = s.recordsOn(text).at(0).value(QStringLiteral("id"));
    QTest::mouseClick(day->deleteButton(0), Qt::LeftButton);
    QTest::mouseClick(day->confirmation()->button(1), Qt::LeftButton);
    QVERIFY(reloaded.wait(kWaitMs));
    const QList<QJsonObject> deletes = s.requester->bodiesOf(QStringLiteral("/api/alarm/delete"));
    QCOMPARE(deletes.size(), 1);
    // The id was read before the deletion, as the record can no longer be looked up afterwards.
    QCOMPARE(deletes.at(0).value(QStringLiteral("id")), id);
    QVERIFY(s.recordsOn(text).isEmpty());
    QVERIFY(cellNames(*s.page, text).isEmpty());
    QVERIFY(s.page->grid()->entriesOn(date).isEmpty());
    QVERIFY(day->emptyLabel()->isVisibleTo(day));
    // The drawer has to let go of the record as well: with one still held, the next reminder for
    // this date would go out as an update of a record that is gone.
    QVERIFY(!day->record());
}

// On a past day reminders can be deleted and added, but the edit button is hidden.
void TestCalendarPage::yesterdaysDrawerDeletesAndAddsButDoesNotEdit() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const QDate yesterday = s.today().addDays(-1);
    const QString text = AlarmRecord::dateText(yesterday);
    QVERIFY(s.store(text, QStringLiteral("过去"), {QStringLiteral("08:00")}));
    // cellRect() is not valid for a date the grid does not show. On 1 March, for instance,
    // yesterday lies in February and may have no cell to click until the grid goes back a month.
    if (!s.page->grid()->cellRect(yesterday).isValid())
        s.page->grid()->showPreviousMonth(); // today is the 1st
    CalendarDayView* day = s.openDay(yesterday);
    QVERIFY(day);
    QCOMPARE(rowNames(*day), QStringList{QStringLiteral("过去")});
    QVERIFY(!day->editButton(0)->isVisibleTo(day));
    QVERIFY(day->deleteButton(0)->isVisibleTo(day));
    QVERIFY(day->addButton()->isVisibleTo(day));

    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    QVERIFY(day->form()->isOpen());
    typeInto(day->form()->nameEdit(), QStringLiteral("补记"));
    QVERIFY(s.saveForm(day));
    // 补记 was saved with the form's default 00:00, so it stands before 过去 at 08:00.
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("补记"), QStringLiteral("过去")}));
    // Adding to a past date follows the same rule as for today: the reminder joins the record
    // already there.
    QCOMPARE(s.recordsOn(text).size(), 1);
}

// The name is checked when the save delay runs out, not at the click. A refusal shows a toast,
// sends nothing and leaves the form open for another try.
void TestCalendarPage::emptyNameToastsAndSendsNothing() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    CalendarDayView* day = s.openDay(s.today());
    QVERIFY(day);
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    // Counted once drawer and form are open, so only what the save click causes is measured.
    const qsizetype before = s.requester->sent.size();
    QTest::mouseClick(day->form()->saveButton(), Qt::LeftButton);
    QVERIFY(s.toasts().isEmpty()); // not before the 50 ms
    s.f.clock.advance(CalendarAddForm::saveDelayMs);
    QCOMPARE(s.toasts(), QStringList{QStringLiteral("请输入闹钟名称")});
    QCOMPARE(s.requester->sent.size(), before);
    QVERIFY(day->form()->isOpen());
    // One millisecond beyond the toast's time on show. The manual clock does this without any real
    // waiting.
    s.f.clock.advance(Toaster::defaultMs + 1);
    QVERIFY(s.toasts().isEmpty());
}

// Saving a script here also records consent for it. The store is asked just before and just after
// the save, so consent that came with the typing alone would fail.
void TestCalendarPage::savedScriptIsApprovedHere() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    CalendarDayView* day = s.openDay(s.today());
    QVERIFY(day);
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    CalendarAddForm* form = day->form();
    typeInto(form->nameEdit(), QStringLiteral("备份"));
    // Opens the extra options first, so the script box and the action buttons can be used.
    QTest::mouseClick(form->moreOptions()->toggleButton(), Qt::LeftButton);
    const QString script = QStringLiteral("rsync -a ~/docs /mnt/backup");
    typeInto(form->moreOptions()->execEdit(), script);
    QTest::mouseClick(form->moreOptions()->actionButton(QStringLiteral("shutdown")), Qt::LeftButton);
    QVERIFY(!s.approvals->isApproved(script));
    QVERIFY(s.saveForm(day));
    QVERIFY(s.approvals->isApproved(script));
    const QJsonObject sub = AlarmRecord::content(s.recordsOn(s.todayText()).at(0))
                                .value(QStringLiteral("subAlarms"))
                                .toArray()
                                .at(0)
                                .toObject();
    QCOMPARE(sub.value(QStringLiteral("exec")).toString(), script);
    QCOMPARE(sub.value(QStringLiteral("systemAction")).toString(), QStringLiteral("shutdown"));
}

void TestCalendarPage::reloadsOnCreationAndOnTheCalendarsEvents() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const auto queries = [&s] { return s.requester->bodiesOf(QStringLiteral("/api/alarm/query")); };
    // The page asks for its list by itself when it is made. This one query is the base for the
    // counts below.
    QCOMPARE(queries().size(), 1);
    // The whole request is compared: a single page of up to 9999 records, limited to category 100.
    QCOMPARE(compact(queries().at(0)),
             compact(QJsonObject{{QStringLiteral("size"), 9999},
                                 {QStringLiteral("page"), 1},
                                 {QStringLiteral("__EQS_category"), QStringLiteral("100")},
                                 {QStringLiteral("order"),
                                  QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                              {QStringLiteral("created_time"), QStringLiteral("desc")}}}}));
    EventBus& bus = s.layer->bus();
    // Neither of these two payloads, one a single text and one a list, names category 100, so the
    // count must stay at 1.
    bus.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), QStringLiteral("0")}});
    bus.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"),
                                                 QJsonArray{QStringLiteral("1"), QStringLiteral("101")}}});
    QCOMPARE(queries().size(), 1);
    bus.emit(Event_updateAlarmList); // after a login: every list
    bus.emit(Event_updateAlarmList,
             QJsonObject{{QStringLiteral("category"), QStringLiteral("100")}}); // the calendar
    bus.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"),
                                                 QJsonArray{QStringLiteral("0"), QStringLiteral("100")}}});
    // One query from creation and three from the events make four. The count is read with no wait
    // after the last event, so each event must send its own query at once, without merging them.
    QCOMPARE(queries().size(), 4);
    // The checks above only count requests; this one shows that an answer is taken in as well.
    QVERIFY(s.waitReload());
}

// Makes the page by hand instead of with makePage(), because the cache has to be filled beforehand
// and the cells read before the service has answered.
void TestCalendarPage::cacheShowsBeforeTheFirstAnswerMalformedIncluded() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    const QString date = AlarmRecord::dateText(s.today());
    // Both %1 are filled with today's date, so x1 and x3 fall on the day looked at. x2 has no
    // usable date, x3 no list, the content of x4 is no valid JSON and 7 is no object, which leaves
    // x1 as the only record with something to draw.
    const QString cached = QStringLiteral(R"([
        {"id":"x1","category":"100","on_state":1,"content":{"type":"calendar","date":"%1","subAlarms":[
            {"name":"午饭","times":["12:00"]},{"name":"没有时间"},{"times":["08:00"]},"stray",
            {"name":"坏时间","times":"10:00"}]}},
        {"id":"x2","category":"100","on_state":1,"content":{"type":"calendar","date":"不是日期","subAlarms":[{"name":"迷路","times":["09:00"]}]}},
        {"id":"x3","category":"100","on_state":1,"content":{"type":"calendar","date":"%1","subAlarms":"not a list"}},
        {"id":"x4","category":"100","on_state":1,"content":"{broken"},
        7])")
                               .arg(date);
    // Stored under the calendar's category, and before the page exists, so the first drawing can
    // already use it.
    QVERIFY(s.cache->saveData(QJsonDocument::fromJson(cached.toUtf8()).array(), QStringLiteral("100")));

    s.page = new CalendarPage(*s.context, *s.cache, s.window.get());
    s.page->setGeometry(QRect(QPoint(), s.window->size()));
    s.window->show();
    // Before the service answered: what the cache holds, as far as it goes.
    QCOMPARE(cellNames(*s.page, date),
             (QStringList{QStringLiteral("没有时间"), QStringLiteral("坏时间"), QStringLiteral("午饭")}));
    // Three of the five items in x1 reach the cell: the unnamed reminder and the stray text are
    // left out. The two without usable times stand before 午饭 at 12:00.
    QCOMPARE(s.page->grid()->entriesOn(s.today()).size(), 3);
    QVERIFY(!s.page->grid()->toolTipFor(s.today()).isEmpty());
    QTest::mouseClick(s.page->grid(), Qt::LeftButton, {}, s.page->grid()->cellRect(s.today()).center());
    CalendarDayView* day = s.page->dayView();
    QVERIFY(day && day->isOpen());
    // x3 carries the same date, but x1 comes first in the list, and the drawer works on the first
    // record of a date.
    QCOMPARE(day->record()->value(QStringLiteral("id")).toString(), QStringLiteral("x1"));
    // The drawer has one row more than the cell: the unnamed reminder appears here with an empty
    // name, its 08:00 placing it before 午饭. The stray text gets no row in either.
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("没有时间"), QStringLiteral("坏时间"),
                                          QStringLiteral(""), QStringLiteral("午饭")}));
    s.window->grab(); // paints every cell and row without trouble

    // The service's answer (nothing stored for this account) replaces it.
    QVERIFY(s.waitReload());
    // An empty answer must clear what came from the cache, in the cells and in the drawer that is
    // already open, and not be merged with it.
    QVERIFY(s.page->summaries().isEmpty());
    QVERIFY(day->entries().isEmpty());
}

void TestCalendarPage::twoRecordsOfOneDateBothShowTheFirstIsEdited() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const QDate date = s.today().addDays(2);
    const QString text = AlarmRecord::dateText(date);
    // Two adds for one date, as another client might make them.
    for (const QString& name : {QStringLiteral("甲事"), QStringLiteral("乙事")}) {
        // Set by the callback once the service has answered. Waiting for it also keeps the two
        // adds one after the other.
        bool done = false;
        // Without a record and a position the book makes a new record, even though the date has
        // one after the first round. The drawer would have passed the record it holds and so sent
        // an update.
        s.page->book().saveSubAlarm(
            std::nullopt, text, std::nullopt,
            QJsonObject{{QStringLiteral("name"), name},
                        {QStringLiteral("times"), QJsonArray{QStringLiteral("10:00")}}},
            [&done](bool, const std::optional<QJsonObject>&) { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }
    s.page->reloadAlarms();
    QVERIFY(s.waitReload());
    QCOMPARE(s.recordsOn(text).size(), 2);
    QCOMPARE(cellNames(*s.page, text).size(), 2);
    // Both reminders are at 10:00, and which record comes back first is up to the service's order.
    // The test reads the first name from the answer instead of assuming 甲事.
    const QString firstName = AlarmRecord::content(s.recordsOn(text).at(0))
                                  .value(QStringLiteral("subAlarms"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QStringLiteral("name"))
                                  .toString();
    const QString otherName =
        firstName == QStringLiteral("甲事") ? QStringLiteral("乙事") : QStringLiteral("甲事");
    CalendarDayView* day = s.openDay(date);
    QVERIFY(day);
    // The drawer lists only the first record, while the cell above counts the reminders of both.
    QCOMPARE(rowNames(*day), QStringList{firstName});
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    typeInto(day->form()->nameEdit(), QStringLiteral("丙事"));
    QVERIFY(s.saveForm(day));
    // The first record took it; the other is untouched.
    QCOMPARE(s.recordsOn(text).size(), 2);
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("丙事"), firstName})); // 00:00 before 10:00
    // Two reminders from the first record and one from the other.
    QCOMPARE(cellNames(*s.page, text).size(), 3);
    QVERIFY(cellNames(*s.page, text).contains(otherName));
}

void TestCalendarPage::cellHeightFollowsThePage_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("cell");
    // The grid's header (40), weekday row (30), 10 of spacing and 7 of borders go first.
    QTest::newRow("very tall") << 2400 << 170;
    // The height is 510. Less 87 that leaves 423, and 423 / 6 rows is 70.5, rounded down to 70.
    QTest::newRow("medium") << 87 + 6 * 70 + 3 << 70;
    // 240 - 87 leaves 153, or 25 for each of six rows, so the lower bound of 46 applies.
    QTest::newRow("very short") << 240 << 46;
}

// Checks that the page feeds its real heights into the cell rule and applies the result, both to
// the grid's value and to the rectangle of an actual cell.
void TestCalendarPage::cellHeightFollowsThePage() {
    QFETCH(int, height);
    QFETCH(int, cell);
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    // The heights in the data rows are worked out from these two values, so a change to either is
    // caught here first.
    QCOMPARE(s.page->grid()->headerHeight(), 40);
    QCOMPARE(s.page->grid()->weekdayRowHeight(), 30);
    s.page->resize(700, height);
    QCOMPARE(s.page->grid()->cellHeight(), cell);
    QCOMPARE(s.page->grid()->cellRect(s.today()).height(), cell);
    // And back, at every change of size.
    s.page->resize(700, 87 + 6 * 100);
    // 600 pixels over six rows. Coming from a bounded height, this shows that the cells are worked
    // out afresh and do not stay at a bound.
    QCOMPARE(s.page->grid()->cellHeight(), 100);
}

// Uses one page throughout: the grid, the drawer and the dialogs must take up a new language
// without being made again.
void TestCalendarPage::headerFollowsTheLanguage() {
    SignedIn s(*service_, nextAccount(), QSize(680, 380));
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.makePage());
    const QDate today = s.today();
    QVERIFY(s.storeSampleMonth());
    MonthGrid* grid = s.page->grid();
    QCOMPARE(grid->todayButton()->text(), QStringLiteral("今天"));
    // Neither number is padded, so February 2024 reads 2024年2月.
    QCOMPARE(grid->titleText(), QStringLiteral("%1年%2月").arg(today.year()).arg(today.month()));
    grid->showNextMonth();
    // addMonths() carries the year along, so in December the expected title is January of the next
    // year.
    QCOMPARE(grid->titleText(),
             QStringLiteral("%1年%2月").arg(today.addMonths(1).year()).arg(today.addMonths(1).month()));
    QTest::mouseClick(grid->todayButton(), Qt::LeftButton);
    QCOMPARE(grid->month(), today.month());

    // The loop ends on zh-TW, and that language stays set for the drawer checks after it. Swapping
    // the two would break them.
    for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
        s.layer->catalogue().setLanguage(lang);
        QCOMPARE(grid->todayButton()->text(), QStringLiteral("今天")); // the same word in both
        for (const QSize size : {QSize(680, 380), QSize(1860, 1000)}) {
            s.window->resize(size);
            s.page->resize(size);
            // At a small and at a large size the cells must stay within the bounds of 46 and 170.
            QVERIFY(s.page->grid()->cellHeight() >= 46 && s.page->grid()->cellHeight() <= 170);
        }
    }

    // Today's drawer and the form on its second reminder, in traditional Chinese.
    s.window->resize(760, 560);
    s.page->resize(760, 560);
    CalendarDayView* day = s.openDay(today);
    QVERIFY(day);
    // Names are stored data and stay as they were entered; only the page's own words change with
    // the language.
    QCOMPARE(rowNames(*day), (QStringList{QStringLiteral("交房租"), QStringLiteral("给妈妈打电话")}));
    QCOMPARE(day->emptyLabel()->text(), QStringLiteral("這一天沒有鬧鐘"));
    // Runs the event loop until the drawer has come to rest, before the form is opened on top of
    // it.
    QTRY_VERIFY(day->isSettled());
    day->openEdit(1);
    QCOMPARE(day->form()->title(), QStringLiteral("修改鬧鐘"));
    QCOMPARE(day->form()->timeGroup()->times(),
             (QStringList{QStringLiteral("12:30"), QStringLiteral("20:00")}));
    QTRY_VERIFY(day->form()->isSettled());
    day->form()->closeDrawer();
    day->askDelete(0);
    QCOMPARE(day->confirmation()->text(), QStringLiteral("您確定要刪除鬧鐘【交房租】嗎？"));
    // Waits for the opening dialog and the closing form, so nothing is still moving when the page
    // is torn down.
    QTRY_VERIFY(day->confirmation()->isSettled() && day->form()->isSettled());
}

// A main() of its own instead of QtTest's macro, because the folders have to be redirected before
// the application object exists.
int main(int argc, char** argv) {
    // Nothing a test makes lands in the real user's folders.
    QTemporaryDir home;
    // Each variable gets a folder named after itself inside the temporary one, so data, settings
    // and cache stay apart.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    // Declared last and so destroyed first: the service it holds ends while the application and
    // the temporary folder still exist.
    TestCalendarPage test;
    // The result is the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_calendar_page.moc"
