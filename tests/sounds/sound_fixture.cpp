// SPDX-License-Identifier: MIT
#include "sound_fixture.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

namespace brimbell::test {

// Makes a test tone by writing a 440 Hz sine as a 16-bit mono WAV beside the target and running
// lame over it. Each failure returns its error text at once; the WAV is deleted once the encoder
// has succeeded.
QString writeToneMp3(const QString& path, double seconds) {
    const int rate = 44100;
    const int frames = static_cast<int>(seconds * rate);
    const QString wavPath = path + QStringLiteral(".wav");
    QFile wav(wavPath);
    if (!wav.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + wavPath;
    QDataStream out(&wav);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Sizes are in bytes, two per mono sample: 0.8 seconds gives 35280 frames, so 70560 data bytes
    // and 70596 here, the 36 being the header bytes after this field.
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (int i = 0; i < frames; ++i)
        out << qint16(std::lround(6000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate)));
    wav.close();

    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (lame.isEmpty())
        return QStringLiteral("the lame encoder is not installed");
    QProcess p;
    p.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"), wavPath, path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("lame failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    QFile::remove(wavPath);
    return {};
}

} // namespace brimbell::test
