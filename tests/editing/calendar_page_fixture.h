// SPDX-License-Identifier: MIT
// A signed-in window's calendar page over the real client and the real
// brimbell-service: the calendar page's tests and its pictures share it.
#pragma once

#include "host/host_bridge.h"
#include "tests/support/client_fixture.h"
#include "tests/support/json_text.h"
#include "tests/support/service_process.h"
#include "tests/support/typing.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/calendar_book.h"
#include "ui/editing/views/calendar_add_form.h"
#include "ui/editing/views/calendar_day_view.h"
#include "ui/editing/views/calendar_page.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/more_options.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/month_grid.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/toaster.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

namespace calendar_fixture {

using namespace brimbell;
using brimbell::test::ServiceProcess;

// Bounds each single wait in milliseconds, not a whole helper: store() waits once for the save's
// answer and again for the reload, so it can take up to 20000 ms before it gives up.
constexpr int kWaitMs = 10000;

// The real client, with every request it was given kept for the checks.
class RecordingRequester final : public Requester {
public:
    // Keeps only a reference, so the wrapped requester must outlive this object.
    explicit RecordingRequester(Requester& inner) : inner_(inner) {}
    void request(const QString& path, const QJsonValue& body, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure) override {
        // Recorded before it is forwarded, so a request is on the list even when it fails or is
        // still unanswered.
        sent.append({path, body});
        inner_.request(path, body, method, std::move(onSuccess), std::move(onFailure));
    }
    // Matches the whole path exactly and keeps the order of sending. A body that is not an object
    // comes out as an empty one, so the list's length still equals the number of requests to that
    // path.
    QList<QJsonObject> bodiesOf(const QString& path) const {
        QList<QJsonObject> out;
        for (const auto& s : sent)
            if (s.first == path)
                out.append(s.second.toObject());
        return out;
    }
    // Path and body in the order of sending; the method is forwarded but not kept.
    QList<QPair<QString, QJsonValue>> sent;

private:
    Requester& inner_;
};

using brimbell::test::compact;
// The content field holds JSON as text inside the JSON body, hence the second parse. A missing or
// malformed field gives an empty object rather than a failure.
inline QJsonObject contentOf(const QJsonObject& body) {
    return QJsonDocument::fromJson(body.value(QStringLiteral("content")).toString().toUtf8()).object();
}
inline QStringList rowNames(const CalendarDayView& day) {
    QStringList out;
    for (const auto& e : day.entries())
        out.append(e.name);
    return out;
}
inline QStringList cellNames(const CalendarPage& page, const QString& date) {
    QStringList out;
    for (const auto& s : page.summaries().value(date))
        out.append(s.name);
    return out;
}

using brimbell::test::typeInto;

// Types a time into row i of a time list as a user does: over what it holds, then Enter.
inline void typeTime(DigitInputTimeGroup* group, int i, const QString& time) {
    QLineEdit* box = group->entry(i)->lineEdit();
    // Selects the old text so that the first typed character replaces it; otherwise the new time
    // would be mixed into the old one.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, time);
    QTest::keyClick(box, Qt::Key_Return);
}

// One signed-in main window's calendar page over the real client.
struct SignedIn {
    // Declared first and so destroyed last: the members below are built on its storage, clock and
    // client.
    ClientFixture f;
    HostBridge bridge;
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<RecordingRequester> requester;
    std::unique_ptr<ScriptApprovals> approvals;
    std::unique_ptr<LocalAlarmCache> cache;
    SoundCatalogue sounds;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Toaster> toaster;
    std::unique_ptr<EditorContext> context;
    // Null until makePage(); created with the window as its parent and gone once the window is
    // reset.
    CalendarPage* page = nullptr;
    // Empty after a successful sign-in. A constructor cannot return a failure, so check this
    // before calling makePage().
    QString error;

    SignedIn(ServiceProcess& service, const QString& account, QSize size = QSize(760, 560))
        : f(service.url()) {
        layer = std::make_unique<UiLayer>(bridge, f.storage, f.clock, StartParams{});
        requester = std::make_unique<RecordingRequester>(*f.client);
        approvals = std::make_unique<ScriptApprovals>(f.storage);
        cache = std::make_unique<LocalAlarmCache>(f.storage, layer->bus());
        cache->init();
        sounds.init();
        window = std::make_unique<QWidget>();
        window->resize(size);
        toaster = std::make_unique<Toaster>(window.get(), f.clock);
        // Toasts appear and go without a fade, so checks need not wait for one.
        toaster->setFadeMs(0);
        context =
            std::make_unique<EditorContext>(EditorContext{*layer, *requester, sounds, *approvals, *toaster});
        error = signIn(f, service, account, kWaitMs);
        if (!error.isEmpty())
            return;
        // Reached only after a successful sign-in; a failed one leaves the setting untouched.
        f.storage.set(QStringLiteral("loginAccount"), account);
    }
    ~SignedIn() {
        // Members are destroyed in reverse order, which would take the context before the window.
        // Resetting here ends the toaster, then the window with its page, while the context, cache
        // and requester they were given still exist.
        toaster.reset();
        window.reset();
    }

    // The page, made as the main window makes it, and its first reload.
    bool makePage() {
        page = new CalendarPage(*context, *cache, window.get());
        // The window has no layout, so the page is sized by hand and would not follow a later
        // resize.
        page->setGeometry(QRect(QPoint(), window->size()));
        window->show();
        return waitReload();
    }
    bool waitReload() {
        // wait() counts only signals that arrive while it runs. Call this straight after starting
        // a reload, with no event processing in between, or the reload is missed and the wait
        // times out.
        QSignalSpy spy(&page->book(), &CalendarBook::reloaded);
        return spy.wait(kWaitMs);
    }
    // Taken from the fixture's clock, not the machine's.
    QDate today() const { return f.clock.now().date(); }
    QString todayText() const { return AlarmRecord::dateText(today()); }

    // A reminder stored through the page's own book, and the reload after it.
    bool store(const QString& date, const QString& name, const QStringList& times) {
        // Works from the records of the last reload. A second reminder for the same date therefore
        // needs the first one's reload to be in, which the wait at the end ensures.
        const auto record = CalendarRules::recordFor(page->book().records(), date);
        bool done = false, ok = false;
        page->book().saveSubAlarm(
            record, date, std::nullopt,
            CalendarRules::subAlarmFrom({{QStringLiteral("name"), name},
                                         {QStringLiteral("time"), QJsonArray::fromStringList(times)}}),
            [&](bool answer, const std::optional<QJsonObject>&) { done = true, ok = answer; });
        // done says that an answer came, ok what it was: a refused save returns false just as a
        // timeout does.
        if (!QTest::qWaitFor([&] { return done; }, kWaitMs) || !ok)
            return false;
        page->reloadAlarms();
        return waitReload();
    }
    // A month to look at: two reminders today, one four days on, one six days back.
    bool storeSampleMonth() {
        const QDate d = today();
        // The stores run one after another and stop at the first failure. The dates are relative,
        // so they can leave the current month: on 3 May they fall on 3 May, 7 May and 27 April.
        return store(todayText(), QStringLiteral("交房租"), {QStringLiteral("09:00")}) &&
               store(todayText(), QStringLiteral("给妈妈打电话"),
                     {QStringLiteral("20:00"), QStringLiteral("12:30")}) &&
               store(AlarmRecord::dateText(d.addDays(4)), QStringLiteral("体检（空腹）"),
                     {QStringLiteral("07:40")}) &&
               store(AlarmRecord::dateText(d.addDays(-6)), QStringLiteral("还书"), {QStringLiteral("17:00")});
    }
    QList<QJsonObject> recordsOn(const QString& date) const {
        QList<QJsonObject> out;
        for (const QJsonValue& v : page->book().records())
            if (AlarmRecord::content(v.toObject()).value(QStringLiteral("date")).toString() == date)
                out.append(v.toObject());
        return out;
    }

    // Clicks the cell of date and answers the drawer it opened, once its reload is in.
    CalendarDayView* openDay(const QDate& date) {
        QSignalSpy spy(&page->book(), &CalendarBook::reloaded);
        const QPoint at = page->grid()->cellRect(date).center();
        QTest::mouseClick(page->grid(), Qt::LeftButton, {}, at);
        CalendarDayView* day = page->dayView();
        // The drawer is checked first, so a click that opened nothing fails at once instead of
        // after the full wait.
        if (!day || !day->isOpen() || !spy.wait(kWaitMs))
            return nullptr;
        // Set only once the drawer is open; from here on the drawer and its form change without
        // animation time.
        day->setAnimationDuration(0);
        day->form()->setAnimationDuration(0);
        return day;
    }
    // The form's save: the click, the 50 ms, the request and the reload after it.
    bool saveForm(CalendarDayView* day) {
        QSignalSpy spy(&page->book(), &CalendarBook::reloaded);
        QTest::mouseClick(day->form()->saveButton(), Qt::LeftButton);
        // The save's delay runs on the fixture's clock, so it must be advanced by hand before the
        // request goes out.
        f.clock.advance(CalendarAddForm::saveDelayMs);
        // The reload alone is not taken as the end: the drawer must also have left its saving
        // state, or a following step could meet it still busy.
        return spy.wait(kWaitMs) && QTest::qWaitFor([day] { return !day->isSaving(); }, kWaitMs);
    }
    QStringList toasts() const {
        QStringList out;
        for (brimbell::Toast* t : toaster->toasts())
            out.append(t->text());
        return out;
    }
};

} // namespace calendar_fixture
