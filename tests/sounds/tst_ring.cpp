// SPDX-License-Identifier: MIT
// A ring against a real player on the audio fixture: it plays, repeats at
// the end of its file, and continues where it was stopped.

#include "sound_fixture.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_output.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace brimbell;

class TestRing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void idleUntilFirstPlay();
    void startedRingPlays();
    void loadedRingOpensWithoutPlaying();
    void repeatsAtTheEnd();
    void stopPausesWithoutRewinding();
    void stopAtTheEndIsNotUndoneByTheReplay();
    void unreadableFileIsReported_data();
    void unreadableFileIsReported();

private:
    QString url(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)).toString(); }
    // Whether this process has the media framework's library mapped.
    static bool mediaFrameworkLoaded() {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
    }
    QTemporaryDir dir_;
};

void TestRing::initTestCase() {
    QVERIFY(dir_.isValid());
    // A short file to reach its end quickly and a longer one to pause in.
    for (const auto& [name, seconds] :
         {std::pair{QStringLiteral("short.mp3"), 0.8}, std::pair{QStringLiteral("long.mp3"), 5.0}}) {
        const QString error = test::writeToneMp3(dir_.filePath(name), seconds);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
}

void TestRing::idleUntilFirstPlay() {
    Ring ring(5, QStringLiteral("秋虫"), url(QStringLiteral("long.mp3")), QStringLiteral("大自然"));
    QCOMPARE(ring.id(), 5);
    QCOMPARE(ring.name(), QStringLiteral("秋虫"));
    QCOMPARE(ring.nameKey(), ring.name());
    QVERIFY(!ring.output());
    ring.stop(); // nothing to pause, and no player made for it
    QVERIFY(!ring.output());
    QVERIFY(!ring.isActive());
    // The sound plugin, and with it the media framework, comes with the
    // first play and not before (this test links neither).
    QVERIFY(!mediaFrameworkLoaded());
}

void TestRing::startedRingPlays() {
    Ring ring(1, QStringLiteral("海鸥"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.play();
    QVERIFY(ring.output());
    QVERIFY(ring.isActive());
    QVERIFY(mediaFrameworkLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(ring.output()->state(), SoundState::Playing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ring.output()->position() > 200, 10000);
    QCOMPARE(ring.output()->errorString(), QString());
}

void TestRing::loadedRingOpensWithoutPlaying() {
    Ring ring(4, QStringLiteral("遇见"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.load();
    SoundOutput* player = ring.output();
    QVERIFY(player);
    QVERIFY(!ring.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(player->isLoaded(), 10000);
    QCOMPARE(player->state(), SoundState::Stopped);
    QCOMPARE(player->position(), 0);
    ring.load(); // the same player
    QCOMPARE(ring.output(), player);
    ring.play();
    QVERIFY(ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), SoundState::Playing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 200, 10000);
}

void TestRing::repeatsAtTheEnd() {
    Ring ring(2, QStringLiteral("send me a letter"), url(QStringLiteral("short.mp3")),
              QStringLiteral("纯音乐"));
    QSignalSpy loops(&ring, &Ring::looped);
    ring.play();
    QTRY_COMPARE_WITH_TIMEOUT(ring.output()->state(), SoundState::Playing, 10000);
    // Twice round: the replay itself reaches the end and starts once more.
    // Under load the sound server could lose the stream for good and the
    // loops stopped here now and then; a stalled player is now made again
    // (tst_sound_module's aStalledPlayerStartsAgain).
    QTRY_VERIFY_WITH_TIMEOUT(loops.count() >= 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(ring.output()->state(), SoundState::Playing, 10000);
    QVERIFY(ring.isActive());
    QCOMPARE(ring.output()->errorString(), QString());
}

void TestRing::stopPausesWithoutRewinding() {
    Ring ring(3, QStringLiteral("a fool"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.play();
    SoundOutput* player = ring.output();
    QTRY_VERIFY_WITH_TIMEOUT(player->state() == SoundState::Playing && player->position() >= 600, 10000);
    ring.stop();
    QVERIFY(!ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), SoundState::Paused, 10000);
    const qint64 paused = player->position();
    QVERIFY2(paused >= 600, qPrintable(QString::number(paused)));

    ring.play();
    QCOMPARE(ring.output(), player); // the same player, kept
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), SoundState::Playing, 10000);
    QVERIFY2(player->position() >= paused, qPrintable(QString::number(player->position())));
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > paused + 200, 10000);
}

void TestRing::stopAtTheEndIsNotUndoneByTheReplay() {
    Ring ring(4, QStringLiteral("遇见"), url(QStringLiteral("short.mp3")), QStringLiteral("纯音乐"));
    QSignalSpy loops(&ring, &Ring::looped);
    ring.play();
    bool ended = false;
    // Stopped in the same turn as the end arrives: the replay must not win.
    connect(ring.output(), &SoundOutput::ended, this, [&] {
        if (!ended) {
            ended = true;
            ring.stop();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(loops.count(), 0);
    QVERIFY(ring.output()->state() != SoundState::Playing);

    // Played to its end, it starts again from the beginning.
    ring.play();
    QTRY_COMPARE_WITH_TIMEOUT(ring.output()->state(), SoundState::Playing, 10000);
    QVERIFY2(ring.output()->position() < 500, qPrintable(QString::number(ring.output()->position())));
}

void TestRing::unreadableFileIsReported_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.mp3");
    QTest::newRow("not audio") << QStringLiteral("garbage.mp3");
}

void TestRing::unreadableFileIsReported() {
    QFETCH(QString, name);
    {
        QFile f(dir_.filePath(QStringLiteral("garbage.mp3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    Ring ring(7, QStringLiteral("夏日山岗"), url(name), QStringLiteral("大自然"));
    QSignalSpy loops(&ring, &Ring::looped);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[sound\\] cannot play .*") +
                                                          QRegularExpression::escape(name)));
    ring.play();
    QTRY_VERIFY_WITH_TIMEOUT(!ring.output()->errorString().isEmpty(), 10000);
    QVERIFY(!ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ring.output()->state(), SoundState::Stopped, 10000);
    QCOMPARE(loops.count(), 0); // a broken file is no end of media to replay
    ring.stop();
    QVERIFY(!ring.isActive());
}

QTEST_MAIN(TestRing)
#include "tst_ring.moc"
