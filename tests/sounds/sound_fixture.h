// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell::test {

// Writes a short MP3 of a plain tone (seconds long) to path, through a WAV
// and the lame encoder. Answers an error text, empty on success.
QString writeToneMp3(const QString& path, double seconds);

} // namespace brimbell::test
