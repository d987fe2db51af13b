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

namespace brimbell {

// Most tests here are tables: Qt Test runs a function once for each row of the _data function of
// the same name. Where a rule exists on both sides, one expected value is held against the
// service's code and the program's code, so a change to either side alone fails. The tests share
// no state and need no running service.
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

// The column names and types must match the QFETCH calls in the test. A row marked true must be
// accepted by both sides, so an address on which they differ by design cannot stand here.
void TstServiceRules::oneAddressRuleOnBothSides_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // The two faults that made the sides disagree come first.
    QTest::newRow("final newline") << QStringLiteral("victim@example.com\n") << false;
    // Underscores are accepted before the at sign and in the domain alike.
    QTest::newRow("underscores") << QStringLiteral("a_b@my_host.com") << true;
    QTest::newRow("plain") << QStringLiteral("someone@example.com") << true;
    QTest::newRow("dots and digits") << QStringLiteral("first.last.2@mail.example.cn") << true;
    QTest::newRow("capitals") << QStringLiteral("Someone@Example.COM") << true;
    // The shared rule is narrower than what mail itself permits: a hyphen in the domain and a plus
    // sign are both refused, and these two rows pin that down.
    QTest::newRow("hyphen in domain") << QStringLiteral("ab@my-mail.de") << false;
    QTest::newRow("plus sign") << QStringLiteral("ab+tag@c.de") << false;
    QTest::newRow("no dot in domain") << QStringLiteral("someone@localhost") << false;
    QTest::newRow("two ats") << QStringLiteral("a@b@example.com") << false;
    QTest::newRow("leading dot") << QStringLiteral(".ab@c.de") << false;
    QTest::newRow("two dots") << QStringLiteral("a..b@c.de") << false;
    QTest::newRow("trailing dot") << QStringLiteral("ab@c.de.") << false;
    QTest::newRow("space") << QStringLiteral("a b@example.com") << false;
    // Control characters are refused wherever they stand. A line break let through could start a
    // new header line if the address were written into a mail.
    QTest::newRow("carriage return") << QStringLiteral("a@example.com\r") << false;
    QTest::newRow("header injection") << QStringLiteral("a@example.com\r\nBcc: x@example.com") << false;
    QTest::newRow("tab") << QStringLiteral("a\t@example.com") << false;
    // A QString stores its length, so the NUL is a real 14th character after the 13 of the
    // address, not an end mark.
    QTest::newRow("NUL") << QStringLiteral("a@example.com") + QChar(u'\0') << false;
    // This letter and the full-width digit below count as letter and digit in Unicode, so a check
    // by QChar class would let them through; the rule takes ASCII only.
    QTest::newRow("non-ASCII letter") << QStringLiteral("jörg@c.de") << false;
    QTest::newRow("full-width digit") << QStringLiteral("１@c.de") << false;
    QTest::newRow("empty") << QString() << false;
    // 64 characters before the at sign is the longest both sides accept; with 65 they part ways,
    // which addressLengthIsTheServicesOwnLimit() covers.
    QTest::newRow("longest local part") << (QString(64, u'a') + QStringLiteral("@example.com")) << true;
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
    const QString longLocal = QString(65, u'a') + QStringLiteral("@example.com");
    // 64 + 1 + 185 + 4 = 254 characters, with the local part at its own limit too.
    const QString longest = QString(64, u'a') + u'@' + QString(185, u'b') + QStringLiteral(".com");
    // Ties the built address to the constant: if maxChars changes, this fails first, and the
    // checks below would no longer sit on the edge.
    QCOMPARE(longest.size(), AccountAddress::maxChars);
    QVERIFY(AccountAddress::isValid(longest));
    // One letter more changes only the length, from 254 to 255, so nothing but the total limit can
    // refuse it.
    QVERIFY(!AccountAddress::isValid(longest + u'm'));
    // At 77 characters this is far below the total limit, so it is the 65-character local part
    // that is refused.
    QVERIFY(!AccountAddress::isValid(longLocal));
    QVERIFY(LoginPanel::isValidAccount(longLocal));
}

// Each row is a complete settings object that differs from a valid one in a single point, so a
// failing row names the rule that broke.
void TstServiceRules::oneAdsRuleOnBothSides_data() {
    QTest::addColumn<QJsonObject>("ads");
    QTest::addColumn<bool>("valid");
    const QJsonArray one{QStringLiteral("https://ads.example.com/a")};
    QJsonArray twenty, twentyOne;
    for (int i = 0; i < 21; ++i) {
        const QString url = QStringLiteral("https://ads.example.com/%1").arg(i);
        // The first list gets pages 0 to 19 and the second 0 to 20, so the two differ only by the
        // page that crosses the limit.
        if (i < 20)
            twenty.append(url);
        twentyOne.append(url);
    }
    // The program cut pages past 20 silently; the service took any number.
    QTest::newRow("21 pages") << QJsonObject{{QStringLiteral("height"), 90},
                                             {QStringLiteral("urls"), twentyOne}}
                              << false;
    QTest::newRow("20 pages") << QJsonObject{{QStringLiteral("height"), 90}, {QStringLiteral("urls"), twenty}}
                              << true;
    QTest::newRow("one page") << QJsonObject{{QStringLiteral("height"), 90}, {QStringLiteral("urls"), one}}
                              << true;
    // Heights 0 and 1000 are both allowed: the range includes its ends, and 1001 and -1 lie just
    // outside.
    QTest::newRow("height 0") << QJsonObject{{QStringLiteral("height"), 0}, {QStringLiteral("urls"), one}}
                              << true;
    QTest::newRow("height 1000") << QJsonObject{{QStringLiteral("height"), 1000},
                                                {QStringLiteral("urls"), one}}
                                 << true;
    QTest::newRow("height 1001") << QJsonObject{{QStringLiteral("height"), 1001},
                                                {QStringLiteral("urls"), one}}
                                 << false;
    // JSON has one number type, so a fraction must be refused explicitly rather than cut down to
    // 90.
    QTest::newRow("height fraction") << QJsonObject{{QStringLiteral("height"), 90.5},
                                                    {QStringLiteral("urls"), one}}
                                     << false;
    QTest::newRow("height negative") << QJsonObject{{QStringLiteral("height"), -1},
                                                    {QStringLiteral("urls"), one}}
                                     << false;
    // Text is not converted, even when it reads as a valid number.
    QTest::newRow("height text") << QJsonObject{{QStringLiteral("height"), QStringLiteral("90")},
                                                {QStringLiteral("urls"), one}}
                                 << false;
    QTest::newRow("no urls") << QJsonObject{{QStringLiteral("height"), 90}} << false;
    QTest::newRow("urls text") << QJsonObject{{QStringLiteral("height"), 90},
                                              {QStringLiteral("urls"), QStringLiteral("https://a.example/")}}
                               << false;
    // One bad page refuses the whole object, even beside a good one; it is not dropped from the
    // list.
    QTest::newRow("page not web") << QJsonObject{{QStringLiteral("height"), 90},
                                                 {QStringLiteral("urls"),
                                                  QJsonArray{QStringLiteral("https://a.example/"),
                                                             QStringLiteral("file:///etc/passwd")}}}
                                  << false;
    // This has an accepted scheme but an empty host, so checking the scheme alone would let it
    // through.
    QTest::newRow("page without host")
        << QJsonObject{{QStringLiteral("height"), 90},
                       {QStringLiteral("urls"), QJsonArray{QStringLiteral("https:///x")}}}
        << false;
    QTest::newRow("page number") << QJsonObject{{QStringLiteral("height"), 90},
                                                {QStringLiteral("urls"), QJsonArray{7}}}
                                 << false;
    QTest::newRow("http page") << QJsonObject{{QStringLiteral("height"), 90},
                                              {QStringLiteral("urls"),
                                               QJsonArray{QStringLiteral("http://a.example/x")}}}
                               << true;
    // playSpeed is optional, as the valid rows above do without it; when present it must be a
    // whole number of at least 0.
    QTest::newRow("playSpeed 0") << QJsonObject{{QStringLiteral("height"), 90},
                                                {QStringLiteral("urls"), one},
                                                {QStringLiteral("playSpeed"), 0}}
                                 << true;
    QTest::newRow("playSpeed 5000") << QJsonObject{{QStringLiteral("height"), 90},
                                                   {QStringLiteral("urls"), one},
                                                   {QStringLiteral("playSpeed"), 5000}}
                                    << true;
    QTest::newRow("playSpeed negative") << QJsonObject{{QStringLiteral("height"), 90},
                                                       {QStringLiteral("urls"), one},
                                                       {QStringLiteral("playSpeed"), -1}}
                                        << false;
    QTest::newRow("playSpeed fraction") << QJsonObject{{QStringLiteral("height"), 90},
                                                       {QStringLiteral("urls"), one},
                                                       {QStringLiteral("playSpeed"), 2.5}}
                                        << false;
    QTest::newRow("playSpeed text") << QJsonObject{{QStringLiteral("height"), 90},
                                                   {QStringLiteral("urls"), one},
                                                   {QStringLiteral("playSpeed"), QStringLiteral("5000")}}
                                    << false;
}

// checkAds() answers with the reason for a refusal, or an empty string when the object is
// accepted, while fromJson() answers with an empty optional for a refusal. Both are reduced to yes
// or no and compared with the same column.
void TstServiceRules::oneAdsRuleOnBothSides() {
    QFETCH(QJsonObject, ads);
    QFETCH(bool, valid);
    const QString refusal = ServiceConfig::checkAds(ads);
    QVERIFY2(refusal.isEmpty() == valid, qPrintable(refusal));
    const std::optional<AdSettings> applied = AdSettings::fromJson(ads);
    QCOMPARE(applied.has_value(), valid);
    // Accepting is not enough: the program must also keep each page, so the row with 20 pages has
    // to give 20 urls.
    if (applied)
        QCOMPARE(applied->urls.size(), ads.value(QStringLiteral("urls")).toArray().size());
}

void TstServiceRules::refusalsAreCatalogueKeys() {
    const QStringList refusals = Refusal::all();
    // One known refusal must be present, since an empty list would pass the loop below without
    // checking anything.
    QVERIFY(refusals.contains(QStringLiteral("请求格式不正确")));
    MessageCatalogue cn(QStringLiteral("zh-CN"));
    MessageCatalogue tw(QStringLiteral("zh-TW"));
    for (const QString& msg : refusals) {
        QVERIFY2(cn.hasKey(msg), qPrintable(msg));
        // The simplified Chinese text is itself the key, so looking it up must give it back
        // unchanged.
        QCOMPARE(cn.t(msg), msg);
        // The traditional form exists and is not the key left untranslated
        // (every refusal holds at least one character that differs).
        QVERIFY2(!tw.t(msg).isEmpty() && tw.t(msg) != msg, qPrintable(msg));
        // A key never carries a number.
        for (const QChar c : msg)
            QVERIFY2(!c.isDigit(), qPrintable(msg));
    }
    // A set drops repeats, so equal sizes mean that no refusal is listed twice.
    QCOMPARE(QSet<QString>(refusals.begin(), refusals.end()).size(), refusals.size());
}

void TstServiceRules::limitKeys_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::newRow("ipv4") << QStringLiteral("203.0.113.7") << QStringLiteral("203.0.113.7");
    // Only the first four groups count, and the last 64 bits are dropped. A host can commonly pick
    // those bits itself, so a key made of the full address would change with each pick.
    QTest::newRow("ipv6 counts its /64")
        << QStringLiteral("2001:db8:1:2:aaaa:bbbb:cccc:dddd") << QStringLiteral("2001:db8:1:2::/64");
    QTest::newRow("other host of the /64")
        << QStringLiteral("2001:db8:1:2::1") << QStringLiteral("2001:db8:1:2::/64");
    // Differs from the rows above only in the fourth group, the last one inside the prefix, and so
    // must get a key of its own.
    QTest::newRow("next /64") << QStringLiteral("2001:db8:1:3::1") << QStringLiteral("2001:db8:1:3::/64");
    // A mapped address gets the same key as its plain IPv4 form. Cut as IPv6, all mapped addresses
    // would fall into one /64 and share a single key.
    QTest::newRow("ipv4 mapped") << QStringLiteral("::ffff:198.51.100.4") << QStringLiteral("198.51.100.4");
}

void TstServiceRules::limitKeys() {
    QFETCH(QString, address);
    QFETCH(QString, key);
    QCOMPARE(ClientAddress::limitKey(QHostAddress(address)), key);
}

// Each row gives the address of the direct connection, the forwarding header it sent, and the
// address that must be taken as the client.
void TstServiceRules::forwardedClient_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("forwardedFor");
    QTest::addColumn<QString>("client");
    QTest::newRow("trusted proxy") << QStringLiteral("10.0.0.2") << QByteArray("203.0.113.9")
                                   << QStringLiteral("203.0.113.9");
    // A proxy appends the address it saw itself, so only the last entry comes from the trusted
    // peer; what stands before it was already in the request.
    QTest::newRow("last hop counts") << QStringLiteral("10.0.0.2") << QByteArray("1.2.3.4, 203.0.113.9")
                                     << QStringLiteral("203.0.113.9");
    // The header is ignored when the peer is not in the trusted list, since any client can send
    // one.
    QTest::newRow("untrusted peer") << QStringLiteral("198.51.100.1") << QByteArray("203.0.113.9")
                                    << QStringLiteral("198.51.100.1");
    // An unreadable or absent header falls back to the peer's own address, so there is still a
    // client address to work with.
    QTest::newRow("garbage") << QStringLiteral("10.0.0.2") << QByteArray("not an address")
                             << QStringLiteral("10.0.0.2");
    QTest::newRow("none") << QStringLiteral("10.0.0.2") << QByteArray() << QStringLiteral("10.0.0.2");
}

void TstServiceRules::forwardedClient() {
    QFETCH(QString, peer);
    QFETCH(QByteArray, forwardedFor);
    QFETCH(QString, client);
    // Only this one proxy is trusted; the table relies on it, as the peer of the "untrusted peer"
    // row must stay outside the list.
    const QList<QHostAddress> trusted{QHostAddress(QStringLiteral("10.0.0.2"))};
    QCOMPARE(ClientAddress::resolve(QHostAddress(peer), forwardedFor, trusted), QHostAddress(client));
}

} // namespace brimbell

// No widget is created, since LoginPanel is used only through a static function, so the test runs
// without a display.
QTEST_GUILESS_MAIN(brimbell::TstServiceRules)
#include "tst_service_rules.moc"
