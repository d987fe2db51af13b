// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// The one rule for a sign-in address, the same as the login panel's: word
// characters in dot-separated parts, one "@", a domain of at least two
// parts. Anchored to the true end of the text (no final newline slips
// through), at most 254 characters and 64 before the "@".
namespace AccountAddress {
inline constexpr int maxChars = 254;
inline constexpr int maxLocalChars = 64;

bool isValid(const QString& text);
// The account an address signs in to (one mailbox, one account, whatever
// the capitals); empty when the address breaks the rule.
QString normalized(const QString& text);
} // namespace AccountAddress

} // namespace brimbell
