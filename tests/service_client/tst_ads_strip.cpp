// SPDX-License-Identifier: MIT
// The ads strip with real web pages from the test's own loopback server:
// nothing (and no web engine) without a good answer, one page without dots
// that stays, several that move on by the clock, and the sandbox the pages
// live in.
#include "host/host_bridge.h"
#include "tests/support/client_fixture.h"
#include "tests/support/fake_requester.h"
#include "tests/support/http_peer.h"
#include "ui/core/host_client.h"
#include "ui/kit/carousel.h"
#include "ui/service/views/ads_strip.h"
#include "ui/service/views/web/ad_page.h"
#include "ui/service/views/web/web_ad_pages.h"

#include <QApplication>
#include <QJsonArray>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

using namespace brimbell;
using brimbell::test::FakeRequester;

namespace {
// Tests tell the pages apart by title, and waitLoaded() needs one to see that a page has arrived.
// Without the zero margin a page's colour would not reach the edges of the strip.
QByteArray page(const QByteArray& title, const QByteArray& body = {}) {
    return "<!doctype html><html><head><meta charset=utf-8><title>" + title +
           "</title></head><body style='margin:0'>" + body + "</body></html>";
}

// A window with the strip on top and a plain widget filling the rest, served by a loopback server
// and a requester that the test answers by hand. The window is declared after the server, clock,
// host and web pages, so it and the strip inside it are destroyed while those still exist.
struct StripFixture {
    HttpPeer pages;
    FakeRequester requester;
    ManualClock clock{1'700'000'000'000};
    HostBridge bridge;
    HostClient host{bridge};
    WebAdPages web;
    // How often the strip asked for its page maker. At 0 the strip has not reached for the web
    // engine at all.
    int sourceCalls = 0;
    QWidget window;
    AdsStrip* strip = nullptr;
    // Its top edge shows how much room the strip takes in the layout.
    QWidget* below = nullptr;
    QStringList opened;

    // The pages in process by default; a test may give the plugin's instead.
    explicit StripFixture(AdsStrip::PagesSource source = {}) {
        // An empty source means the WebAdPages member, linked into this test.
        if (!source)
            source = [this]() -> AdPages* { return &web; };
        // Stands in for the host's command: the address is noted in opened and the call answered
        // with success, so no browser starts during the test.
        bridge.registerCommand(QStringLiteral("open_external_url"), {{QStringLiteral("url"), ArgType::Text}},
                               [this](const HostCall& call, HostReply reply) {
                                   opened << call.text(QStringLiteral("url"));
                                   reply(HostResult::ok());
                               });
        for (int i = 1; i <= 3; ++i) {
            HttpPeer::Answer a;
            a.contentType = "text/html; charset=utf-8";
            // Each page paints itself in a colour of its own, so the screen shows which one is up.
            static const char* colours[] = {"#2d8cf0", "#19be6b", "#ff9900"};
            // For i = 2 this is titled "ad 2", painted #19be6b and served as /ad2; the pixel
            // checks rely on this pairing.
            a.body = page("ad " + QByteArray::number(i),
                          "<div style='background:" + QByteArray(colours[i - 1]) +
                              ";color:white;height:100vh;box-sizing:border-box;overflow:hidden;font:24px "
                              "sans-serif;padding:8px'>ad " +
                              QByteArray::number(i) + "</div>");
            pages.route("/ad" + QByteArray::number(i), a);
        }
        HttpPeer::Answer links;
        links.contentType = "text/html; charset=utf-8";
        // The link covers the whole page, so a click anywhere in the strip hits it, and
        // target=_blank makes it ask for a new window.
        links.body = page("links", "<a id=out href='https://shop.example/offer' target=_blank "
                                   "style='display:block;width:100%;height:100%;position:fixed;top:0;left:0;"
                                   "background:#ed4014;color:white'>offer</a>");
        pages.route("/links", links);
        HttpPeer::Answer download;
        download.contentType = "application/octet-stream";
        download.body = "MZ not for you";
        // The attachment header makes the engine treat the address as a download instead of a page
        // to show.
        download.headers = {{"Content-Disposition", "attachment; filename=setup.exe"}};
        pages.route("/setup.exe", download);

        window.resize(640, 400);
        auto* layout = new QVBoxLayout(&window);
        // Without margins and spacing, the top of the widget below equals the strip's height
        // exactly, which the tests compare.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        strip = new AdsStrip(
            requester, host, clock,
            [this, source] {
                // Counts the call, then passes it on. The source is captured by value because the
                // strip calls this after the constructor's parameter is gone.
                ++sourceCalls;
                return source();
            },
            &window);
        layout->addWidget(strip);
        below = new QWidget(&window);
        layout->addWidget(below, 1);
        window.show();
    }
    QString url(const char* path) const { return pages.url().toString() + QLatin1String(path); }
    // Answers the strip's first request with a successful reply around data. An undefined value
    // leaves the "data" key out altogether, which is not the same as sending null.
    void answer(const QJsonValue& data) {
        QJsonObject body{{QStringLiteral("retcode"), 0}, {QStringLiteral("msg"), QString()}};
        if (!data.isUndefined())
            body.insert(QStringLiteral("data"), data);
        requester.succeed(0, body);
    }
    // Pages are made a moment after the answer, once the window is on screen.
    bool pagesUp() const {
        // Waits in real time, up to 20 seconds, since the manual clock does not drive the web
        // engine. The window has to be shown, or no pages are made.
        return QTest::qWaitFor([this] { return strip->pageCount() > 0; }, 20000);
    }
    QList<QWebEngineView*> views() const { return window.findChildren<QWebEngineView*>(); }
};

// What the screen shows of the window (web pages draw outside QWidget::grab).
QImage screenOf(QWidget& window) {
    // Needs a window that is already shown, as windowHandle() is null before the native window
    // exists. Pixel positions equal widget coordinates at a device pixel ratio of 1.
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
}

// Covers both orders of events. A page that finished before the call sends no further signal, so
// it is recognised by having a title other than its address. Otherwise the next loadFinished
// decides, and a failed load or 20 seconds without one gives false.
bool waitLoaded(QWebEngineView* view) {
    if (!view->page()->isLoading() && !view->title().isEmpty() && view->title() != view->url().toString())
        return true;
    QSignalSpy spy(view, &QWebEngineView::loadFinished);
    return spy.wait(20000) && spy.last().at(0).toBool();
}
} // namespace

// Two kinds of time run here: the strip's page changes follow the ManualClock and move only on
// advance(), while loading and painting by the web engine take real time and are waited for.
class TstAdsStrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asksOnceAndTakesNoRoomMeanwhile();
    void noGoodAnswerNoStrip_data();
    void noGoodAnswerNoStrip();
    void onePageWithoutDotsStays();
    void threePagesMoveEveryFourSeconds();
    void playSpeedSetsTheInterval();
    void navigationRule_data();
    void navigationRule();
    void profileIsSandboxed();
    void newWindowOpensInTheBrowser();
    void downloadsAreRefused();
    void pagesWaitForTheWindow();
    void pagesFromThePlugin();
    void missingPluginNoStrip();
};

// The request goes out while the strip is built, and this test leaves it unanswered to look at the
// state in between.
void TstAdsStrip::asksOnceAndTakesNoRoomMeanwhile() {
    StripFixture f;
    QCOMPARE(f.requester.count(), 1);
    QCOMPARE(f.requester.calls[0].path, QStringLiteral("/api/alarm/ad/query"));
    QCOMPARE(f.requester.calls[0].method, QStringLiteral("POST"));
    QCOMPARE(f.requester.calls[0].body.toObject(), QJsonObject());
    QCOMPARE(f.strip->height(), 0);
    QVERIFY(!f.strip->isVisible());
    QCOMPARE(f.below->geometry().top(), 0);
    QVERIFY(f.views().isEmpty());
    QVERIFY(!f.strip->profile());
    // Ten minutes on the strip's clock, enough to show up a repeated request on a timer.
    f.clock.advance(600000);
    QCOMPARE(f.requester.count(), 1); // there is no later reload
}

// Apart from the first two rows, each row spoils one field of an otherwise usable answer, so a
// failure points to the rule that was missed.
void TstAdsStrip::noGoodAnswerNoStrip_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QJsonValue>("data");
    const QJsonArray one{QStringLiteral("http://127.0.0.1:9/ad")};
    QTest::newRow("request failed") << true << QJsonValue();
    // Undefined makes answer() drop the "data" key. The row above never uses its value, because
    // its request fails.
    QTest::newRow("no data") << false << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("height 0") << false
                              << QJsonValue(QJsonObject{{QStringLiteral("height"), 0},
                                                        {QStringLiteral("urls"), one}});
    // The text "80" has to be refused although it could be converted to a usable number.
    QTest::newRow("height as text") << false
                                    << QJsonValue(
                                           QJsonObject{{QStringLiteral("height"), QStringLiteral("80")},
                                                       {QStringLiteral("urls"), one}});
    QTest::newRow("height too large")
        << false
        << QJsonValue(QJsonObject{{QStringLiteral("height"), 100000}, {QStringLiteral("urls"), one}});
    QTest::newRow("negative height") << false
                                     << QJsonValue(QJsonObject{{QStringLiteral("height"), -5},
                                                               {QStringLiteral("urls"), one}});
    QTest::newRow("urls not a list") << false
                                     << QJsonValue(QJsonObject{
                                            {QStringLiteral("height"), 80},
                                            {QStringLiteral("urls"), QStringLiteral("http://a.example/")}});
    QTest::newRow("no pages") << false
                              << QJsonValue(QJsonObject{{QStringLiteral("height"), 80},
                                                        {QStringLiteral("urls"), QJsonArray()}});
    // Three addresses with schemes other than http and https, and a number that is no address.
    // With none of them usable, the answer has to count as one without pages.
    const QJsonArray notPages{QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                              QStringLiteral("qrc:/kit/theme.qss"), 7};
    QTest::newRow("only addresses that are no web pages")
        << false
        << QJsonValue(QJsonObject{{QStringLiteral("height"), 80}, {QStringLiteral("urls"), notPages}});
}

void TstAdsStrip::noGoodAnswerNoStrip() {
    QFETCH(bool, fails);
    QFETCH(QJsonValue, data);
    StripFixture f;
    if (fails)
        f.requester.fail(0);
    else
        f.answer(data);
    // Pages are made a moment after the answer, so the checks would pass too early without letting
    // queued work run first.
    QCoreApplication::processEvents();
    QCOMPARE(f.strip->height(), 0);
    QVERIFY(!f.strip->isVisible());
    QVERIFY(f.views().isEmpty());
    QVERIFY(!f.strip->profile()); // the web engine never started
    QCOMPARE(f.sourceCalls, 0);
    // The server saw no request, so the refused answer led to no page being fetched from it.
    QCOMPARE(f.pages.requests().size(), 0);
}

void TstAdsStrip::onePageWithoutDotsStays() {
    StripFixture f;
    f.answer(
        QJsonObject{{QStringLiteral("height"), 90}, {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}}});
    QVERIFY(f.pagesUp());
    QVERIFY(f.strip->isVisible());
    QCOMPARE(f.strip->pageCount(), 1);
    QCOMPARE(f.views().size(), 1);
    QWebEngineView* view = f.views().first();
    QVERIFY(waitLoaded(view));
    QCOMPARE(view->title(), QStringLiteral("ad 1"));
    // The height is retried because the layout may settle only after the page has loaded.
    QTRY_COMPARE(f.strip->height(), 90);
    QCOMPARE(view->height(), 90);
    QCOMPARE(view->width(), f.window.width());
    QCOMPARE(f.below->geometry().top(), 90);
    QVERIFY(!f.strip->carousel()->dotsShown());
    QVERIFY(!f.strip->carousel()->isAutoplayRunning());
    // Fifteen times the default interval of 4000 ms, so a running autoplay would have moved by
    // now.
    f.clock.advance(60000);
    QCOMPARE(f.strip->carousel()->currentIndex(), 0);
    QVERIFY(view->isVisible());

    // The page is really on screen, in the strip.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The strip covers y 0 to 89, so y 80 lies inside it and has the colour of /ad1, while y 120
    // below belongs to the widget under it. At x 320, the middle of the window, the page's short
    // text is not in the way.
    QTRY_COMPARE_WITH_TIMEOUT(screenOf(f.window).pixelColor(320, 80), QColor(0x2d, 0x8c, 0xf0), 10000);
    QVERIFY(screenOf(f.window).pixelColor(320, 120) != QColor(0x2d, 0x8c, 0xf0));
}

void TstAdsStrip::threePagesMoveEveryFourSeconds() {
    StripFixture f;
    f.answer(QJsonObject{{QStringLiteral("height"), 70},
                         {QStringLiteral("urls"), QJsonArray{f.url("/ad1"), f.url("/ad2"), f.url("/ad3")}}});
    QVERIFY(f.pagesUp());
    QCOMPARE(f.strip->pageCount(), 3);
    Carousel* carousel = f.strip->carousel();
    // Without a transition the slide changes at once, with no animation to wait for between the
    // steps.
    carousel->setTransitionMs(0);
    // Loading takes real time but does not move the manual clock, so the first interval is still
    // whole afterwards.
    for (QWebEngineView* v : f.views())
        QVERIFY(waitLoaded(v));
    QVERIFY(carousel->dotsShown());
    QCOMPARE(carousel->autoplayInterval(), 4000);
    QCOMPARE(carousel->currentIndex(), 0);
    // One millisecond short of the interval, then the last one, which pins the change to exactly
    // 4000 ms. The later steps reach index 2 at 8000 ms and index 0 again at 12000 ms.
    f.clock.advance(3999);
    QCOMPARE(carousel->currentIndex(), 0);
    f.clock.advance(1);
    QCOMPARE(carousel->currentIndex(), 1);
    f.clock.advance(4000);
    QCOMPARE(carousel->currentIndex(), 2);
    f.clock.advance(4000);
    QCOMPARE(carousel->currentIndex(), 0); // loops
    // Slide 2 holds /ad3, so the slides keep the order of the urls in the answer.
    QCOMPARE(qobject_cast<QWebEngineView*>(carousel->slide(2))->title(), QStringLiteral("ad 3"));

    // At 16000 ms the second page is up again, and its green #19be6b is looked for on the screen.
    f.clock.advance(4000);
    QCOMPARE(carousel->currentIndex(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_COMPARE_WITH_TIMEOUT(screenOf(f.window).pixelColor(100, 30), QColor(0x19, 0xbe, 0x6b), 10000);
}

void TstAdsStrip::playSpeedSetsTheInterval() {
    StripFixture f;
    f.answer(QJsonObject{{QStringLiteral("height"), 60},
                         {QStringLiteral("urls"), QJsonArray{f.url("/ad1"), f.url("/ad2")}},
                         {QStringLiteral("playSpeed"), 2500}});
    QVERIFY(f.pagesUp());
    QCOMPARE(f.strip->carousel()->autoplayInterval(), 2500);
    // Parses the settings directly, with no strip needed: a playSpeed of 0 is not taken as an
    // interval and falls back to 4000 ms.
    QCOMPARE(AdSettings::fromJson(QJsonObject{{QStringLiteral("height"), 60},
                                              {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}},
                                              {QStringLiteral("playSpeed"), 0}})
                 ->intervalMs(),
             4000);
}

// The frame matters for about:blank, which is allowed inside a page's frame but not as the page
// itself. The file address is refused in both places.
void TstAdsStrip::navigationRule_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << QStringLiteral("https://ads.example/a") << true << true;
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8/a") << true << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << true << false;
    QTest::newRow("file in a frame") << QStringLiteral("file:///etc/passwd") << false << false;
    QTest::newRow("qrc") << QStringLiteral("qrc:/kit/theme.qss") << true << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << true << false;
    QTest::newRow("data page") << QStringLiteral("data:text/html,<b>x</b>") << true << false;
    QTest::newRow("blank frame") << QStringLiteral("about:blank") << false << true;
    QTest::newRow("blank page") << QStringLiteral("about:blank") << true << false;
}

void TstAdsStrip::navigationRule() {
    QFETCH(QString, url);
    QFETCH(bool, mainFrame);
    QFETCH(bool, allowed);
    // The rule is a static function of address and frame, so it is checked without a window or a
    // web engine.
    QCOMPARE(AdPage::isAllowedNavigation(QUrl(url), mainFrame), allowed);
}

void TstAdsStrip::profileIsSandboxed() {
    StripFixture f;
    f.answer(
        QJsonObject{{QStringLiteral("height"), 60}, {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}}});
    QVERIFY(f.pagesUp());
    // The strip hands its profile out under a more general type, so the cast also proves that it
    // is a web engine profile.
    auto* profile = qobject_cast<QWebEngineProfile*>(f.strip->profile());
    QVERIFY(profile);
    // An off-the-record profile keeps cookies and cache in memory instead of on disk.
    QVERIFY(profile->isOffTheRecord());
    QWebEngineSettings* s = profile->settings();
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    QVERIFY(!s->testAttribute(QWebEngineSettings::PluginsEnabled));
    QWebEngineView* view = f.views().first();
    QVERIFY(qobject_cast<AdPage*>(view->page()));
    // Without a web channel, scripts in the page have no objects of the program published to them
    // that way.
    QVERIFY(!view->page()->webChannel());
    QCOMPARE(view->page()->profile(), profile);
}

void TstAdsStrip::newWindowOpensInTheBrowser() {
    StripFixture f;
    f.answer(
        QJsonObject{{QStringLiteral("height"), 120}, {QStringLiteral("urls"), QJsonArray{f.url("/links")}}});
    QVERIFY(f.pagesUp());
    QWebEngineView* view = f.views().first();
    QVERIFY(waitLoaded(view));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The web view passes its input to an inner widget, its focus proxy, which may appear only
    // after the view does. Clicks have to be sent to that widget.
    QTRY_VERIFY(view->focusProxy());
    // The link is on screen before it is clicked.
    QTRY_COMPARE_WITH_TIMEOUT(screenOf(f.window).pixelColor(40, 40), QColor(0xed, 0x40, 0x14), 10000);
    // A real click on the link that asks for a new window. The page takes
    // input a moment after it first shows, so click until it reacts.
    QWidget* surface = view->focusProxy();
    // Up to 20 clicks with half a second after each, so about ten seconds at most. More than one
    // click may take effect, which is why only the first opened address is compared and not their
    // number.
    for (int attempt = 0; attempt < 20 && f.opened.isEmpty(); ++attempt) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
        (void)QTest::qWaitFor([&f] { return !f.opened.isEmpty(); }, 500);
    }
    QVERIFY(!f.opened.isEmpty());
    QCOMPARE(f.opened.first(), QStringLiteral("https://shop.example/offer"));
    QCOMPARE(view->url(), QUrl(f.url("/links"))); // the strip stays where it was
    // The fixture's window is still the only top-level widget, so no popup was made for the link.
    QCOMPARE(QApplication::topLevelWidgets().count(), 1);
}

void TstAdsStrip::downloadsAreRefused() {
    StripFixture f;
    f.answer(
        QJsonObject{{QStringLiteral("height"), 60}, {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}}});
    QVERIFY(f.pagesUp());
    QWebEngineView* view = f.views().first();
    QVERIFY(waitLoaded(view));
    // The request belongs to the web engine and may be deleted at any time; QPointer turns null
    // then instead of dangling.
    QPointer<QWebEngineDownloadRequest> seen;
    // Starts at a value other than the expected one, so the check below cannot pass unless the
    // handler has run.
    QWebEngineDownloadRequest::DownloadState state = QWebEngineDownloadRequest::DownloadRequested;
    connect(qobject_cast<QWebEngineProfile*>(f.strip->profile()), &QWebEngineProfile::downloadRequested, this,
            [&seen, &state](QWebEngineDownloadRequest* d) {
                seen = d;
                // Qt calls slots in the order they were connected, so this reads the state that
                // handlers connected earlier have left. It is copied here because the request may
                // not outlive the signal for long.
                state = d->state();
            });
    // Sends the page itself to the file, as a script in an ad could do, without needing a click.
    view->page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(f.url("/setup.exe")));
    QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
    QCOMPARE(state, QWebEngineDownloadRequest::DownloadCancelled);
    // The home folder is the temporary one set in main(), so older downloads of the user cannot
    // disturb this check.
    QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Downloads"))
                .entryList({QStringLiteral("setup*.exe")})
                .isEmpty());
}

void TstAdsStrip::pagesWaitForTheWindow() {
    StripFixture f;
    // Hidden before the answer arrives, so the strip has good settings but no visible window to
    // make pages for.
    f.window.hide();
    f.answer(
        QJsonObject{{QStringLiteral("height"), 60}, {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}}});
    QCoreApplication::processEvents();
    QCOMPARE(f.sourceCalls, 0); // nothing of the web engine while the window is away
    QVERIFY(!f.strip->profile());
    QCOMPARE(f.strip->height(), 0);
    f.window.show();
    QVERIFY(f.pagesUp());
    // Showing the window is enough: the answer is not sent again, and the page maker is asked for
    // just once.
    QCOMPARE(f.sourceCalls, 1);
    QTRY_COMPARE(f.strip->height(), 60);
}

void TstAdsStrip::pagesFromThePlugin() {
    // Takes the pages from the plugin in the build tree instead of the fixture's own WebAdPages.
    StripFixture f([] { return AdsStrip::pluginPages(QStringLiteral(BRIMBELL_AD_PAGES_DIR)); });
    f.answer(
        QJsonObject{{QStringLiteral("height"), 80}, {QStringLiteral("urls"), QJsonArray{f.url("/ad2")}}});
    QVERIFY(f.pagesUp());
    auto* profile = qobject_cast<QWebEngineProfile*>(f.strip->profile());
    QVERIFY(profile);
    QVERIFY(profile->isOffTheRecord());
    QCOMPARE(f.views().size(), 1);
    QWebEngineView* view = f.views().first();
    QVERIFY(waitLoaded(view));
    QCOMPARE(view->title(), QStringLiteral("ad 2"));
    // Compared by name, which holds even if the plugin carries its own copy of the class, where a
    // qobject_cast to this program's AdPage could fail.
    QCOMPARE(view->page()->metaObject()->className(), "brimbell::AdPage");
    QTRY_COMPARE(f.strip->height(), 80);
}

void TstAdsStrip::missingPluginNoStrip() {
    QTemporaryDir empty;
    StripFixture f([&empty] { return AdsStrip::pluginPages(empty.path()); });
    // Has to be set before the answer. QTest also fails the test if the warning never comes, so
    // the log line is part of what is checked.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ads\\] no web pages, the strip stays empty: ")));
    f.answer(
        QJsonObject{{QStringLiteral("height"), 80}, {QStringLiteral("urls"), QJsonArray{f.url("/ad1")}}});
    // Waits until the strip has asked for its pages; before that, the checks below would hold
    // without the plugin having been looked for.
    QTRY_COMPARE(f.sourceCalls, 1);
    QCoreApplication::processEvents();
    QCOMPARE(f.strip->pageCount(), 0);
    QCOMPARE(f.strip->height(), 0);
    QVERIFY(!f.strip->isVisible());
    QVERIFY(!f.strip->profile());
    QCOMPARE(f.pages.requests().size(), 0);
}

int main(int argc, char** argv) {
    // Whatever the web engine keeps or downloads lands in a folder of the test's own.
    QTemporaryDir home;
    // Set before the application object exists, so that Qt and the web engine find these folders
    // from their start. Each variable gets a subfolder of its own name, so the home folder becomes
    // "HOME" inside the temporary one.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8() + '/' + name);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(name));
    // Qt reads this attribute while the application object is built, so setting it later would
    // have no effect. The web engine needs the shared context for its drawing.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstAdsStrip t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ads_strip.moc"
