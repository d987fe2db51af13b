// SPDX-License-Identifier: MIT
// The composition root: it hands the host what the higher layers build.
#include "host/platform/app_dir.h"
#include "host/shell/host_app.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_warmer.h"
#include "ui/core/clock.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_composer.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// For whole-product tests only, and only when BRIMBELL_TEST_BEAT_FACTOR is
// set: wall-clock time as it is (alarms still ring at their real minute), but
// the one-second beats (scheduler passes, pomodoro ticks) and the whole-minute
// delays ("稍后提醒") come that many times sooner, so a 25-minute focus phase
// or a 5-minute delay takes seconds. Other timers (requests, toasts) keep
// their length.
class FastBeatClock final : public brimbell::Clock {
public:
    explicit FastBeatClock(int factor) : factor_(factor) {}
    qint64 nowMs() const override { return wall_.nowMs(); }
    qint64 monotonicMs() const override { return wall_.monotonicMs(); }
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context) override {
        const bool beat = delayMs == 1000 || (delayMs > 0 && delayMs % 60000 == 0);
        return wall_.schedule(beat ? delayMs / factor_ : delayMs, std::move(fn), context);
    }
    void cancel(int id) override { wall_.cancel(id); }

private:
    brimbell::SystemClock wall_;
    int factor_;
};

// The factor from the environment: 2 to 1000, else none.
int testBeatFactor() {
    const char* text = std::getenv("BRIMBELL_TEST_BEAT_FACTOR");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long factor = std::strtol(text, &end, 10);
    if (*end != '\0' || factor < 2 || factor > 1000) {
        std::fprintf(stderr, "[test] BRIMBELL_TEST_BEAT_FACTOR ignored: not a whole number from 2 to 1000\n");
        return 0;
    }
    return int(factor);
}

} // namespace

int main(int argc, char** argv) {
    // The sound warm-up child (see SoundWarmer): no window, no instance lock.
    if (argc == 2 && std::strcmp(argv[1], brimbell::SoundWarmer::warmArgument) == 0) {
        QCoreApplication app(argc, argv);
        return brimbell::SoundWarmer::warmHere(brimbell::SoundCatalogue::resourceFor(QStringLiteral("frog")),
                                               15000);
    }
    // No Qt::AA_ShareOpenGLContexts: it makes a (software) OpenGL context at
    // start that nothing on screen uses. The ads strip's web pages come from
    // a plugin, loaded only when there are pages, and do without it.
    std::unique_ptr<brimbell::Clock> testClock;
    if (const int factor = testBeatFactor()) {
        testClock = std::make_unique<FastBeatClock>(factor);
        std::fprintf(stderr, "[test] beats and minute delays %d times faster\n", factor);
    }
    brimbell::HostOptions options;
    brimbell::AppComposer* composer = nullptr;
    options.prepare = [&composer, &testClock](brimbell::HostApp& host) {
        brimbell::Theme::apply(*qApp);
        // One clock and one local storage for every window of the process.
        composer = testClock ? new brimbell::AppComposer(brimbell::appDataDir(), *testClock, host.scope())
                             : new brimbell::AppComposer(brimbell::appDataDir(), host.scope());
    };
    options.contentFactory = [&composer](brimbell::HostWindow& window, brimbell::HostBridge& bridge,
                                         brimbell::WindowShell& shell) {
        if (composer)
            composer->buildWindow(window, bridge, shell);
    };
    return brimbell::runHost(argc, argv, std::move(options));
}
