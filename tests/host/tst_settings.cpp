// SPDX-License-Identifier: MIT
// Settings records: strict parsing, the byte-exact file form, the compact
// and debug forms, and the three commands on the two files.
#include "host/commands/setting_codec.h"
#include "host/commands/settings_files.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace brimbell;

namespace {

// Checks the settings code at two levels: text to record and back through SettingCodec, and named
// files in a directory through SettingsFiles. The codec tests feed text in and compare the
// resulting record by its compact form, or look for a fragment of the error text. The file tests
// put bytes in a temporary directory, call a command, then look at the file's bytes, the directory
// listing and the captured info log. Directories are replaced after every test run, so files left
// by one case can't reach the next. Many expectations are built from the two default texts below
// by replacing one value, so those two must describe the same record.
const QByteArray kDefaultRenderFile = "{\n"
                                      "  \"delayMindMin\": 5,\n"
                                      "  \"lang\": \"zh-CN\",\n"
                                      "  \"runWithSystem\": true,\n"
                                      "  \"miniWithRun\": false,\n"
                                      "  \"turnonAfterEdit\": true,\n"
                                      "  \"showSidebar\": true\n"
                                      "}";

// The same record as the file text above, without whitespace. Rows below swap its value by
// replacing ":5,", which occurs once here; a new default delay would leave those replacements with
// nothing to match.
const QString kDefaultRenderCompact =
    QStringLiteral("{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":true,\"miniWithRun\":false,"
                   "\"turnonAfterEdit\":true,\"showSidebar\":true}");

// Builds a valid object around one value under test. The delay goes in as raw text without quotes,
// so "2.5", "null" or "\"5\"" reach the parser unchanged. The tail lands just before the closing
// brace and has to bring its own leading comma. The showSidebar key is left out on purpose of the
// text, so each caller that doesn't add it also relies on its default.
QString render(const QString& delay, const QString& tail = QString()) {
    return u"{\"delayMindMin\": " % delay %
           u", \"lang\": \"zh-CN\", \"runWithSystem\": true, \"miniWithRun\": false, \"turnonAfterEdit\": "
           u"true" %
           tail % u"}";
}

// The marker text keeps a file that can't be opened apart from an empty one, and shows up in the
// failure message of the comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Truncating means the file holds exactly these bytes, even if a longer one was there before.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots as tests in declaration order, except the special ones: a slot
// ending in _data supplies the rows for the slot of the same name, initTestCase runs once before
// the first test, and cleanup runs after each test and each row. The directory is therefore set
// before a test can call dirPath() or files(), both of which dereference it without a check.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseRender_data();
    void parseRender();
    void parseMain_data();
    void parseMain();
    void fileFormIsByteExact();
    void debugAndCompactForms();
    void readsDefaultsWithoutFile();
    void badFileGivesWholeDefaults_data();
    void badFileGivesWholeDefaults();
    void extraKeyReadsAndIsDroppedOnWrite();
    void writeRenderSetting();
    void writeRenderSettingFailureKeepsFile();
    void writeMainSettingAndOtherNames();
    void saveMainWindowSize_data();
    void saveMainWindowSize();

private:
    QString dirPath() const { return dir_->path(); }
    // The lambda holds its own copy of the path, so the returned object stays bound to the
    // directory that was current at this call and doesn't refer back to the test object.
    SettingsFiles files() const {
        const QString path = dir_->path();
        return SettingsFiles([path] { return path; });
    }
    // Assigning the new pointer destroys the old QTemporaryDir, which by default deletes its
    // directory with everything in it.
    void freshDir() { dir_ = std::make_unique<QTemporaryDir>(); }
    std::unique_ptr<QTemporaryDir> dir_;

private Q_SLOTS:
    void initTestCase() { freshDir(); }
    void cleanup() { freshDir(); }
};

// Most rows start from a valid object and change one thing, so a refusal can be traced to that one
// change. For refused rows the fragment is usually the key's name, which checks that the error
// points at the right field.
void TestSettings::parseRender_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("compact"); // expected record when ok, else a fragment of the error

    QTest::newRow("default file") << QString::fromUtf8(kDefaultRenderFile) << true << kDefaultRenderCompact;
    // Each of the six values differs from its default, so a parser that quietly returned defaults
    // would fail here. The tabs, the "\r\n" and the trailing newlines must count as plain
    // whitespace.
    QTest::newRow("tab indented") << QStringLiteral(
                                         "{\n\t\"delayMindMin\":\t7,\n\t\"lang\": \"zh-TW\",\n\t"
                                         "\"runWithSystem\": false,\r\n\t\"miniWithRun\": true,\n\t"
                                         "\"turnonAfterEdit\": false,\n\t\"showSidebar\": false\n}\n\n")
                                  << true
                                  << QStringLiteral(
                                         "{\"delayMindMin\":7,\"lang\":\"zh-TW\",\"runWithSystem\":false,"
                                         "\"miniWithRun\":true,\"turnonAfterEdit\":false,"
                                         "\"showSidebar\":false}");
    // This is the one key shown to be optional. The next row leaves out miniWithRun and is
    // refused.
    QTest::newRow("showSidebar missing means true")
        << render(QStringLiteral("5")) << true << kDefaultRenderCompact;
    QTest::newRow("miniWithRun missing")
        << QStringLiteral(
               "{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":true,\"turnonAfterEdit\":true}")
        << false << QStringLiteral("missing key \"miniWithRun\"");
    // Skipping an unknown key still means walking over its whole value, here a nested object with
    // an array, a fraction and a null, followed by a number with an exponent.
    QTest::newRow("unknown keys skipped")
        << render(QStringLiteral("5"),
                  QStringLiteral(", \"oldKey\": {\"a\": [1, 2.5, null, \"x\"]}, \"n\": -1e9"))
        << true << kDefaultRenderCompact;
    QTest::newRow("unknown key must still be JSON")
        << render(QStringLiteral("5"), QStringLiteral(", \"oldKey\": tru")) << false
        << QStringLiteral("expected a value");
    QTest::newRow("duplicate key") << render(QStringLiteral("5"), QStringLiteral(", \"lang\": \"zh-TW\""))
                                   << false << QStringLiteral("duplicate key \"lang\"");
    // Duplicates are tracked for unknown keys too, even though their values are thrown away.
    QTest::newRow("duplicate unknown key")
        << render(QStringLiteral("5"), QStringLiteral(", \"x\": 1, \"x\": 2")) << false
        << QStringLiteral("duplicate key \"x\"");
    QTest::newRow("fraction") << render(QStringLiteral("2.5")) << false << QStringLiteral("delayMindMin");
    // The written form decides, not the value: 5.0 and 1e1 are whole numbers, yet both are refused
    // for an integer field.
    QTest::newRow("integral fraction")
        << render(QStringLiteral("5.0")) << false << QStringLiteral("delayMindMin");
    QTest::newRow("exponent") << render(QStringLiteral("1e1")) << false << QStringLiteral("delayMindMin");
    QTest::newRow("quoted number") << render(QStringLiteral("\"5\"")) << false
                                   << QStringLiteral("delayMindMin");
    QTest::newRow("boolean in integer")
        << render(QStringLiteral("true")) << false << QStringLiteral("delayMindMin");
    QTest::newRow("null in integer") << render(QStringLiteral("null")) << false
                                     << QStringLiteral("delayMindMin");
    // The limits of a signed 32-bit integer are accepted at both ends, and the rows after them go
    // one step past each end.
    QTest::newRow("int32 max")
        << render(QStringLiteral("2147483647")) << true
        << QString(kDefaultRenderCompact).replace(QStringLiteral(":5,"), QStringLiteral(":2147483647,"));
    QTest::newRow("int32 min")
        << render(QStringLiteral("-2147483648")) << true
        << QString(kDefaultRenderCompact).replace(QStringLiteral(":5,"), QStringLiteral(":-2147483648,"));
    QTest::newRow("above int32") << render(QStringLiteral("2147483648")) << false
                                 << QStringLiteral("delayMindMin");
    QTest::newRow("below int32") << render(QStringLiteral("-2147483649")) << false
                                 << QStringLiteral("delayMindMin");
    // Thirty digits don't fit in 64 bits either, so this catches a parser that overflows before it
    // makes its range check.
    QTest::newRow("huge") << render(QStringLiteral("123456789012345678901234567890")) << false
                          << QStringLiteral("delayMindMin");
    QTest::newRow("leading zero") << render(QStringLiteral("05")) << false << QStringLiteral("leading zero");
    QTest::newRow("number in boolean")
        << QStringLiteral("{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":1,\"miniWithRun\":false,"
                          "\"turnonAfterEdit\":true}")
        << false << QStringLiteral("runWithSystem");
    QTest::newRow("text in boolean")
        << QStringLiteral(
               "{\"delayMindMin\":5,\"lang\":\"zh-CN\",\"runWithSystem\":true,\"miniWithRun\":\"false\","
               "\"turnonAfterEdit\":true}")
        << false << QStringLiteral("miniWithRun");
    QTest::newRow("null showSidebar")
        << render(QStringLiteral("5"), QStringLiteral(", \"showSidebar\": null")) << false
        << QStringLiteral("showSidebar");
    QTest::newRow("number in text")
        << QStringLiteral("{\"delayMindMin\":5,\"lang\":5,\"runWithSystem\":true,\"miniWithRun\":false,"
                          "\"turnonAfterEdit\":true}")
        << false << QStringLiteral("lang");
    QTest::newRow("escaped key and value")
        << QStringLiteral("{\"delayMindMin\":5,\"\\u006cang\":\"zh-\\u0054W\",\"runWithSystem\":true,"
                          "\"miniWithRun\":false,\"turnonAfterEdit\":true}")
        << true << QString(kDefaultRenderCompact).replace(QStringLiteral("zh-CN"), QStringLiteral("zh-TW"));
    QTest::newRow("lone surrogate")
        << QStringLiteral(
               "{\"delayMindMin\":5,\"lang\":\"\\ud800\",\"runWithSystem\":true,\"miniWithRun\":false,"
               "\"turnonAfterEdit\":true}")
        << false << QStringLiteral("surrogate");
    QTest::newRow("trailing text") << render(QStringLiteral("5")) + u" x" << false
                                   << QStringLiteral("trailing");
    QTest::newRow("two objects") << render(QStringLiteral("5")) + u"{}" << false
                                 << QStringLiteral("trailing");
    // The text ends in "true,}", so the parser meets the brace where it expects another key.
    QTest::newRow("trailing comma") << render(QStringLiteral("5"), QStringLiteral(",")) << false
                                    << QStringLiteral("key");
    QTest::newRow("array") << QStringLiteral("[1]") << false << QStringLiteral("object");
    QTest::newRow("empty") << QString() << false << QStringLiteral("object");
    QTest::newRow("cut short") << QStringLiteral("{\"delayMindMin\": 5, \"lang\": \"zh") << false
                               << QStringLiteral("unterminated");
}

// Comparing the compact form covers all the fields at once. Errors are matched by fragment only,
// so their wording can change as long as the key or the reason stays in it.
void TestSettings::parseRender() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, compact);
    QString error;
    const std::optional<RenderSetting> parsed = SettingCodec::parseRender(text, &error);
    QCOMPARE(parsed.has_value(), ok);
    if (ok) {
        QCOMPARE(SettingCodec::compactForm(*parsed), compact);
    } else {
        QVERIFY2(error.contains(compact), qPrintable(error));
    }
}

// Unlike showSidebar, a missing height has no fallback and is refused.
void TestSettings::parseMain_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("compact");

    QTest::newRow("plain") << QStringLiteral("{\"width\":900,\"height\":250}") << true
                           << QStringLiteral("{\"width\":900,\"height\":250}");
    // Zero and negative sizes are valid to the parser; the size limit belongs to
    // saveMainWindowSize. The input also has height first while the output has width first, so the
    // order comes from the record and not from the text.
    QTest::newRow("negative") << QStringLiteral("{\"height\":-1,\"width\":0}") << true
                              << QStringLiteral("{\"width\":0,\"height\":-1}");
    QTest::newRow("height missing") << QStringLiteral("{\"width\":900}") << false << QStringLiteral("height");
    QTest::newRow("fraction") << QStringLiteral("{\"width\":900.5,\"height\":250}") << false
                              << QStringLiteral("width");
    QTest::newRow("duplicate") << QStringLiteral("{\"width\":1,\"height\":2,\"width\":3}") << false
                               << QStringLiteral("duplicate");
}

void TestSettings::parseMain() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, compact);
    QString error;
    const std::optional<MainSetting> parsed = SettingCodec::parseMain(text, &error);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(SettingCodec::compactForm(*parsed), compact);
    else
        QVERIFY2(error.contains(compact), qPrintable(error));
}

// The file form uses two-space indents and has no newline after the closing brace.
void TestSettings::fileFormIsByteExact() {
    QCOMPARE(SettingCodec::fileForm(RenderSetting{}), kDefaultRenderFile);
    QCOMPARE(SettingCodec::fileForm(MainSetting{}), QByteArray("{\n  \"width\": 680,\n  \"height\": 420\n}"));

    RenderSetting odd;
    odd.lang = QStringLiteral("a\"b\\c\n\u00e9\u7e41");
    const QByteArray form = SettingCodec::fileForm(odd);
    QVERIFY(form.contains(QStringLiteral("  \"lang\": \"a\\\"b\\\\c\\n\u00e9\u7e41\",\n").toUtf8()));
    // What is written reads back as the same record.
    QCOMPARE(SettingCodec::parseRender(QString::fromUtf8(form), nullptr), std::optional<RenderSetting>(odd));
}

// The debug form uses snake_case field names and quotes and escapes text. writeRenderSetting
// expects the same form inside a log line, so a change here shows up there as well.
void TestSettings::debugAndCompactForms() {
    QCOMPARE(SettingCodec::debugForm(RenderSetting{}),
             QStringLiteral("RenderSetting { delay_mind_min: 5, lang: \"zh-CN\", run_with_system: true, "
                            "mini_with_run: false, turnon_after_edit: true, show_sidebar: true }"));
    QCOMPARE(SettingCodec::debugForm(MainSetting{}),
             QStringLiteral("MainSetting { width: 680, height: 420 }"));
    RenderSetting quoted;
    quoted.lang = QStringLiteral("x\"y");
    QVERIFY(SettingCodec::debugForm(quoted).contains(QStringLiteral("lang: \"x\\\"y\"")));
    QCOMPARE(SettingCodec::compactForm(MainSetting{}), QStringLiteral("{\"width\":680,\"height\":420}"));
    QCOMPARE(SettingCodec::compactForm(RenderSetting{}), kDefaultRenderCompact);
}

void TestSettings::readsDefaultsWithoutFile() {
    const SettingsFiles f = files();
    QCOMPARE(f.readSetting(QStringLiteral("render-setting")), kDefaultRenderCompact);
    QCOMPARE(f.readSetting(QStringLiteral("main-setting")), QStringLiteral("{\"width\":680,\"height\":420}"));
    // A name that belongs to neither file gives an empty string. QCOMPARE treats null and empty
    // QStrings as equal, so this doesn't tell them apart.
    QCOMPARE(f.readSetting(QStringLiteral("course-template")), QString());
    // Reading creates no file.
    QVERIFY(QDir(dirPath()).entryList(QDir::Files).isEmpty());
}

// Wherever a row holds a delay it is 9 and not the default 5, so a reader that kept the fields it
// had managed to parse would be caught.
void TestSettings::badFileGivesWholeDefaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("delayMindMin=9");
    // The first 40 bytes end just after the closing quote of "zh-CN", so the delay and the
    // language are complete but the object isn't. The 5 to 9 swap touches only the delay, the sole
    // 5 in the text.
    QTest::newRow("half written") << kDefaultRenderFile.left(40).replace("5", "9");
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The rest of the text is well formed, so
    // the encoding alone must cause the fallback.
    QTest::newRow("invalid UTF-8") << QByteArray(
        "{\"delayMindMin\":9,\"lang\":\"\xff\xfe\",\"runWithSystem\":false,"
        "\"miniWithRun\":true,\"turnonAfterEdit\":false}");
    QTest::newRow("one bad field") << QByteArray(
        "{\"delayMindMin\":9,\"lang\":\"zh-TW\",\"runWithSystem\":false,"
        "\"miniWithRun\":\"yes\",\"turnonAfterEdit\":false}");
    // Both copies carry the same value, and the file is still refused.
    QTest::newRow("duplicate") << QByteArray(
        "{\"delayMindMin\":9,\"delayMindMin\":9,\"lang\":\"zh-TW\","
        "\"runWithSystem\":false,\"miniWithRun\":true,\"turnonAfterEdit\":false}");
}

void TestSettings::badFileGivesWholeDefaults() {
    QFETCH(QByteArray, bytes);
    writeFile(QDir(dirPath()).filePath(QStringLiteral("render-setting.json")), bytes);
    // Never a mix of file and default values.
    QCOMPARE(files().readRender(), RenderSetting{});
}

// The record has no place for an unknown key, so a read followed by a write loses it. The write
// also puts out every field, which is why showSidebar, absent from the input, appears in the
// result.
void TestSettings::extraKeyReadsAndIsDroppedOnWrite() {
    const QString path = QDir(dirPath()).filePath(QStringLiteral("render-setting.json"));
    writeFile(path, render(QStringLiteral("9"), QStringLiteral(", \"legacyTheme\": \"dark\"")).toUtf8());
    const SettingsFiles f = files();
    RenderSetting s = f.readRender();
    QCOMPARE(s.delayMindMin, 9);
    QVERIFY(f.writeRender(s));
    const QByteArray written = readAll(path);
    QVERIFY(!written.contains("legacyTheme"));
    QCOMPARE(written, QByteArray(kDefaultRenderFile).replace("5", "9"));
    // The temporary file of the write is gone.
    QCOMPARE(QDir(dirPath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("render-setting.json")});
}

// The capture has to exist before the call it observes. The list is compared as a whole, so an
// extra info line, a missing one or a changed order fails the test. The content lacks showSidebar,
// and the default true must turn up in the log, in the file and in the later read.
void TestSettings::writeRenderSetting() {
    test::LogCapture log;
    const QString content =
        QStringLiteral("{\n\t\"delayMindMin\": 10, \"lang\": \"zh-TW\", \"runWithSystem\": false, "
                       "\"miniWithRun\": true, \"turnonAfterEdit\": true}");
    files().writeSetting(QStringLiteral("render-setting"), content);
    // The first line repeats the content exactly as received, with its newline and tab; the second
    // shows the parsed record.
    QCOMPARE(
        log.infoLines(),
        QStringList({u"[write_setting] content: " % content,
                     QStringLiteral("[write_setting] deserialized OK: RenderSetting { delay_mind_min: 10, "
                                    "lang: \"zh-TW\", run_with_system: false, mini_with_run: true, "
                                    "turnon_after_edit: true, show_sidebar: true }")}));
    QCOMPARE(
        readAll(QDir(dirPath()).filePath(QStringLiteral("render-setting.json"))),
        QByteArray("{\n  \"delayMindMin\": 10,\n  \"lang\": \"zh-TW\",\n  \"runWithSystem\": false,\n"
                   "  \"miniWithRun\": true,\n  \"turnonAfterEdit\": true,\n  \"showSidebar\": true\n}"));
    QCOMPARE(
        files().readSetting(QStringLiteral("render-setting")),
        QStringLiteral("{\"delayMindMin\":10,\"lang\":\"zh-TW\",\"runWithSystem\":false,\"miniWithRun\":true,"
                       "\"turnonAfterEdit\":true,\"showSidebar\":true}"));
}

// A refused text must leave the stored file byte for byte as it was. The content is still logged
// first, before the failure line, so the log shows what was refused.
void TestSettings::writeRenderSettingFailureKeepsFile() {
    const QString path = QDir(dirPath()).filePath(QStringLiteral("render-setting.json"));
    writeFile(path, kDefaultRenderFile);
    test::LogCapture log;
    const QString content = render(QStringLiteral("2.5"));
    files().writeSetting(QStringLiteral("render-setting"), content);
    const QStringList lines = log.infoLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), u"[write_setting] content: " % content);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("[write_setting] deserialize FAILED: ")),
             qPrintable(lines.at(1)));
    // Requires some error text after the prefix without fixing its wording.
    QVERIFY(lines.at(1).size() > QStringLiteral("[write_setting] deserialize FAILED: ").size());
    QCOMPARE(readAll(path), kDefaultRenderFile);
}

// One capture spans the three calls, since main-setting logs no info lines on success or on
// failure, in contrast to render-setting, and the other name logs none either.
void TestSettings::writeMainSettingAndOtherNames() {
    test::LogCapture log;
    const SettingsFiles f = files();
    const QString mainPath = QDir(dirPath()).filePath(QStringLiteral("main-setting.json"));
    f.writeSetting(QStringLiteral("main-setting"), QStringLiteral("{\"width\": 1000, \"height\": 700}"));
    QCOMPARE(readAll(mainPath), QByteArray("{\n  \"width\": 1000,\n  \"height\": 700\n}"));
    // The quoted "1" is refused as a width, so the 1000 by 700 of the previous write must remain.
    f.writeSetting(QStringLiteral("main-setting"), QStringLiteral("{\"width\": \"1\", \"height\": 700}"));
    QCOMPARE(readAll(mainPath), QByteArray("{\n  \"width\": 1000,\n  \"height\": 700\n}"));
    // A name other than the two settings is ignored even with valid JSON, and no file is made for
    // it.
    f.writeSetting(QStringLiteral("course-template"), QStringLiteral("{}"));
    QCOMPARE(QDir(dirPath()).entryList(QDir::Files), QStringList{QStringLiteral("main-setting.json")});
    QVERIFY(log.infoLines().isEmpty());
}

// The smallest accepted size is 560 by 360, both ends included. The first two rows each miss by
// one on a single side while the other side is large enough, so width and height are shown to be
// checked separately.
void TestSettings::saveMainWindowSize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("written");
    QTest::newRow("559x800") << 559 << 800 << false;
    QTest::newRow("800x359") << 800 << 359 << false;
    QTest::newRow("0x0") << 0 << 0 << false;
    QTest::newRow("-1x-1") << -1 << -1 << false;
    QTest::newRow("560x360") << 560 << 360 << true;
    QTest::newRow("1920x1080") << 1920 << 1080 << true;
}

void TestSettings::saveMainWindowSize() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, written);
    const QString path = QDir(dirPath()).filePath(QStringLiteral("main-setting.json"));
    // 700 by 500 matches neither a row nor the default 680 by 420, so a kept file, a written one
    // and a reset to defaults all look different.
    writeFile(path, "{\n  \"width\": 700,\n  \"height\": 500\n}");
    test::LogCapture log;
    files().saveMainWindowSize(width, height);
    if (written) {
        // The expected bytes come from the codec itself; fileFormIsByteExact is what pins them
        // down literally.
        QCOMPARE(readAll(path), SettingCodec::fileForm(MainSetting{width, height}));
        QVERIFY(log.infoLines().isEmpty());
    } else {
        QCOMPARE(readAll(path), QByteArray("{\n  \"width\": 700,\n  \"height\": 500\n}"));
        // A skipped save leaves exactly one info line naming the refused size, for example
        // "559x800" or "-1x-1".
        QCOMPARE(log.infoLines(), QStringList{u"[save_main_window_size] skip invalid size: " %
                                              QString::number(width) % u'x' % QString::number(height)});
    }
}

// The guiless main creates a QCoreApplication, so the tests need no display. The generated moc
// code is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
