// SPDX-License-Identifier: Apache-2.0
// Messages: the catalog's text written with its arguments, escaped where it reaches a
// terminal.
#include "message.h"

#include <libintl.h>
#include <printf.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "terminal_text.h"

namespace {

// The most arguments a message embeds escaped; one with more is escaped as a whole.
constexpr int MAX_ARGS = 16;

// One argument, read as the conversions that name it say.
union message_arg {
    int i;
    long l;
    long long ll;
    double d;
    long double ld;
    const void *p;
};

bool is_text(int type) {
    return type == PA_STRING;
}

// How an argument of a parse_printf_format type passes through "...".
enum arg_kind {
    KIND_INT,
    KIND_LONG,
    KIND_LONG_LONG,
    KIND_WINT,
    KIND_DOUBLE,
    KIND_LONG_DOUBLE,
    KIND_POINTER
};

arg_kind kind_of(int type) {
    int base = type & ~PA_FLAG_MASK;
    if ((type & PA_FLAG_PTR) != 0 || base == PA_STRING || base == PA_WSTRING || base == PA_POINTER)
        return KIND_POINTER;
    if (base == PA_FLOAT || base == PA_DOUBLE)
        return (type & PA_FLAG_LONG_DOUBLE) != 0 ? KIND_LONG_DOUBLE : KIND_DOUBLE;
    if (base == PA_WCHAR)
        return KIND_WINT;
    if ((type & PA_FLAG_LONG_LONG) != 0)
        return KIND_LONG_LONG;
    return (type & PA_FLAG_LONG) != 0 ? KIND_LONG : KIND_INT;
}

// Reads the n arguments of the given types off args, in order.
void read_args(const int *types, int n, message_arg *values, va_list args) {
    for (int i = 0; i < n; i++) {
        message_arg &v = values[i];
        switch (kind_of(types[i])) {
            case KIND_INT:
                v.i = va_arg(args, int);
                break;
            case KIND_LONG:
                v.l = va_arg(args, long);
                break;
            case KIND_LONG_LONG:
                v.ll = va_arg(args, long long);
                break;
            case KIND_WINT:
                v.i = static_cast<int>(va_arg(args, wint_t));
                break;
            case KIND_DOUBLE:
                v.d = va_arg(args, double);
                break;
            case KIND_LONG_DOUBLE:
                v.ld = va_arg(args, long double);
                break;
            case KIND_POINTER:
                v.p = va_arg(args, const void *);
                break;
        }
    }
}

// Writes one conversion of the message with the argument it names. The conversion is cut
// from a message the compiler (or msgfmt, for a translation) has checked, and goes with
// the type that message gives its argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int write_conversion(FILE *out, const char *conversion, int type, const message_arg &v) {
    switch (kind_of(type)) {
        case KIND_INT:
            return std::fprintf(out, conversion, v.i);
        case KIND_LONG:
            return std::fprintf(out, conversion, v.l);
        case KIND_LONG_LONG:
            return std::fprintf(out, conversion, v.ll);
        case KIND_WINT:
            return std::fprintf(out, conversion, static_cast<wint_t>(v.i));
        case KIND_DOUBLE:
            return std::fprintf(out, conversion, v.d);
        case KIND_LONG_DOUBLE:
            return std::fprintf(out, conversion, v.ld);
        case KIND_POINTER:
            return std::fprintf(out, conversion, v.p);
    }
    return 0;
}

// "%m" takes no argument: the text of errno as the message was asked for.
int write_errno_conversion(FILE *out, const char *conversion, int saved_errno) {
    errno = saved_errno;
    return std::fprintf(out, conversion, 0);
}
#pragma GCC diagnostic pop

// One conversion as fprintf takes it alone: its flags, width, precision, length and
// letter, a '*' replaced by the number it takes.
struct conversion_text {
    char text[64];
    std::size_t n = 0;
    bool whole = true;  // false when the conversion did not fit

    void put(char c) {
        if (n + 1 < sizeof text)
            text[n++] = c;
        else
            whole = false;
        text[n] = '\0';
    }
    void put_number(int value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        for (const char *d = digits; *d != '\0'; d++)
            put(*d);
    }
};

// Takes "n$" off *p as a zero-based argument number; -1 where *p starts with none.
int take_position(const char **p) {
    const char *q = *p;
    int n = 0;
    while (*q >= '0' && *q <= '9' && n <= MAX_ARGS)
        n = n * 10 + (*q++ - '0');
    if (q == *p || *q != '$')
        return -1;
    *p = q + 1;
    return n - 1;
}

bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

// The message written conversion by conversion, each with its argument; the texts have
// been replaced by their escaped copies. Returns the bytes written, negative on a fault.
int write_pieces(FILE *out, const char *text, const int *types, int nargs,
                 const message_arg *values, int saved_errno) {
    int written = 0;
    bool failed = false;
    int next = 0;  // the argument a conversion without "n$" takes
    auto number_at = [&](const char **p) {
        int a = take_position(p);
        if (a < 0)
            a = next++;
        return a >= 0 && a < nargs ? values[a].i : 0;
    };
    const char *p = text;
    while (*p != '\0') {
        const char *percent = std::strchr(p, '%');
        std::size_t literal =
            percent != nullptr ? static_cast<std::size_t>(percent - p) : std::strlen(p);
        if (std::fwrite(p, 1, literal, out) != literal)
            failed = true;
        written += static_cast<int>(literal);
        if (percent == nullptr)
            break;
        p = percent + 1;

        conversion_text c;
        c.put('%');
        int position = take_position(&p);
        while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr)
            c.put(*p++);
        if (*p == '*') {
            p++;
            c.put_number(number_at(&p));
        }
        while (is_decimal_digit(*p))
            c.put(*p++);
        if (*p == '.') {
            p++;
            if (*p == '*') {
                p++;
                int precision = number_at(&p);
                // A negative precision counts as none.
                if (precision >= 0) {
                    c.put('.');
                    c.put_number(precision);
                }
            } else {
                c.put('.');
                while (is_decimal_digit(*p))
                    c.put(*p++);
            }
        }
        while (*p != '\0' && std::strchr("hlLqjzZt", *p) != nullptr)
            c.put(*p++);
        if (*p == '\0')
            break;
        char letter = *p++;
        c.put(letter);
        int n = 0;
        if (letter == '%') {
            n = std::fputc('%', out) == EOF ? -1 : 1;
        } else if (letter == 'm') {
            n = c.whole ? write_errno_conversion(out, c.text, saved_errno) : 0;
        } else {
            int a = position >= 0 ? position : next++;
            // "%n" stores and writes nothing; no message has it.
            if (letter != 'n' && c.whole && a < nargs)
                n = write_conversion(out, c.text, types[a], values[a]);
        }
        if (n < 0)
            failed = true;
        else
            written += n;
    }
    return failed ? -1 : written;
}

// The whole message formatted, then escaped with its newlines kept: for a message of more
// arguments than MAX_ARGS.
[[gnu::format(printf, 2, 0)]] int write_whole_escaped(FILE *out, const char *text, va_list args) {
    char *whole = nullptr;
    if (vasprintf(&whole, text, args) < 0)
        return -1;
    put_terminal_text(out, whole);
    int n = static_cast<int>(std::strlen(whole));
    std::free(whole);
    return std::ferror(out) != 0 ? -1 : n;
}

// Writes text with the arguments to out, where out is a terminal with the texts they
// embed escaped: the message's own newlines stay, those of an embedded text do not.
[[gnu::format(printf, 2, 0)]] int write_message(FILE *out, const char *text, va_list args) {
    // Asking whether out is a terminal may set errno, which "%m" writes.
    int saved_errno = errno;
    bool on_terminal = terminal_escaping_for(out).on;
    errno = saved_errno;
    if (!on_terminal)
        return std::vfprintf(out, text, args);
    int types[MAX_ARGS];
    std::size_t count = parse_printf_format(text, MAX_ARGS, types);
    if (count > static_cast<std::size_t>(MAX_ARGS)) {
        errno = saved_errno;
        return write_whole_escaped(out, text, args);
    }
    int nargs = static_cast<int>(count);
    bool embeds_text = false;
    for (int i = 0; i < nargs; i++)
        embeds_text = embeds_text || is_text(types[i]);
    if (!embeds_text) {
        errno = saved_errno;
        return std::vfprintf(out, text, args);
    }
    message_arg values[MAX_ARGS];
    read_args(types, nargs, values, args);
    terminal_texts texts(out);
    for (int i = 0; i < nargs; i++) {
        if (is_text(types[i]))
            values[i].p = texts.take(static_cast<const char *>(values[i].p));
    }
    return write_pieces(out, text, types, nargs, values, saved_errno);
}

}  // namespace

int(print_message)(FILE *out, const char *msgid, ...) {
    va_list args;
    va_start(args, msgid);
    int n = write_message(out, gettext(msgid), args);
    va_end(args);
    return n;
}

int print_frame(FILE *out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = write_message(out, format, args);
    va_end(args);
    return n;
}
