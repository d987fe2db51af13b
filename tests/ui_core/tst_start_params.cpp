// SPDX-License-Identifier: MIT
#include "ui/core/start_params.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brimbell;
using namespace Qt::StringLiterals;

class TestStartParams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodeComponent_data();
    void encodeComponent();
    void roundTripThroughAddress_data();
    void roundTripThroughAddress();
    void query_data();
    void query();
    void viewChoice_data();
    void viewChoice();
};

void TestStartParams::encodeComponent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("unreserved kept") << u"AZaz09-_.!~*'()"_s << u"AZaz09-_.!~*'()"_s;
    QTest::newRow("reserved") << u"a b&c%d/e?f=g+h#"_s << u"a%20b%26c%25d%2Fe%3Ff%3Dg%2Bh%23"_s;
    QTest::newRow("utf-8 upper-case hex") << u"闹钟"_s << u"%E9%97%B9%E9%92%9F"_s;
    QTest::newRow("json") << uR"({"a":1})"_s << u"%7B%22a%22%3A1%7D"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestStartParams::encodeComponent() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(percentEncodeComponent(text), encoded);
}

void TestStartParams::roundTripThroughAddress_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("percent and ampersand") << u"100% & more"_s;
    QTest::newRow("already encoded-looking") << u"%26 %25 %2B %zz"_s;
    QTest::newRow("plus and equals") << u"1+1=2 ?#"_s;
    QTest::newRow("chinese and emoji") << u"早上好 ☀️ 闹钟"_s;
}

void TestStartParams::roundTripThroughAddress() {
    // The popup manager builds the address; the popup decodes it once.
    QFETCH(QString, name);
    const QJsonObject record{{u"id"_s, 7}, {u"content"_s, QJsonObject{{u"name"_s, name}}}};
    const QString json = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    const QUrl address(u"qrc:/index.html?type=showAlarm&popup_id=lz1x2abcdefgh&data="_s +
                       percentEncodeComponent(json));
    QVERIFY(address.isValid());

    const StartParams params = StartParams::fromUrl(address);
    QCOMPARE(params.type, u"showAlarm"_s);
    QCOMPARE(params.popupId, u"lz1x2abcdefgh"_s);
    QVERIFY(params.hasData);
    QCOMPARE(params.data, json);
    const QJsonObject parsed = QJsonDocument::fromJson(params.data.toUtf8()).object();
    QCOMPARE(parsed[u"content"_s][u"name"_s].toString(), name);
    QVERIFY(!params.isMain());
}

void TestStartParams::query_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("hasType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasPopupId");
    QTest::addColumn<QString>("popupId");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QString>("data");

    QTest::newRow("main window") << QString() << false << QString() << false << QString() << false
                                 << QString();
    QTest::newRow("id without data") << u"?type=showAlarm&popup_id=abc"_s << true << u"showAlarm"_s << true
                                     << u"abc"_s << false << QString();
    QTest::newRow("empty values") << u"type=&popup_id=&data="_s << true << QString() << true << QString()
                                  << true << QString();
    QTest::newRow("name without =") << u"data&type=showPomodoro"_s << true << u"showPomodoro"_s << false
                                    << QString() << true << QString();
    QTest::newRow("first occurrence wins") << u"type=showPomodoro&type=showAlarm"_s << true
                                           << u"showPomodoro"_s << false << QString() << false << QString();
    QTest::newRow("plus is a blank, %2B a plus")
        << u"data=a+b%2Bc"_s << false << QString() << false << QString() << true << u"a b+c"_s;
    QTest::newRow("decoded once only")
        << u"data=%2526"_s << false << QString() << false << QString() << true << u"%26"_s;
    QTest::newRow("stray percent kept")
        << u"data=50%&popup_id=%zz%4"_s << false << QString() << true << u"%zz%4"_s << true << u"50%"_s;
    QTest::newRow("bad utf-8 replaced")
        << u"data=a%FFb"_s << false << QString() << false << QString() << true << u"a\uFFFDb"_s;
    QTest::newRow("encoded names") << u"typ%65=showAlarm"_s << true << u"showAlarm"_s << false << QString()
                                   << false << QString();
}

void TestStartParams::query() {
    QFETCH(QString, query);
    const StartParams params = StartParams::fromQuery(query);
    QTEST(params.hasType, "hasType");
    QTEST(params.type, "type");
    QTEST(params.hasPopupId, "hasPopupId");
    QTEST(params.popupId, "popupId");
    QTEST(params.hasData, "hasData");
    QTEST(params.data, "data");
}

void TestStartParams::viewChoice_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isMain");
    QTest::newRow("no query") << u"qrc:/index.html"_s << true;
    QTest::newRow("alarm") << u"qrc:/index.html?type=showAlarm"_s << false;
    QTest::newRow("pomodoro") << u"qrc:/index.html?type=showPomodoro&popup_id=x"_s << false;
    QTest::newRow("missed alarms") << u"qrc:/index.html?type=showMissed&popup_id=x"_s << false;
    QTest::newRow("unknown type") << u"qrc:/index.html?type=showSomething"_s << true;
    QTest::newRow("case matters") << u"qrc:/index.html?type=showalarm"_s << true;
}

void TestStartParams::viewChoice() {
    QFETCH(QString, address);
    QFETCH(bool, isMain);
    QCOMPARE(StartParams::fromUrl(QUrl(address)).isMain(), isMain);
}

QTEST_GUILESS_MAIN(TestStartParams)
#include "tst_start_params.moc"
