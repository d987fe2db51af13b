// SPDX-License-Identifier: MIT
#include "tests/support/program_process.h"

#include "tests/support/x_windows.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace brimbell::test {

// Runs programs for whole-program tests, either once to the end with the output returned, or kept
// running in a temporary home. The profile makes its folders when it is constructed, and the
// process object copies their paths into the environment it hands over at start. From then on the
// output is gathered piece by piece into one text, which waiting for a text searches again and
// again. The destructor ends a program that still runs.
ProgramRun runToEnd(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    // This also fails at once when the program could not be started, so both cases give the code
    // -1.
    if (!process.waitForFinished(timeoutMs))
        return {-1, {}, QStringLiteral("did not finish")};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

UserProfile::UserProfile() {
    valid_ = dir_.isValid();
    // After one folder fails, the && skips mkpath for the rest and valid_ stays false.
    for (const QString& sub : {dataHome(), configHome(), cacheHome()})
        valid_ = valid_ && QDir().mkpath(sub);
}

// The folder is made on each call, so a test can put files there before the program first starts.
QString UserProfile::appDir(const QString& dataFolder) const {
    const QString dir = QDir(dir_.filePath(dataFolder)).filePath(QStringLiteral("com.brimbell.app"));
    QDir().mkpath(dir);
    return dir;
}

void UserProfile::addTo(QProcessEnvironment& env) const {
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
}

void UserProfile::applyToThisProcess() const {
    // The paths go through encodeName because the environment holds bytes in the file system's
    // encoding, not QString text.
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
}

ProgramProcess::ProgramProcess() : env_(QProcessEnvironment::systemEnvironment()) {
    profile_.addTo(env_);
    // The system environment may name the real session bus, so it is replaced by a path where no
    // bus listens. A later setEnv() with the same name wins, as start() hands env_ over only then.
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=/nonexistent/brimbell-no-bus"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

ProgramProcess::~ProgramProcess() {
    kill();
}

bool ProgramProcess::start(const QStringList& arguments) {
    error_.clear();
    const QString binary =
        QDir(qEnvironmentVariable("BRIMBELL_BINARY_DIR")).filePath(QStringLiteral("bin/brimbell"));
    if (!profile_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the profile");
        return false;
    }
    if (!QFileInfo::exists(binary)) {
        error_ = QStringLiteral("no program at ") + binary;
        return false;
    }
    // QProcess takes the environment at start, so variables set after this affect the next start
    // only.
    process_.setProcessEnvironment(env_);
    process_.start(binary, arguments);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    return true;
}

QString ProgramProcess::output() {
    // readAll() empties the process's buffer, so what was read has to be kept here for later
    // calls.
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

bool ProgramProcess::waitForOutput(const QString& text, int ms) {
    // The wait keeps the event loop running and looks at all output so far, so a text printed
    // before the call counts too.
    return QTest::qWaitFor([&] { return output().contains(text); }, ms);
}

QStringList ProgramProcess::windows() const {
    // With --all a window must match both the pid and the name; the pattern "." takes any title of
    // at least one character.
    return xwindows::run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"),
                          QStringLiteral(".")})
        .split(u'\n', Qt::SkipEmptyParts);
}

void ProgramProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

} // namespace brimbell::test
