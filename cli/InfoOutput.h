#pragma once

#include <string>

#include "SpeMetadata.h"

// The console's --info output of one file: a block of text, or one line of JSON.

namespace quenlix::cli {

// The entry as given, then one indented "label: value" line per field.
std::string infoText(const std::string& entry, const SpeMetadata& metadata);

// One JSON object on one line (no line end), English keys, numbers as numbers, null for what is
// missing.
std::string infoJson(const std::string& entry, const SpeMetadata& metadata);

}  // namespace quenlix::cli
