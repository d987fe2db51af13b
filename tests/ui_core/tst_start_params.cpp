// SPDX-License-Identifier: MIT
#include "ui/core/start_params.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brimbell;

// Checks how text is percent-encoded for a window's address and how the query of such an address
// is read back into a type, a popup id and data. Qt Test runs each slot once for every row its
// companion _data slot adds, and the slot picks the columns up by name, so names and types must
// agree within a pair. The round-trip test joins both halves: what the encoder writes must come
// out of the reader unchanged. The last pair checks which addresses stand for the main window.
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
    QTest::newRow("unreserved kept") << QStringLiteral("AZaz09-_.!~*'()")
                                     << QStringLiteral("AZaz09-_.!~*'()");
    // A blank becomes %20, and a literal plus must become %2B, because the reader turns a bare
    // plus into a blank.
    QTest::newRow("reserved") << QStringLiteral("a b&c%d/e?f=g+h#")
                              << QStringLiteral("a%20b%26c%25d%2Fe%3Ff%3Dg%2Bh%23");
    // Each character is three UTF-8 bytes, escaped one by one: the first gives E9 97 B9, the
    // second E9 92 9F. The comparison is exact, so lower-case hex digits would fail.
    QTest::newRow("utf-8 upper-case hex") << QStringLiteral("闹钟") << QStringLiteral("%E9%97%B9%E9%92%9F");
    QTest::newRow("json") << QStringLiteral(R"({"a":1})") << QStringLiteral("%7B%22a%22%3A1%7D");
    QTest::newRow("empty") << QString() << QString();
}

void TestStartParams::encodeComponent() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(percentEncodeComponent(text), encoded);
}

void TestStartParams::roundTripThroughAddress_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("percent and ampersand") << QStringLiteral("100% & more");
    // The percent sign itself has to be escaped: %26 travels as %2526 and comes back as %26 after
    // one decoding. A second decoding would turn it into an ampersand.
    QTest::newRow("already encoded-looking") << QStringLiteral("%26 %25 %2B %zz");
    QTest::newRow("plus and equals") << QStringLiteral("1+1=2 ?#");
    QTest::newRow("chinese and emoji") << QStringLiteral("早上好 ☀️ 闹钟");
}

void TestStartParams::roundTripThroughAddress() {
    // The popup manager builds the address; the popup decodes it once.
    QFETCH(QString, name);
    const QJsonObject record{{QStringLiteral("id"), 7},
                             {QStringLiteral("content"), QJsonObject{{QStringLiteral("name"), name}}}};
    const QString json = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Only the JSON needs encoding, as the fixed values hold no reserved characters. Left raw, the
    // ampersand in "100% & more" would end the data value early.
    const QUrl address(QStringLiteral("qrc:/index.html?type=showAlarm&popup_id=lz1x2abcdefgh&data=") +
                       percentEncodeComponent(json));
    QVERIFY(address.isValid());

    const StartParams params = StartParams::fromUrl(address);
    QCOMPARE(params.type, QStringLiteral("showAlarm"));
    QCOMPARE(params.popupId, QStringLiteral("lz1x2abcdefgh"));
    QVERIFY(params.hasData);
    QCOMPARE(params.data, json);
    // Text that is not valid JSON gives a null document and so an empty object, which makes the
    // name comparison fail rather than crash.
    const QJsonObject parsed = QJsonDocument::fromJson(params.data.toUtf8()).object();
    QCOMPARE(parsed[QStringLiteral("content")][QStringLiteral("name")].toString(), name);
    QVERIFY(!params.isMain());
}

// The has… columns tell a name that is absent from one that is present with an empty value. The
// texts can't show this, since QString compares null and empty as equal. The values of a row must
// be streamed in the order of the columns.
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
    // A leading question mark is accepted here, while the following rows do without it.
    QTest::newRow("id without data") << QStringLiteral("?type=showAlarm&popup_id=abc") << true
                                     << QStringLiteral("showAlarm") << true << QStringLiteral("abc") << false
                                     << QString();
    QTest::newRow("empty values") << QStringLiteral("type=&popup_id=&data=") << true << QString() << true
                                  << QString() << true << QString();
    QTest::newRow("name without =") << QStringLiteral("data&type=showPomodoro") << true
                                    << QStringLiteral("showPomodoro") << false << QString() << true
                                    << QString();
    QTest::newRow("first occurrence wins")
        << QStringLiteral("type=showPomodoro&type=showAlarm") << true << QStringLiteral("showPomodoro")
        << false << QString() << false << QString();
    // The plus has to be replaced before or while the escapes are decoded; done afterwards, the
    // plus that came from %2B would become a blank too.
    QTest::newRow("plus is a blank, %2B a plus") << QStringLiteral("data=a+b%2Bc") << false << QString()
                                                 << false << QString() << true << QStringLiteral("a b+c");
    // %25 gives a percent sign, which leaves %26 as the final text.
    QTest::newRow("decoded once only") << QStringLiteral("data=%2526") << false << QString() << false
                                       << QString() << true << QStringLiteral("%26");
    // A percent sign without two hex digits after it stays as it is, whether at the end of a
    // value, before other letters or cut short as in %4. The parameters around it are still read.
    QTest::newRow("stray percent kept") << QStringLiteral("data=50%&popup_id=%zz%4") << false << QString()
                                        << true << QStringLiteral("%zz%4") << true << QStringLiteral("50%");
    QTest::newRow("bad utf-8 replaced") << QStringLiteral("data=a%FFb") << false << QString() << false
                                        << QString() << true << QStringLiteral("a\uFFFDb");
    // %65 is the letter e, so names are decoded before they are matched.
    QTest::newRow("encoded names") << QStringLiteral("typ%65=showAlarm") << true
                                   << QStringLiteral("showAlarm") << false << QString() << false << QString();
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

// An address counts as the main window unless its type is exactly one of the three popup types.
// The popup id plays no part: the alarm row has none and is still a popup.
void TestStartParams::viewChoice_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isMain");
    QTest::newRow("no query") << QStringLiteral("qrc:/index.html") << true;
    QTest::newRow("alarm") << QStringLiteral("qrc:/index.html?type=showAlarm") << false;
    QTest::newRow("pomodoro") << QStringLiteral("qrc:/index.html?type=showPomodoro&popup_id=x") << false;
    QTest::newRow("missed alarms") << QStringLiteral("qrc:/index.html?type=showMissed&popup_id=x") << false;
    QTest::newRow("unknown type") << QStringLiteral("qrc:/index.html?type=showSomething") << true;
    QTest::newRow("case matters") << QStringLiteral("qrc:/index.html?type=showalarm") << true;
}

void TestStartParams::viewChoice() {
    QFETCH(QString, address);
    QFETCH(bool, isMain);
    QCOMPARE(StartParams::fromUrl(QUrl(address)).isMain(), isMain);
}

QTEST_GUILESS_MAIN(TestStartParams)
#include "tst_start_params.moc"
