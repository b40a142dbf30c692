#pragma once

#include <string>

#include "describe/SpeMetadata.h"

// The console's --info output of one file: a block of text, or one line of JSON.

namespace quenlix::cli {

// The entry as given (its control characters made visible, as consoleName shows them), then one
// indented "label: value" line per field.
std::string infoText(const std::string& entry, const SpeMetadata& metadata);

// One JSON object on one line (no line end), English keys, numbers as numbers, null for what is
// missing; the entry as given, in JSON's own escapes.
std::string infoJson(const std::string& entry, const SpeMetadata& metadata);

}  // namespace quenlix::cli
