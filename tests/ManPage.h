#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quenlix::testing {

// A man page line as the reader sees it: font changes gone, "\-" as "-".
inline std::string plainManLine(const std::string& roff) {
    std::string plain = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(plain, std::regex(R"(\\-)"), "-");
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The options of a help text: "-u, --unit UNIT" of "  -u, --unit UNIT    x column: ...".
inline std::vector<std::string> helpOptions(const std::string& help) {
    std::vector<std::string> options;
    const std::regex option(R"(^  (-\S.*?)(  .*)?$)");
    for (const std::string& line : lines(help)) {
        std::smatch match;
        if (std::regex_match(line, match, option)) {
            options.push_back(match[1]);
        }
    }
    return options;
}

// The options of a man page: the tag line of every ".TP" that starts with "-".
inline std::vector<std::string> manOptions(const std::string& roff) {
    std::vector<std::string> options;
    const std::vector<std::string> all = lines(roff);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        const std::string tag = plainManLine(all[i + 1]);
        if (all[i] == ".TP" && tag.rfind('-', 0) == 0) {
            options.push_back(tag);
        }
    }
    return options;
}

// The synopsis line of a man page, as plain text.
inline std::string manSynopsis(const std::string& roff) {
    const std::vector<std::string> all = lines(roff);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] == ".SH SYNOPSIS") {
            return plainManLine(all[i + 1]);
        }
    }
    return {};
}

// The man page shows the help's usage line and exactly its options, in the same order.
inline void expectManPageMatchesHelp(const std::string& roff, const std::string& help) {
    const std::string usage = lines(help).at(0);
    EXPECT_EQ("Usage: " + manSynopsis(roff), usage);
    const std::vector<std::string> options = helpOptions(help);
    EXPECT_GE(options.size(), 2u) << "help and version at least";
    EXPECT_EQ(manOptions(roff), options);
}

}  // namespace quenlix::testing
