// SPDX-License-Identifier: MIT
// The request function against a scripted loopback peer: what goes out, and
// how every kind of answer (and no answer) comes back to the caller and the user.
#include "tests/support/client_fixture.h"
#include "tests/support/http_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

using namespace brimbell;

namespace {
// Serves both as the catalogue key and as the text shown in zh-CN. Under zh-TW the translated form
// is expected instead.
const QString kNetwork = QStringLiteral("网络异常，请重新请求网络!");
using Headers = QList<QPair<QByteArray, QByteArray>>;
} // namespace

// Each test that sends requests builds its own peer and fixture, so no token, toast or scripted
// answer passes from one test to the next. Two kinds of time are at work: the network runs in the
// real event loop and is awaited with QTRY or a signal spy, while time-outs and the login delay
// follow the fixture's clock and move only through advance().
class TstServiceClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolveBaseUrl_data();
    void resolveBaseUrl();
    void prepareBody_data();
    void prepareBody();

    void requestWithoutTokenHasNoTokenHeader();
    void postSendsJsonAndGetSendsNoBody();
    void arrayBodyIsSentWhole();

    void answers_data();
    void answers();
    void refusalShowsTranslatedMessage();
    void loginPanelOpensHalfASecondAfter401_data();
    void loginPanelOpensHalfASecondAfter401();
    void tokenRenewedOnAnyAnswerAndSentAfterwards();
    void unusableTokenHeaderIsNotStored_data();
    void unusableTokenHeaderIsNotStored();
    void noAnswerWithinTimeoutIsNetworkFailure();
    void refusedConnectionIsNetworkFailure();
    void requestsWaitForTheTokenLoad();
    void requestsWaitForASlowCredentialStore();
    void invalidPathFailsWithoutSending();
    void oversizedAnswerIsNetworkFailure();
    void redirectIsNotFollowed();
    void clientGoneWithRequestsInFlight();
};

void TstServiceClient::resolveBaseUrl_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("expected");
    // The result of resolveBaseUrl has no trailing slash, so the built-in address is brought to
    // the same form before comparing.
    const QString def =
        QUrl(QStringLiteral(BRIMBELL_DEFAULT_SERVICE_URL)).adjusted(QUrl::StripTrailingSlash).toString();
    QTest::newRow("build setting") << QStringList{QStringLiteral("brimbell")} << QString() << def;
    QTest::newRow("environment") << QStringList{} << QStringLiteral("http://10.0.0.2:9000")
                                 << QStringLiteral("http://10.0.0.2:9000");
    // The trailing slash of the flag's value is gone in the expected address, so that a path
    // starting with a slash can be appended.
    QTest::newRow("flag beats environment")
        << QStringList{QStringLiteral("brimbell"), QStringLiteral("--service-url"),
                       QStringLiteral("https://alarm.example.org/")}
        << QStringLiteral("http://10.0.0.2:9000") << QStringLiteral("https://alarm.example.org");
    QTest::newRow("flag with equals") << QStringList{QStringLiteral("--service-url=http://127.0.0.1:5")}
                                      << QString() << QStringLiteral("http://127.0.0.1:5");
    // A flag with an unusable scheme does not stop the search; the next source, the environment,
    // is tried.
    QTest::newRow("not http falls through to environment")
        << QStringList{QStringLiteral("--service-url"), QStringLiteral("file:///etc/passwd")}
        << QStringLiteral("http://10.0.0.2:9000") << QStringLiteral("http://10.0.0.2:9000");
    // The flag is the last argument here, so there is nothing after it to read as a value.
    QTest::newRow("flag without value") << QStringList{QStringLiteral("--service-url")} << QString() << def;
    // The flag names no http address and the environment has the wrong scheme, so both are passed
    // over and the build setting remains.
    QTest::newRow("garbage everywhere")
        << QStringList{QStringLiteral("--service-url=nohost")} << QStringLiteral("ftp://x") << def;
}

void TstServiceClient::resolveBaseUrl() {
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, expected);
    // The environment is handed in as an object, so variables set on the machine that runs the
    // tests have no influence.
    QProcessEnvironment e;
    // A null text means the variable is not set at all, which differs from a variable set to an
    // empty text.
    if (!env.isNull())
        e.insert(QStringLiteral("BRIMBELL_SERVICE_URL"), env);
    // The pattern matches each warning that does not begin with "[request] ", and a match fails
    // the test. A rejected address may thus be reported by the client, but a warning from Qt
    // itself would show that a bad value had reached it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!\\[request\\] )"))); // only our own warnings
    QCOMPARE(ServiceClient::resolveBaseUrl(args, e).toString(), expected);
}

void TstServiceClient::prepareBody_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // Only a text of length zero is dropped. A single blank counts as content and is sent.
    QTest::newRow("empty text dropped, space kept")
        << QByteArray(R"({"a":"","b":" ","c":"x"})") << QByteArray(R"({"b":" ","c":"x"})");
    // Only the top level is looked at: the empty texts inside o and l stay, as do 0, false and
    // null. The output differs from the input just in the sorted keys.
    QTest::newRow("other types untouched")
        << QByteArray(R"({"n":0,"f":false,"z":null,"o":{"e":""},"l":[""]})")
        << QByteArray(R"({"f":false,"l":[""],"n":0,"o":{"e":""},"z":null})");
    // The content is a text that is not empty, so it stays as it is although the JSON inside holds
    // an empty name. The empty id beside it goes.
    QTest::newRow("content text not trimmed inside") << QByteArray(R"({"content":"{\"name\":\"\"}","id":""})")
                                                     << QByteArray(R"({"content":"{\"name\":\"\"}"})");
    // Arrays pass through whole; neither the empty text nor the object with an empty id is
    // touched.
    QTest::newRow("array unchanged") << QByteArray(R"([{"id":""},""])") << QByteArray(R"([{"id":""},""])");
    QTest::newRow("no body is an empty object") << QByteArray() << QByteArray("{}");
}

void TstServiceClient::prepareBody() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    // Starts as a JSON null, which is how the row without a body is handed to prepareBody.
    QJsonValue body;
    if (!in.isEmpty()) {
        const QJsonDocument d = QJsonDocument::fromJson(in);
        // A QJsonDocument holds either an array or an object, so the value is unpacked by kind
        // here and packed again the same way below before it is written as text.
        body = d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    const QJsonValue prepared = ServiceClient::prepareBody(body);
    const QJsonDocument doc =
        prepared.isArray() ? QJsonDocument(prepared.toArray()) : QJsonDocument(prepared.toObject());
    QCOMPARE(doc.toJson(QJsonDocument::Compact), out);
}

void TstServiceClient::requestWithoutTokenHasNoTokenHeader() {
    HttpPeer peer;
    ClientFixture f(peer.url());
    // Requests are held back until the token store has loaded, so the load is finished first and
    // the test sees only the request itself.
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.token(), QString());
    // Nothing is scripted for this peer; its default answer counts as a success.
    auto out = f.send(QStringLiteral("/api/alarm/query"), QJsonObject{{QStringLiteral("page"), 1}});
    QTRY_VERIFY(out->done);
    QVERIFY(out->ok);
    QCOMPARE(peer.requests().size(), 1);
    const auto& r = peer.requests().first();
    // With no token the header is left out entirely instead of being sent empty.
    QVERIFY(!r.hasHeader("x-user-token"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(f.notifier.toasts.isEmpty());
}

void TstServiceClient::postSendsJsonAndGetSendsNoBody() {
    HttpPeer peer;
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    // The empty on_state is removed on the way out, which is why the peer receives only the
    // category.
    auto post = f.send(QStringLiteral("/api/alarm/add"),
                       QJsonObject{{QStringLiteral("category"), QStringLiteral("0")},
                                   {QStringLiteral("on_state"), QString()}});
    // The first request is finished before the second is sent, so that index 0 is surely the POST
    // and index 1 the GET.
    QTRY_VERIFY(post->done);
    // A body is passed on purpose: for a GET it must not be sent. The query part of the path has
    // to reach the peer unchanged.
    auto get = f.send(QStringLiteral("/api/alarm/update?platform=linux&version=2.2.0"),
                      QJsonObject{{QStringLiteral("x"), 1}}, QStringLiteral("GET"));
    QTRY_VERIFY(get->done);
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.requests()[0].method, QByteArray("POST"));
    QCOMPARE(peer.requests()[0].target, QByteArray("/api/alarm/add"));
    QCOMPARE(peer.requests()[0].body, QByteArray(R"({"category":"0"})"));
    QCOMPARE(peer.requests()[1].method, QByteArray("GET"));
    QCOMPARE(peer.requests()[1].target, QByteArray("/api/alarm/update?platform=linux&version=2.2.0"));
    QVERIFY(peer.requests()[1].body.isEmpty());
    QCOMPARE(peer.requests()[1].headers.value("content-type"), QByteArray("application/json"));
}

void TstServiceClient::arrayBodyIsSentWhole() {
    HttpPeer peer;
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    // The body is an array at the top level and must not be turned into an object; the keys inside
    // come out sorted.
    const QJsonArray batch{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("display_order"), 2}}};
    auto out = f.send(QStringLiteral("/api/alarm/updateBatch"), batch);
    QTRY_VERIFY(out->done);
    QCOMPARE(peer.requests().first().body, QByteArray(R"([{"display_order":2,"id":"a"}])"));
}

// An empty toast column means that the user is shown nothing. The failure column is the exact text
// the caller receives and is not used for a successful row.
void TstServiceClient::answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("failure");

    QTest::newRow("200 retcode 0") << 200 << QByteArray(R"({"retcode":0,"msg":"","data":{"rows":[]}})")
                                   << true << QString() << QString();
    // The caller gets the whole answer written again as compact JSON, so msg comes before retcode
    // whatever order the service used.
    QTest::newRow("200 refusal") << 200 << QByteArray(R"({"retcode":3,"msg":"验证码不正确"})") << false
                                 << QStringLiteral("验证码不正确")
                                 << QStringLiteral(R"({"msg":"验证码不正确","retcode":3})");
    // Without a msg there is nothing to show, so the user sees the general network text while the
    // caller still gets the answer.
    QTest::newRow("refusal without msg")
        << 200 << QByteArray(R"({"retcode":3})") << false << kNetwork << QStringLiteral(R"({"retcode":3})");
    // The HTTP status is judged before the body: retcode 0 does not rescue a 500.
    QTest::newRow("500") << 500 << QByteArray(R"({"retcode":0})") << false << kNetwork
                         << QStringLiteral("HTTP status 500");
    QTest::newRow("404") << 404 << QByteArray("nope") << false << kNetwork
                         << QStringLiteral("HTTP status 404");
    // Status 201 is neither an HTTP error nor a success here. Retcode 0 gives no reason for a
    // message, so only the caller learns of it.
    QTest::newRow("201 retcode 0 is a quiet failure")
        << 201 << QByteArray(R"({"retcode":0,"data":{}})") << false << QString()
        << QStringLiteral(R"({"retcode":0,"data":{}})");
    QTest::newRow("201 refusal still shows")
        << 201 << QByteArray(R"({"retcode":7,"msg":"获取失败"})") << false << QStringLiteral("获取失败")
        << QStringLiteral(R"({"msg":"获取失败","retcode":7})");
    QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"retcode":0,)") << false << kNetwork
                                    << QStringLiteral("unreadable answer from the service");
    QTest::newRow("not JSON at all") << 200 << QByteArray("<html>hi</html>") << false << kNetwork
                                     << QStringLiteral("unreadable answer from the service");
    QTest::newRow("empty body") << 200 << QByteArray() << false << kNetwork
                                << QStringLiteral("unreadable answer from the service");
    QTest::newRow("no retcode") << 200 << QByteArray(R"({"msg":"","data":{}})") << false << kNetwork
                                << QStringLiteral("unreadable answer from the service");
    // The retcode has to be a JSON number; the text "0" is not converted.
    QTest::newRow("retcode as text") << 200 << QByteArray(R"({"retcode":"0"})") << false << kNetwork
                                     << QStringLiteral("unreadable answer from the service");
    // Cutting 0.5 down to an integer would give 0 and turn an unreadable answer into a success.
    QTest::newRow("retcode fractional") << 200 << QByteArray(R"({"retcode":0.5})") << false << kNetwork
                                        << QStringLiteral("unreadable answer from the service");
    // The answer must be an object at the top level, even if an array holds a valid one.
    QTest::newRow("top-level array") << 200 << QByteArray(R"([{"retcode":0}])") << false << kNetwork
                                     << QStringLiteral("unreadable answer from the service");
}

void TstServiceClient::answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, toast);
    QFETCH(QString, failure);
    HttpPeer peer;
    peer.script(status, body);
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    QTRY_VERIFY(out->done);
    QCOMPARE(out->ok, ok);
    // On success the caller gets the complete answer, retcode included, and not only its data
    // member.
    if (ok)
        QCOMPARE(out->body, QJsonDocument::fromJson(body).object());
    else
        QCOMPARE(out->failure, failure);
    if (toast.isEmpty()) {
        QVERIFY(f.notifier.toasts.isEmpty());
    } else {
        QCOMPARE(f.notifier.toasts.size(), 1);
        QCOMPARE(f.notifier.toasts[0].kind, QStringLiteral("error"));
        QCOMPARE(f.notifier.toasts[0].text, toast);
        QCOMPARE(f.notifier.toasts[0].ms, 3000);
    }
    // Ten seconds is well past the half-second delay of the login panel, so a panel wrongly
    // scheduled by one of these answers would have opened by now.
    f.clock.advance(10000);
    QCOMPARE(f.loginPanelShown, 0);
    // Every outcome, failures included, must take the request off the client's books.
    QCOMPARE(f.client->inFlight(), 0);
}

void TstServiceClient::refusalShowsTranslatedMessage() {
    HttpPeer peer;
    // Scripted answers are used up in order, one for each request, so the three rounds of the loop
    // meet the 401, the unknown message and the 500 in turn.
    peer.script(200, R"({"retcode":401,"msg":"登录失效"})");
    peer.script(200, R"({"retcode":9,"msg":"not a catalogue key"})");
    peer.script(500, "");
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    // Set before the requests, so that each message is looked up in this language when it is
    // shown.
    f.catalogue.setLanguage(QStringLiteral("zh-TW"));
    for (int i = 0; i < 3; ++i) {
        auto out = f.send(QStringLiteral("/api/alarm/query"));
        QTRY_VERIFY(out->done);
        QVERIFY(!out->ok);
    }
    QCOMPARE(f.notifier.toasts.size(), 3);
    QCOMPARE(f.notifier.toasts[0].text, QStringLiteral("登入失效"));
    // A text the catalogue does not know is shown as the service sent it.
    QCOMPARE(f.notifier.toasts[1].text, QStringLiteral("not a catalogue key"));
    QCOMPARE(f.notifier.toasts[2].text, QStringLiteral("網路異常，請重新請求網路!"));
}

void TstServiceClient::loginPanelOpensHalfASecondAfter401_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("toast");
    // A request without a token (a newcomer) and one whose token lapsed
    // both lead to the login panel, each with its own words.
    QTest::newRow("no token") << QByteArray(R"({"retcode":401,"msg":"请先登录"})") << QStringLiteral("zh-CN")
                              << QStringLiteral("请先登录");
    QTest::newRow("no token zh-TW") << QByteArray(R"({"retcode":401,"msg":"请先登录"})")
                                    << QStringLiteral("zh-TW") << QStringLiteral("請先登入");
    QTest::newRow("lapsed token") << QByteArray(R"({"retcode":401,"msg":"登录失效"})")
                                  << QStringLiteral("zh-CN") << QStringLiteral("登录失效");
    QTest::newRow("lapsed token zh-TW") << QByteArray(R"({"retcode":401,"msg":"登录失效"})")
                                        << QStringLiteral("zh-TW") << QStringLiteral("登入失效");
}

void TstServiceClient::loginPanelOpensHalfASecondAfter401() {
    QFETCH(QByteArray, body);
    QFETCH(QString, language);
    QFETCH(QString, toast);
    HttpPeer peer;
    peer.script(200, body);
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    f.catalogue.setLanguage(language);
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    QTRY_VERIFY(out->done);
    QVERIFY(!out->ok);
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, toast);
    // The message comes at once but the panel does not; both sides of the 500 ms limit are checked
    // below, closed at 499 and open one millisecond later.
    QCOMPARE(f.loginPanelShown, 0);
    f.clock.advance(499);
    QCOMPARE(f.loginPanelShown, 0);
    f.clock.advance(1);
    QCOMPARE(f.loginPanelShown, 1);
    // A full minute later the count is still 1, so the delay is a single shot and does not repeat.
    f.clock.advance(60000);
    QCOMPARE(f.loginPanelShown, 1);
}

void TstServiceClient::tokenRenewedOnAnyAnswerAndSentAfterwards() {
    // Six answers for six requests. Only those with status 200 and retcode 0 change the token: the
    // header sent with a refusal and the one sent with a 201 are ignored.
    HttpPeer peer;
    peer.script(200, R"({"retcode":0,"data":{}})", Headers{{"x-user-token", "tok-login"}});
    peer.script(200, R"({"retcode":0,"data":{"rows":[]}})"); // no header: token stays
    peer.script(200, R"({"retcode":0,"data":{"rows":[]}})", Headers{{"x-user-token", "tok-renewed"}});
    peer.script(200, R"({"retcode":2,"msg":"x"})", Headers{{"x-user-token", "tok-refused"}});
    peer.script(201, R"({"retcode":0})", Headers{{"x-user-token", "tok-201"}});
    peer.script(200, R"({"retcode":0})");
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    const QStringList paths{QStringLiteral("/api/alarm/user/loginWithCode"),
                            QStringLiteral("/api/alarm/query"),
                            QStringLiteral("/api/alarm/query"),
                            QStringLiteral("/api/alarm/query"),
                            QStringLiteral("/api/alarm/query"),
                            QStringLiteral("/api/alarm/query")};
    QStringList after;
    // One request at a time, noting the token after each answer. Requests sent together could
    // leave before an earlier answer had renewed the token.
    for (const QString& p : paths) {
        auto out = f.send(p);
        QTRY_VERIFY(out->done);
        after << f.tokens.token();
    }
    // Traced by answer: login sets tok-login, no header keeps it, the third sets tok-renewed, and
    // the last three leave that in place.
    QCOMPARE(after, (QStringList{QStringLiteral("tok-login"), QStringLiteral("tok-login"),
                                 QStringLiteral("tok-renewed"), QStringLiteral("tok-renewed"),
                                 QStringLiteral("tok-renewed"), QStringLiteral("tok-renewed")}));
    const auto& reqs = peer.requests();
    QVERIFY(!reqs[0].hasHeader("x-user-token"));
    QCOMPARE(reqs[1].headers.value("x-user-token"), QByteArray("tok-login"));
    // Request 3 is the first one sent after the renewal. Request 5 follows the refusal and the 201
    // and shows that neither of their tokens ever went out.
    QCOMPARE(reqs[3].headers.value("x-user-token"), QByteArray("tok-renewed"));
    QCOMPARE(reqs[5].headers.value("x-user-token"), QByteArray("tok-renewed"));

    // The renewed token is what the next start reads.
    QVERIFY(f.waitWrites());
    // A second store over the same storage and service starts with nothing in memory, so the token
    // it finds must have been written. The writes are awaited first because they finish in the
    // background.
    TokenStore again(f.storage, f.clock, f.service);
    QSignalSpy loaded(&again, &TokenStore::loaded);
    again.load();
    // The load may be complete before wait() begins, and waiting for a signal that has already
    // come would run into the limit. Hence isLoaded() is asked first.
    QVERIFY(again.isLoaded() || loaded.wait(15000));
    QCOMPARE(again.token(), QStringLiteral("tok-renewed"));
}

void TstServiceClient::unusableTokenHeaderIsNotStored_data() {
    QTest::addColumn<QByteArray>("value");
    // One byte over the limit. A token of exactly 4096 bytes is still accepted, as the end of the
    // test checks.
    QTest::newRow("longer than 4 KiB") << QByteArray(4097, 'a');
    // The literal is split because d, e and f are hexadecimal digits and would otherwise be read
    // as part of the \x01 escape.
    QTest::newRow("control character") << QByteArray("abc\x01"
                                                     "def");
    QTest::newRow("tab") << QByteArray("abc\tdef");
    QTest::newRow("non-ASCII") << QByteArray("abc\xc3\xa9");
}

void TstServiceClient::unusableTokenHeaderIsNotStored() {
    QFETCH(QByteArray, value);
    HttpPeer peer;
    // A usable token comes first, so the test can show that a bad header leaves the old token
    // alone instead of clearing it.
    peer.script(200, R"({"retcode":0})", Headers{{"x-user-token", "good"}});
    peer.script(200, R"({"retcode":0})", Headers{{"x-user-token", value}});
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    auto first = f.send(QStringLiteral("/api/alarm/user/loginWithCode"));
    QTRY_VERIFY(first->done);
    // Must be set before the message appears. It also works as a check, since QtTest fails the
    // test if the expected warning never comes.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^\\[request\\] ignored an unusable token header")));
    auto second = f.send(QStringLiteral("/api/alarm/query"));
    QTRY_VERIFY(second->done);
    QVERIFY(second->ok); // the answer itself is fine
    QCOMPARE(f.tokens.token(), QStringLiteral("good"));
    QVERIFY(f.waitWrites());
    // Nothing may be left in the fixture's storage under the header's name, not even the good
    // token that was accepted.
    QVERIFY(!f.storage.get(QStringLiteral("x-user-token")).has_value());
    // A 4096-byte token is still fine.
    QVERIFY(TokenStore::isAcceptable(QString(4096, QLatin1Char('b'))));
}

void TstServiceClient::noAnswerWithinTimeoutIsNetworkFailure() {
    HttpPeer peer;
    HttpPeer::Answer hang;
    hang.hang = true;
    peer.script(hang);
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    // The spy is in place before sending, so the arrival of the request cannot be missed.
    QSignalSpy received(&peer, &HttpPeer::received);
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    // Moving the fixture's clock does not move the network. Waiting here makes sure the time-out
    // hits a request that was really sent and not one still being connected.
    QVERIFY(received.wait(5000)); // the request is at the peer, which stays silent
    // The default limit is met exactly: nothing happens at 29999 ms and the request fails at 30000
    // ms.
    f.clock.advance(29999);
    QVERIFY(!out->done);
    f.clock.advance(1);
    // No QTRY is needed, since the time-out fires inside advance() and calls the caller back
    // before it returns.
    QVERIFY(out->done);
    QVERIFY(!out->ok);
    QCOMPARE(out->failure, QStringLiteral("timed out after 30000 ms"));
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, kNetwork);
    QCOMPARE(f.client->inFlight(), 0);
    QCOMPARE(f.loginPanelShown, 0);

    // A shorter configured time-out works the same way.
    HttpPeer::Answer hang2;
    hang2.hang = true;
    peer.script(hang2);
    // Set before the next request, which then fails after 200 ms on the fixture's clock.
    f.client->setTimeoutMs(200);
    auto quick = f.send(QStringLiteral("/api/alarm/query"));
    QVERIFY(received.wait(5000));
    f.clock.advance(200);
    QVERIFY(quick->done);
    QVERIFY(!quick->ok);
}

void TstServiceClient::refusedConnectionIsNetworkFailure() {
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // block, which leaves a port number that nobody listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    QVERIFY(f.loadTokens());
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    QTRY_VERIFY(out->done);
    QVERIFY(!out->ok);
    // Only the presence of a text is checked, because its wording is not part of what callers may
    // rely on; the user sees the fixed network text.
    QVERIFY(!out->failure.isEmpty());
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, kNetwork);
    QCOMPARE(f.tokens.token(), QString());
}

void TstServiceClient::requestsWaitForTheTokenLoad() {
    HttpPeer peer;
    // Plays the earlier run of the program: it stores the token and waits until it is written. Its
    // storage, clock and service are then reused by the fresh store below.
    ClientFixture seed(peer.url());
    QVERIFY(seed.loadTokens());
    QVERIFY(seed.tokens.setToken(QStringLiteral("tok-stored")));
    QVERIFY(seed.waitWrites());

    // A fresh start with the same credential store entry: the first request
    // goes out only once the stored token is known, and carries it.
    TokenStore tokens(seed.storage, seed.clock, seed.service);
    // The client is declared after its token store and is therefore destroyed before it.
    ServiceClient client(peer.url(), tokens, seed.bus, seed.catalogue, seed.clock, seed.notifier);
    bool done = false;
    // Nothing in this test calls load() on the new store, so the client itself has to start the
    // load and keep the request until it ends.
    client.post(QStringLiteral("/api/alarm/query"), QJsonObject(),
                [&done](const QJsonObject&) { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(tokens.isLoaded());
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests()[0].headers.value("x-user-token"), QByteArray("tok-stored"));
}

void TstServiceClient::requestsWaitForASlowCredentialStore() {
    // The store did not answer within the 10 s wait: the requests went out
    // without a token, got 401 and opened the login panel of a signed-in user.
    HttpPeer peer;
    HttpPeer::Answer ok;
    ok.body = R"({"retcode":0,"msg":"","data":{"rows":[]}})";
    // Bound to the path instead of scripted, so both requests get the same answer in whatever
    // order they arrive.
    peer.route("/api/alarm/query", ok);
    ClientFixture seed(peer.url());
    QVERIFY(seed.loadTokens());
    QVERIFY(seed.tokens.setToken(QStringLiteral("tok-stored")));
    QVERIFY(seed.waitWrites());

    TokenStore tokens(seed.storage, seed.clock, seed.service);
    ServiceClient client(peer.url(), tokens, seed.bus, seed.catalogue, seed.clock, seed.notifier);
    int done = 0;
    for (int i = 0; i < 2; ++i)
        client.post(QStringLiteral("/api/alarm/query"), QJsonObject(),
                    [&done](const QJsonObject&) { ++done; });
    // Passing the limit has to produce this warning and nothing more; the requests keep waiting.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^\\[login\\] the credential store has not answered")));
    // The event loop has not run since the two posts, so the store had no chance to answer.
    // Jumping the clock now makes it look slow without a real wait.
    seed.clock.advance(TokenStore::defaultLoadLimitMs);
    QVERIFY(!tokens.isLoaded());
    // Both requests are still held and count as in flight. Letting them go here would send them
    // without the stored token.
    QCOMPARE(client.inFlight(), 2);

    // The event loop runs again, the load completes, and both waiting requests go out.
    QTRY_COMPARE(done, 2);
    // Each request is sent exactly once; passing the limit must not have caused an extra attempt.
    QCOMPARE(peer.requests().size(), 2);
    for (const HttpPeer::Request& r : peer.requests())
        QCOMPARE(r.headers.value("x-user-token"), QByteArray("tok-stored"));
    // No message at all, so no request was refused for want of a token.
    QVERIFY(seed.notifier.toasts.isEmpty());
}

void TstServiceClient::invalidPathFailsWithoutSending() {
    HttpPeer peer;
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[request\\] refused request")));
    auto out = f.send(QStringLiteral("/healthz"));
    // A caller may rely on send() returning before its callback runs, even when the request is
    // refused on the spot. Otherwise the callback could meet a caller that is only half set up.
    QVERIFY(!out->done); // never synchronously
    QTRY_VERIFY(out->done);
    QVERIFY(!out->ok);
    QVERIFY(peer.requests().isEmpty());
}

void TstServiceClient::oversizedAnswerIsNetworkFailure() {
    HttpPeer peer;
    // The answer is valid JSON with retcode 0, so its size of just over 9 MiB is the only thing
    // that can make it fail.
    peer.script(200, R"({"retcode":0,"data":")" + QByteArray(9 * 1024 * 1024, 'x') + R"("})");
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    // Allows more than the default wait of QTRY_VERIFY because several megabytes have to pass
    // through the loopback connection.
    QTRY_VERIFY_WITH_TIMEOUT(out->done, 20000);
    QVERIFY(!out->ok);
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, kNetwork);
}

void TstServiceClient::redirectIsNotFollowed() {
    // Following it would hand the token to wherever it points.
    HttpPeer peer;
    // A second live peer as the target, so that a followed redirect would really arrive and be
    // recorded there.
    HttpPeer elsewhere;
    peer.script(302, "", Headers{{"Location", elsewhere.url().toString().toLatin1() + "/api/alarm/query"}});
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    // With a token in place, a followed request would have something to give away.
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-secret")));
    auto out = f.send(QStringLiteral("/api/alarm/query"));
    QTRY_VERIFY(out->done);
    QVERIFY(!out->ok);
    // A 302 ends the request like any other HTTP failure status.
    QCOMPARE(out->failure, QStringLiteral("HTTP status 302"));
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, kNetwork);
    // Gives a wrongly started second request the chance to go out before the other peer is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(elsewhere.requests().isEmpty());
}

void TstServiceClient::clientGoneWithRequestsInFlight() {
    HttpPeer peer;
    HttpPeer::Answer hang;
    hang.hang = true;
    // Every request to this peer stays open without an answer, so both are still running when the
    // client is destroyed.
    peer.setDefault(hang);
    ClientFixture f(peer.url());
    QVERIFY(f.loadTokens());
    QSignalSpy received(&peer, &HttpPeer::received);
    auto a = f.send(QStringLiteral("/api/alarm/query"));
    auto b = f.send(QStringLiteral("/api/alarm/query"));
    // Both requests have reached the peer before the client goes, so real open connections are
    // being torn down.
    QTRY_COMPARE(received.size(), 2);
    // Destroying the client drops its requests silently. The callbacks are not run with a failure,
    // since whoever passed them may be going away too.
    f.client.reset();
    // Goes past the 30 s limit twice over, so a time-out that outlived the client would fire here.
    f.clock.advance(60000);
    QCoreApplication::processEvents();
    QVERIFY(!a->done);
    QVERIFY(!b->done);
    QVERIFY(f.notifier.toasts.isEmpty());
    // No timer may stay behind in the clock, which outlives the client and would call into a
    // destroyed object.
    QCOMPARE(f.clock.pendingCount(), 0);
}

// Runs with a core application only, which is enough for network and timers and needs no display.
// The moc file follows because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstServiceClient)
#include "tst_service_client.moc"
