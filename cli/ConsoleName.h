#pragma once

#include <string>
#include <string_view>

// File names and other text from the command line as the console shows them.

namespace quenlix::cli {

// The text with every control character made visible, so that a name cannot move the cursor,
// clear the screen, retitle the window or start a line of its own on a terminal: TAB, LF and CR
// as \t, \n and \r, the other C0 controls and DEL as \xNN, the C1 controls U+0080..U+009F as
// \uNNNN, and each byte that is not part of valid UTF-8 as \xNN. Everything else stays as it is,
// the backslashes of Windows paths too.
std::string consoleName(std::string_view name);

}  // namespace quenlix::cli
