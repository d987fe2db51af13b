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

namespace {

// Keys that are used but have no entry: they show unchanged in both languages.
const QStringList kPassThrough = {QStringLiteral("每天"), QStringLiteral("每月"), QStringLiteral("每年"),
                                  QStringLiteral("send me a letter"), QStringLiteral("a fool")};

// Chinese texts of the sources that are shown without the catalogue: parts
// that read the same in both scripts, values filled into placeholders, the
// names of the two languages and the tray's own pair, and the service's mail.
const QStringList kShownAsIs = {
    QStringLiteral("打开"),
    QStringLiteral("打開"),
    QStringLiteral("退出"),
    QStringLiteral("大陆简体"),
    QStringLiteral("台灣正體"),
    QStringLiteral("我想"),
    QStringLiteral("最小化"),
    QStringLiteral("更多操作"),
    QStringLiteral("一次"),
    QStringLiteral("月末"),
    QStringLiteral("每月月末"),
    QStringLiteral("月的"),
    QStringLiteral("哪天："),
    QStringLiteral("哪月："),
    QStringLiteral("是否："),
    QStringLiteral("秒钟"),
    QStringLiteral("节次"),
    QStringLiteral("时间"),
    QStringLiteral("课程表.xlsx"),
    QStringLiteral("一二三四五六日"),
    QStringLiteral("一"),
    QStringLiteral("二"),
    QStringLiteral("三"),
    QStringLiteral("四"),
    QStringLiteral("五"),
    QStringLiteral("六"),
    QStringLiteral("日"),
    QStringLiteral("%1年%2月"),
    QStringLiteral("显示闹钟失败:"),
    QStringLiteral("\\u3000甲\\u3000"),
    QStringLiteral("\\u3000乙\\u3000"),
    QStringLiteral("\\u3000丙\\u3000"),
    QStringLiteral("\\u3000丁\\u3000"),
};

// Keys of the catalogue's fixed set that no code shows today.
const QStringList kKeptUnused = {
    QStringLiteral("选择"),
    QStringLiteral("删除确认"),
    QStringLiteral("获取失败"),
    QStringLiteral("登录失败"),
    QStringLiteral("添加失败"),
    QStringLiteral("使用内置默认模板"),
    QStringLiteral("使用已上传的模板"),
    QStringLiteral("课程表设置"),
    QStringLiteral("节次："),
    QStringLiteral("请选择节次"),
    QStringLiteral("好番茄"),
    QStringLiteral("坏番茄"),
};

// Characters that only the simplified script writes; a traditional text
// holding one shows the simplified form in zh-TW.
const QString kSimplifiedOnly =
    QStringLiteral("户邮联钟闹设删确关启动录验码获请输网络历课么选铃统农数复级导载传态专坏这没认务记过频错误"
                   "时间节实应为发败给见鸥纯乐虫猫鸡鹭岗莺须换账号热声");

// One .ts file of the catalogue: key -> translation, and what is wrong with it.
struct TsFile {
    // Keyed by source text. A repeated source overwrites the earlier translation, so the
    // repetition has to be noted before the insert.
    QHash<QString, QString> texts;
    // Sentences ready for a failure message. When the list is empty, the file was read to its end
    // and each entry has a finished, non-empty and unique translation.
    QStringList problems;
};

// Walks the XML as a stream and remembers the latest source text until its translation follows, so
// it relies on source standing before translation in each message. It does not stop at a bad entry
// but collects all the problems, so one test run shows them together.
TsFile readTs(const QString& path) {
    TsFile ts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.problems << QStringLiteral("cannot read ") + path;
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString source;
    // Also ends at malformed XML, because the reader counts an error as the end. That is why
    // hasError is asked after the loop.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            // Taken before the text: readElementText moves the reader on to the end tag, where the
            // attributes are no longer available. A type such as "unfinished" is reported as:
            // "key" is unfinished.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString text = xml.readElementText();
            if (!type.isEmpty())
                ts.problems << QStringLiteral("\"") + source + QStringLiteral("\" is ") + type;
            else if (text.isEmpty())
                ts.problems << QStringLiteral("\"") + source + QStringLiteral("\" has no text");
            if (ts.texts.contains(source))
                ts.problems << QStringLiteral("\"") + source + QStringLiteral("\" twice");
            ts.texts.insert(source, text);
        }
    }
    if (xml.hasError())
        ts.problems << path + QStringLiteral(": ") + xml.errorString();
    return ts;
}

// The program's C++ sources below the given folders of the source tree.
QStringList sourceFiles(const QString& root, const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) {
        // The paths found begin with root and a slash, which the tests cut off again with
        // mid(root_.size() + 1) to print short names. A folder that does not exist simply yields
        // nothing.
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
    }
    // QDirIterator promises no order; sorting keeps failure lists the same from run to run.
    out.sort();
    return out;
}

// An unreadable file gives an empty string, just like an empty file. The scans that use it
// therefore count what they found and fail at zero.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One Han character is enough. Full-width punctuation such as "：" belongs to no single script and
// does not count, so a literal made only of such marks is passed over.
bool holdsChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

// Checks the texts of MessageCatalogue in two ways. Some tests drive catalogue objects directly:
// lookup, placeholders, switching, fallback and Qt's own texts. The others compare the key list
// with files of the source tree, namely the .ts file and the string literals in the C++ code, in
// both directions: what the code shows must be a key, and a key must be used. Those need root_ and
// are skipped without it.
class TestMessageCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Without the variable root_ stays empty, which the tests that
    // read source files take as the sign to skip.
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
    MessageCatalogue cn(QStringLiteral("zh-CN"));
    MessageCatalogue tw(QStringLiteral("zh-TW"));
    const QStringList keys = cn.keys();
    // With no keys at all, the loops below would have nothing to compare and would pass.
    QVERIFY(!keys.isEmpty());
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()); // no key twice
    const QSet<QString> keySet(keys.begin(), keys.end());
    {
        const QString language = QStringLiteral("zh_TW");
        const TsFile ts =
            readTs(root_ + QStringLiteral("/ui/core/i18n/brimbell_") + language + QStringLiteral(".ts"));
        // Comes before the comparisons because a repeated source has collapsed into one hash entry
        // by now and could no longer be noticed there.
        QVERIFY2(ts.problems.isEmpty(),
                 qPrintable(language + QStringLiteral(": ") + ts.problems.join(QStringLiteral("; "))));
        const QList<QString> sources = ts.texts.keys();
        const QSet<QString> sourceSet(sources.begin(), sources.end());
        // Keys without a translation are collected here, translations without a key in stale
        // below. Only when both lists are empty are the two sets equal.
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
        QVERIFY2(missing.isEmpty(),
                 qPrintable(language + QStringLiteral(" lacks: ") + missing.join(QStringLiteral(", "))));
        QVERIFY2(stale.isEmpty(),
                 qPrintable(language + QStringLiteral(" holds no key: ") + stale.join(QStringLiteral(", "))));
        for (const QString& key : keys) {
            // Cannot be the empty default of value(), since the check for missing keys has already
            // passed.
            const QString text = ts.texts.value(key);
            QCOMPARE(tw.t(key), text); // the built translation is this file's
            QCOMPARE(cn.t(key), key);  // simplified Chinese shows the key itself
        }
    }
}

void TestMessageCatalogue::traditionalTextsUseTraditionalCharacters() {
    MessageCatalogue tw(QStringLiteral("zh-TW"));
    QStringList simplified;
    // Looks at what the catalogue shows, not at the .ts file, so it also runs without the source
    // tree.
    for (const QString& key : tw.keys()) {
        const QString text = tw.t(key);
        for (const QChar c : text) {
            if (kSimplifiedOnly.contains(c)) {
                simplified << key + QStringLiteral(" -> ") + text;
                // One report for each text is enough, however many simplified characters it holds.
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
    // Here and in several rows below the wording itself differs: converting 设置 character by
    // character would give 設置, not 設定. These rows pin the chosen words.
    QTest::newRow("settings") << QStringLiteral("设置") << QStringLiteral("設定");
    QTest::newRow("login") << QStringLiteral("登录") << QStringLiteral("登入");
    QTest::newRow("script") << QStringLiteral("脚本：") << QStringLiteral("指令碼：");
    QTest::newRow("export") << QStringLiteral("导出模板") << QStringLiteral("匯出範本");
    // Import takes 導入 although export takes 匯出, so neither text can be derived from the other.
    QTest::newRow("import") << QStringLiteral("导入失败") << QStringLiteral("導入失敗");
    QTest::newRow("week with 週") << QStringLiteral("周一") << QStringLiteral("週一");
    QTest::newRow("every week") << QStringLiteral("每周") << QStringLiteral("每週");
    QTest::newRow("product name") << QStringLiteral("Brimbell") << QStringLiteral("Brimbell");
    QTest::newRow("quit question") << QStringLiteral("确定要退出Brimbell吗？")
                                   << QStringLiteral("確定要退出Brimbell嗎？");
    // Characters outside the everyday range must survive the build of the translations and the
    // lookup.
    QTest::newRow("rare bird") << QStringLiteral("小䴙䴘") << QStringLiteral("小鷿鷈");
}

void TestMessageCatalogue::traditionalCases() {
    QFETCH(QString, key);
    // A default-constructed catalogue starts in simplified Chinese, where the key is its own text.
    // The row is then checked in zh-TW and again after switching back, so nothing of the other
    // language may linger.
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.t(key), key);
    catalogue.setLanguage(QStringLiteral("zh-TW"));
    // QTEST compares with the column of that name in the current data row.
    QTEST(catalogue.t(key), "zhTW");
    catalogue.setLanguage(QStringLiteral("zh-CN"));
    QCOMPARE(catalogue.t(key), key);
}

void TestMessageCatalogue::keysWithoutEntryShowUnchanged() {
    MessageCatalogue cn(QStringLiteral("zh-CN"));
    MessageCatalogue tw(QStringLiteral("zh-TW"));
    // The sentence with 设置 inside shows that a text is looked up as a whole: a key within a longer
    // text is not translated.
    const QStringList texts =
        kPassThrough +
        QStringList{QStringLiteral("账号不存在"), QStringLiteral("server says: 设置 failed"), QString()};
    for (const QString& text : texts) {
        // If one of these texts ever becomes a key, this fails and the list has to be changed.
        QVERIFY(!cn.hasKey(text));
        QCOMPARE(cn.t(text), text);
        QCOMPARE(tw.t(text), text);
    }
}

void TestMessageCatalogue::placeholdersFilledAfterTranslation() {
    MessageCatalogue tw(QStringLiteral("zh-TW"));
    // The key is looked up with its placeholders still in it, and the values go into the
    // translated text. Filled in first, 第一行第3列 would match no key.
    const QString key = QStringLiteral("第一行第{col}列应为「{name}」，实际为「{actual}」");
    QCOMPARE(tw.t(key, {{QStringLiteral("col"), QStringLiteral("3")},
                        {QStringLiteral("name"), QStringLiteral("周二")},
                        {QStringLiteral("actual"), QStringLiteral("星期二")}}),
             QStringLiteral("第一行第3列應為「周二」，實際為「星期二」")); // values are not translated
    QCOMPARE(tw.t(QStringLiteral("专注了{time}！"), {{QStringLiteral("time"), QStringLiteral("25分钟")}}),
             QStringLiteral("專注了25分钟！"));
    // Filling works the same way in simplified Chinese, where the text is the key itself.
    MessageCatalogue cn;
    QCOMPARE(cn.t(QStringLiteral("休息{time}"), {{QStringLiteral("time"), QStringLiteral("05:00")}}),
             QStringLiteral("休息05:00"));
    // A value holding a placeholder is not expanded again; unnamed ones stay.
    QCOMPARE(cn.t(QStringLiteral("第一行第{col}列应为「{name}」"),
                  {{QStringLiteral("col"), QStringLiteral("{name}")}}),
             QStringLiteral("第一行第{name}列应为「{name}」"));
    // Without values the placeholders show as they are.
    QCOMPARE(tw.t(QStringLiteral("休息了{time}！")), QStringLiteral("休息了{time}！"));
    // Placeholders of a text without entry are filled too.
    QCOMPARE(cn.t(QStringLiteral("{a}+{b}"),
                  {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}),
             QStringLiteral("1+2"));
}

void TestMessageCatalogue::switchingLogsAndSignals() {
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.language(), QStringLiteral("zh-CN"));
    QSignalSpy spy(&catalogue, &MessageCatalogue::languageChanged);
    // Set up before the switch that logs them; the test fails if either message does not come. The
    // first names the new language and then the old one.
    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-TW zh-CN");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-TW");
    catalogue.setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(catalogue.language(), QStringLiteral("zh-TW"));
    QCOMPARE(catalogue.t(QStringLiteral("设置")), QStringLiteral("設定")); // at once
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("zh-TW"));
    QCOMPARE(catalogue.locale().script(), QLocale::TraditionalHanScript);

    {
        // Setting the language in force again says nothing at all.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
        catalogue.setLanguage(QStringLiteral("zh-TW"));
        // Restored before the comparison, so that a failure is reported through Qt Test's own
        // handler and not swallowed into lines.
        qInstallMessageHandler(previous);
        QCOMPARE(lines, QStringList());
    }
    QCOMPARE(spy.count(), 1); // nothing changed

    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-CN zh-TW");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-CN");
    catalogue.setLanguage(QStringLiteral("zh-CN"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(catalogue.t(QStringLiteral("设置")), QStringLiteral("设置"));
    QCOMPARE(catalogue.locale().script(), QLocale::SimplifiedHanScript);
}

void TestMessageCatalogue::unknownLanguageFallsBack() {
    // Precedes the construction, since the constructor already warns about the language it is
    // given.
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language en - using zh-CN");
    MessageCatalogue catalogue(QStringLiteral("en"));
    QCOMPARE(catalogue.language(), QStringLiteral("zh-CN"));
    // Leaves zh-CN first, so that the fallback shows as a real change: an unknown language leads
    // to zh-CN and does not keep the one in force.
    catalogue.setLanguage(QStringLiteral("zh-TW"));
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language zh-HK - using zh-CN");
    catalogue.setLanguage(QStringLiteral("zh-HK"));
    QCOMPARE(catalogue.language(), QStringLiteral("zh-CN"));
    QCOMPARE(catalogue.t(QStringLiteral("登录")), QStringLiteral("登录"));
}

void TestMessageCatalogue::cataloguesAreIndependent() {
    // Each window's catalogue has its own translator; nothing is app-wide.
    MessageCatalogue main;
    MessageCatalogue popup;
    main.setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(main.t(QStringLiteral("闹钟")), QStringLiteral("鬧鐘"));
    QCOMPARE(popup.t(QStringLiteral("闹钟")), QStringLiteral("闹钟"));
    // Qt's application-wide lookup still returns the source text while main is in zh-TW, which
    // shows that its translator is not installed in the application.
    QCOMPARE(QCoreApplication::translate("Catalogue", "闹钟"), QStringLiteral("闹钟"));
}

void TestMessageCatalogue::qtOwnTextsFollowTheMainCatalogue() {
    // A lambda, so that the text is looked up afresh each time; the installed translators change
    // between the calls.
    const auto save = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    QCOMPARE(save(), QStringLiteral("Save"));
    {
        MessageCatalogue popup(QStringLiteral("zh-TW")); // a popup's catalogue leaves Qt alone
        QCOMPARE(save(), QStringLiteral("Save"));

        MessageCatalogue main;
        // Changes the text although the language is still zh-CN: Qt's own source texts are
        // English, so simplified Chinese needs a translation here, unlike the catalogue's keys.
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), QStringLiteral("保存"));
        main.setLanguage(QStringLiteral("zh-TW"));
        QCOMPARE(save(), QStringLiteral("儲存"));
        main.setLanguage(QStringLiteral("zh-CN"));
        QCOMPARE(save(), QStringLiteral("保存"));
        // Takes the translation out again while the catalogue lives on, and switching it back on
        // restores the current language.
        main.setInstallsQtTranslations(false);
        QCOMPARE(save(), QStringLiteral("Save"));
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), QStringLiteral("保存"));
    }
    QCOMPARE(save(), QStringLiteral("Save")); // removed with the catalogue
}

void TestMessageCatalogue::everyKeyTheCodeUsesIsInTheCatalogue() {
    // Scans the program's sources for catalogue lookups with a literal key.
    if (root_.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    // Matches .t( or ->t( followed by a string literal, bare or wrapped in QStringLiteral or
    // QString::fromUtf8, and captures what stands between the quotes. For
    // x.t(QStringLiteral("设置")) that is 设置. Spaces may include line breaks, so a call split over
    // two lines matches too. A key passed in a variable does not match; the next test covers the
    // literals such keys come from.
    static const QRegularExpression call(QString::fromUtf8(
        R"re((?:\.|->)t\(\s*(?:QStringLiteral\(\s*|QString::fromUtf8\(\s*)?u?"((?:[^"\\]|\\.)*)")re"));
    MessageCatalogue catalogue;
    QStringList unknown;
    int found = 0;
    for (const QString& path :
         sourceFiles(root_, {QStringLiteral("ui"), QStringLiteral("app"), QStringLiteral("host")})) {
        const QString text = readText(path);
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            ++found;
            if (!catalogue.hasKey(key) && !kPassThrough.contains(key))
                unknown << path.mid(root_.size() + 1) + QStringLiteral(": \"") + key + u'"';
        }
    }
    // A wrong root or an expression that no longer matches would leave unknown empty as well. Only
    // the count tells that from success.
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
    // Captures the literal as written in the source, with its escapes unresolved. That is why some
    // entries of kShownAsIs hold a backslash and u3000 instead of the space itself.
    static const QRegularExpression literal(QString::fromUtf8(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QStringList files =
        sourceFiles(root_, {QStringLiteral("ui"), QStringLiteral("app"), QStringLiteral("host")});
    files << root_ + QStringLiteral("/service/refusals.h") << root_ + QStringLiteral("/service/refusals.cpp");
    MessageCatalogue catalogue;
    QStringList unknown;
    int found = 0;
    for (const QString& path : std::as_const(files)) {
        if (path.endsWith(QStringLiteral("/ui/core/message_catalogue.cpp")))
            continue;
        // Works line by line, so that lines that are wholly a comment can be dropped. A comment
        // behind code on the same line is still scanned.
        const QStringList lines = readText(path).split(u'\n');
        for (const QString& line : lines) {
            if (line.trimmed().startsWith(QStringLiteral("//")))
                continue;
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const QString text = m.next().captured(1);
                if (!holdsChinese(text) || text.startsWith(u'[') || text.contains(QStringLiteral("\\\\")))
                    continue;
                ++found;
                // A text passes when it is a key or stands in either list of exceptions. A new
                // Chinese literal therefore needs a catalogue entry or a deliberate place in one
                // of the lists.
                if (!catalogue.hasKey(text) && !kPassThrough.contains(text) && !kShownAsIs.contains(text))
                    unknown << path.mid(root_.size() + 1) + QStringLiteral(": \"") + text + u'"';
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
    // All sources joined into one string, so each key costs one search. Nothing is filtered: a
    // quoted key in a comment counts as a use too.
    QString sources;
    for (const QString& path : sourceFiles(root_, {QStringLiteral("ui"), QStringLiteral("app"),
                                                   QStringLiteral("host"), QStringLiteral("service")})) {
        // Left out so that a key written there does not count as its own use.
        if (!path.endsWith(QStringLiteral("/ui/core/message_catalogue.cpp")))
            sources += readText(path);
    }
    MessageCatalogue catalogue;
    QStringList unused;
    for (const QString& key : catalogue.keys()) {
        // The quotes belong to the search text, so 设置 is not found inside "课程表设置" and has to
        // appear as a literal of its own.
        if (!sources.contains(u'"' + key + u'"') && !kKeptUnused.contains(key))
            unused << key;
    }
    QVERIFY2(unused.isEmpty(), qPrintable(unused.join(QStringLiteral(", "))));
    // Keeps the exceptions exact: each must still be a key and must still be unused. Once code
    // shows one of these texts, its entry has to leave kKeptUnused.
    for (const QString& key : kKeptUnused) {
        QVERIFY2(catalogue.hasKey(key), qPrintable(key));
        QVERIFY2(!sources.contains(u'"' + key + u'"'), qPrintable(key + QStringLiteral(" is used now")));
    }
}

// Creates only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestMessageCatalogue)
#include "tst_message_catalogue.moc"
