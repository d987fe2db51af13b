// SPDX-License-Identifier: MIT
// The composition root: it hands the host what the higher layers build.
#include "host/platform/app_dir.h"
#include "host/shell/host_app.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_warmer.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_composer.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>

int main(int argc, char** argv) {
    // The sound warm-up child (see SoundWarmer): no window, no instance lock.
    if (argc == 2 && std::strcmp(argv[1], brimbell::SoundWarmer::warmArgument) == 0) {
        QCoreApplication app(argc, argv);
        return brimbell::SoundWarmer::warmHere(brimbell::SoundCatalogue::resourceFor(QStringLiteral("frog")),
                                               15000);
    }
    // No Qt::AA_ShareOpenGLContexts: it makes a (software) OpenGL context at
    // start that nothing on screen uses. The ads strip's web pages come from
    // a plugin, loaded only when there are pages, and do without it.
    brimbell::HostOptions options;
    brimbell::AppComposer* composer = nullptr;
    options.prepare = [&composer](brimbell::HostApp& host) {
        brimbell::Theme::apply(*qApp);
        // One clock and one local storage for every window of the process.
        composer = new brimbell::AppComposer(brimbell::appDataDir(), host.scope());
    };
    options.contentFactory = [&composer](brimbell::HostWindow& window, brimbell::HostBridge& bridge,
                                         brimbell::WindowShell& shell) {
        if (composer)
            composer->buildWindow(window, bridge, shell);
    };
    return brimbell::runHost(argc, argv, std::move(options));
}
