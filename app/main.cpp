// SPDX-License-Identifier: MIT
// The composition root: it hands the host what the higher layers build.
#include "host/shell/host_app.h"
#include "host/platform/app_dir.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_composer.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The ads strip's web pages need shared OpenGL contexts, set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
