#pragma once

#include <cstdio>

namespace quenlix {

// Whether what the program writes to `stream` (stdout or stderr) reaches the user. The Windows
// program is a window program, which Windows starts without a console: a stream that leads
// nowhere is connected to the console of the program that started it (cmd, PowerShell), where
// there is one. Started from the Start menu or Explorer there is none, and the answer is false.
// Elsewhere the streams are the terminal's, a pipe's or a file's as they are.
bool streamReachesUser(std::FILE* stream);

}  // namespace quenlix
