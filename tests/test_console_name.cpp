// What the console shows of a name: control characters and bytes that are not UTF-8 as escapes,
// everything else as it is.

#include <gtest/gtest.h>

#include <string>

#include "ConsoleName.h"

namespace {

// The byte strings are std::string so that a case can contain a NUL. The name becomes the test's
// suffix, so it must be unique and consist of letters, digits and underscores.
struct NameCase {
    const char* name;
    std::string given;
    std::string shown;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of dumping the object's bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConsoleName, ShowsControlCharactersAsEscapes) {
    EXPECT_EQ(quenlix::cli::consoleName(GetParam().given), GetParam().shown);
}

// Malformed input is escaped byte by byte: F4 90 80 80 would decode to 0x110000, just past the
// Unicode limit, and gives four escapes. The NUL case passes its length, 3, because a plain
// literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleName,
    ::testing::Values(
        NameCase{"plain_ascii", "probe1.spe", "probe1.spe"},
        NameCase{"utf8_letters", "Проба_漢字.spe", "Проба_漢字.spe"},
        NameCase{"four_byte_character", "\xF0\x9F\x94\xAC.spe", "\xF0\x9F\x94\xAC.spe"},
        NameCase{"no_break_space_after_the_c1_controls", "a\xC2\xA0z", "a\xC2\xA0z"},
        NameCase{"windows_path", "D:\\raman\\probe1.SPE", "D:\\raman\\probe1.SPE"},
        NameCase{"window_title_sequence", "\x1B]0;OWNED\x07x.spe", "\\x1b]0;OWNED\\x07x.spe"},
        NameCase{"clear_screen_and_colour", "\x1B[2J\x1B[31mx.spe", "\\x1b[2J\\x1b[31mx.spe"},
        NameCase{"line_feed", "a.spe\n  Laserlinie: 1064 nm", "a.spe\\n  Laserlinie: 1064 nm"},
        NameCase{"carriage_return", "a.spe\rz", "a.spe\\rz"},
        NameCase{"tab", "a\tb.spe", "a\\tb.spe"},
        NameCase{"nul", std::string("a\0z", 3), "a\\x00z"}, NameCase{"delete", "a\x7Fz", "a\\x7fz"},
        NameCase{"c1_csi", "a\xC2\x9BJ", "a\\u009bJ"},
        NameCase{"c1_next_line", "a\xC2\x85z", "a\\u0085z"},
        NameCase{"lone_c1_byte", "a\x9BJ", "a\\x9bJ"},
        NameCase{"latin1_umlaut", "K\xFCvette.spe", "K\\xfcvette.spe"},
        NameCase{"sequence_cut_short", "a\xE6\xBC", "a\\xe6\\xbc"},
        NameCase{"lead_byte_then_ascii", "\xE6z", "\\xe6z"},
        NameCase{"overlong_escape", "\xC0\x9B", "\\xc0\\x9b"},
        NameCase{"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        NameCase{"beyond_u10ffff", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
