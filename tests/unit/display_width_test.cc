// SPDX-License-Identifier: Apache-2.0
// Unit tests of the display width: columns by character in a UTF-8 locale, one per byte
// for what is no character or has no width, bytes elsewhere.
#include "display_width.h"

#include <gtest/gtest.h>

#include <string>

#include "ctype_locale.h"

namespace display_width_test {

namespace {

TEST(DisplayWidth, ColumnsOfCharactersAndOfBrokenSequences) {
    ctype_locale utf8("C.UTF-8");
    if (!utf8.ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    ASSERT_TRUE(locale_is_utf8());
    struct {
        const char *name;
        std::string text;
        std::size_t columns;
        std::size_t well_formed;  // bytes of the longest well-formed beginning
    } cases[] = {
        {"empty", "", 0, 0},
        {"ASCII, a control byte among it", "ab\tc\x7f", 5, 5},
        {"accented Latin", "Gr\xC3\xB6\xC3\x9F\xC3\xA9", 5, 8},
        {"Cyrillic", "\xD0\x9F\xD0\xBB\xD0\xB0\xD1\x82\xD0\xB0", 5, 10},
        {"CJK: two each", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6, 9},
        {"emoji beyond the BMP", "\xF0\x9F\x98\x80", 2, 4},
        {"a combining accent takes none", "e\xCC\x81", 1, 3},
        {"zero-width space",
         "a\xE2\x80\x8B"
         "b",
         2, 5},
        {"C1 has no width: its two bytes", "x\xC2\x85y", 4, 4},
        {"cut after a lead byte", "ABCDEFGHIJK\xC3", 12, 11},
        {"cut inside a CJK character", "AB\xE6\x97\xA5\xE6\x97", 6, 5},
        {"a lone continuation byte", "a\x9B", 2, 1},
        {"overlong form", "\xC0\xAF", 2, 0},
        {"surrogate", "\xED\xA0\x80", 3, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, 0},
        {"escaped text is ASCII", "\\xc3\\x85", 8, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_width(c.text), c.columns);
        EXPECT_EQ(text_columns(c.text, true), c.columns);
        EXPECT_EQ(utf8_well_formed_length(c.text), c.well_formed);
    }
}

// The check reads words, overlapping at the end: a byte beyond ASCII is seen at every
// place of texts of every length up to a few words.
TEST(DisplayWidth, AsciiCheckSeesEveryByte) {
    for (std::size_t n = 0; n <= 20; n++) {
        std::string text(n, 'a');
        EXPECT_TRUE(is_ascii(text)) << n;
        for (std::size_t at = 0; at < n; at++) {
            std::string high = text;
            high[at] = '\x80';
            EXPECT_FALSE(is_ascii(high)) << n << " " << at;
        }
    }
}

TEST(DisplayWidth, ABytePerColumnOutsideUtf8) {
    ctype_locale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(locale_is_utf8());
    EXPECT_EQ(text_columns("Gr\xC3\xB6\xC3\x9F\xC3\xA9", false), 8u);
    EXPECT_EQ(text_columns("\xE6\x97\xA5", false), 3u);
}

}  // namespace

}  // namespace display_width_test
