// SPDX-License-Identifier: MIT
// The sound plugin's entry point. It sits in the module itself, not in the
// static library, or the linker would leave it out as unreferenced.
#include "ui/alarms/sound/media_sound.h"

namespace brimbell {

class SoundModulePlugin final : public MediaSoundPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrimbellSoundPlugin_iid)
public:
    using MediaSoundPlugin::MediaSoundPlugin;
};

} // namespace brimbell

#include "sound_module_plugin.moc"
