// SPDX-License-Identifier: MIT
#pragma once

namespace brimbell {

class Requester;
class ScriptApprovals;
class SoundCatalogue;
class Toaster;
class UiLayer;

// What the editors of one window work with: its UI layer (catalogue,
// settings, bus, clock), the request function, the sounds for the ring
// picker, this computer's script consent and the window's toasts. All are
// owned by the composition root and outlive every editor.
struct EditorContext {
    UiLayer& layer;
    Requester& requester;
    SoundCatalogue& sounds;
    ScriptApprovals& approvals;
    Toaster& toaster;
};

} // namespace brimbell
