// SPDX-License-Identifier: MIT
#include "host/commands/system_actions.h"

#include "host/commands/host_log.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"

#include <QUrl>

namespace brimbell {

SystemActions::SystemActions(CommandRunner& runner, Autostart& autostart, UrlOpener& opener,
                             std::function<QString()> programPath)
    : runner_(runner), autostart_(autostart), opener_(opener), programPath_(std::move(programPath)) {}

const QStringList& SystemActions::autostartArguments() {
    static const QStringList args{QStringLiteral("--autostart")};
    return args;
}

void SystemActions::execCommand(const QString& commandLine) {
    hostInfo(u"[exec_command] cmd: " % commandLine);
    QString error;
    if (!runner_.start(commandLine, &error))
        hostError(u"[exec_command] spawn failed: " % error);
}

void SystemActions::shutdownSystem() {
    execCommand(shutdownCommandLine());
}

void SystemActions::restartSystem() {
    execCommand(restartCommandLine());
}

void SystemActions::setRunWithSystem(bool enabled) {
    QString error;
    if (enabled)
        autostart_.enable(programPath_ ? programPath_() : QString(), autostartArguments(), &error);
    else
        autostart_.disable(&error);
}

void SystemActions::openExternalUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme(); // already lower case
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) {
        hostInfo(u"[open_external_url] ignored an address that is not http or https (scheme \"" % scheme %
                 u"\")");
        return;
    }
    opener_.open(parsed);
}

} // namespace brimbell
