// SPDX-License-Identifier: MIT
// What a ringing alarm popup costs while it sits on screen: its view on the
// real clock, shown for --seconds (default 20), then the process's user and
// system CPU scaled to a minute, and the frames it painted. The alarm has no
// sound, so only the drifting colour and what is drawn over it count.
//
//   QT_QPA_PLATFORM=xcb bench_popup --seconds 20 [--grab DIR] [--alarm-name NAME]
//
// Run it on a real display or under Xvfb (the offscreen platform paints the
// same but flushes nothing). --grab saves a picture of the popup every two
// seconds into DIR, so its look can be compared.
#include "host/host_bridge.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/core/start_params.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <ui/core/ui_layer.h> // angle brackets: AUTOUIC takes a quoted ".../ui_*.h" for a form

using namespace brimbell;

namespace {

qint64 cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Counts the paint events of the view, its own and its children's.
class FrameCounter final : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("showAlarmView"))
            ++frames;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("How long it rings."),
                                           QStringLiteral("seconds"), QStringLiteral("20"));
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Folder for pictures."),
                                        QStringLiteral("dir"));
    const QCommandLineOption nameOption(QStringLiteral("alarm-name"), QStringLiteral("The alarm's name."),
                                        QStringLiteral("name"), QStringLiteral("喝水"));
    parser.addOptions({secondsOption, grabOption, nameOption});
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const QString grabDir = parser.value(grabOption);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    Theme::apply(app);

    const QJsonObject record{{QStringLiteral("id"), QStringLiteral("bench")},
                             {QStringLiteral("category"), QStringLiteral("0")},
                             {QStringLiteral("on_state"), 1},
                             {QStringLiteral("content"),
                              QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                                          {QStringLiteral("name"), parser.value(nameOption)},
                                          {QStringLiteral("time"), QJsonArray{QStringLiteral("07:30")}}}}};
    const QString query =
        QStringLiteral("index.html?type=showAlarm&popup_id=bench&data=") +
        percentEncodeComponent(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));

    HostBridge bridge;
    SystemClock clock;
    LocalStorage storage(home.path());
    UiLayer layer(bridge, storage, clock, StartParams::fromUrl(QUrl::fromEncoded(query.toUtf8())));
    SoundCatalogue sounds;
    auto view = std::make_unique<AlarmPopupView>(layer, sounds);
    FrameCounter counter;
    view->installEventFilter(&counter);
    view->resize(300, 180);
    view->show();

    int grabs = 0;
    QTimer grabber;
    if (!grabDir.isEmpty()) {
        QDir().mkpath(grabDir);
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            view->grab().save(
                QDir(grabDir).filePath(QStringLiteral("popup-%1.png").arg(++grabs, 2, 10, QLatin1Char('0'))));
        });
        grabber.start(2000);
    }

    // The first second goes to start-up; the measure covers the steady ring.
    qint64 cpuStart = 0;
    int framesStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, [&] {
        cpuStart = cpuMs();
        framesStart = counter.frames;
        wall.start();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpuPerMinute = double(cpuMs() - cpuStart) * 60.0 / elapsed;
    std::printf("popup rang %.1f s on %s: %.0f ms CPU a minute, %.1f frames a second\n", elapsed,
                qPrintable(QGuiApplication::platformName()), cpuPerMinute,
                double(counter.frames - framesStart) / elapsed);
    view.reset();
    return 0;
}
