// SPDX-License-Identifier: MIT
// A ring against a real player on the audio fixture: it plays, repeats at
// the end of its file, and continues where it was stopped.

#include "sound_fixture.h"
#include "ui/alarms/ring.h"

#include <QFile>
#include <QMediaPlayer>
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
    QVERIFY(!ring.player());
    ring.stop(); // nothing to pause, and no player made for it
    QVERIFY(!ring.player());
    QVERIFY(!ring.isActive());
}

void TestRing::startedRingPlays() {
    Ring ring(1, QStringLiteral("海鸥"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.play();
    QVERIFY(ring.player());
    QVERIFY(ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ring.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ring.player()->position() > 200, 10000);
    QCOMPARE(ring.player()->error(), QMediaPlayer::NoError);
}

void TestRing::loadedRingOpensWithoutPlaying() {
    Ring ring(4, QStringLiteral("遇见"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.load();
    QMediaPlayer* player = ring.player();
    QVERIFY(player);
    QVERIFY(!ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(player->position(), 0);
    ring.load(); // the same player
    QCOMPARE(ring.player(), player);
    ring.play();
    QVERIFY(ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 200, 10000);
}

void TestRing::repeatsAtTheEnd() {
    Ring ring(2, QStringLiteral("send me a letter"), url(QStringLiteral("short.mp3")),
              QStringLiteral("纯音乐"));
    QSignalSpy loops(&ring, &Ring::looped);
    ring.play();
    QTRY_COMPARE_WITH_TIMEOUT(ring.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    // Twice round: the replay itself reaches the end and starts once more.
    QTRY_VERIFY_WITH_TIMEOUT(loops.count() >= 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(ring.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    QVERIFY(ring.isActive());
    QCOMPARE(ring.player()->error(), QMediaPlayer::NoError);
}

void TestRing::stopPausesWithoutRewinding() {
    Ring ring(3, QStringLiteral("a fool"), url(QStringLiteral("long.mp3")), QStringLiteral("纯音乐"));
    ring.play();
    QMediaPlayer* player = ring.player();
    QTRY_VERIFY_WITH_TIMEOUT(
        player->playbackState() == QMediaPlayer::PlayingState && player->position() >= 600, 10000);
    ring.stop();
    QVERIFY(!ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PausedState, 10000);
    const qint64 paused = player->position();
    QVERIFY2(paused >= 600, qPrintable(QString::number(paused)));

    ring.play();
    QCOMPARE(ring.player(), player); // the same player, kept
    QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 10000);
    QVERIFY2(player->position() >= paused, qPrintable(QString::number(player->position())));
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > paused + 200, 10000);
}

void TestRing::stopAtTheEndIsNotUndoneByTheReplay() {
    Ring ring(4, QStringLiteral("遇见"), url(QStringLiteral("short.mp3")), QStringLiteral("纯音乐"));
    QSignalSpy loops(&ring, &Ring::looped);
    ring.play();
    bool ended = false;
    // Stopped in the same turn as the end arrives: the replay must not win.
    connect(ring.player(), &QMediaPlayer::mediaStatusChanged, this, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && !ended) {
            ended = true;
            ring.stop();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(loops.count(), 0);
    QVERIFY(ring.player()->playbackState() != QMediaPlayer::PlayingState);

    // Played to its end, it starts again from the beginning.
    ring.play();
    QTRY_COMPARE_WITH_TIMEOUT(ring.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    QVERIFY2(ring.player()->position() < 500, qPrintable(QString::number(ring.player()->position())));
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
    QTRY_VERIFY_WITH_TIMEOUT(ring.player()->error() != QMediaPlayer::NoError, 10000);
    QVERIFY(!ring.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ring.player()->playbackState(), QMediaPlayer::StoppedState, 10000);
    QCOMPARE(loops.count(), 0); // a broken file is no end of media to replay
    ring.stop();
    QVERIFY(!ring.isActive());
}

QTEST_MAIN(TestRing)
#include "tst_ring.moc"
