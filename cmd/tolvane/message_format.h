// SPDX-License-Identifier: Apache-2.0
// Catalog messages whose conversions are matched against their arguments at compile time.
#ifndef TOLVANE_MESSAGE_FORMAT_H
#define TOLVANE_MESSAGE_FORMAT_H

#include <libintl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "terminal_text.h"

// What a printf argument is after the default promotions, as a set of bits; a conversion
// accepts an argument when the two share a bit. Signedness is not told apart.
inline constexpr unsigned MSG_ARG_INT = 1u << 0;          // int or unsigned int
inline constexpr unsigned MSG_ARG_LONG = 1u << 1;         // long or unsigned long
inline constexpr unsigned MSG_ARG_LONG_LONG = 1u << 2;    // long long or unsigned long long
inline constexpr unsigned MSG_ARG_INTMAX = 1u << 3;       // intmax_t or uintmax_t
inline constexpr unsigned MSG_ARG_SIZE = 1u << 4;         // size_t or its signed type
inline constexpr unsigned MSG_ARG_PTRDIFF = 1u << 5;      // ptrdiff_t or its unsigned type
inline constexpr unsigned MSG_ARG_STAR = 1u << 6;         // int itself, for a '*' width
inline constexpr unsigned MSG_ARG_WINT = 1u << 7;         // wint_t or its signed type
inline constexpr unsigned MSG_ARG_DOUBLE = 1u << 8;       // double, or float promoted
inline constexpr unsigned MSG_ARG_LONG_DOUBLE = 1u << 9;  // long double
inline constexpr unsigned MSG_ARG_STRING = 1u << 10;      // char * or const char *
inline constexpr unsigned MSG_ARG_WSTRING = 1u << 11;     // wchar_t * or const wchar_t *
inline constexpr unsigned MSG_ARG_POINTER = 1u << 12;     // any object pointer

// The most arguments one message may take.
inline constexpr int MSG_MAX_ARGS = 64;

// The outcome of matching a format against its arguments.
enum format_check {
    FORMAT_OK,
    FORMAT_BAD_CONVERSION,      // unknown, incomplete or ill-formed conversion, or %n
    FORMAT_MIXED_NUMBERING,     // "%1$s" and "%s" (or a plain '*') in one format
    FORMAT_TOO_FEW_ARGUMENTS,   // a conversion names an argument that is not there
    FORMAT_TOO_MANY_ARGUMENTS,  // arguments after the last one the format names
    FORMAT_UNUSED_ARGUMENT,     // "%2$s" without "%1$..."
    FORMAT_WRONG_TYPE,          // the argument does not fit its conversion
};

// The class bits of an argument of type T, 0 for a type no conversion takes.
template <typename T>
constexpr unsigned message_arg_class() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<U>) {
        using pointee = std::remove_pointer_t<U>;
        using character = std::remove_const_t<pointee>;
        unsigned bits = std::is_function_v<pointee> ? 0u : MSG_ARG_POINTER;
        if constexpr (std::is_same_v<character, char>)
            bits |= MSG_ARG_STRING;
        if constexpr (std::is_same_v<character, wchar_t>)
            bits |= MSG_ARG_WSTRING;
        return bits;
    } else if constexpr (std::is_integral_v<U> ||
                         (std::is_enum_v<U> && std::is_convertible_v<U, int>)) {
        // Unary plus applies the promotion that passing through "..." applies.
        using promoted = decltype(+std::declval<U>());
        using s = std::make_signed_t<promoted>;
        unsigned bits = 0;
        if constexpr (std::is_same_v<s, int>)
            bits |= MSG_ARG_INT;
        if constexpr (std::is_same_v<promoted, int>)
            bits |= MSG_ARG_STAR;
        if constexpr (std::is_same_v<s, long>)
            bits |= MSG_ARG_LONG;
        if constexpr (std::is_same_v<s, long long>)
            bits |= MSG_ARG_LONG_LONG;
        if constexpr (std::is_same_v<s, std::intmax_t>)
            bits |= MSG_ARG_INTMAX;
        if constexpr (std::is_same_v<s, std::make_signed_t<std::size_t>>)
            bits |= MSG_ARG_SIZE;
        if constexpr (std::is_same_v<s, std::ptrdiff_t>)
            bits |= MSG_ARG_PTRDIFF;
        if constexpr (std::is_same_v<s, std::make_signed_t<std::wint_t>>)
            bits |= MSG_ARG_WINT;
        return bits;
    } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
        return MSG_ARG_DOUBLE;
    } else if constexpr (std::is_same_v<U, long double>) {
        return MSG_ARG_LONG_DOUBLE;
    } else {
        return 0;
    }
}

namespace message_format_detail {

enum length_modifier { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_J, LEN_Z, LEN_T, LEN_BIG_L };
inline constexpr int LENGTH_MODIFIERS = LEN_BIG_L + 1;

// The argument classes a conversion takes, by length modifier (0: not allowed).
inline constexpr unsigned integer_lengths[LENGTH_MODIFIERS] = {
    MSG_ARG_INT,  MSG_ARG_INT,       MSG_ARG_INT,
    MSG_ARG_LONG, MSG_ARG_LONG_LONG, MSG_ARG_INTMAX,
    MSG_ARG_SIZE, MSG_ARG_PTRDIFF,   0};
inline constexpr unsigned floating_lengths[LENGTH_MODIFIERS] = {
    MSG_ARG_DOUBLE, 0, 0, MSG_ARG_DOUBLE, 0, 0, 0, 0, MSG_ARG_LONG_DOUBLE};
inline constexpr unsigned character_lengths[LENGTH_MODIFIERS] = {
    MSG_ARG_INT, 0, 0, MSG_ARG_WINT, 0, 0, 0, 0, 0};
inline constexpr unsigned string_lengths[LENGTH_MODIFIERS] = {
    MSG_ARG_STRING, 0, 0, MSG_ARG_WSTRING, 0, 0, 0, 0, 0};
inline constexpr unsigned pointer_lengths[LENGTH_MODIFIERS] = {
    MSG_ARG_POINTER, 0, 0, 0, 0, 0, 0, 0, 0};

// One conversion letter: the flags it allows, whether it takes a precision, and what its
// argument may be. %n is not among them: a message never writes through its arguments.
struct conversion_row {
    char letter;
    const char *flags;
    bool precision;
    const unsigned *by_length;
};

inline constexpr conversion_row conversions[] = {
    {'d', "-+ 0'", true, integer_lengths},   {'i', "-+ 0'", true, integer_lengths},
    {'u', "-0'", true, integer_lengths},     {'o', "-#0", true, integer_lengths},
    {'x', "-#0", true, integer_lengths},     {'X', "-#0", true, integer_lengths},
    {'f', "-+ #0'", true, floating_lengths}, {'F', "-+ #0'", true, floating_lengths},
    {'g', "-+ #0'", true, floating_lengths}, {'G', "-+ #0'", true, floating_lengths},
    {'e', "-+ #0", true, floating_lengths},  {'E', "-+ #0", true, floating_lengths},
    {'a', "-+ #0", true, floating_lengths},  {'A', "-+ #0", true, floating_lengths},
    {'c', "-", false, character_lengths},    {'s', "-", true, string_lengths},
    {'p', "-", false, pointer_lengths},
};

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool has_char(const char *set, char c) {
    for (; *set != '\0'; set++) {
        if (*set == c)
            return true;
    }
    return false;
}

// Reads a decimal number at p, advancing p past it; a long one stops growing at a million.
constexpr int read_number(const char *&p) {
    int n = 0;
    for (; is_digit(*p); p++) {
        if (n < 1000000)
            n = n * 10 + (*p - '0');
    }
    return n;
}

// Reads "n$" at p when it is there (n from 1), advancing p past it; else returns 0.
constexpr int read_position(const char *&p) {
    if (!is_digit(*p) || *p == '0')
        return 0;
    const char *q = p;
    int n = read_number(q);
    if (*q != '$')
        return 0;
    p = q + 1;
    return n;
}

// The walk over one format: which numbering it uses and which arguments it took.
struct format_walk {
    const unsigned *arg_classes;
    int arg_count;
    enum { NUMBERING_NONE, NUMBERING_PLAIN, NUMBERING_POSITIONAL } numbering = NUMBERING_NONE;
    int next = 0;     // plain numbering: arguments taken so far
    int highest = 0;  // positional numbering: the highest position named
    std::uint64_t used = 0;
};

// Takes the argument at position (0: the next one) for a conversion that accepts classes.
constexpr format_check take_argument(format_walk &walk, int position, unsigned classes) {
    if (position == 0) {
        if (walk.numbering == format_walk::NUMBERING_POSITIONAL)
            return FORMAT_MIXED_NUMBERING;
        walk.numbering = format_walk::NUMBERING_PLAIN;
        position = ++walk.next;
    } else {
        if (walk.numbering == format_walk::NUMBERING_PLAIN)
            return FORMAT_MIXED_NUMBERING;
        walk.numbering = format_walk::NUMBERING_POSITIONAL;
    }
    if (position > walk.arg_count || position > MSG_MAX_ARGS)
        return FORMAT_TOO_FEW_ARGUMENTS;
    if ((walk.arg_classes[position - 1] & classes) == 0)
        return FORMAT_WRONG_TYPE;
    walk.used |= std::uint64_t{1} << (position - 1);
    if (position > walk.highest)
        walk.highest = position;
    return FORMAT_OK;
}

// Reads a width or precision at p: digits, '*' or '*m$'; a star takes an int argument.
constexpr format_check read_amount(format_walk &walk, const char *&p) {
    if (*p != '*') {
        read_number(p);
        return FORMAT_OK;
    }
    p++;
    int position = 0;
    if (is_digit(*p)) {
        position = read_position(p);
        if (position == 0)
            return FORMAT_BAD_CONVERSION;
    }
    return take_argument(walk, position, MSG_ARG_STAR);
}

constexpr length_modifier read_length(const char *&p) {
    switch (*p) {
        case 'h':
            p++;
            if (*p == 'h') {
                p++;
                return LEN_HH;
            }
            return LEN_H;
        case 'l':
            p++;
            if (*p == 'l') {
                p++;
                return LEN_LL;
            }
            return LEN_L;
        case 'j':
            p++;
            return LEN_J;
        case 'z':
            p++;
            return LEN_Z;
        case 't':
            p++;
            return LEN_T;
        case 'L':
            p++;
            return LEN_BIG_L;
        default:
            return LEN_NONE;
    }
}

// Checks the conversion after a '%' at p and advances p past it.
constexpr format_check check_conversion(format_walk &walk, const char *&p) {
    if (*p == '%') {
        p++;
        return FORMAT_OK;
    }
    int position = read_position(p);
    const char *flags = p;
    while (has_char("-+ #0'", *p))
        p++;
    const char *flags_end = p;
    // A star's argument comes before the conversion's own in plain numbering.
    format_check status = read_amount(walk, p);
    if (status != FORMAT_OK)
        return status;
    bool precision = false;
    if (*p == '.') {
        p++;
        precision = true;
        status = read_amount(walk, p);
        if (status != FORMAT_OK)
            return status;
    }
    length_modifier length = read_length(p);
    // Found by index: GCC's sanitizer builds cannot compare a pointer into the table with
    // null in a constant expression.
    std::size_t found = sizeof conversions / sizeof conversions[0];
    for (std::size_t i = 0; i < sizeof conversions / sizeof conversions[0]; i++) {
        if (conversions[i].letter == *p)
            found = i;
    }
    if (found == sizeof conversions / sizeof conversions[0])
        return FORMAT_BAD_CONVERSION;
    const conversion_row *row = &conversions[found];
    p++;
    for (const char *f = flags; f != flags_end; f++) {
        if (!has_char(row->flags, *f))
            return FORMAT_BAD_CONVERSION;
    }
    if (precision && !row->precision)
        return FORMAT_BAD_CONVERSION;
    unsigned classes = row->by_length[length];
    if (classes == 0)
        return FORMAT_BAD_CONVERSION;
    return take_argument(walk, position, classes);
}

}  // namespace message_format_detail

// Matches a printf format against arguments of the given classes (message_arg_class), as
// strictly as the compiler's format check: each conversion must fit its argument, and every
// argument must be taken; positional ("%2$s") and plain numbering do not mix.
constexpr format_check check_format(const char *format, const unsigned *arg_classes,
                                    int arg_count) {
    using namespace message_format_detail;
    if (format == nullptr || arg_count < 0 || arg_count > MSG_MAX_ARGS)
        return FORMAT_BAD_CONVERSION;
    format_walk walk{arg_classes, arg_count};
    for (const char *p = format; *p != '\0';) {
        if (*p++ != '%')
            continue;
        format_check status = check_conversion(walk, p);
        if (status != FORMAT_OK)
            return status;
    }
    if (walk.numbering == format_walk::NUMBERING_POSITIONAL) {
        std::uint64_t all_below =
            walk.highest == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << walk.highest) - 1;
        if (walk.used != all_below)
            return FORMAT_UNUSED_ARGUMENT;
        return walk.highest < arg_count ? FORMAT_TOO_MANY_ARGUMENTS : FORMAT_OK;
    }
    return walk.next < arg_count ? FORMAT_TOO_MANY_ARGUMENTS : FORMAT_OK;
}

// check_format for arguments of the types Args.
template <typename... Args>
constexpr format_check check_message_format(const char *format) {
    const unsigned classes[] = {message_arg_class<Args>()..., 0u};
    return check_format(format, classes, static_cast<int>(sizeof...(Args)));
}

// Whether a format fits arguments of the types Args.
template <typename... Args>
constexpr bool message_format_fits(const char *format) {
    return check_message_format<Args...>(format) == FORMAT_OK;
}

namespace message_format_fault {
// Never defined nor run: a call to one of them in the constant evaluation of a checked
// format stops the compilation, and the compiler's message names the fault.
void conversion_is_invalid_or_unsupported();
void positional_and_plain_conversions_are_mixed();
void too_few_arguments_for_the_format();
void too_many_arguments_for_the_format();
void argument_skipped_by_positional_conversions();
void argument_type_does_not_fit_its_conversion();

consteval void refuse(format_check status) {
    switch (status) {
        case FORMAT_OK:
            break;
        case FORMAT_BAD_CONVERSION:
            conversion_is_invalid_or_unsupported();
            break;
        case FORMAT_MIXED_NUMBERING:
            positional_and_plain_conversions_are_mixed();
            break;
        case FORMAT_TOO_FEW_ARGUMENTS:
            too_few_arguments_for_the_format();
            break;
        case FORMAT_TOO_MANY_ARGUMENTS:
            too_many_arguments_for_the_format();
            break;
        case FORMAT_UNUSED_ARGUMENT:
            argument_skipped_by_positional_conversions();
            break;
        case FORMAT_WRONG_TYPE:
            argument_type_does_not_fit_its_conversion();
            break;
    }
}
}  // namespace message_format_fault

// A message literal checked at compile time against the argument types Args. Made only
// from a constant text; a text that does not fit Args does not compile.
template <typename... Args>
struct checked_message_format {
    const char *text;  // the literal as written: the catalog key

    template <std::size_t N>
    consteval checked_message_format(const char (&literal)[N]) : text(literal) {
        message_format_fault::refuse(check_message_format<Args...>(literal));
    }
};

// The format parameter of print_message: Args are deduced from the arguments alone.
template <typename... Args>
using message_format = checked_message_format<std::type_identity_t<Args>...>;

namespace message_format_detail {
// Writes text with the arguments; the caller has checked the text against them.
inline int write_message_text(FILE *out, const char *text, ...) {
    va_list args;
    va_start(args, text);
    int n = std::vfprintf(out, text, args);
    va_end(args);
    return n;
}
}  // namespace message_format_detail

namespace message_format_detail {
// Writes text with the arguments to out, where out is a terminal with the texts they
// embed escaped (terminal_text.h): the message's own newlines stay, those of an embedded
// text do not.
template <typename... Args>
int write_message(FILE *out, const char *text, Args... args) {
    terminal_texts texts(out);
    return write_message_text(out, text, texts.take(args)...);
}
}  // namespace message_format_detail

// Looks the checked literal up in the message catalog and writes the catalog's text with
// the arguments to out; returns what fprintf returns. The literal stays inside N_() at the
// call, so that the catalog's template extracts it:
//   print_message(stderr, N_("%1$s: field \"%2$s\" unknown\n"), cmdname, name);
// The compiler's own format check refuses "%1$s" under -Wpedantic, hence this one.
template <typename... Args>
int print_message(FILE *out, message_format<Args...> format, Args... args) {
    return message_format_detail::write_message(out, gettext(format.text), args...);
}

// print_message for a frame that is written as it is, not looked up: one that only joins
// the command name to texts looked up elsewhere ("%s: %s\n").
template <typename... Args>
int print_frame(FILE *out, message_format<Args...> format, Args... args) {
    return message_format_detail::write_message(out, format.text, args...);
}

#endif
