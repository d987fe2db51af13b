// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/notifier.h"

#include <QPointer>

namespace brimbell {

class Toaster;

// Shows the service client's and the login panel's messages as toasts of a
// window. Messages that come when the window is gone are dropped.
class ToasterNotifier final : public Notifier {
public:
    explicit ToasterNotifier(Toaster& toaster);

    void error(const QString& text, int durationMs) override;
    void success(const QString& text, int durationMs) override;

private:
    QPointer<Toaster> toaster_;
};

} // namespace brimbell
