#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlix::testing {

// The lines of a table, each without its CR LF. Text after the last CR LF fails the test: every
// line of a table ends in CR LF.
inline std::vector<std::string> linesOf(const std::string& table) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = table.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(table.substr(start, end - start));
    }
    EXPECT_EQ(start, table.size()) << "text after the last CR LF";
    return lines;
}

}  // namespace quenlix::testing
