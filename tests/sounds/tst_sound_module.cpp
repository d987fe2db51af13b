// SPDX-License-Identifier: MIT
// The sound plugin as the program meets it: found beside the program and
// loaded only when a sound is wanted, the program itself linking no media
// framework; silence with one log line without it; and a player whose
// position stops moving made again.

#include "sound_fixture.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound/media_sound.h"
#include "ui/alarms/sound_output.h"
#include "ui/alarms/sound_warmer.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace brimbell;

namespace {

// A player that says it plays; its position moves only when told to.
class FakePlayer final : public SoundPlayer {
public:
    explicit FakePlayer(SoundEvents& told) : events(told) {}
    void open(const QUrl& source) override { opened = source; }
    void play() override {
        ++plays;
        state_ = SoundState::Playing;
        events.onStateChanged(state_);
    }
    void pause() override { state_ = SoundState::Paused; }
    void stop() override { state_ = SoundState::Stopped; }
    qint64 position() const override {
        ++looks;
        return moving ? looks * 10 : 300;
    }
    qint64 duration() const override { return 5000; }
    SoundState state() const override { return state_; }
    bool isLoaded() const override {
        ++loadedLooks;
        return loaded;
    }
    QString errorString() const override { return QString(); }

    SoundEvents& events;
    QUrl opened;
    int plays = 0;
    bool moving = false;
    bool loaded = true;
    mutable int looks = 0;
    mutable int loadedLooks = 0;

private:
    SoundState state_ = SoundState::Stopped;
};

class FakePlugin final : public SoundPlugin {
public:
    std::unique_ptr<SoundPlayer> createPlayer(SoundEvents& events) override {
        auto player = std::make_unique<FakePlayer>(events);
        player->moving = moving;
        player->loaded = loaded;
        last = player.get();
        ++made;
        return player;
    }
    bool hasAudioOutput() const override { return true; }
    int warm(const QUrl&, int) override { return 0; }

    FakePlayer* last = nullptr;
    int made = 0;
    bool moving = false;
    bool loaded = true;
};

// The shared objects ldd lists for file, one a line.
QString linkedLibraries(const QString& file) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {file});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

} // namespace

class TestSoundModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStalledPlayerStartsAgain();
    void aMovingPlayerIsLeftAlone();
    void anOpeningPlayerIsNoStall();
    void missingPluginLeavesRingsSilentAndSaysSoOnce();
    void pluginIsFoundBesideTheProgram();
    void mediaPluginTellsAnUnreadableFile();
    void programLinksNoMediaFramework_data();
    void programLinksNoMediaFramework();
};

void TestSoundModule::aStalledPlayerStartsAgain() {
    // Under load a sound server can lose a client's data requests and its
    // stream stays silent while the player says it plays: a looping ring
    // stopped going round (tst_ring's repeatsAtTheEnd, now and then).
    FakePlugin plugin;
    SoundOutput output(plugin);
    output.setStallCheckMs(10);
    const QUrl source(QStringLiteral("qrc:/sounds/frog.mp3"));
    output.setSource(source);
    QSignalSpy restarted(&output, &SoundOutput::restarted);
    QTest::ignoreMessage(QtWarningMsg,
                         "[sound] playing qrc:/sounds/frog.mp3 stalled at 300 ms; starting it again");
    output.play();
    QVERIFY(restarted.wait(10000));
    QCOMPARE(plugin.made, 2);
    QCOMPARE(plugin.last->opened, source);
    QCOMPARE(plugin.last->plays, 1);
    QCOMPARE(output.state(), SoundState::Playing);
    // A server that keeps losing it is said once, and the player is made
    // again each time.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stalled")));
    QVERIFY(restarted.wait(10000));
    QCOMPARE(plugin.made, 3);
    // Paused, it is left alone.
    output.pause();
    const int looks = plugin.last->looks;
    output.setStallCheckMs(1);
    QCoreApplication::processEvents();
    QCOMPARE(plugin.last->looks, looks);
}

void TestSoundModule::aMovingPlayerIsLeftAlone() {
    FakePlugin plugin;
    plugin.moving = true;
    SoundOutput output(plugin);
    output.setStallCheckMs(5);
    output.setSource(QUrl(QStringLiteral("qrc:/sounds/frog.mp3")));
    output.play();
    QTRY_VERIFY_WITH_TIMEOUT(plugin.last->looks >= 8, 10000);
    QCOMPARE(plugin.made, 1);
}

void TestSoundModule::anOpeningPlayerIsNoStall() {
    FakePlugin plugin;
    plugin.loaded = false;
    SoundOutput output(plugin);
    output.setStallCheckMs(5);
    output.setSource(QUrl(QStringLiteral("qrc:/sounds/frog.mp3")));
    output.play();
    QTRY_VERIFY_WITH_TIMEOUT(plugin.last->loadedLooks >= 8, 10000);
    QCOMPARE(plugin.made, 1);
}

void TestSoundModule::missingPluginLeavesRingsSilentAndSaysSoOnce() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    SoundModule module(empty.path());
    Ring first(12, QStringLiteral("青蛙"), QStringLiteral("qrc:/sounds/frog.mp3"), QStringLiteral("动物"),
               nullptr, &module);
    Ring second(1, QStringLiteral("海鸥"), QStringLiteral("qrc:/sounds/haiou.mp3"), QStringLiteral("纯音乐"),
                nullptr, &module);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[sound\\] no sound plugin ") +
                                                          QRegularExpression::escape(module.pluginPath()) +
                                                          QStringLiteral(" alarms ring without sound: .+")));
    first.play();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[sound\\]")));
    // The ring goes on as far as its popup is concerned, silent.
    QVERIFY(first.isActive());
    QVERIFY(!first.output());
    second.play();
    second.load();
    QVERIFY(second.isActive());
    QVERIFY(!second.output());
    first.stop();
    QVERIFY(!first.isActive());
    QVERIFY(!module.plugin());
    // The warm-up child finds nothing to warm, and says it failed.
    QCOMPARE(SoundWarmer::warmHere(QStringLiteral("qrc:/sounds/frog.mp3"), 1000, &module), 1);
}

void TestSoundModule::pluginIsFoundBesideTheProgram() {
    SoundModule module;
    QCOMPARE(QFileInfo(module.pluginPath()).canonicalFilePath(),
             QFileInfo(QStringLiteral(BRIMBELL_SOUND_PLUGIN_FILE)).canonicalFilePath());
    QPluginLoader loader(module.pluginPath());
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral(BrimbellSoundPlugin_iid));
    QVERIFY(module.plugin());
    QCOMPARE(module.plugin(), module.plugin());
}

void TestSoundModule::mediaPluginTellsAnUnreadableFile() {
    // The implementation linked directly, without the module.
    MediaSoundPlugin plugin;
    SoundOutput output(plugin);
    QSignalSpy failed(&output, &SoundOutput::failed);
    QTemporaryDir dir;
    output.setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.mp3"))));
    QVERIFY(failed.count() > 0 || failed.wait(10000));
    QVERIFY(!output.errorString().isEmpty());
    QVERIFY(!output.isLoaded());
}

void TestSoundModule::programLinksNoMediaFramework_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("linked");
    const QString program = QStringLiteral(BRIMBELL_PROGRAM_FILE);
    const QString plugin = QStringLiteral(BRIMBELL_SOUND_PLUGIN_FILE);
    QTest::newRow("program: no QtMultimedia") << program << QStringLiteral("multimedia") << false;
    QTest::newRow("program: no GStreamer") << program << QStringLiteral("gst") << false;
    QTest::newRow("program: no web engine") << program << QStringLiteral("webengine") << false;
    QTest::newRow("program: Qt widgets") << program << QStringLiteral("libQt6Widgets") << true;
    QTest::newRow("plugin: QtMultimedia") << plugin << QStringLiteral("libQt6Multimedia") << true;
}

void TestSoundModule::programLinksNoMediaFramework() {
    QFETCH(QString, file);
    QFETCH(QString, library);
    QFETCH(bool, linked);
    const QString libraries = linkedLibraries(file);
    QVERIFY2(!libraries.isEmpty(), qPrintable(file));
    QVERIFY2(libraries.contains(library, Qt::CaseInsensitive) == linked, qPrintable(libraries));
}

QTEST_MAIN(TestSoundModule)
#include "tst_sound_module.moc"
