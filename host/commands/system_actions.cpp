// SPDX-License-Identifier: MIT
#include "host/commands/system_actions.h"

#include "host/commands/host_log.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"

#include <QUrl>
#include <algorithm>

namespace brimbell {

// Carries out system actions by handing each one to an injected runner, autostart or opener
// object, all held by reference, so they must outlive this one. Shutdown and restart are command
// lines that take the same logged path as execCommand(). Launch arguments are filtered when they
// are set and used when start with system is next enabled, so they have to be set before that to
// reach the entry.
SystemActions::SystemActions(CommandRunner& runner, Autostart& autostart, UrlOpener& opener,
                             std::function<QString()> programPath)
    : runner_(runner), autostart_(autostart), opener_(opener), programPath_(std::move(programPath)) {}

QStringList SystemActions::autostartArguments(const QStringList& launchArguments) {
    QStringList args{QStringLiteral("--autostart")};
    const QString flag = QStringLiteral("--service-url");
    const auto carry = [&args, &flag](const QString& value) {
        // The program trims the address as well; what is left with a control
        // character in it is no address it would use, and no desktop entry
        // could hold it.
        const QString trimmed = value.trimmed();
        if (std::any_of(trimmed.begin(), trimmed.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
            return;
        args << flag << trimmed;
    };
    // Both spellings come out as two arguments: "--service-url=A" and "--service-url" followed by
    // "A" each add "--service-url", "A". Other arguments are dropped, as is a final flag with no
    // value.
    for (qsizetype i = 0; i < launchArguments.size(); ++i) {
        const QString& arg = launchArguments.at(i);
        if (arg == flag) {
            if (i + 1 < launchArguments.size())
                carry(launchArguments.at(++i));
        } else if (arg.startsWith(flag + u'=')) {
            carry(arg.mid(flag.size() + 1));
        }
    }
    return args;
}

void SystemActions::setLaunchArguments(const QStringList& launchArguments) {
    autostartArguments_ = autostartArguments(launchArguments);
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
        autostart_.enable(programPath_ ? programPath_() : QString(), autostartArguments_, &error);
    else
        autostart_.disable(&error);
}

void SystemActions::openExternalUrl(const QString& url) {
    // Strict mode rejects malformed input, where QUrl's default tolerant mode would try to repair
    // it.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme(); // already lower case
    // The scheme alone is not enough: "https:page" has no host and is ignored.
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) {
        hostInfo(u"[open_external_url] ignored an address that is not http or https (scheme \"" % scheme %
                 u"\")");
        return;
    }
    opener_.open(parsed);
}

} // namespace brimbell
