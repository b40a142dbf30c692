#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/TemporaryNames.h"

namespace quenlix::platform {

namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void unlinkName(const char* path) {
    unlink(path);
}

extern "C" void onTerminatingSignal(int signal) {
    const int savedErrno = errno;
    if (holdBackSignal(signal)) {
        errno = savedErrno;
        return;
    }
    endBySignal(signal);
}

}  // namespace

void removeTemporariesOnSignals() {
    for (const int signal : kTerminatingSignals) {
        struct sigaction previous {};
        // A signal the caller was started to ignore (nohup) stays ignored.
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kTerminatingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

// Only async-signal-safe calls: unlink, strlen, write, sigaction, raise.
void endBySignal(int signal) {
    forEachTemporaryName(unlinkName);
    if (const char* note = signalNote()) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, std::strlen(note));
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // In a handler the signal stays blocked until the handler returns, and then ends the
    // process; after a commit, at once.
    raise(signal);
}

}  // namespace quenlix::platform
