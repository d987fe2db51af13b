// SPDX-License-Identifier: MIT
// The scheduler's two passes over 1,000 cached records of mixed kinds, and
// the walk of a week-long gap, and the lunar conversion of every date of
// its table.
#include "host/host_bridge.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/lunar_calendar.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/settings_store.h"
#include "ui/service/requester.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brimbell;

namespace {

// Times the alarm scheduler, the search for missed alarms and the lunar calendar on a fixed
// instant and a fixed set of records. One fixture, built on first use and shared by the four
// scheduler benchmarks, turns numbered contents into records, saves them by category and joins
// cache, runner and scheduler around a clock set to that instant. This requester answers nothing
// and only counts, so a pass that rings shows up as a count above zero. As state is shared, a
// benchmark that writes must put back the same data. The time zone has to be set before the
// fixture is built.
class NullRequester final : public Requester {
public:
    // Neither callback is run, so code that waits for an answer never gets one here.
    void request(const QString&, const QJsonValue&, const QString&, OnSuccess, OnFailure) override {
        ++calls;
    }
    // Runs on over the fixture's whole life: one ring in an early benchmark also fails the later
    // checks for zero.
    int calls = 0;
};

// 2024-05-06 13:17:20 local: no record below is due, so a pass does the full
// tests and rings nothing (the steady state, second after second).
QDateTime benchNow() {
    // This is a Monday, the 6th of May. The weekday, month and year lists below include it, so for
    // such records it is the times that rule a ring out.
    return QDateTime(QDate(2024, 5, 6), QTime(13, 17, 20));
}

// The content depends only on i and nowMs, so each run measures the same records.
QJsonObject makeContent(int i, qint64 nowMs) {
    // Two times per record, padded to two digits: i = 13 gives 09:13 and 22:45. The first hour
    // stays within 6 to 10, well away from 13:17.
    const auto times = [i] {
        return QJsonArray{QStringLiteral("%1:%2")
                              .arg(6 + i % 5, 2, 10, QLatin1Char('0'))
                              .arg(i % 60, 2, 10, QLatin1Char('0')),
                          QStringLiteral("22:45")};
    };
    QJsonObject c{{QStringLiteral("name"), QStringLiteral("闹钟 %1").arg(i)},
                  {QStringLiteral("ring"), 1 + i % 16},
                  {QStringLiteral("systemAction"), QStringLiteral("none")},
                  {QStringLiteral("exec"), QString()}};
    // Of 1,000 records each remainder takes 125, which makes 250 countdowns and 125 of each of the
    // six other kinds.
    switch (i % 8) {
    case 0:
    case 1: // countdowns, 25 %
        c.insert(QStringLiteral("type"), AlarmKind::countDown);
        // The time runs from 15 to 114 and the last alarm lies one minute before the clock's
        // instant, so no countdown has run out.
        c.insert(QStringLiteral("time"), 15 + i % 100);
        c.insert(QStringLiteral("repeat"), true);
        c.insert(QStringLiteral("lastAlarmTimestamp"), nowMs - 60000);
        break;
    case 2:
        c.insert(QStringLiteral("type"), AlarmKind::day);
        c.insert(QStringLiteral("time"), times());
        c.insert(QStringLiteral("once"), false);
        break;
    case 3:
        c.insert(QStringLiteral("type"), AlarmKind::week);
        c.insert(QStringLiteral("freq"), QJsonArray{1, 2, 3, 4, 5});
        c.insert(QStringLiteral("time"), times());
        break;
    case 4:
        c.insert(QStringLiteral("type"), AlarmKind::month);
        c.insert(QStringLiteral("freq"), QJsonArray{1, 6, 15, 28});
        c.insert(QStringLiteral("cc"), i % 16 == 4);
        c.insert(QStringLiteral("isLastDay"), false);
        c.insert(QStringLiteral("time"), times());
        break;
    case 5:
        c.insert(QStringLiteral("type"), AlarmKind::year);
        c.insert(QStringLiteral("freqMonth"), QJsonArray{3, 5});
        c.insert(QStringLiteral("freqDate"), QJsonArray{6, 28});
        c.insert(QStringLiteral("cc"), i % 16 == 5);
        c.insert(QStringLiteral("time"), times());
        break;
    case 6:
        c.insert(QStringLiteral("type"), AlarmKind::halfOrOne);
        c.insert(QStringLiteral("freq"), QJsonArray{true, i % 2 == 0});
        break;
    default:
        c.insert(QStringLiteral("type"), AlarmKind::calendar);
        // Only i with remainder 7 by 8 gets here, so the days are 4, 8, 12 and so on to 28: i = 7
        // gives 2024-05-08. None falls on the benchmark's own day, but the 4th lies inside the
        // week walked for missed alarms.
        c.insert(QStringLiteral("date"),
                 QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        c.insert(QStringLiteral("subAlarms"),
                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a")},
                                        {QStringLiteral("times"),
                                         QJsonArray{QStringLiteral("09:00"), QStringLiteral("18:00")}}}});
        break;
    }
    return c;
}

struct Fixture {
    Fixture()
        : clock(benchNow().toMSecsSinceEpoch()), storage(dir.path()), host(bridge), settings(host),
          approvals(storage), runner(clock, host, approvals), cache(storage, bus),
          scheduler(clock, cache, bus, requester, settings, runner) {
        cache.init();
        const QStringList categories{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3"), QStringLiteral("100")};
        QList<QJsonArray> lists(categories.size());
        for (int i = 0; i < 1000; ++i) {
            QJsonObject content = makeContent(i, clock.nowMs());
            const bool isCalendar = content.value(QLatin1String("type")).toString() == AlarmKind::calendar;
            // Calendar records all go to category 100, the rest to 0 to 3 by i % 4. That puts 250
            // records in each of 0, 1 and 2, and 125 in each of 3 and 100; the countdowns sit in 0
            // and 1 alone.
            const int slot = isCalendar ? 4 : i % 4;
            lists[slot].append(QJsonObject{{QStringLiteral("id"), QString::number(100000 + i)},
                                           {QStringLiteral("category"), categories.at(slot)},
                                           {QStringLiteral("on_state"), i % 10 == 9 ? 0 : 1},
                                           {QStringLiteral("display_order"), i},
                                           {QStringLiteral("content"), content}});
        }
        for (qsizetype s = 0; s < categories.size(); ++s)
            cache.saveData(lists.at(s), categories.at(s));
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // storage opens in it, and the scheduler comes last because it is given most of the others.
    QTemporaryDir dir;
    ManualClock clock;
    LocalStorage storage;
    EventBus bus;
    HostBridge bridge;
    HostClient host;
    SettingsStore settings;
    NullRequester requester;
    ScriptApprovals approvals;
    AlarmRunner runner;
    LocalAlarmCache cache;
    AlarmScheduler scheduler;
};

Fixture& fixture() {
    // Built on the first call, which comes from inside a benchmark, so after main() has set the
    // time zone and made the application object. Each caller fetches it before its loop, which
    // keeps the set-up out of the figures.
    static Fixture f;
    return f;
}

void BM_countdownPass(benchmark::State& state) {
    Fixture& f = fixture();
    const QDateTime now = benchNow();
    f.scheduler.handleCountdown(now); // decoded copy in place, as after the first second
    for (auto _ : state)
        f.scheduler.handleCountdown(now);
    if (f.requester.calls != 0)
        state.SkipWithError("something rang");
}
BENCHMARK(BM_countdownPass)->Unit(benchmark::kMicrosecond);

void BM_minutePass(benchmark::State& state) {
    Fixture& f = fixture();
    const QDateTime now = benchNow();
    // One pass ahead of the loop, so that first-time work is not timed.
    f.scheduler.handleNonCountdown(now);
    for (auto _ : state)
        f.scheduler.handleNonCountdown(now);
    if (f.requester.calls != 0)
        state.SkipWithError("something rang");
}
BENCHMARK(BM_minutePass)->Unit(benchmark::kMicrosecond);

// A pass right after one category was written (a list reload or a switch):
// that category is read and decoded once more.
void BM_countdownPassAfterAWrite(benchmark::State& state) {
    Fixture& f = fixture();
    const QDateTime now = benchNow();
    // Taken once before the loop, so every round writes the same 250 records back and the other
    // benchmarks find the cache as it was.
    const QJsonArray list = *f.cache.getData(QStringLiteral("1"));
    for (auto _ : state) {
        // The write itself is not timed, only the pass that has to cope with it.
        state.PauseTiming();
        f.cache.saveData(list, QStringLiteral("1"));
        state.ResumeTiming();
        f.scheduler.handleCountdown(now);
    }
}
BENCHMARK(BM_countdownPassAfterAWrite)->Unit(benchmark::kMicrosecond);

// A start a week after the program last ran: every minute of seven days
// walked over the same 1,000 records (aim: well under 50 ms).
void BM_missedWalkOf7Days(benchmark::State& state) {
    Fixture& f = fixture();
    MissedAlarms missed(f.clock, f.storage, f.cache, f.scheduler, f.bus, f.requester);
    const qint64 now = benchNow().toMSecsSinceEpoch();
    qsizetype found = 0;
    for (auto _ : state) {
        // Seven days are 604,800,000 ms, or 10,080 minutes to walk. LL makes the product 64-bit; a
        // plain int would overflow from 25 days on.
        const MissedAlarms::Walk walk = missed.walk(now - 7LL * 24 * 3600 * 1000, now);
        // Assigned, not added up, so the counter shows what one walk finds however many rounds
        // run.
        found = walk.rings.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["missed"] = double(found);
}
BENCHMARK(BM_missedWalkOf7Days)->Unit(benchmark::kMillisecond);

void BM_solar2lunarWholeRange(benchmark::State& state) {
    const QDate first(1900, 1, 31);
    const QDate last(2100, 12, 31);
    for (auto _ : state) {
        int sum = 0;
        for (QDate d = first; d <= last; d = d.addDays(1))
            sum += LunarCalendar::solar2lunar(d)->lDay;
        benchmark::DoNotOptimize(sum);
    }
    // daysTo() leaves out the first day, hence the 1: 73,384 dates in all.
    state.counters["dates"] = double(first.daysTo(last) + 1);
}
BENCHMARK(BM_solar2lunarWholeRange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the first local time is worked out. A fixed zone without clock changes in
    // these weeks gives the same minutes on every machine.
    qputenv("TZ", "Asia/Shanghai");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken its own flags out of argv, so whatever is left is a mistyped option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
