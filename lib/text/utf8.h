// SPDX-License-Identifier: Apache-2.0
// UTF-8: the length of one well-formed sequence, for the classification of characters. A leaf.
#ifndef TOLVANE_UTF8_H
#define TOLVANE_UTF8_H

#include <cstddef>

// The length of the well-formed UTF-8 sequence at p (n bytes left, p[0] at or above
// 0x80), or 0 when it is ill-formed; *ill then holds the length of its maximal subpart:
// the lead byte and the continuation bytes that still fitted, at least 1.
inline std::size_t utf8_sequence(const unsigned char *p, std::size_t n, std::size_t *ill) {
    unsigned char b = p[0];
    std::size_t more = 0;
    // The range of the first continuation byte; the later ones are always 80..BF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b == 0xE0) {
        more = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        more = 2;
    } else if (b == 0xED) {
        more = 2, hi = 0x9F;  // no surrogates
    } else if (b == 0xF0) {
        more = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        more = 3;
    } else if (b == 0xF4) {
        more = 3, hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *ill = 1;  // a continuation byte, C0, C1 or F5..FF: never part of a sequence
        return 0;
    }
    std::size_t i = 1;
    for (; i <= more && i < n && p[i] >= lo && p[i] <= hi; i++) {
        lo = 0x80;
        hi = 0xBF;
    }
    if (i == more + 1)
        return i;
    *ill = i;
    return 0;
}

#endif
