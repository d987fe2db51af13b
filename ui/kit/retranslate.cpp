// SPDX-License-Identifier: MIT
#include "ui/kit/retranslate.h"

#include "ui/core/message_catalogue.h"

namespace brimbell {

// Calls apply at once, then again on each languageChanged signal until context is destroyed; an
// empty function is ignored.
void retranslateWith(MessageCatalogue& catalogue, QObject* context, std::function<void()> apply) {
    if (!apply)
        return;
    apply();
    QObject::connect(&catalogue, &MessageCatalogue::languageChanged, context,
                     [apply = std::move(apply)](const QString&) { apply(); });
}

} // namespace brimbell
