// SPDX-License-Identifier: MIT
#pragma once

namespace brimbell {

class HolidayTable;
class Requester;
class ScriptApprovals;
class SoundCatalogue;
class Toaster;
class UiLayer;

// What the editors of one window work with: its UI layer (catalogue,
// settings, bus, clock), the request function, the sounds for the ring
// picker, this computer's script consent, the window's toasts and the
// holiday table. All are
// owned by the composition root and outlive every editor.
struct EditorContext {
    UiLayer& layer;
    Requester& requester;
    SoundCatalogue& sounds;
    ScriptApprovals& approvals;
    Toaster& toaster;
    // The official working days (which years are published); none: every
    // year counts as not published.
    const HolidayTable* holidays = nullptr;
};

} // namespace brimbell
