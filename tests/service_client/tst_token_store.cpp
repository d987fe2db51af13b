// SPDX-License-Identifier: MIT
// The access token at rest: in the credential store when one answers (run
// inside the fixtures' D-Bus session with an unlocked Secret Service), in
// local storage with one warning when none does (the same executable run with
// DBUS_SESSION_BUS_ADDRESS pointing nowhere; see CMakeLists.txt).
#include "tests/support/client_fixture.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QtTest>

using namespace brimbell;

namespace {
const QString kKey = QStringLiteral("x-user-token");
const QString kAccount = QStringLiteral("loginAccount");

bool loadStore(TokenStore& store) {
    QSignalSpy spy(&store, &TokenStore::loaded);
    store.load();
    return store.isLoaded() || spy.wait(15000);
}

bool fileContains(const QString& path, const QByteArray& needle) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(needle);
}

// Warnings that are ours must not carry the token; record them all.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void recordMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

// With a credential store.
class TstTokenStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void acceptable_data();
    void acceptable();
    void storeKeepsTokenOutOfLocalStorage();
    void storeAdoptsALeftOverLocalCopy();
    void tokenSetBeforeTheLoadWins();
    void unacceptableStoredTokenIsIgnored();
    void slowStoreIsWaitedFor();
    void accountTravelsWithTheToken_data();
    void accountTravelsWithTheToken();
    void anEntryWithoutItsAccountTakesTheLocalOne();
};

void TstTokenStore::slowStoreIsWaitedFor() {
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.loadTokens());
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-in-store")));
    QVERIFY(f.waitWrites());

    // The store is slower than the wait limit (say, an unlock prompt): that
    // is said once, and the load waits for its answer instead of going on
    // from local storage, which holds no token.
    TokenStore slow(f.storage, f.clock, f.service);
    slow.setLoadLimitMs(3000);
    QTest::ignoreMessage(
        QtWarningMsg, "[login] the credential store has not answered within 3000 ms; requests wait for it");
    QSignalSpy loaded(&slow, &TokenStore::loaded);
    slow.load();
    f.clock.advance(3000);
    QVERIFY(!slow.isLoaded());
    QCOMPARE(slow.backend(), TokenStore::Backend::Pending);
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(slow.backend(), TokenStore::Backend::CredentialStore);
    QCOMPARE(slow.token(), QStringLiteral("tok-in-store"));
    QVERIFY(!f.storage.get(kKey).has_value());
}

void TstTokenStore::accountTravelsWithTheToken_data() {
    QTest::addColumn<QString>("localBefore"); // "loginAccount" of the new folder; null: missing
    QTest::newRow("signed in, then a fresh app-data folder") << QString();
    QTest::newRow("local storage names another account") << QStringLiteral("other@example.com");
    QTest::newRow("local storage agrees") << QStringLiteral("me@example.com");
}

void TstTokenStore::accountTravelsWithTheToken() {
    QFETCH(QString, localBefore);
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.loadTokens());
    // A login: the answer delivers the token, then the panel stores the account.
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-me")));
    QVERIFY(f.storage.set(kAccount, QStringLiteral("me@example.com")));
    QCOMPARE(f.tokens.account(), QStringLiteral("me@example.com"));
    QVERIFY(f.waitWrites());

    // The next start finds a new local storage (a fresh folder, or the old
    // file set aside as corrupt) but the same credential store.
    QTemporaryDir otherDir;
    LocalStorage fresh(otherDir.path());
    if (!localBefore.isNull())
        QVERIFY(fresh.set(kAccount, localBefore));
    QSignalSpy changes(&fresh, &LocalStorage::changed);
    TokenStore again(fresh, f.clock, f.service);
    QString accountWhenLoaded;
    connect(&again, &TokenStore::loaded, this, [&] { accountWhenLoaded = fresh.value(kAccount); });
    QVERIFY(loadStore(again));
    QCOMPARE(again.token(), QStringLiteral("tok-me"));
    QCOMPARE(again.account(), QStringLiteral("me@example.com"));
    // Set before the waiting requests go out, so their answers are cached
    // under the right account.
    QCOMPARE(accountWhenLoaded, QStringLiteral("me@example.com"));
    QCOMPARE(fresh.value(kAccount), QStringLiteral("me@example.com"));
    QCOMPARE(changes.count(), localBefore == QLatin1String("me@example.com") ? 0 : 1);
}

void TstTokenStore::anEntryWithoutItsAccountTakesTheLocalOne() {
    // An entry written before the account was kept with the token holds the
    // bare token: the account local storage names is bound to it.
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    {
        auto* job = new QKeychain::WritePasswordJob(f.service);
        job->setAutoDelete(true);
        job->setKey(kKey);
        job->setTextData(QStringLiteral("tok-bare"));
        QSignalSpy done(job, &QKeychain::Job::finished);
        job->start();
        QVERIFY(done.wait(15000));
    }
    QVERIFY(f.storage.set(kAccount, QStringLiteral("me@example.com")));
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.token(), QStringLiteral("tok-bare"));
    QCOMPARE(f.tokens.account(), QStringLiteral("me@example.com"));
    QVERIFY(f.waitWrites());

    QTemporaryDir otherDir;
    LocalStorage fresh(otherDir.path());
    TokenStore again(fresh, f.clock, f.service);
    QVERIFY(loadStore(again));
    QCOMPARE(again.token(), QStringLiteral("tok-bare"));
    QCOMPARE(fresh.value(kAccount), QStringLiteral("me@example.com"));
}

// Without one (run with the bus pointing nowhere).
class TstTokenFallback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fallbackUsesLocalStorageAndWarnsOnce();
    void onlyAFailedStoreCountsAsAbsent();
};

static void resetMessages() {
    g_messages.clear();
    if (!g_previous)
        g_previous = qInstallMessageHandler(recordMessages);
}
void TstTokenStore::init() {
    resetMessages();
}
void TstTokenFallback::init() {
    resetMessages();
}

void TstTokenStore::acceptable_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << QStringLiteral("eyJhbGciOi.J9-_~") << true;
    QTest::newRow("4096") << QString(4096, QLatin1Char('x')) << true;
    QTest::newRow("4097") << QString(4097, QLatin1Char('x')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("newline") << QStringLiteral("ab\ncd") << false;
    QTest::newRow("carriage return") << QStringLiteral("ab\rcd") << false;
    QTest::newRow("nul") << QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")) << false;
    QTest::newRow("delete") << QString(QStringLiteral("ab") + QChar(0x7f)) << false;
    QTest::newRow("non-ASCII") << QStringLiteral("töken") << false;
}

void TstTokenStore::acceptable() {
    QFETCH(QString, token);
    QFETCH(bool, ok);
    QCOMPARE(TokenStore::isAcceptable(token), ok);
}

void TstTokenStore::storeKeepsTokenOutOfLocalStorage() {
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.backend(), TokenStore::Backend::CredentialStore);
    QCOMPARE(f.tokens.token(), QString());

    const QString secret = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
    QVERIFY(f.tokens.setToken(secret));
    QCOMPARE(f.tokens.token(), secret);
    QVERIFY(f.waitWrites());
    QCOMPARE(f.tokens.backend(), TokenStore::Backend::CredentialStore);
    QVERIFY(!f.storage.get(kKey).has_value());
    QVERIFY(!fileContains(f.storage.filePath(), secret.toLatin1()));

    TokenStore again(f.storage, f.clock, f.service);
    QVERIFY(loadStore(again));
    QCOMPARE(again.token(), secret);
    for (const QString& m : std::as_const(g_messages))
        QVERIFY2(!m.contains(secret), qPrintable(m));
}

void TstTokenStore::storeAdoptsALeftOverLocalCopy() {
    // A copy left in clear text by a run without a credential store moves
    // into the store and leaves local storage.
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.storage.set(kKey, QStringLiteral("tok-left-over")));
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.token(), QStringLiteral("tok-left-over"));
    QVERIFY(f.waitWrites());
    QVERIFY(!f.storage.get(kKey).has_value());

    TokenStore again(f.storage, f.clock, f.service);
    QVERIFY(loadStore(again));
    QCOMPARE(again.token(), QStringLiteral("tok-left-over"));
}

void TstTokenStore::tokenSetBeforeTheLoadWins() {
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.loadTokens());
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-old")));
    QVERIFY(f.waitWrites());

    TokenStore fresh(f.storage, f.clock, f.service);
    QSignalSpy spy(&fresh, &TokenStore::loaded);
    fresh.load();
    QVERIFY(fresh.setToken(QStringLiteral("tok-new"))); // a login answered before the store did
    QVERIFY(fresh.isLoaded() || spy.wait(15000));
    QCOMPARE(fresh.token(), QStringLiteral("tok-new"));
    QVERIFY(QTest::qWaitFor([&fresh] { return !fresh.isWriting(); }, 15000));

    TokenStore third(f.storage, f.clock, f.service);
    QVERIFY(loadStore(third));
    QCOMPARE(third.token(), QStringLiteral("tok-new"));
}

void TstTokenStore::unacceptableStoredTokenIsIgnored() {
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.storage.set(kKey, QStringLiteral("bad\ntoken")));
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.token(), QString());
    QVERIFY(!f.tokens.setToken(QString(5000, QLatin1Char('y'))));
    QCOMPARE(f.tokens.token(), QString());
}

void TstTokenFallback::fallbackUsesLocalStorageAndWarnsOnce() {
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.loadTokens());
    QCOMPARE(f.tokens.backend(), TokenStore::Backend::LocalStorage);
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-one")));
    QVERIFY(f.tokens.setToken(QStringLiteral("tok-two")));
    QCOMPARE(f.storage.get(kKey).value_or(QString()), QStringLiteral("tok-two"));
    QFile file(f.storage.filePath());
    QCOMPARE(file.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    TokenStore again(f.storage, f.clock, f.service);
    QVERIFY(loadStore(again));
    QCOMPARE(again.token(), QStringLiteral("tok-two"));

    int warnings = 0;
    for (const QString& m : std::as_const(g_messages)) {
        QVERIFY2(!m.contains(QLatin1String("tok-")), qPrintable(m));
        if (m.startsWith(QLatin1String("[login] no credential store answered")))
            ++warnings;
    }
    QCOMPARE(warnings, 2); // one per store: f's and again's
}

void TstTokenFallback::onlyAFailedStoreCountsAsAbsent() {
    // The wait limit runs on the injected clock: passing it costs no real
    // time and changes nothing; the store's failure is what decides.
    ClientFixture f(QUrl(QStringLiteral("http://127.0.0.1:1")));
    QVERIFY(f.storage.set(kKey, QStringLiteral("tok-kept")));
    QVERIFY(f.storage.set(kAccount, QStringLiteral("me@example.com")));
    f.tokens.setLoadLimitMs(5000);
    QSignalSpy spy(&f.tokens, &TokenStore::loaded);
    f.tokens.load();
    QVERIFY(!f.tokens.isLoaded()); // the store answers in a later turn at the earliest
    f.clock.advance(5000);
    QVERIFY(!f.tokens.isLoaded());
    QVERIFY(spy.wait(15000));
    QCOMPARE(f.tokens.backend(), TokenStore::Backend::LocalStorage);
    QCOMPARE(f.tokens.token(), QStringLiteral("tok-kept"));
    QCOMPARE(f.tokens.account(), QStringLiteral("me@example.com"));
    QCOMPARE(spy.size(), 1);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.removeAll(QStringLiteral("--fallback")) > 0) {
        TstTokenFallback t;
        return QTest::qExec(&t, args);
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        qCritical("this test needs a D-Bus session with an unlocked Secret Service (scripts/fixtures.sh)");
        return 1;
    }
    TstTokenStore t;
    return QTest::qExec(&t, args);
}
#include "tst_token_store.moc"
