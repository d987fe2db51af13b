// SPDX-License-Identifier: MIT
#include "service/refusals.h"

namespace brimbell::Refusal {

// Gathers the refusal texts into one hand-kept list, so a text added to the header reaches the
// catalogue check only once it is named here too.
QStringList all() {
    return {malformed,    notSignedIn,          noSuchRecord,  noSuchEndpoint, wrongMethod,
            bodyTooLarge, headTooLarge,         badAddress,    wrongCode,      codeExpired,
            sendTooOften, tooManyFailuresToday, sendFailed,    unavailable,    recordLimit,
            contentLimit, contentTooLarge,      badCharacters, signInFirst};
}

} // namespace brimbell::Refusal
