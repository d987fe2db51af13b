// SPDX-License-Identifier: MIT
// The ad pages plugin's entry point. It sits in the module itself, not in
// the static library, or the linker would leave it out as unreferenced.
#include "ui/service/views/web/web_ad_pages.h"

namespace brimbell {

class AdPagesPlugin final : public WebAdPages {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrimbellAdPages_iid)
public:
    using WebAdPages::WebAdPages;
};

} // namespace brimbell

#include "ad_pages_plugin.moc"
