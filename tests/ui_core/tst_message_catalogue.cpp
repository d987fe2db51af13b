// SPDX-License-Identifier: MIT
#include "ui/core/message_catalogue.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

using namespace brimbell;
using namespace Qt::StringLiterals;

namespace {

// Keys that are used but have no entry: they show unchanged in both languages.
const QStringList kPassThrough = {u"每天"_s, u"每月"_s, u"每年"_s, u"send me a letter"_s, u"a fool"_s};

// Chinese texts of the sources that are shown without the catalogue: parts
// that read the same in both scripts, values filled into placeholders, the
// names of the two languages and the tray's own pair, and the service's mail.
const QStringList kShownAsIs = {
    u"打开"_s,
    u"打開"_s,
    u"退出"_s,
    u"大陆简体"_s,
    u"台灣正體"_s,
    u"我想"_s,
    u"最小化"_s,
    u"更多操作"_s,
    u"一次"_s,
    u"月末"_s,
    u"每月月末"_s,
    u"月的"_s,
    u"哪天："_s,
    u"哪月："_s,
    u"是否："_s,
    u"秒钟"_s,
    u"节次"_s,
    u"时间"_s,
    u"课程表.xlsx"_s,
    u"一二三四五六日"_s,
    u"一"_s,
    u"二"_s,
    u"三"_s,
    u"四"_s,
    u"五"_s,
    u"六"_s,
    u"日"_s,
    u"%1年%2月"_s,
    u"显示闹钟失败:"_s,
    u"\\u3000甲\\u3000"_s,
    u"\\u3000乙\\u3000"_s,
    u"\\u3000丙\\u3000"_s,
    u"\\u3000丁\\u3000"_s,
};

// Keys of the catalogue's fixed set that no code shows today.
const QStringList kKeptUnused = {
    u"选择"_s,     u"删除确认"_s,         u"获取失败"_s,         u"登录失败"_s,
    u"添加失败"_s, u"使用内置默认模板"_s, u"使用已上传的模板"_s, u"课程表设置"_s,
    u"节次："_s,   u"请选择节次"_s,       u"好番茄"_s,           u"坏番茄"_s,
};

// Characters that only the simplified script writes; a traditional text
// holding one shows the simplified form in zh-TW.
const QString kSimplifiedOnly =
    u"户邮联钟闹设删确关启动录验码获请输网络历课么选铃统农数复级导载传态专坏这没认务记过频错误时间节实应为发败给见鸥纯乐虫猫鸡鹭岗莺须换账号热声"_s;

// One .ts file of the catalogue: key -> translation, and what is wrong with it.
struct TsFile {
    QHash<QString, QString> texts;
    QStringList problems;
};

TsFile readTs(const QString& path) {
    TsFile ts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.problems << u"cannot read "_s + path;
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            const QString type = xml.attributes().value(u"type"_s).toString();
            const QString text = xml.readElementText();
            if (!type.isEmpty())
                ts.problems << u"\""_s + source + u"\" is "_s + type;
            else if (text.isEmpty())
                ts.problems << u"\""_s + source + u"\" has no text"_s;
            if (ts.texts.contains(source))
                ts.problems << u"\""_s + source + u"\" twice"_s;
            ts.texts.insert(source, text);
        }
    }
    if (xml.hasError())
        ts.problems << path + u": "_s + xml.errorString();
    return ts;
}

// The program's C++ sources below the given folders of the source tree.
QStringList sourceFiles(const QString& root, const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) {
        QDirIterator it(root + u'/' + folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
    }
    out.sort();
    return out;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool holdsChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

class TestMessageCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { root_ = qEnvironmentVariable("BRIMBELL_SOURCE_DIR"); }
    void bothLanguagesHoldEveryKey();
    void traditionalTextsUseTraditionalCharacters();
    void traditionalCases_data();
    void traditionalCases();
    void keysWithoutEntryShowUnchanged();
    void placeholdersFilledAfterTranslation();
    void switchingLogsAndSignals();
    void unknownLanguageFallsBack();
    void cataloguesAreIndependent();
    void qtOwnTextsFollowTheMainCatalogue();
    void everyKeyTheCodeUsesIsInTheCatalogue();
    void everyChineseTextOfTheSourcesIsAKey();
    void everyKeyIsUsed();

private:
    QString root_;
};

// The catalogue's keys, the sources of the traditional-Chinese .ts file and
// the built translations are one and the same set; no text is missing or
// unfinished. Simplified Chinese is the keys' own language: it has no file.
void TestMessageCatalogue::bothLanguagesHoldEveryKey() {
    if (root_.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    MessageCatalogue cn(u"zh-CN"_s);
    MessageCatalogue tw(u"zh-TW"_s);
    const QStringList keys = cn.keys();
    QVERIFY(!keys.isEmpty());
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()); // no key twice
    const QSet<QString> keySet(keys.begin(), keys.end());
    {
        const QString language = u"zh_TW"_s;
        const TsFile ts = readTs(root_ + u"/ui/core/i18n/brimbell_"_s + language + u".ts"_s);
        QVERIFY2(ts.problems.isEmpty(), qPrintable(language + u": "_s + ts.problems.join(u"; "_s)));
        const QList<QString> sources = ts.texts.keys();
        const QSet<QString> sourceSet(sources.begin(), sources.end());
        QStringList missing;
        for (const QString& key : keys) {
            if (!sourceSet.contains(key))
                missing << key;
        }
        QStringList stale;
        for (const QString& source : sources) {
            if (!keySet.contains(source))
                stale << source;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(language + u" lacks: "_s + missing.join(u", "_s)));
        QVERIFY2(stale.isEmpty(), qPrintable(language + u" holds no key: "_s + stale.join(u", "_s)));
        for (const QString& key : keys) {
            const QString text = ts.texts.value(key);
            QCOMPARE(tw.t(key), text); // the built translation is this file's
            QCOMPARE(cn.t(key), key);  // simplified Chinese shows the key itself
        }
    }
}

void TestMessageCatalogue::traditionalTextsUseTraditionalCharacters() {
    MessageCatalogue tw(u"zh-TW"_s);
    QStringList simplified;
    for (const QString& key : tw.keys()) {
        const QString text = tw.t(key);
        for (const QChar c : text) {
            if (kSimplifiedOnly.contains(c)) {
                simplified << key + u" -> "_s + text;
                break;
            }
        }
    }
    QVERIFY2(simplified.isEmpty(), qPrintable(simplified.join(u'\n')));
    // The list itself catches what it should.
    QVERIFY(kSimplifiedOnly.contains(u'钟') && !kSimplifiedOnly.contains(u'鐘'));
}

void TestMessageCatalogue::traditionalCases_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("zhTW");
    QTest::newRow("settings") << u"设置"_s << u"設定"_s;
    QTest::newRow("login") << u"登录"_s << u"登入"_s;
    QTest::newRow("script") << u"脚本："_s << u"指令碼："_s;
    QTest::newRow("export") << u"导出模板"_s << u"匯出範本"_s;
    QTest::newRow("import") << u"导入失败"_s << u"導入失敗"_s;
    QTest::newRow("week with 週") << u"周一"_s << u"週一"_s;
    QTest::newRow("every week") << u"每周"_s << u"每週"_s;
    QTest::newRow("product name") << u"Brimbell"_s << u"Brimbell"_s;
    QTest::newRow("quit question") << u"确定要退出Brimbell吗？"_s << u"確定要退出Brimbell嗎？"_s;
    QTest::newRow("rare bird") << u"小䴙䴘"_s << u"小鷿鷈"_s;
}

void TestMessageCatalogue::traditionalCases() {
    QFETCH(QString, key);
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.t(key), key);
    catalogue.setLanguage(u"zh-TW"_s);
    QTEST(catalogue.t(key), "zhTW");
    catalogue.setLanguage(u"zh-CN"_s);
    QCOMPARE(catalogue.t(key), key);
}

void TestMessageCatalogue::keysWithoutEntryShowUnchanged() {
    MessageCatalogue cn(u"zh-CN"_s);
    MessageCatalogue tw(u"zh-TW"_s);
    const QStringList texts =
        kPassThrough + QStringList{u"账号不存在"_s, u"server says: 设置 failed"_s, QString()};
    for (const QString& text : texts) {
        QVERIFY(!cn.hasKey(text));
        QCOMPARE(cn.t(text), text);
        QCOMPARE(tw.t(text), text);
    }
}

void TestMessageCatalogue::placeholdersFilledAfterTranslation() {
    MessageCatalogue tw(u"zh-TW"_s);
    const QString key = u"第一行第{col}列应为「{name}」，实际为「{actual}」"_s;
    QCOMPARE(tw.t(key, {{u"col"_s, u"3"_s}, {u"name"_s, u"周二"_s}, {u"actual"_s, u"星期二"_s}}),
             u"第一行第3列應為「周二」，實際為「星期二」"_s); // values are not translated
    QCOMPARE(tw.t(u"专注了{time}！"_s, {{u"time"_s, u"25分钟"_s}}), u"專注了25分钟！"_s);
    MessageCatalogue cn;
    QCOMPARE(cn.t(u"休息{time}"_s, {{u"time"_s, u"05:00"_s}}), u"休息05:00"_s);
    // A value holding a placeholder is not expanded again; unnamed ones stay.
    QCOMPARE(cn.t(u"第一行第{col}列应为「{name}」"_s, {{u"col"_s, u"{name}"_s}}),
             u"第一行第{name}列应为「{name}」"_s);
    // Without values the placeholders show as they are.
    QCOMPARE(tw.t(u"休息了{time}！"_s), u"休息了{time}！"_s);
    // Placeholders of a text without entry are filled too.
    QCOMPARE(cn.t(u"{a}+{b}"_s, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}), u"1+2"_s);
}

void TestMessageCatalogue::switchingLogsAndSignals() {
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    QSignalSpy spy(&catalogue, &MessageCatalogue::languageChanged);
    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-TW zh-CN");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-TW");
    catalogue.setLanguage(u"zh-TW"_s);
    QCOMPARE(catalogue.language(), u"zh-TW"_s);
    QCOMPARE(catalogue.t(u"设置"_s), u"設定"_s); // at once
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), u"zh-TW"_s);
    QCOMPARE(catalogue.locale().script(), QLocale::TraditionalHanScript);

    {
        // Setting the language in force again says nothing at all.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
        catalogue.setLanguage(u"zh-TW"_s);
        qInstallMessageHandler(previous);
        QCOMPARE(lines, QStringList());
    }
    QCOMPARE(spy.count(), 1); // nothing changed

    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-CN zh-TW");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-CN");
    catalogue.setLanguage(u"zh-CN"_s);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(catalogue.t(u"设置"_s), u"设置"_s);
    QCOMPARE(catalogue.locale().script(), QLocale::SimplifiedHanScript);
}

void TestMessageCatalogue::unknownLanguageFallsBack() {
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language en - using zh-CN");
    MessageCatalogue catalogue(u"en"_s);
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    catalogue.setLanguage(u"zh-TW"_s);
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language zh-HK - using zh-CN");
    catalogue.setLanguage(u"zh-HK"_s);
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    QCOMPARE(catalogue.t(u"登录"_s), u"登录"_s);
}

void TestMessageCatalogue::cataloguesAreIndependent() {
    // Each window's catalogue has its own translator; nothing is app-wide.
    MessageCatalogue main;
    MessageCatalogue popup;
    main.setLanguage(u"zh-TW"_s);
    QCOMPARE(main.t(u"闹钟"_s), u"鬧鐘"_s);
    QCOMPARE(popup.t(u"闹钟"_s), u"闹钟"_s);
    QCOMPARE(QCoreApplication::translate("Catalogue", "闹钟"), u"闹钟"_s);
}

void TestMessageCatalogue::qtOwnTextsFollowTheMainCatalogue() {
    const auto save = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    QCOMPARE(save(), u"Save"_s);
    {
        MessageCatalogue popup(u"zh-TW"_s); // a popup's catalogue leaves Qt alone
        QCOMPARE(save(), u"Save"_s);

        MessageCatalogue main;
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), u"保存"_s);
        main.setLanguage(u"zh-TW"_s);
        QCOMPARE(save(), u"儲存"_s);
        main.setLanguage(u"zh-CN"_s);
        QCOMPARE(save(), u"保存"_s);
        main.setInstallsQtTranslations(false);
        QCOMPARE(save(), u"Save"_s);
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), u"保存"_s);
    }
    QCOMPARE(save(), u"Save"_s); // removed with the catalogue
}

void TestMessageCatalogue::everyKeyTheCodeUsesIsInTheCatalogue() {
    // Scans the program's sources for catalogue lookups with a literal key.
    if (root_.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    static const QRegularExpression call(
        uR"re((?:\.|->)t\(\s*(?:QStringLiteral\(\s*|QString::fromUtf8\(\s*)?u?"((?:[^"\\]|\\.)*)")re"_s);
    MessageCatalogue catalogue;
    QStringList unknown;
    int found = 0;
    for (const QString& path : sourceFiles(root_, {u"ui"_s, u"app"_s, u"host"_s})) {
        const QString text = readText(path);
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            ++found;
            if (!catalogue.hasKey(key) && !kPassThrough.contains(key))
                unknown << path.mid(root_.size() + 1) + u": \""_s + key + u'"';
        }
    }
    QVERIFY(found > 0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
    qInfo("catalogue lookups checked: %d", found);
}

// Keys also travel in variables: titles of drawers and dialogs, tabs, sound
// and weekday names, the service's refusals shown as toasts. So every Chinese
// string literal of the program (and of the service's refusals) is a key,
// or one of the few texts shown as they are. Log lines ("[tag] ...") and
// patterns are not shown.
void TestMessageCatalogue::everyChineseTextOfTheSourcesIsAKey() {
    if (root_.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    QStringList files = sourceFiles(root_, {u"ui"_s, u"app"_s, u"host"_s});
    files << root_ + u"/service/refusals.h"_s << root_ + u"/service/refusals.cpp"_s;
    MessageCatalogue catalogue;
    QStringList unknown;
    int found = 0;
    for (const QString& path : std::as_const(files)) {
        if (path.endsWith(u"/ui/core/message_catalogue.cpp"_s))
            continue;
        const QStringList lines = readText(path).split(u'\n');
        for (const QString& line : lines) {
            if (line.trimmed().startsWith(u"//"_s))
                continue;
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const QString text = m.next().captured(1);
                if (!holdsChinese(text) || text.startsWith(u'[') || text.contains(u"\\\\"_s))
                    continue;
                ++found;
                if (!catalogue.hasKey(text) && !kPassThrough.contains(text) && !kShownAsIs.contains(text))
                    unknown << path.mid(root_.size() + 1) + u": \""_s + text + u'"';
            }
        }
    }
    QVERIFY(found > 0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
}

// A key no source names is dead weight in the catalogue and its .ts file.
void TestMessageCatalogue::everyKeyIsUsed() {
    if (root_.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    QString sources;
    for (const QString& path : sourceFiles(root_, {u"ui"_s, u"app"_s, u"host"_s, u"service"_s})) {
        if (!path.endsWith(u"/ui/core/message_catalogue.cpp"_s))
            sources += readText(path);
    }
    MessageCatalogue catalogue;
    QStringList unused;
    for (const QString& key : catalogue.keys()) {
        if (!sources.contains(u'"' + key + u'"') && !kKeptUnused.contains(key))
            unused << key;
    }
    QVERIFY2(unused.isEmpty(), qPrintable(unused.join(u", "_s)));
    for (const QString& key : kKeptUnused) {
        QVERIFY2(catalogue.hasKey(key), qPrintable(key));
        QVERIFY2(!sources.contains(u'"' + key + u'"'), qPrintable(key + u" is used now"_s));
    }
}

QTEST_GUILESS_MAIN(TestMessageCatalogue)
#include "tst_message_catalogue.moc"
