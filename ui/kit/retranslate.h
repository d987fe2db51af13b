// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

namespace brimbell {

class MessageCatalogue;

// Runs apply now and again whenever the catalogue's language changes, for
// as long as context lives. Views put every catalogue text they show into
// such a function so a language switch changes the whole screen at once.
void retranslateWith(MessageCatalogue& catalogue, QObject* context, std::function<void()> apply);

} // namespace brimbell
