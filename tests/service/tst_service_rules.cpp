// SPDX-License-Identifier: MIT
// Rules the service and the desktop program must apply alike, checked
// against both sides' own code, and the service's pure helpers.
#include "service/account_address.h"
#include "service/client_address.h"
#include "service/refusals.h"
#include "service/service_config.h"
#include "ui/core/message_catalogue.h"
#include "ui/service/ad_settings.h"
#include "ui/service/views/login_panel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace brimbell {

class TstServiceRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneAddressRuleOnBothSides_data();
    void oneAddressRuleOnBothSides();
    void addressLengthIsTheServicesOwnLimit();
    void oneAdsRuleOnBothSides_data();
    void oneAdsRuleOnBothSides();
    void refusalsAreCatalogueKeys();
    void limitKeys_data();
    void limitKeys();
    void forwardedClient_data();
    void forwardedClient();
};

void TstServiceRules::oneAddressRuleOnBothSides_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // The two faults that made the sides disagree come first.
    QTest::newRow("final newline") << u"victim@example.com\n"_s << false;
    QTest::newRow("underscores") << u"a_b@my_host.com"_s << true;
    QTest::newRow("plain") << u"someone@example.com"_s << true;
    QTest::newRow("dots and digits") << u"first.last.2@mail.example.cn"_s << true;
    QTest::newRow("capitals") << u"Someone@Example.COM"_s << true;
    QTest::newRow("hyphen in domain") << u"ab@my-mail.de"_s << false;
    QTest::newRow("plus sign") << u"ab+tag@c.de"_s << false;
    QTest::newRow("no dot in domain") << u"someone@localhost"_s << false;
    QTest::newRow("two ats") << u"a@b@example.com"_s << false;
    QTest::newRow("leading dot") << u".ab@c.de"_s << false;
    QTest::newRow("two dots") << u"a..b@c.de"_s << false;
    QTest::newRow("trailing dot") << u"ab@c.de."_s << false;
    QTest::newRow("space") << u"a b@example.com"_s << false;
    QTest::newRow("carriage return") << u"a@example.com\r"_s << false;
    QTest::newRow("header injection") << u"a@example.com\r\nBcc: x@example.com"_s << false;
    QTest::newRow("tab") << u"a\t@example.com"_s << false;
    QTest::newRow("NUL") << u"a@example.com"_s + QChar(u'\0') << false;
    QTest::newRow("non-ASCII letter") << u"jörg@c.de"_s << false;
    QTest::newRow("full-width digit") << u"１@c.de"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("longest local part") << (QString(64, u'a') + u"@example.com"_s) << true;
}

void TstServiceRules::oneAddressRuleOnBothSides() {
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(AccountAddress::isValid(address), valid);
    QCOMPARE(LoginPanel::isValidAccount(address), valid);
    QCOMPARE(AccountAddress::normalized(address), valid ? address.toLower() : QString());
}

void TstServiceRules::addressLengthIsTheServicesOwnLimit() {
    // Mail systems take no longer address; the panel leaves that to the
    // service, whose refusal it shows.
    const QString longLocal = QString(65, u'a') + u"@example.com"_s;
    const QString longest = QString(64, u'a') + u'@' + QString(185, u'b') + u".com"_s;
    QCOMPARE(longest.size(), AccountAddress::maxChars);
    QVERIFY(AccountAddress::isValid(longest));
    QVERIFY(!AccountAddress::isValid(longest + u'm'));
    QVERIFY(!AccountAddress::isValid(longLocal));
    QVERIFY(LoginPanel::isValidAccount(longLocal));
}

void TstServiceRules::oneAdsRuleOnBothSides_data() {
    QTest::addColumn<QJsonObject>("ads");
    QTest::addColumn<bool>("valid");
    const QJsonArray one{u"https://ads.example.com/a"_s};
    QJsonArray twenty, twentyOne;
    for (int i = 0; i < 21; ++i) {
        const QString url = u"https://ads.example.com/%1"_s.arg(i);
        if (i < 20)
            twenty.append(url);
        twentyOne.append(url);
    }
    // The program cut pages past 20 silently; the service took any number.
    QTest::newRow("21 pages") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, twentyOne}} << false;
    QTest::newRow("20 pages") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, twenty}} << true;
    QTest::newRow("one page") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, one}} << true;
    QTest::newRow("height 0") << QJsonObject{{u"height"_s, 0}, {u"urls"_s, one}} << true;
    QTest::newRow("height 1000") << QJsonObject{{u"height"_s, 1000}, {u"urls"_s, one}} << true;
    QTest::newRow("height 1001") << QJsonObject{{u"height"_s, 1001}, {u"urls"_s, one}} << false;
    QTest::newRow("height fraction") << QJsonObject{{u"height"_s, 90.5}, {u"urls"_s, one}} << false;
    QTest::newRow("height negative") << QJsonObject{{u"height"_s, -1}, {u"urls"_s, one}} << false;
    QTest::newRow("height text") << QJsonObject{{u"height"_s, u"90"_s}, {u"urls"_s, one}} << false;
    QTest::newRow("no urls") << QJsonObject{{u"height"_s, 90}} << false;
    QTest::newRow("urls text") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, u"https://a.example/"_s}}
                               << false;
    QTest::newRow("page not web") << QJsonObject{{u"height"_s, 90},
                                                 {u"urls"_s, QJsonArray{u"https://a.example/"_s,
                                                                        u"file:///etc/passwd"_s}}}
                                  << false;
    QTest::newRow("page without host")
        << QJsonObject{{u"height"_s, 90}, {u"urls"_s, QJsonArray{u"https:///x"_s}}} << false;
    QTest::newRow("page number") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, QJsonArray{7}}} << false;
    QTest::newRow("http page") << QJsonObject{{u"height"_s, 90},
                                              {u"urls"_s, QJsonArray{u"http://a.example/x"_s}}}
                               << true;
    QTest::newRow("playSpeed 0") << QJsonObject{{u"height"_s, 90}, {u"urls"_s, one}, {u"playSpeed"_s, 0}}
                                 << true;
    QTest::newRow("playSpeed 5000") << QJsonObject{{u"height"_s, 90},
                                                   {u"urls"_s, one},
                                                   {u"playSpeed"_s, 5000}}
                                    << true;
    QTest::newRow("playSpeed negative")
        << QJsonObject{{u"height"_s, 90}, {u"urls"_s, one}, {u"playSpeed"_s, -1}} << false;
    QTest::newRow("playSpeed fraction")
        << QJsonObject{{u"height"_s, 90}, {u"urls"_s, one}, {u"playSpeed"_s, 2.5}} << false;
    QTest::newRow("playSpeed text") << QJsonObject{{u"height"_s, 90},
                                                   {u"urls"_s, one},
                                                   {u"playSpeed"_s, u"5000"_s}}
                                    << false;
}

void TstServiceRules::oneAdsRuleOnBothSides() {
    QFETCH(QJsonObject, ads);
    QFETCH(bool, valid);
    const QString refusal = ServiceConfig::checkAds(ads);
    QVERIFY2(refusal.isEmpty() == valid, qPrintable(refusal));
    const std::optional<AdSettings> applied = AdSettings::fromJson(ads);
    QCOMPARE(applied.has_value(), valid);
    if (applied)
        QCOMPARE(applied->urls.size(), ads.value(u"urls"_s).toArray().size());
}

void TstServiceRules::refusalsAreCatalogueKeys() {
    const QStringList refusals = Refusal::all();
    QVERIFY(refusals.contains(u"请求格式不正确"_s));
    MessageCatalogue cn(u"zh-CN"_s);
    MessageCatalogue tw(u"zh-TW"_s);
    for (const QString& msg : refusals) {
        QVERIFY2(cn.hasKey(msg), qPrintable(msg));
        QCOMPARE(cn.t(msg), msg);
        // The traditional form exists and is not the key left untranslated
        // (every refusal holds at least one character that differs).
        QVERIFY2(!tw.t(msg).isEmpty() && tw.t(msg) != msg, qPrintable(msg));
        // A key never carries a number.
        for (const QChar c : msg)
            QVERIFY2(!c.isDigit(), qPrintable(msg));
    }
    QCOMPARE(QSet<QString>(refusals.begin(), refusals.end()).size(), refusals.size());
}

void TstServiceRules::limitKeys_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::newRow("ipv4") << u"203.0.113.7"_s << u"203.0.113.7"_s;
    QTest::newRow("ipv6 counts its /64") << u"2001:db8:1:2:aaaa:bbbb:cccc:dddd"_s << u"2001:db8:1:2::/64"_s;
    QTest::newRow("other host of the /64") << u"2001:db8:1:2::1"_s << u"2001:db8:1:2::/64"_s;
    QTest::newRow("next /64") << u"2001:db8:1:3::1"_s << u"2001:db8:1:3::/64"_s;
    QTest::newRow("ipv4 mapped") << u"::ffff:198.51.100.4"_s << u"198.51.100.4"_s;
}

void TstServiceRules::limitKeys() {
    QFETCH(QString, address);
    QFETCH(QString, key);
    QCOMPARE(ClientAddress::limitKey(QHostAddress(address)), key);
}

void TstServiceRules::forwardedClient_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("forwardedFor");
    QTest::addColumn<QString>("client");
    QTest::newRow("trusted proxy") << u"10.0.0.2"_s << QByteArray("203.0.113.9") << u"203.0.113.9"_s;
    QTest::newRow("last hop counts") << u"10.0.0.2"_s << QByteArray("1.2.3.4, 203.0.113.9")
                                     << u"203.0.113.9"_s;
    QTest::newRow("untrusted peer") << u"198.51.100.1"_s << QByteArray("203.0.113.9") << u"198.51.100.1"_s;
    QTest::newRow("garbage") << u"10.0.0.2"_s << QByteArray("not an address") << u"10.0.0.2"_s;
    QTest::newRow("none") << u"10.0.0.2"_s << QByteArray() << u"10.0.0.2"_s;
}

void TstServiceRules::forwardedClient() {
    QFETCH(QString, peer);
    QFETCH(QByteArray, forwardedFor);
    QFETCH(QString, client);
    const QList<QHostAddress> trusted{QHostAddress(u"10.0.0.2"_s)};
    QCOMPARE(ClientAddress::resolve(QHostAddress(peer), forwardedFor, trusted), QHostAddress(client));
}

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::TstServiceRules)
#include "tst_service_rules.moc"
