#include <windows.h>

#include <csignal>
#include <cstring>

#include "platform/TemporaryNames.h"

namespace quenlix::platform {

namespace {

void deleteName(const char* path) {
    DeleteFileA(path);
}

// The C runtime runs a console's Ctrl+C handler on a thread of its own.
extern "C" void onTerminatingSignal(int signal) {
    if (!holdBackSignal(signal)) {
        endBySignal(signal);
    }
}

}  // namespace

void removeTemporariesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM}) {
        std::signal(signal, onTerminatingSignal);
    }
}

void endBySignal(int signal) {
    forEachTemporaryName(deleteName);
    if (const char* note = signalNote()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), note, static_cast<DWORD>(std::strlen(note)),
                  &written, nullptr);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace quenlix::platform
