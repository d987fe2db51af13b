// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// Where the logic of a UI layer shows its short messages. The widget set's
// toaster fills it in the views; tests record what was shown. Durations are
// in milliseconds.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void error(const QString& text, int durationMs) = 0;
    virtual void success(const QString& text, int durationMs) = 0;
};

} // namespace brimbell
