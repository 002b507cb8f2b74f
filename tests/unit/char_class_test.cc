// SPDX-License-Identifier: Apache-2.0
// Unit tests of the classification of characters: the edges of each kind, in UTF-8 and in
// a locale of bytes, where the locale's printable test judges the bytes from 0xA0 up.
#include "char_class.h"

#include <gtest/gtest.h>

#include <string>

#include "ctype_locale.h"

namespace char_class_test {

namespace {

TEST(CharUnit, EachKindUpToTheEdgesOfItsRanges) {
    ctype_locale c("C");
    ASSERT_TRUE(c.ok());
    const bool utf8 = true, bytes = false;
    const char_kind printable = char_kind::printable, control = char_kind::control,
                    format = char_kind::format, ill = char_kind::ill_formed,
                    other = char_kind::other, unprintable = char_kind::unprintable;
    struct {
        std::string text;
        bool utf8;
        char_kind kind;
        std::size_t length;
    } cases[] = {
        {" ", utf8, printable, 1},
        {"~", bytes, printable, 1},
        {std::string(1, '\0'), utf8, control, 1},
        {"\x1f", utf8, control, 1},
        {"\x7f", bytes, control, 1},
        // C1: a character of two bytes in UTF-8, else a byte.
        {"\xc2\x80", utf8, control, 2},
        {"\xc2\x9f", utf8, control, 2},
        {"\xc2\xa0", utf8, other, 2},
        {"\x80", bytes, control, 1},
        {"\x9f", bytes, control, 1},
        {"\xa0", bytes, unprintable, 1},  // the C locale prints no byte beyond ASCII
        {"\xc2\x9f", bytes, unprintable, 1},
        // The bidirectional controls, zero-width characters and byte-order mark, and the
        // characters beside them.
        {"\xd8\x9b", utf8, other, 2},             // U+061B
        {"\xd8\x9c", utf8, format, 2},            // U+061C
        {"\xe2\x80\x8a", utf8, other, 3},         // U+200A
        {"\xe2\x80\x8b", utf8, format, 3},        // U+200B
        {"\xe2\x80\x8f", utf8, format, 3},        // U+200F
        {"\xe2\x80\x90", utf8, other, 3},         // U+2010
        {"\xe2\x80\xa9", utf8, other, 3},         // U+2029
        {"\xe2\x80\xaa", utf8, format, 3},        // U+202A
        {"\xe2\x80\xae", utf8, format, 3},        // U+202E
        {"\xe2\x80\xaf", utf8, other, 3},         // U+202F
        {"\xe2\x81\x9f", utf8, other, 3},         // U+205F
        {"\xe2\x81\xa0", utf8, format, 3},        // U+2060
        {"\xe2\x81\xa1", utf8, other, 3},         // U+2061
        {"\xe2\x81\xa6", utf8, format, 3},        // U+2066
        {"\xe2\x81\xa9", utf8, format, 3},        // U+2069
        {"\xe2\x81\xaa", utf8, other, 3},         // U+206A
        {"\xef\xbb\xbf", utf8, format, 3},        // U+FEFF
        {"\xef\xbb\xbe", utf8, other, 3},         // U+FEFE
        {"\xe2\x80\x9b", utf8, other, 3},         // U+201B
        {"\xf0\x9f\x98\x80", utf8, other, 4},     // U+1F600
        {"\xe2\x80\xae", bytes, unprintable, 1},  // U+202E is three bytes elsewhere
        // Bytes that form no character: the maximal subpart of a sequence, one unit.
        {"\xe2\x80", utf8, ill, 2},
        {"\xe2\x80x", utf8, ill, 2},
        {"\x9b", utf8, ill, 1},
        {"\xc0\xaf", utf8, ill, 1},          // overlong
        {"\xed\xa0\x80", utf8, ill, 1},      // surrogate
        {"\xf4\x90\x80\x80", utf8, ill, 1},  // above U+10FFFF
        {"\xff", utf8, ill, 1},
        {"\xff", bytes, unprintable, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char_unit u = char_unit_at(reinterpret_cast<const unsigned char *>(c.text.data()),
                                   c.text.size(), c.utf8);
        EXPECT_EQ(u.kind, c.kind);
        EXPECT_EQ(u.length, c.length);
    }
}

// In a locale of bytes, a byte from 0xA0 up is a character where the locale prints it (the
// letters of Latin-1) and unprintable where it does not (every one in the C locale); the C1
// bytes are controls in both.
TEST(CharUnit, BytesBeyondAsciiByTheLocalesPrintableTest) {
    const char_kind control = char_kind::control, other = char_kind::other,
                    unprintable = char_kind::unprintable;
    struct {
        const char *locale;
        unsigned char byte;
        char_kind kind;
    } cases[] = {
        {"C", 0x80, control},
        {"C", 0x9F, control},
        {"C", 0xA0, unprintable},
        {"C", 0xBB, unprintable},
        {"C", 0xE9, unprintable},
        {"C", 0xFF, unprintable},
        {"de_DE.ISO-8859-1", 0x85, control},
        {"de_DE.ISO-8859-1", 0x9F, control},
        {"de_DE.ISO-8859-1", 0xA0, other},
        {"de_DE.ISO-8859-1", 0xE9, other},
        {"de_DE.ISO-8859-1", 0xFF, other},
    };
    SKIP_WITHOUT_CTYPE_LOCALE("de_DE.ISO-8859-1");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.byte));
        ctype_locale in(c.locale);
        ASSERT_TRUE(in.ok());
        char_unit u = char_unit_at(&c.byte, 1, false);
        EXPECT_EQ(u.kind, c.kind);
        EXPECT_EQ(u.length, 1u);
    }
}

TEST(CharUnit, CodePointOfEachLength) {
    struct {
        std::string text;
        char32_t code;
    } cases[] = {
        {"A", 0x41},
        {"\xc2\x85", 0x85},
        {"\xe2\x80\xae", 0x202E},
        {"\xf0\x9f\x98\x80", 0x1F600},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            utf8_code_point(reinterpret_cast<const unsigned char *>(c.text.data()), c.text.size()),
            c.code)
            << c.text;
    }
}

}  // namespace

}  // namespace char_class_test
