// SPDX-License-Identifier: MIT
// The ads strip as the program has it: no web engine linked, none of its
// start-up done before the application object, the pages' plugin loaded
// from the build tree only once there are pages to show.
#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "tests/support/http_peer.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/service/views/ads_strip.h"

#include <QApplication>
#include <QJsonArray>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QtTest>

using namespace brimbell;
using brimbell::test::FakeRequester;

class TstAdsPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesShowFromThePluginLoadedLate();
};

void TstAdsPlugin::pagesShowFromThePluginLoadedLate() {
    // The web engine used to dereference a shared OpenGL context nobody had made.
    QVERIFY(!QOpenGLContext::globalShareContext());
    HttpPeer pages;
    HttpPeer::Answer a;
    a.contentType = "text/html; charset=utf-8";
    a.body = "<!doctype html><title>late</title><body style='background:#2d8cf0'>ad</body>";
    pages.route("/late", a);
    FakeRequester requester;
    ManualClock clock{1'700'000'000'000};
    HostBridge bridge;
    HostClient host{bridge};
    QWidget window;
    window.resize(480, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* strip = new AdsStrip(
        requester, host, clock, [] { return AdsStrip::pluginPages(QStringLiteral(BRIMBELL_AD_PAGES_DIR)); },
        &window);
    layout->addWidget(strip);
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("WebEngine|OpenGL")));
    requester.succeed(0,
                      QJsonObject{{QStringLiteral("retcode"), 0},
                                  {QStringLiteral("data"),
                                   QJsonObject{{QStringLiteral("height"), 70},
                                               {QStringLiteral("urls"),
                                                QJsonArray{QString(pages.url().toString() + u"/late")}}}}});
    QTRY_COMPARE_WITH_TIMEOUT(strip->pageCount(), 1, 20000);
    QVERIFY(strip->profile());
    QVERIFY(QOpenGLContext::globalShareContext());
    // The page is really fetched by the engine, and the program is still up.
    QTRY_VERIFY_WITH_TIMEOUT(!pages.requests().isEmpty(), 20000);
    QCOMPARE(pages.requests().first().target, QByteArray("/late"));
    QTRY_COMPARE(strip->height(), 70);
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toUtf8() + '/' + name);
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(name));
    }
    QApplication app(argc, argv);
    TstAdsPlugin t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ads_plugin.moc"
