// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace brimbell {

class Autostart;
class CommandRunner;
class UrlOpener;

// The host's system actions: command lines, shutdown and restart, start
// with the system, and opening web addresses. Failures are printed at most;
// the callers always get their answer.
class SystemActions {
public:
    // programPath: the absolute path of the running program (the
    // start-with-system entry starts it with autostartArguments()).
    SystemActions(CommandRunner& runner, Autostart& autostart, UrlOpener& opener,
                  std::function<QString()> programPath);

    void execCommand(const QString& commandLine);
    void shutdownSystem();
    void restartSystem();
    void setRunWithSystem(bool enabled);
    // Only http and https addresses are handed on: an address that came
    // from the network must not start local files or programs.
    void openExternalUrl(const QString& url);

    // The arguments the start-with-system entry gives the program: "--autostart",
    // and each "--service-url" of launchArguments (the running program's), so
    // that a program run against its own service still talks to it after
    // the next login.
    static QStringList autostartArguments(const QStringList& launchArguments = {});
    // The running program's arguments, for the entry.
    void setLaunchArguments(const QStringList& launchArguments);

private:
    CommandRunner& runner_;
    Autostart& autostart_;
    UrlOpener& opener_;
    std::function<QString()> programPath_;
    QStringList autostartArguments_ = autostartArguments();
};

} // namespace brimbell
