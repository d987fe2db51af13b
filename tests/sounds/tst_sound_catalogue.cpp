// SPDX-License-Identifier: MIT
// The sound catalogue with its built-in files on the audio fixture: the
// table, loose ids, and previews that stop each other and continue.

#include "sound_fixture.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_output.h"
#include "ui/alarms/sound_warmer.h"
#include "ui/core/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brimbell;

// Checks the table of built-in sounds, how loose JSON ids find a ring, how playing one ring
// affects the others, and the child process that warms the sound up ahead of use. Most tests build
// their own SoundCatalogue, call init and then go through play, stop and ring. Whether a ring is
// on is read at once from isActive, while its player's state and position are waited for, as real
// files are being opened. The warmer's timing runs on a hand-moved clock, though its child
// processes are real. The macro lets the looseId table keep std::optional<int> in a column.
Q_DECLARE_METATYPE(std::optional<int>)

class TestSoundCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
    void initOnce();
    void nothingBeforeInit();
    void looseId_data();
    void looseId();
    void playFindsRingLoosely_data();
    void playFindsRingLoosely();
    void playWithoutStoppingOthers();
    void stopAndStopAll();
    void previewsStopEachOtherAndContinue();
    void playingTheSameAgainGoesOn();
    void everyFileDecodes();
    void warmerRunsItsChildAtIdleAndGoes();
    void warmerGivesUpOnAChildThatHangsOrCannotStart_data();
    void warmerGivesUpOnAChildThatHangsOrCannotStart();
    void warmUpOpensTheSound_data();
    void warmUpOpensTheSound();
    void goesCleanlyAfterManyDifferentRings();
    void noOutputIsLogged();

private:
    // The pointers stay the catalogue's own and are valid as long as it lives. They come in table
    // order, so a list to compare with must be written by ascending id, not by order of play.
    static QList<Ring*> active(const SoundCatalogue& c) {
        QList<Ring*> out;
        for (Ring* r : c.getData())
            if (r->isActive())
                out.append(r);
        return out;
    }
};

// One row per built-in sound, in the order the catalogue must list them. The index counts from 0
// and the id from 1, so the frog stands at index 11 with id 12. A sound added to the catalogue
// needs its row here and a new size in table.
void TestSoundCatalogue::table_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("stem");
    const QString m = QStringLiteral("纯音乐"), n = QStringLiteral("大自然"), a = QStringLiteral("动物");
    const struct {
        const char* name;
        QString category;
        const char* stem;
    } rows[] = {{"海鸥", m, "haiou"},
                {"send me a letter", m, "send_me_a_letter"},
                {"a fool", m, "a_fool"},
                {"遇见", m, "yujian"},
                {"秋虫", n, "autumn_insects2"},
                {"小溪", n, "brook1"},
                {"夏日山岗", n, "summer_hill1"},
                {"猫叫", a, "cat1a"},
                {"雏鸡", a, "chicks"},
                {"牛叫", a, "cow1"},
                {"狗叫", a, "dog1a"},
                {"青蛙", a, "frog"},
                {"大白鹭", a, "heron2"},
                {"小䴙䴘", a, "little_grebe1"},
                {"燕子", a, "swallows"},
                {"黄莺", a, "warbler1"}};
    int i = 0;
    for (const auto& r : rows) {
        // The running number keeps the row names unique and shows the id in a failure, as in "12
        // frog". Names hold Chinese text and are read as UTF-8; the stems are plain ASCII.
        QTest::addRow("%d %s", i + 1, r.stem)
            << i << i + 1 << QString::fromUtf8(r.name) << r.category << QString::fromLatin1(r.stem);
        ++i;
    }
}

void TestSoundCatalogue::table() {
    QFETCH(int, index);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, stem);
    SoundCatalogue c;
    c.init();
    // Comes before at(index), which must not be called past the end: QCOMPARE leaves the function
    // when the size is wrong.
    QCOMPARE(c.getData().size(), 16);
    const Ring* r = c.getData().at(index);
    QCOMPARE(r->id(), id);
    QCOMPARE(r->nameKey(), name);
    // Nothing has set a translation here, so the shown name is the key itself.
    QCOMPARE(r->name(), name);
    QCOMPARE(r->category(), category);
    QCOMPARE(r->resource(), QStringLiteral("qrc:/sounds/") + stem + QStringLiteral(".mp3"));
    // The same resource in its two spellings: the ring carries a qrc: URL for the player, while
    // QFile takes a path that starts with a colon. This catches a table entry whose file was not
    // built in.
    QVERIFY2(QFile::exists(QStringLiteral(":/sounds/") + stem + QStringLiteral(".mp3")), qPrintable(stem));
    QVERIFY(!r->output()); // nothing is loaded before it is played
}

void TestSoundCatalogue::initOnce() {
    SoundCatalogue c;
    QVERIFY(!c.isInited());
    c.init();
    const QList<Ring*> first = c.getData();
    c.init();
    QVERIFY(c.isInited());
    // Compares pointers, so a second init that built equal but new rings would fail. Code that
    // holds a Ring* may rely on that.
    QCOMPARE(c.getData(), first);
    QCOMPARE(SoundCatalogue::categories(),
             (QStringList{QStringLiteral("纯音乐"), QStringLiteral("大自然"), QStringLiteral("动物")}));
}

// Before init there are no rings, so play and stop have nothing to find and ring gives null. None
// of the calls sets the catalogue up by itself.
void TestSoundCatalogue::nothingBeforeInit() {
    SoundCatalogue c;
    c.play(QJsonValue(12));
    c.stop(QJsonValue(12));
    c.stopAll();
    QVERIFY(c.getData().isEmpty());
    QVERIFY(!c.ring(QJsonValue(12)));
}

// An empty optional means that the value is no id at all. That differs from an id without a ring:
// 0 is read as 0 here, and play later finds nothing for it.
void TestSoundCatalogue::looseId_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::newRow("number") << QJsonValue(12) << std::optional<int>(12);
    QTest::newRow("digit text") << QJsonValue(QStringLiteral("12")) << std::optional<int>(12);
    QTest::newRow("text with spaces") << QJsonValue(QStringLiteral(" 3 ")) << std::optional<int>(3);
    QTest::newRow("whole double") << QJsonValue(5.0) << std::optional<int>(5);
    QTest::newRow("zero") << QJsonValue(0) << std::optional<int>(0);
    QTest::newRow("empty text") << QJsonValue(QString()) << std::optional<int>();
    QTest::newRow("blank text") << QJsonValue(QStringLiteral("  ")) << std::optional<int>();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<int>();
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << std::optional<int>();
    QTest::newRow("true") << QJsonValue(true) << std::optional<int>();
    // A fraction is refused, not cut down to 3, whereas 5.0 above counts as the whole number 5.
    QTest::newRow("fraction") << QJsonValue(3.5) << std::optional<int>();
    QTest::newRow("words") << QJsonValue(QStringLiteral("frog")) << std::optional<int>();
    // Far outside the range of int, where a plain conversion from double is undefined in C++; the
    // value has to be turned down before it is converted.
    QTest::newRow("huge") << QJsonValue(1e300) << std::optional<int>();
    QTest::newRow("list") << QJsonValue(QJsonArray{12}) << std::optional<int>();
}

void TestSoundCatalogue::looseId() {
    QFETCH(QJsonValue, value);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(SoundCatalogue::looseId(value), expected);
}

// plays holds the id expected to sound. 1 and 16 are the ends of the table, and 0 and 17 lie just
// beyond them, so a slip by one in the lookup shows up here.
void TestSoundCatalogue::playFindsRingLoosely_data() {
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<int>("plays"); // 0: nothing
    QTest::newRow("12 as text plays the frog") << QJsonValue(QStringLiteral("12")) << 12;
    QTest::newRow("12 as a number") << QJsonValue(12) << 12;
    QTest::newRow("1, the first") << QJsonValue(1) << 1;
    QTest::newRow("16, the last") << QJsonValue(QStringLiteral("16")) << 16;
    QTest::newRow("empty text") << QJsonValue(QString()) << 0;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("0") << QJsonValue(0) << 0;
    QTest::newRow("17") << QJsonValue(17) << 0;
    QTest::newRow("17 as text") << QJsonValue(QStringLiteral("17")) << 0;
}

void TestSoundCatalogue::playFindsRingLoosely() {
    QFETCH(QJsonValue, id);
    QFETCH(int, plays);
    SoundCatalogue c;
    c.init();
    c.play(id);
    const QList<Ring*> on = active(c);
    if (plays == 0) {
        QVERIFY(on.isEmpty());
        // Goes further than inactive: a value that finds no ring must not have made a player for
        // any of them either.
        for (Ring* r : c.getData())
            QVERIFY(!r->output());
        // The list is empty in these rows, so first() below must not be reached.
        return;
    }
    QCOMPARE(on.size(), 1);
    QCOMPARE(on.first()->id(), plays);
    QTRY_COMPARE_WITH_TIMEOUT(on.first()->output()->state(), SoundState::Playing, 10000);
}

void TestSoundCatalogue::playWithoutStoppingOthers() {
    SoundCatalogue c;
    c.init();
    c.play(QJsonValue(6));
    // The false keeps the rings that are already on; left out, as in the call with 17 below, play
    // stops them first.
    c.play(QJsonValue(9), false);
    QCOMPARE(active(c), (QList<Ring*>{c.ring(QJsonValue(6)), c.ring(QJsonValue(9))}));
    // An id that names nothing still stops the others first.
    c.play(QJsonValue(17));
    QVERIFY(active(c).isEmpty());
}

void TestSoundCatalogue::stopAndStopAll() {
    SoundCatalogue c;
    c.init();
    c.play(QJsonValue(2));
    c.play(QJsonValue(3), false);
    // stop reads ids as loosely as play does: the text "2" finds the ring started with the number
    // 2, and ring 3 plays on.
    c.stop(QJsonValue(QStringLiteral("2")));
    QCOMPARE(active(c), QList<Ring*>{c.ring(QJsonValue(3))});
    c.stop(QJsonValue(42)); // no such ring: nothing happens
    QCOMPARE(active(c).size(), 1);
    c.stopAll();
    QVERIFY(active(c).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(c.ring(QJsonValue(3))->output()->state(), SoundState::Paused, 10000);
}

void TestSoundCatalogue::previewsStopEachOtherAndContinue() {
    SoundCatalogue c;
    c.init();
    Ring* five = c.ring(QJsonValue(5));
    Ring* eight = c.ring(QJsonValue(8));
    c.play(QJsonValue(5));
    // Lets ring 5 get well into its file first. Had it been rewound later, its position would
    // start near 0 and fall below the 700 or more noted here.
    QTRY_VERIFY_WITH_TIMEOUT(
        five->output()->state() == SoundState::Playing && five->output()->position() >= 700, 10000);
    c.play(QJsonValue(8));
    QTRY_COMPARE_WITH_TIMEOUT(five->output()->state(), SoundState::Paused, 10000);
    // Read once the player reports Paused, so the position no longer moves and can serve as the
    // mark for going on.
    const qint64 paused = five->output()->position();
    QVERIFY(paused >= 700);
    QTRY_COMPARE_WITH_TIMEOUT(eight->output()->state(), SoundState::Playing, 10000);

    c.play(QJsonValue(5));
    QTRY_COMPARE_WITH_TIMEOUT(eight->output()->state(), SoundState::Paused, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(five->output()->state(), SoundState::Playing, 10000);
    // Two checks make up the proof: the position is not behind the pause, and then it passes it by
    // more than 200, so the ring is really running and not just reporting an old place.
    QVERIFY2(five->output()->position() >= paused, qPrintable(QString::number(five->output()->position())));
    QTRY_VERIFY_WITH_TIMEOUT(five->output()->position() > paused + 200, 10000);
}

void TestSoundCatalogue::playingTheSameAgainGoesOn() {
    SoundCatalogue c;
    c.init();
    c.play(QJsonValue(7));
    SoundOutput* player = c.ring(QJsonValue(7))->output();
    QTRY_VERIFY_WITH_TIMEOUT(player->state() == SoundState::Playing && player->position() >= 300, 10000);
    // Attached once the ring is already playing, so the changes from starting up are not counted.
    // Any stop and restart caused by the second play would then show as a signal.
    QSignalSpy states(player, &SoundOutput::stateChanged);
    const qint64 before = player->position();
    c.play(QJsonValue(QStringLiteral("7")));
    QCOMPARE(states.count(), 0);
    QCOMPARE(player->state(), SoundState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > before + 200, 10000);
    // Checked again after the position has moved on, to catch a state change that arrives later
    // than the call itself.
    QCOMPARE(states.count(), 0);
}

void TestSoundCatalogue::everyFileDecodes() {
    // Each built-in file loads from the resources and reports a length in
    // the range it was made for.
    SoundCatalogue c;
    c.init();
    for (Ring* r : c.getData()) {
        // Called on the ring itself, which passes by the catalogue's stopping of others; hence the
        // stop at the end of each turn.
        r->play();
        // The length is known only after the file has been opened, which happens in the
        // background. Until then the test waits, and a file that never opens is named in the
        // failure.
        QTRY_VERIFY2_WITH_TIMEOUT(r->output()->duration() > 0, qPrintable(r->resource()), 10000);
        QVERIFY2(r->output()->duration() >= 15000 && r->output()->duration() <= 40000,
                 qPrintable(r->resource()));
        QCOMPARE(r->output()->errorString(), QString());
        r->stop();
    }
}

void TestSoundCatalogue::goesCleanlyAfterManyDifferentRings() {
    // Without a sound server, a catalogue deleted after five or more
    // different rings had played took the process down in ~QMediaPlayer.
    // scripts/test runs this once with no sound server at all.
    for (int round = 0; round < 2; ++round) {
        // Held by pointer so that the reset below picks the moment of destruction, with players
        // still alive inside it.
        auto c = std::make_unique<SoundCatalogue>();
        c->init();
        // Six different rings, each with its own player. 3 comes last and is the one left active,
        // which the check before the reset relies on.
        for (int id : {1, 5, 8, 12, 16, 3}) {
            c->play(QJsonValue(id));
            SoundOutput* player = c->ring(QJsonValue(id))->output();
            // Makes sure that each player has really opened its file before the next ring takes
            // over; otherwise the catalogue might be deleted with players that never got going.
            QTRY_VERIFY2_WITH_TIMEOUT(player->duration() > 0, qPrintable(QString::number(id)), 10000);
        }
        // One still playing, the others paused part-way.
        QVERIFY(c->ring(QJsonValue(3))->isActive());
        c.reset();
    }
}

void TestSoundCatalogue::noOutputIsLogged() {
    SoundCatalogue c;
    c.init();
    SoundPlugin* plugin = SoundModule::beside().plugin();
    QVERIFY(plugin);
    // The machine decides which half is tested. Without an audio output the warning must appear,
    // since QtTest fails a test whose ignored message never comes; with one, any [sound] warning
    // is a failure. Both have to be set up before play.
    const bool noOutput = !plugin->hasAudioOutput();
    if (noOutput) {
        QTest::ignoreMessage(QtWarningMsg, "[sound] cannot play qrc:/sounds/frog.mp3 : no audio output");
    } else {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[sound\\]")));
    }
    c.play(QJsonValue(12));
    // Either way the ring goes on as far as the window is concerned: the
    // popup stays and a later stop or play behaves as ever.
    QVERIFY(c.ring(QJsonValue(12))->isActive());
    c.stopAll();
    QVERIFY(!c.ring(QJsonValue(12))->isActive());
}

void TestSoundCatalogue::warmerRunsItsChildAtIdleAndGoes() {
    // Time moves only through advance, so the waits below are exact and take no real time.
    ManualClock clock(1'700'000'000'000);
    SoundWarmer warmer(clock);
    // A stand-in for this executable's warm-up: it leaves a mark and ends.
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("ran"));
    // With sh -c, the first argument after the command becomes $0, so the child touches the mark
    // file without its path having to be quoted into the command.
    warmer.setProgram(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("touch \"$0\""), mark});
    QSignalSpy warmed(&warmer, &SoundWarmer::warmed);
    warmer.warmAfter(2000);
    warmer.warmAfter(0); // once only
    QCoreApplication::processEvents();
    QVERIFY(!warmer.isWarming()); // nothing at start
    // One step short of the 2000 asked for, then the last one. Had the second warmAfter counted
    // with its 0, the child would be running already.
    clock.advance(1999);
    QVERIFY(!warmer.isWarming());
    clock.advance(1);
    QVERIFY(warmer.isWarming());
    // The child is a real process that the manual clock does not drive, so its end is awaited in
    // real time.
    QVERIFY(warmed.wait(10000));
    QCOMPARE(warmed.size(), 1);
    QVERIFY(QFileInfo::exists(mark));
    QVERIFY(!warmer.isWarming());
    // No give-up timer is left to wake the idle program.
    QCOMPARE(clock.pendingCount(), 0);
    // Well past the 15000 at which a hanging child is given up, to show that a finished one is not
    // reported a second time.
    clock.advance(60000);
    QCOMPARE(warmed.size(), 1);
}

void TestSoundCatalogue::warmerGivesUpOnAChildThatHangsOrCannotStart_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Sleeps far longer than the warmer waits, so the child cannot end by itself and spoil the
    // case.
    QTest::newRow("hangs") << QStringLiteral("/bin/sleep") << QStringList{QStringLiteral("600")};
    QTest::newRow("missing") << QStringLiteral("/nonexistent/brimbell") << QStringList{};
}

void TestSoundCatalogue::warmerGivesUpOnAChildThatHangsOrCannotStart() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    ManualClock clock(1'700'000'000'000);
    SoundWarmer warmer(clock);
    warmer.setProgram(program, arguments);
    QSignalSpy warmed(&warmer, &SoundWarmer::warmed);
    warmer.warmAfter(0);
    // Runs the timer that is due at once; even with a delay of 0 the child is not started before
    // the clock is moved.
    clock.advance(0);
    QCoreApplication::processEvents();
    // A program that cannot start may have been reported by now. The hanging one, or a failure not
    // yet delivered, needs the give-up time to pass; either way exactly one warmed must come out.
    if (warmed.isEmpty())
        clock.advance(15000);
    QCOMPARE(warmed.size(), 1);
    QVERIFY(!warmer.isWarming());
    QCOMPARE(clock.pendingCount(), 0);
}

// The result works like an exit code: 0 when the sound could be opened, 1 when it could not.
void TestSoundCatalogue::warmUpOpensTheSound_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("result");
    QTest::newRow("built-in sound") << SoundCatalogue::resourceFor(QStringLiteral("frog")) << 0;
    QTest::newRow("no such sound") << QStringLiteral("qrc:/sounds/none.mp3") << 1;
}

void TestSoundCatalogue::warmUpOpensTheSound() {
    // The child's side, here in the test's own process.
    QFETCH(QString, resource);
    QFETCH(int, result);
    QCOMPARE(SoundWarmer::warmHere(resource, 10000), result);
}

QTEST_MAIN(TestSoundCatalogue)
#include "tst_sound_catalogue.moc"
