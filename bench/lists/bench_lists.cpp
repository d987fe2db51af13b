// SPDX-License-Identifier: MIT
// A group list of 500 alarms of every kind: opened from the cache and shown,
// reloaded with the same rows, scrolled through, reordered; and, for
// comparison, what making every row's item at once would cost.
#include "tests/lists/lists_harness.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brimbell;

namespace {

// Measures what a group list of this many alarms costs to open, reload, scroll and reorder, and
// what building all its items up front would cost instead. Each benchmark makes its own fixture: a
// test harness whose cache is filled with generated records, and a shown window in which open()
// places a list view. No event loop runs, so grab() is what forces layout and painting, and
// deferred deletions are flushed by hand. Requests stay unanswered unless a benchmark answers them
// itself.
constexpr int kAlarms = 500;

QJsonObject content(int i) {
    const QString name = QStringLiteral("闹钟 %1").arg(i);
    // The six kinds alternate, so any screenful mixes them: 84 records each for remainders 0 and
    // 1, 83 for the others.
    switch (i % 6) {
    case 0:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("time"), QJsonArray{QStringLiteral("07:30")}}};
    case 1:
        return QJsonObject{
            {QStringLiteral("type"), QStringLiteral("week")},
            {QStringLiteral("name"), name},
            {QStringLiteral("freq"), QJsonArray{1, 3, 5}},
            {QStringLiteral("time"), QJsonArray{QStringLiteral("08:00"), QStringLiteral("20:00")}}};
    case 2:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("month")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("freq"), QJsonArray{1, 15}},
                           {QStringLiteral("cc"), true},
                           {QStringLiteral("time"), QJsonArray{QStringLiteral("09:00")}}};
    case 3:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("year")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("freqMonth"), QJsonArray{1, 6}},
                           {QStringLiteral("freqDate"), QJsonArray{1}},
                           {QStringLiteral("time"), QJsonArray{QStringLiteral("10:00")}},
                           {QStringLiteral("exec"), QStringLiteral("echo hi")}};
    case 4:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("halfOrOne")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("freq"), QJsonArray{true, true}}};
    default:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("countDown")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("time"), 15},
                           {QStringLiteral("repeat"), true},
                           {QStringLiteral("lastAlarmTimestamp"), 0}};
    }
}

// One record in four is switched off, 125 in all. display_order falls from 500 for id 0 to 1 for
// id 499, so no two rows tie.
QJsonArray records() {
    QJsonArray out;
    for (int i = 0; i < kAlarms; ++i)
        out.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                               {QStringLiteral("category"), QStringLiteral("0")},
                               {QStringLiteral("on_state"), i % 4 == 0 ? 0 : 1},
                               {QStringLiteral("display_order"), kAlarms - i},
                               {QStringLiteral("content"), content(i)}});
    return out;
}

struct Fixture {
    // Declared before the window so that it is destroyed after it: a view still in the window
    // refers to the harness's cache, requester and scheduler.
    lists::Harness h;
    QWidget window;
    Fixture() {
        // Has to happen before open(), as the view takes its rows from this cache.
        h.cache.saveData(records(), QStringLiteral("0"));
        window.resize(560, 360);
        window.show();
    }
    // The caller owns the view although the window is its parent. It must let go of the view
    // before the fixture ends, which a local declared after the fixture does by itself.
    std::unique_ptr<TabView> open() {
        auto view = std::make_unique<TabView>(h.layer, h.requester, h.cache, h.scheduler, QStringLiteral("0"),
                                              &window);
        // No layout manages the window, so the size is set by hand. The window is already visible,
        // and Qt does not show a child added later until show() is called.
        view->setGeometry(window.rect());
        view->show();
        return view;
    }
};

// Opening the group: read and decode the cache, lay out 500 rows, make the
// items in view and paint the window.
void BM_OpenGroupOf500FromCache(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto view = f.open();
        // Renders the window at once, without waiting for a paint event.
        benchmark::DoNotOptimize(f.window.grab());
        state.PauseTiming();
        view.reset();
        // Objects given to deleteLater() wait for an event loop that never runs here. Without this
        // they would pile up from round to round and slow the later ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenGroupOf500FromCache)->Unit(benchmark::kMillisecond);

// A reload answering the same 500 rows (as after another list's change).
void BM_ReloadSame500(benchmark::State& state) {
    Fixture f;
    auto view = f.open();
    QJsonArray rows;
    // The stored records are put into the form the server sends, once, so that the conversion is
    // not timed.
    for (const QJsonValue& v : records())
        rows.append(AlarmRecord::toWire(v.toObject()));
    const QJsonObject answer{{QStringLiteral("retcode"), 0},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("rows"), rows}}}};
    for (auto _ : state) {
        view->refresh();
        // The last call is the one refresh() has just made. Counting from the end finds it
        // whatever requests came before, and they grow by each round.
        f.h.requester.succeed(f.h.requester.calls.size() - 1, answer);
        benchmark::DoNotOptimize(f.window.grab());
    }
}
BENCHMARK(BM_ReloadSame500)->Unit(benchmark::kMillisecond);

// One screen of scrolling, painted; the rows coming into view are made then.
void BM_ScrollOneScreen(benchmark::State& state) {
    Fixture f;
    std::unique_ptr<TabView> view;
    QScrollBar* bar = nullptr;
    for (auto _ : state) {
        // Rows already scrolled past have their items, so going back up would measure less work.
        // At the bottom a new view is opened instead, off the clock.
        if (!view || bar->value() >= bar->maximum()) {
            state.PauseTiming();
            view = f.open();
            // Fetched anew each time, because the old bar is deleted with the old view.
            bar = view->scrollArea()->verticalScrollBar();
            // Paints the first screen off the clock, so a timed step pays only for the rows it
            // brings into view.
            f.window.grab();
            state.ResumeTiming();
        }
        // The step is the visible height. QScrollBar holds the value to its maximum, so the last
        // step of a view may be shorter.
        bar->setValue(bar->value() + view->scrollArea()->viewport()->height());
        benchmark::DoNotOptimize(f.window.grab());
    }
}
BENCHMARK(BM_ScrollOneScreen)->Unit(benchmark::kMillisecond);

// Dropping the last of 500 on the top: new places and the batch of pairs.
void BM_ReorderLastToTop(benchmark::State& state) {
    Fixture f;
    auto view = f.open();
    for (auto _ : state) {
        // Indexes are places in the list, not ids: each round takes whichever row is last by then,
        // so the work stays the same without resetting the list.
        view->moveItem(kAlarms - 1, 0);
        benchmark::DoNotOptimize(f.window.grab());
    }
}
BENCHMARK(BM_ReorderLastToTop)->Unit(benchmark::kMillisecond);

// For comparison: every one of the 500 items made and laid out at once.
void BM_Make500ItemsEagerly(benchmark::State& state) {
    Fixture f;
    const QJsonArray list = records();
    for (auto _ : state) {
        // Owns the items made below and deletes them when the round ends.
        QWidget holder;
        for (int i = 0; i < kAlarms; ++i) {
            auto* item = new AlarmListItem(f.h.layer, f.h.requester, f.h.scheduler, list[i].toObject(),
                                           QStringLiteral("0"), i, false, &holder);
            // Rows are placed 76 pixels apart by hand; the last one starts at 499 * 76 = 37,924.
            item->setGeometry(0, i * 76, 520, AlarmListItem::itemHeight);
        }
        holder.ensurePolished();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Make500ItemsEagerly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is built, so this must come first. A platform the
    // user has set is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Info messages are turned off so that printing them does not count in the timings.
    qputenv("QT_LOGGING_RULES", "*.info=false");
    QApplication app(argc, argv);
    // Applied before any fixture exists, so the widgets are measured with the styling they have in
    // the program.
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
