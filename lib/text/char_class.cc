// SPDX-License-Identifier: Apache-2.0
// Characters: the classification of the units of a text.
#include "char_class.h"

#include <langinfo.h>

#include <cctype>
#include <cstring>

#include "utf8.h"

namespace {

// The characters that reorder or hide text: U+061C, U+200E, U+200F and U+202A to U+202E,
// U+2066 to U+2069 (bidirectional), U+200B to U+200D and U+2060 (zero width), U+FEFF.
struct code_range {
    char32_t first;
    char32_t last;
};
constexpr code_range format_ranges[] = {
    {0x061C, 0x061C}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2060}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF},
};

bool is_format(char32_t c) {
    for (const code_range &r : format_ranges) {
        if (c >= r.first && c <= r.last)
            return true;
    }
    return false;
}

}  // namespace

char_unit char_unit_at(const unsigned char *p, std::size_t n, bool utf8) {
    unsigned char b = p[0];
    if (b < 0x20 || b == 0x7F)
        return {char_kind::control, 1};
    if (b < 0x80)
        return {char_kind::printable, 1};
    if (!utf8) {
        if (b <= 0x9F)
            return {char_kind::control, 1};
        // b is unsigned, so isprint gets a value within its range; a negative char would be
        // undefined behaviour.
        return {std::isprint(b) != 0 ? char_kind::other : char_kind::unprintable, 1};
    }
    // utf8_sequence sets ill only when it returns 0. For E2 82 41 it is 2, so the next unit starts
    // at 41 and the letter is kept.
    std::size_t ill = 1;
    std::size_t len = utf8_sequence(p, n, &ill);
    if (len == 0)
        return {char_kind::ill_formed, ill};
    char32_t c = utf8_code_point(p, len);
    // ASCII has returned above, so this catches U+0080 to U+009F: C2 85 gives U+0085, a control of
    // length 2.
    if (c <= 0x9F)
        return {char_kind::control, len};
    return {is_format(c) ? char_kind::format : char_kind::other, len};
}

char32_t utf8_code_point(const unsigned char *p, std::size_t length) {
    // Indexed by length; a length above 4 takes the zero mask instead of reading past the table.
    static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = p[0] & lead_bits[length < 5 ? length : 0];
    // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (std::size_t i = 1; i < length; i++)
        c = (c << 6) | (p[i] & 0x3F);
    return c;
}

bool locale_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    // The match is exact, so a codeset name spelled otherwise counts as not UTF-8.
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

char *hex_escape(const unsigned char *p, std::size_t n, char *dst) {
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; i++) {
        dst[0] = '\\';
        dst[1] = 'x';
        // The high half comes first: 0x1B becomes \x1b.
        dst[2] = digits[p[i] >> 4];
        dst[3] = digits[p[i] & 0xF];
        dst += 4;
    }
    return dst;
}
