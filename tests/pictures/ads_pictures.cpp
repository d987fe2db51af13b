// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "tests/pictures/pictures.h"
#include "tests/support/fake_requester.h"
#include "tests/support/http_peer.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/kit/carousel.h"
#include "ui/service/views/ads_strip.h"

#include <QJsonArray>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace brimbell;
using brimbell::test::FakeRequester;

namespace brimbell::pictures {
namespace {

// What the screen shows of the window: web pages draw outside QWidget::grab.
QImage screenOf(QWidget& window) {
    // Reads the window's pixels back from its screen. windowHandle() is null until the native
    // window exists, so show the window before calling this.
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
}

// The ads strip above a window, its pages from a loopback server of its own
// and the web engine from the pages' plugin, as the program loads it: one
// page, and three with their dots.
class AdsPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adsStrip_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("name");
        // The two rows use different heights, so a strip with one fixed height could not pass
        // both.
        QTest::newRow("one") << 1 << 90 << QStringLiteral("ads-strip-one");
        QTest::newRow("three") << 3 << 70 << QStringLiteral("ads-strip-three");
    }
    void adsStrip() {
        QFETCH(int, pages);
        QFETCH(int, height);
        QFETCH(QString, name);
        // Indexed by page number minus one, so a row can ask for at most three pages unless
        // colours are added.
        static const char* colours[] = {"#2d8cf0", "#19be6b", "#ff9900"};
        HttpPeer peer;
        QJsonArray urls;
        for (int i = 1; i <= pages; ++i) {
            HttpPeer::Answer a;
            a.contentType = "text/html; charset=utf-8";
            // The coloured block fills the whole view, and border-box keeps its padding inside
            // that height, so the page has nothing to scroll.
            a.body =
                "<!doctype html><html><head><meta charset=utf-8><title>ad " + QByteArray::number(i) +
                "</title></head><body style='margin:0'><div style='background:" + QByteArray(colours[i - 1]) +
                ";color:white;height:100vh;box-sizing:border-box;overflow:hidden;font:24px "
                "sans-serif;padding:8px'>ad " +
                QByteArray::number(i) + "</div></body></html>";
            const QByteArray path = "/ad" + QByteArray::number(i);
            peer.route(path, a);
            urls.append(QString(peer.url().toString() + QString::fromLatin1(path)));
        }
        FakeRequester requester;
        ManualClock clock{1'700'000'000'000};
        HostBridge bridge;
        HostClient host{bridge};
        // Locals are destroyed in reverse order: the window goes first and takes its child strip
        // along, while the bridge, clock, requester and server declared above still exist. Keep it
        // below them.
        QWidget window;
        window.resize(640, 400);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the strip starts at the window's top edge. The pixel probed below, (320,
        // 45) for a height of 90 or (320, 35) for 70, then lies inside it and clear of the text at
        // the left.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* strip = new AdsStrip(
            requester, host, clock,
            [] { return AdsStrip::pluginPages(QStringLiteral(BRIMBELL_AD_PAGES_DIR)); }, &window);
        layout->addWidget(strip);
        // The stretch takes up the rest of the 400 pixels, which leaves the strip at its own
        // height.
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!requester.calls.isEmpty());
        // Answers the first recorded request, index 0, which is why the wait for a call comes
        // before it. The strip gets its height and page addresses from this reply.
        requester.succeed(0,
                          QJsonObject{{QStringLiteral("retcode"), 0},
                                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("height"), height},
                                                                           {QStringLiteral("urls"), urls}}}});
        // The generous limit leaves time for the web engine to be loaded and started.
        QTRY_COMPARE_WITH_TIMEOUT(strip->pageCount(), pages, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(strip->height(), height, 20000);
        // The first page's colour on screen: it has loaded and painted.
        QTRY_COMPARE_WITH_TIMEOUT(screenOf(window).pixelColor(320, height / 2), QColor(0x2d, 0x8c, 0xf0),
                                  20000);
        const QImage image = screenOf(window);
        // save() returns false when the file can't be written, for instance into a folder that
        // doesn't exist, and the failure then names the picture.
        QVERIFY2(image.save(QDir(folder()).filePath(name + QStringLiteral(".png"))), qPrintable(name));
    }
};

} // namespace

// The object has no parent, so the caller owns it. The class is local to this file, and this
// function is the way to reach it from outside.
QObject* adsPictures() {
    return new AdsPictures;
}

} // namespace brimbell::pictures

#include "ads_pictures.moc"
