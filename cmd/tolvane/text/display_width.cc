// SPDX-License-Identifier: Apache-2.0
// Display width: the columns of a text by wcwidth in a UTF-8 locale.
#include "display_width.h"

#include <cstring>
#include <cwchar>

#include "utf8.h"

std::size_t display_width(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t columns = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            columns++;  // printable or not, one column: wcwidth -1 counts its one byte
            i++;
            continue;
        }
        std::size_t ill = 0;
        std::size_t len = utf8_sequence(p + i, n - i, &ill);
        if (len == 0) {
            columns += ill;
            i += ill;
            continue;
        }
        int w = wcwidth(static_cast<wchar_t>(utf8_code_point(p + i, len)));
        columns += w >= 0 ? static_cast<std::size_t>(w) : len;
        i += len;
    }
    return columns;
}

std::size_t utf8_well_formed_length(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t ill = 0;
        std::size_t len = p[i] < 0x80 ? 1 : utf8_sequence(p + i, n - i, &ill);
        if (len == 0)
            break;
        i += len;
    }
    return i;
}
