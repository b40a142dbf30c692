#include <windows.h>

#include "ParentConsole.h"

namespace quenlix {

namespace {

bool hasStandardHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

bool streamReachesUser(std::FILE* stream) {
    // A pipe, a file or a console handed over by whoever started the program.
    if (hasStandardHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
        return true;
    }
    // Access is denied when the process holds a console already, from an earlier call.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
    }
    return std::freopen("CONOUT$", "w", stream) != nullptr;
}

}  // namespace quenlix
