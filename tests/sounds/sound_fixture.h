// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/sound/sound_plugin.h"

#include <QString>
#include <QtGlobal>

namespace brimbell {

// A state as QCOMPARE prints it.
inline char* toString(SoundState state) {
    switch (state) {
    case SoundState::Playing:
        return qstrdup("Playing");
    case SoundState::Paused:
        return qstrdup("Paused");
    case SoundState::Stopped:
        break;
    }
    return qstrdup("Stopped");
}

} // namespace brimbell

namespace brimbell::test {

// Writes a short MP3 of a plain tone (seconds long) to path, through a WAV
// and the lame encoder. Answers an error text, empty on success.
QString writeToneMp3(const QString& path, double seconds);

} // namespace brimbell::test
