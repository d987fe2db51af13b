// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace brimbell::test {

// One user's folders for a whole-program test: a home folder in a temporary
// folder, with the XDG data, config and cache folders in it, so that the
// program under test reads and writes nothing of the real user's.
class UserProfile {
public:
    UserProfile();
    UserProfile(const UserProfile&) = delete;
    UserProfile& operator=(const UserProfile&) = delete;

    bool isValid() const { return valid_; }
    QString home() const { return dir_.path(); }
    QString dataHome() const { return dir_.filePath(QStringLiteral("data")); }
    QString configHome() const { return dir_.filePath(QStringLiteral("config")); }
    QString cacheHome() const { return dir_.filePath(QStringLiteral("cache")); }
    // The program's own data folder (created) as the program finds it under
    // XDG_DATA_HOME; under another folder of the home for a second profile.
    QString appDir(const QString& dataFolder = QStringLiteral("data")) const;

    // The variables that point a program at these folders.
    void addTo(QProcessEnvironment& env) const;
    // Points this process at them: before the application object exists.
    void applyToThisProcess() const;

private:
    QTemporaryDir dir_;
    bool valid_ = false;
};

// The built program (bin/brimbell) started as a user starts it, on the test
// display, in a profile of its own. It has no session bus (so no credential
// store of the display signs it in) unless the test gives it one, and it is
// killed when this object goes.
class ProgramProcess {
public:
    ProgramProcess();
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    const UserProfile& profile() const { return profile_; }
    // Another variable, or another value, for the next start.
    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }

    // Starts it with `arguments`; false with error() when it does not start.
    bool start(const QStringList& arguments = {});
    QString error() const { return error_; }

    // All the program printed so far (standard output and errors as one).
    QString output();
    bool waitForOutput(const QString& text, int ms);
    // The ids of its visible top-level windows, as xdotool finds them.
    QStringList windows() const;

    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }
    void kill();

private:
    UserProfile profile_;
    QProcessEnvironment env_;
    QProcess process_;
    QString output_;
    QString error_;
};

// What a command-line program did, run to its end: its exit code (-1 when it
// did not finish in time or could not start) and what it printed.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};
ProgramRun runToEnd(const QString& program, const QStringList& arguments, int timeoutMs = 30000);

} // namespace brimbell::test
