// SPDX-License-Identifier: MIT
#include "service/stop_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace brimbell {

#ifdef Q_OS_UNIX
namespace {

// Carries stop signals from handler context into Qt's event loop: the handler writes the signal
// number to one end of a socket pair, and a notifier on the other end reads it and emits
// stopRequested.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int number) {
    const char byte = char(number);
    // write() is async-signal-safe; nothing else happens in the handler.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace
#endif

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    // On failure no handler is installed, so SIGTERM and SIGINT keep their previous effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this]() {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            Q_EMIT stopRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // Writing to a connection the peer has closed now fails with EPIPE instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
#endif
}

} // namespace brimbell
