// SPDX-License-Identifier: Apache-2.0
// Display width: how many columns of a terminal a text takes, for the padding of the
// listing's columns and the fit of its times. In a UTF-8 locale a well-formed character
// takes its wcwidth (a wide one 2, a combining one 0); a character whose wcwidth is -1, and
// every byte of an ill-formed or incomplete sequence, takes one column per byte. In every
// other locale a byte is a column. A leaf but for the locale's character set.
#ifndef TOLVANE_DISPLAY_WIDTH_H
#define TOLVANE_DISPLAY_WIDTH_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "char_class.h"  // locale_is_utf8

// Whether every byte of text is ASCII, where a byte is a column in any locale. Eight
// bytes at a time, the last eight (or four) read again where they overlap, and without an
// early exit: most texts are short and all ASCII.
inline bool is_ascii(std::string_view text) {
    const char *p = text.data();
    std::size_t n = text.size();
    auto load = [p](std::size_t at, auto word) {
        std::memcpy(&word, p + at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    std::uint64_t any = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            any |= load(i, std::uint64_t{});
        any |= load(n - 8, std::uint64_t{});
    } else if (n >= 4) {
        any = load(0, std::uint32_t{}) | load(n - 4, std::uint32_t{});
    } else {
        for (std::size_t i = 0; i < n; i++)
            any |= static_cast<unsigned char>(p[i]);
    }
    return (any & 0x8080808080808080u) == 0;
}

// The columns text takes in a UTF-8 locale, as above.
std::size_t display_width(std::string_view text);

// The columns text takes in the locale in force: display_width where utf8, else its bytes.
inline std::size_t text_columns(std::string_view text, bool utf8) {
    return utf8 ? display_width(text) : text.size();
}

// The length of the longest beginning of text that is well-formed UTF-8.
std::size_t utf8_well_formed_length(std::string_view text);

#endif
