// SPDX-License-Identifier: MIT
#include "ui/service/views/toaster_notifier.h"

#include "ui/kit/toaster.h"

namespace brimbell {

// Passes messages on to a toaster it does not own; the guarded pointer turns null when the toaster
// is destroyed, hence the test before each call.
ToasterNotifier::ToasterNotifier(Toaster& toaster) : toaster_(&toaster) {}

void ToasterNotifier::error(const QString& text, int durationMs) {
    if (toaster_)
        toaster_->error(text, durationMs);
}

void ToasterNotifier::success(const QString& text, int durationMs) {
    if (toaster_)
        toaster_->success(text, durationMs);
}

} // namespace brimbell
