// SPDX-License-Identifier: Apache-2.0
// Characters: the one classification of the units of a text that every escaper puts its
// policy on (the tool's terminal, plan, JSON listing and audit record, and the simulated
// platform's own lines), and the \xHH form they share. A leaf.
#ifndef TOLVANE_CHAR_CLASS_H
#define TOLVANE_CHAR_CLASS_H

#include <cstddef>

enum class char_kind {
    printable,    // printable ASCII, a blank up to '~'
    control,      // C0, DEL and C1: U+0080 to U+009F in UTF-8, elsewhere the bytes 0x80 to 0x9F
    format,       // in UTF-8, a character that reorders or hides text on a screen: the
                  // bidirectional controls, the zero-width characters and the byte-order mark
    ill_formed,   // in UTF-8, bytes that form no character (the maximal subpart of a sequence)
    other,        // any other character beyond ASCII; elsewhere a byte from 0xA0 up that the
                  // locale prints (isprint), such as a letter of Latin-1
    unprintable,  // elsewhere, a byte from 0xA0 up that the locale does not print: in the C
                  // locale every one, so that no byte of a UTF-8 text forms a character on
                  // a UTF-8 terminal behind the tool's back
};

// One unit of text: a byte of ASCII, a character of the locale's set, or bytes that form none.
struct char_unit {
    char_kind kind;
    std::size_t length;  // in bytes, at least 1
};

// The unit that the n bytes at p (n > 0) start with. With utf8 the text is read as UTF-8;
// otherwise every byte is a unit of its own, as in the C locale and the 8-bit ones, and a
// byte from 0xA0 up is judged by the printable test of the locale in force (LC_CTYPE).
char_unit char_unit_at(const unsigned char *p, std::size_t n, bool utf8);

// The code point of the well-formed UTF-8 sequence of length bytes at p.
char32_t utf8_code_point(const unsigned char *p, std::size_t length);

// Whether the character set of the locale in force (LC_CTYPE) is UTF-8.
bool locale_is_utf8();

// Writes \xHH for each of the n bytes at p into dst (4 * n bytes) and returns the end.
char *hex_escape(const unsigned char *p, std::size_t n, char *dst);

#endif
