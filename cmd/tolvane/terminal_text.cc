// SPDX-License-Identifier: Apache-2.0
// Terminal text: visible escapes for the control characters of texts bound for a terminal.
#include "terminal_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// How many bytes at p, n left, form one control character, 0 for none: one for C0, DEL
// and (outside UTF-8) a C1 byte; two for a C1 character in UTF-8.
std::size_t control_length(const unsigned char *p, std::size_t n, bool utf8) {
    unsigned char b = p[0];
    if (b < 0x20 || b == 0x7F)
        return 1;
    // A C1 character in UTF-8 is 0xC2 followed by 0x80 to 0x9F, so a lone 0x9B is no control here:
    // in 0xC3 0x9B it is the tail of a letter. Testing n first keeps p[1] inside the text.
    if (utf8)
        return b == 0xC2 && n > 1 && p[1] >= 0x80 && p[1] <= 0x9F ? 2 : 0;
    return b >= 0x80 && b <= 0x9F ? 1 : 0;
}

}  // namespace

terminal_escaping terminal_escaping_for(FILE *out) {
    terminal_escaping e{false, false};
    int fd = out != nullptr ? fileno(out) : -1;
    if (fd < 0 || isatty(fd) == 0)
        return e;
    e.on = true;
    const char *codeset = nl_langinfo(CODESET);
    // Without UTF-8, control_length treats each byte from 0x80 to 0x9F as a control of its own.
    e.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    return e;
}

bool needs_terminal_escape(std::string_view text, bool utf8, bool keep_newlines) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size(); i++) {
        if (control_length(p + i, text.size() - i, utf8) != 0 && !(keep_newlines && p[i] == '\n'))
            return true;
    }
    return false;
}

char *terminal_escape(std::string_view text, char *dst, bool utf8, bool keep_newlines) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t len = control_length(p + i, n - i, utf8);
        unsigned char b = p[i];
        if (len == 0 || (keep_newlines && b == '\n')) {
            *dst++ = static_cast<char>(b);
            i++;
            continue;
        }
        // A newline gets this far only when keep_newlines is false; the branch above has already
        // copied a kept one.
        const char *named = b == '\n' ? "\\n" : b == '\r' ? "\\r" : b == '\t' ? "\\t" : nullptr;
        if (named != nullptr) {
            dst[0] = named[0];
            dst[1] = named[1];
            dst += 2;
            i++;
            continue;
        }
        // Both bytes of a C1 pair are written: 0xC2 0x9B becomes \xc2\x9b, 8 bytes, exactly
        // terminal_escaped_max(2).
        for (std::size_t k = 0; k < len; k++, i++) {
            dst[0] = '\\';
            dst[1] = 'x';
            dst[2] = hex[p[i] >> 4];
            dst[3] = hex[p[i] & 0xF];
            dst += 4;
        }
    }
    return dst;
}

void put_terminal_text(FILE *out, const char *text) {
    terminal_escaping e = terminal_escaping_for(out);
    if (!e.on || !needs_terminal_escape(text, e.utf8, true)) {
        std::fputs(text, out);
        return;
    }
    // One character at a time through a small buffer, a C1 pair never split.
    std::string_view rest(text);
    char buf[1024];
    std::size_t used = 0;
    while (!rest.empty()) {
        const auto *p = reinterpret_cast<const unsigned char *>(rest.data());
        std::size_t len = control_length(p, rest.size(), e.utf8);
        // An ordinary byte has control length 0; counting it as 1 keeps the loop moving.
        len = len == 0 ? 1 : len;
        // Room is reserved for the worst case before writing: with used at 1020, a C1 pair could
        // need 8 bytes, so the buffer is flushed first.
        if (used + terminal_escaped_max(len) > sizeof buf) {
            std::fwrite(buf, 1, used, out);
            used = 0;
        }
        // The pair must arrive in one piece, since in UTF-8 neither of its bytes alone counts as a
        // control and both would pass unescaped.
        char *end = terminal_escape(rest.substr(0, len), buf + used, e.utf8, true);
        used = static_cast<std::size_t>(end - buf);
        rest.remove_prefix(len);
    }
    std::fwrite(buf, 1, used, out);
}

// The result is text itself, the malloc'd buffer also stored in *copy, or a literal. The caller
// frees *copy, which is null unless a buffer was made, and never the result.
const char *terminal_escaped_copy(const char *text, const terminal_escaping &escaping,
                                  char **copy) {
    *copy = nullptr;
    // The null test must precede needs_terminal_escape, whose string_view parameter would measure
    // the text.
    if (!escaping.on || text == nullptr || !needs_terminal_escape(text, escaping.utf8, false))
        return text;
    std::size_t n = std::strlen(text);
    *copy = static_cast<char *>(std::malloc(terminal_escaped_max(n) + 1));
    // With no memory for the copy, the text is dropped rather than shown with its controls intact.
    if (*copy == nullptr)
        return "";
    *terminal_escape(std::string_view(text, n), *copy, escaping.utf8, false) = '\0';
    return *copy;
}
