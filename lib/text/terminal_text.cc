// SPDX-License-Identifier: Apache-2.0
// Terminal text: visible escapes for the characters of texts bound for a terminal that could
// drive, reorder or hide what it shows.
#include "terminal_text.h"

#include <unistd.h>

#include <cstring>

#include "char_class.h"

namespace {

// What an escaper does besides escaping the units the terminal does not take as they are.
struct escape_rules {
    bool utf8;
    bool keep_newlines;     // a newline stays, in a text of lines
    bool double_backslash;  // a backslash becomes "\\", in a text that must read back
};

// Whether the unit u at p is written as it is.
bool kept(const unsigned char *p, char_unit u, const escape_rules &rules) {
    switch (u.kind) {
        case char_kind::printable:
            return !(rules.double_backslash && p[0] == '\\');
        case char_kind::other:
            return true;
        case char_kind::control:
            return rules.keep_newlines && p[0] == '\n';
        case char_kind::format:
        case char_kind::ill_formed:
        case char_kind::unprintable:
            break;
    }
    return false;
}

// Writes the unit u at p into dst, escaped where the rules say, and returns the end: at
// most four bytes for each byte of the unit.
char *put_unit(const unsigned char *p, char_unit u, const escape_rules &rules, char *dst) {
    if (kept(p, u, rules)) {
        std::memcpy(dst, p, u.length);
        return dst + u.length;
    }
    const char *named = p[0] == '\\'   ? "\\\\"
                        : p[0] == '\n' ? "\\n"
                        : p[0] == '\r' ? "\\r"
                        : p[0] == '\t' ? "\\t"
                                       : nullptr;
    if (named == nullptr)
        return hex_escape(p, u.length, dst);
    dst[0] = named[0];
    dst[1] = named[1];
    return dst + 2;
}

char *escape_text(std::string_view text, char *dst, const escape_rules &rules) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char_unit u = char_unit_at(p + i, n - i, rules.utf8);
        dst = put_unit(p + i, u, rules, dst);
        i += u.length;
    }
    return dst;
}

}  // namespace

terminal_escaping terminal_escaping_for(FILE *out) {
    int fd = out != nullptr ? fileno(out) : -1;
    if (fd < 0 || isatty(fd) == 0)
        return {false, false};
    return {true, locale_is_utf8()};
}

bool needs_terminal_escape(std::string_view text, bool utf8, bool keep_newlines) {
    const escape_rules rules{utf8, keep_newlines, false};
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char_unit u = char_unit_at(p + i, text.size() - i, utf8);
        if (!kept(p + i, u, rules))
            return true;
        i += u.length;
    }
    return false;
}

char *terminal_escape(std::string_view text, char *dst, bool utf8, bool keep_newlines) {
    return escape_text(text, dst, {utf8, keep_newlines, false});
}

void append_line_text(std::string &line, std::string_view text, bool utf8) {
    std::size_t at = line.size();
    line.resize(at + terminal_escaped_max(text.size()));
    char *end = escape_text(text, line.data() + at, {utf8, false, true});
    line.resize(static_cast<std::size_t>(end - line.data()));
}

void append_terminal_text(std::string &line, std::string_view text,
                          const terminal_escaping &escaping) {
    if (!escaping.on) {
        line += text;
        return;
    }
    std::size_t at = line.size();
    line.resize(at + terminal_escaped_max(text.size()));
    char *end = escape_text(text, line.data() + at, {escaping.utf8, false, false});
    line.resize(static_cast<std::size_t>(end - line.data()));
}

void put_terminal_text(FILE *out, const char *text) {
    terminal_escaping e = terminal_escaping_for(out);
    if (!e.on || !needs_terminal_escape(text, e.utf8, true)) {
        std::fputs(text, out);
        return;
    }
    // One unit at a time through a small buffer, a character never split.
    const escape_rules rules{e.utf8, true, false};
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t n = std::strlen(text);
    char buf[1024];
    std::size_t used = 0;
    for (std::size_t i = 0; i < n;) {
        char_unit u = char_unit_at(p + i, n - i, e.utf8);
        if (used + terminal_escaped_max(u.length) > sizeof buf) {
            std::fwrite(buf, 1, used, out);
            used = 0;
        }
        used = static_cast<std::size_t>(put_unit(p + i, u, rules, buf + used) - buf);
        i += u.length;
    }
    std::fwrite(buf, 1, used, out);
}

const char *terminal_escaped_copy(const char *text, const terminal_escaping &escaping,
                                  char **copy) {
    *copy = nullptr;
    if (!escaping.on || text == nullptr || !needs_terminal_escape(text, escaping.utf8, false))
        return text;
    std::size_t n = std::strlen(text);
    *copy = static_cast<char *>(std::malloc(terminal_escaped_max(n) + 1));
    if (*copy == nullptr)
        return "";
    *terminal_escape(std::string_view(text, n), *copy, escaping.utf8, false) = '\0';
    return *copy;
}
