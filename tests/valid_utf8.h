// SPDX-License-Identifier: Apache-2.0
// A check of well-formed UTF-8 for the tests and fuzz targets, written apart from the
// tool's own escaper so that it can judge it.
#ifndef TOLVANE_TESTS_VALID_UTF8_H
#define TOLVANE_TESTS_VALID_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// True when text is well-formed UTF-8: no overlong form, surrogate or value above U+10FFFF.
inline bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80           ? 1
                        : (b >> 5) == 0x6  ? 2
                        : (b >> 4) == 0xE  ? 3
                        : (b >> 3) == 0x1E ? 4
                                           : 0;
        if (n == 0 || i + n > text.size())
            return false;
        uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; k++) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

#endif
