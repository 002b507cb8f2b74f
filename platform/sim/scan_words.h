// SPDX-License-Identifier: Apache-2.0
// The scanner's bytes taken eight at a time, as one 64-bit word: plain C++, so it serves any
// machine. A run of plain bytes ends at the first byte that stops it, and which one that is
// comes from bit tricks that never carry from one byte into the next.
#ifndef TOLVANE_SIM_SCAN_WORDS_H
#define TOLVANE_SIM_SCAN_WORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim {

using scan_word = std::uint64_t;

// The bytes every buffer the scanner runs on has readable past its closing NUL byte, so
// that a word taken at any byte up to that NUL, or a key compared as two words, stays
// within the buffer; their values do not matter.
constexpr size_t scan_padding = 16;

// The eight bytes at p, the first in the lowest bits whatever the machine's byte order.
inline scan_word load_word(const char *p) {
    unsigned char b[8];
    std::memcpy(b, p, sizeof b);
    if constexpr (std::endian::native == std::endian::little) {
        scan_word w;
        std::memcpy(&w, b, sizeof w);
        return w;
    } else {
        scan_word w = 0;
        for (int i = 7; i >= 0; i--)
            w = w << 8 | b[i];
        return w;
    }
}

constexpr scan_word every_byte(unsigned char c) {
    return 0x0101010101010101u * c;
}
constexpr scan_word high_bits = every_byte(0x80);

// The high bit of each byte of x that is zero, and of no other: (b & 0x7f) + 0x7f never
// carries out of its byte, so each byte is judged on its own.
constexpr scan_word zero_bytes(scan_word x) {
    return ~(((x & ~high_bits) + ~high_bits) | x) & high_bits;
}

// The high bit of each byte that ends a run of a text's plain bytes: its closing quote, an
// escape, or a control character (a NUL too).
constexpr scan_word text_stops(scan_word x) {
    return zero_bytes(x ^ every_byte('"')) | zero_bytes(x ^ every_byte('\\')) |
           zero_bytes(x & every_byte(0xe0));
}

// The first n bytes of a word (n < 8).
constexpr scan_word first_bytes(scan_word x, unsigned n) {
    return x & ((scan_word{1} << (8 * n)) - 1);
}

// Sixteen bytes as two words, as a key is compared.
struct word_pair {
    scan_word low = 0, high = 0;
    bool operator==(const word_pair &) const = default;
    word_pair operator&(const word_pair &o) const { return {low & o.low, high & o.high}; }
};

inline word_pair load_pair(const char *p) {
    return {load_word(p), load_word(p + 8)};
}

// The mask that keeps the first n bytes of a pair (n <= 16).
constexpr word_pair first_bytes_mask(size_t n) {
    constexpr scan_word all = ~scan_word{0};
    return {n >= 8 ? all : first_bytes(all, static_cast<unsigned>(n)),
            n >= 16  ? all
            : n <= 8 ? 0
                     : first_bytes(all, static_cast<unsigned>(n - 8))};
}

// Past the plain bytes of a text from q up to the first that stops the run (which is never
// beyond the NUL that ends the buffer); *wide tells whether any of those passed is a byte
// beyond ASCII.
inline const char *skip_plain(const char *q, bool *wide) {
    scan_word seen = 0;
    for (;;) {
        const scan_word x = load_word(q);
        const scan_word stops = text_stops(x);
        if (stops != 0) {
            const unsigned n = static_cast<unsigned>(std::countr_zero(stops)) / 8;
            seen |= first_bytes(x, n);
            q += n;
            break;
        }
        seen |= x;
        q += 8;
    }
    *wide = *wide || (seen & high_bits) != 0;
    return q;
}

}  // namespace sim

#endif
