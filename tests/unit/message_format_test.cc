// SPDX-License-Identifier: Apache-2.0
// Unit tests of the checked message formats: what the checker accepts is written as printf
// would, and what it refuses is refused for the right reason.
#include "message_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The tests check a printf-like writer whose formats are verified against their argument types.
// Accepted formats are small functions that call print_message on a memory stream, and both the
// bytes and the returned count are compared. Refused formats cannot appear in such a call, as it
// would not compile, so they are kept as data: a format, the classes of its arguments and the
// expected reason. That table goes through check_format twice, during compilation by static_assert
// and again at run time, where a failure names its row.
enum plain_kind { PLAIN_KIND_SEVEN = 7 };
// A scoped enumeration has no implicit conversion to int, so "%d" must refuse it, while a plain
// enumerator is promoted and accepted.
enum class scoped_kind { one = 1 };

// The bytes write produces on a memory stream, and what it returned.
struct written {
    std::string bytes;
    int result;
};

// Runs one writer on a stream that grows in memory and returns what arrived there.
written write_to_memory(int (*write)(FILE *)) {
    char *buf = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    int result = write(out);
    // open_memstream brings buf and size up to date only on a flush or close, so the stream must
    // be closed before they are read.
    std::fclose(out);
    // The bytes are copied by length, so a NUL in the output would not cut them short. The buffer
    // belongs to the caller and is freed right after the copy.
    written w{std::string(buf, size), result};
    std::free(buf);
    return w;
}

struct accepted_case {
    const char *name;
    const char *expected;
    // A plain function pointer accepts only lambdas without captures, so each writer has to hold
    // its arguments itself.
    int (*write)(FILE *);
};

// Each writer compiles only because the checker accepts its format for its arguments.
const accepted_case accepted_cases[] = {
    {"positional, reordered", "b a",
     [](FILE *f) { return print_message(f, "%2$s %1$s", "a", "b"); }},
    {"positional, one argument twice", "x-x",
     [](FILE *f) { return print_message(f, "%1$s-%1$s", "x"); }},
    {"the allocation message", "tolvane: memory allocation failed (3*1024 bytes)\n",
     [](FILE *f) {
         return print_message(f, "%1$s: memory allocation failed (%2$d*%3$d bytes)\n", "tolvane", 3,
                              1024);
     }},
    {"a char for %c", "tolvane: more than one -y option specified\n",
     [](FILE *f) {
         return print_message(f, "%1$s: more than one -%2$c option specified\n", "tolvane", 'y');
     }},
    {"a char array for %s", "name",
     [](FILE *f) {
         // A writable array, unlike the string literals in the other rows, which are const.
         char name[] = "name";
         return print_message(f, "%1$s", name);
     }},
    {"percent signs only, no argument", "100% of 50%",
     [](FILE *f) { return print_message(f, "100%% of 50%%"); }},
    {"percent sign among positional ones", "a: 5%",
     [](FILE *f) { return print_message(f, "%1$s: %2$d%%", "a", 5); }},
    {"plain conversions", "a 1 2", [](FILE *f) { return print_message(f, "%s %d %i", "a", 1, 2); }},
    {"flags, width and precision", "-0042|+7| 7|ab   |  abc|0x1f|017",
     [](FILE *f) {
         // The width counts the sign, so "%05d" turns -42 into "-0042". In "%-5.2s" the precision
         // first cuts "abcdef" to "ab", then the width pads it on the right to five characters.
         return print_message(f, "%05d|%+d|% d|%-5.2s|%5s|%#x|%#o", -42, 7, 7, "abcdef", "abc", 31u,
                              15u);
     }},
    {"width and precision from arguments", "   42|ab    |",
     [](FILE *f) { return print_message(f, "%*d|%-*.*s|", 5, 42, 6, 2, "abcdef"); }},
    {"width and precision from numbered arguments", "|   ab|",
     [](FILE *f) { return print_message(f, "|%3$*1$.*2$s|", 5, 2, "abcdef"); }},
    {"length modifiers", "-1 -2 3 4 5 6 7 8",
     [](FILE *f) {
         // The plain int 7 is right for "%hhd", because a signed char is promoted to int when it
         // is passed to a variadic function.
         return print_message(f, "%ld %lld %zu %zd %jd %td %hhd %hu", -1L, -2LL, std::size_t{3},
                              static_cast<ssize_t>(4), std::intmax_t{5}, std::ptrdiff_t{6}, 7,
                              static_cast<unsigned short>(8));
     }},
    {"unsigned and signed alike", "4294967295 -1",
     [](FILE *f) { return print_message(f, "%u %d", -1, 0xffffffffu); }},
    {"promoted small types", "7 1 65",
     [](FILE *f) {
         // Integer promotion turns all three arguments into int: the enumerator prints 7, true
         // prints 1 and the unsigned char 'A' prints 65.
         return print_message(f, "%d %d %d", PLAIN_KIND_SEVEN, true,
                              static_cast<unsigned char>('A'));
     }},
    {"floating", "0.50 2.5 1e+02",
     [](FILE *f) { return print_message(f, "%.2f %Lg %.0e", 0.5f, 2.5L, 100.0); }},
    {"wide character and string", "w wide",
     [](FILE *f) { return print_message(f, "%lc %ls", static_cast<wint_t>(L'w'), L"wide"); }},
};

TEST(MessageFormat, WritesAcceptedFormatsAsPrintf) {
    for (const accepted_case &c : accepted_cases) {
        written w = write_to_memory(c.write);
        EXPECT_EQ(w.bytes, c.expected) << c.name;
        // As with printf, the result is the number of bytes written.
        EXPECT_EQ(w.result, static_cast<int>(w.bytes.size())) << c.name;
    }
}

// It is global because the writer below cannot capture a local variable.
int pointer_target;

TEST(MessageFormat, PointerConversionWritesAsPrintf) {
    char expected[64];
    // The text of "%p" depends on the platform, so the expected string comes from snprintf instead
    // of a literal. snprintf needs the cast to void pointer; print_message takes the int pointer
    // as it is.
    std::snprintf(expected, sizeof expected, "at %p", static_cast<void *>(&pointer_target));
    written w = write_to_memory([](FILE *f) { return print_message(f, "at %p", &pointer_target); });
    EXPECT_EQ(w.bytes, expected);
}

// The class the checker assigns to an argument of type T, as a constant, so that the table below
// can be evaluated during compilation.
template <typename T>
constexpr unsigned arg = message_arg_class<T>();

struct refused_case {
    const char *format;
    // Three entries suit the longest row. Shorter rows leave the rest zero, so count, not the
    // array size, tells the checker how many arguments there are.
    unsigned classes[3];
    int count;
    format_check expected;
};

// Similar rows differ in their reason. An unread argument at the end is one too many, as in "%s"
// with two arguments, but a skipped one is unused, as argument 2 in "%1$s %3$s". In "%*d" the star
// consumes an argument of its own, so a single int is too few. That star needs exactly int and
// refuses unsigned, although "%d" itself accepts unsigned. long and long long stay distinct even
// where their sizes agree.
constexpr refused_case refused_cases[] = {
    // Counts.
    {"%1$s: field \"%2$s\" unknown\n", {arg<const char *>}, 1, FORMAT_TOO_FEW_ARGUMENTS},
    {"%s %s", {arg<const char *>}, 1, FORMAT_TOO_FEW_ARGUMENTS},
    {"%*d", {arg<int>}, 1, FORMAT_TOO_FEW_ARGUMENTS},
    {"%1$s", {arg<const char *>, arg<int>}, 2, FORMAT_TOO_MANY_ARGUMENTS},
    {"%s", {arg<const char *>, arg<int>}, 2, FORMAT_TOO_MANY_ARGUMENTS},
    {"100%%", {arg<int>}, 1, FORMAT_TOO_MANY_ARGUMENTS},
    {"%2$s", {arg<const char *>, arg<const char *>}, 2, FORMAT_UNUSED_ARGUMENT},
    {"%1$s %3$s", {arg<char *>, arg<char *>, arg<char *>}, 3, FORMAT_UNUSED_ARGUMENT},
    // Numbering.
    {"%1$s %s", {arg<char *>, arg<char *>}, 2, FORMAT_MIXED_NUMBERING},
    {"%s %2$s", {arg<char *>, arg<char *>}, 2, FORMAT_MIXED_NUMBERING},
    {"%1$*d", {arg<int>, arg<int>}, 2, FORMAT_MIXED_NUMBERING},
    // Types.
    {"%1$s: %2$d", {arg<const char *>, arg<const char *>}, 2, FORMAT_WRONG_TYPE},
    {"%1$s", {arg<int>}, 1, FORMAT_WRONG_TYPE},
    {"%1$s %1$d", {arg<const char *>}, 1, FORMAT_WRONG_TYPE},
    {"%s", {arg<unsigned char *>}, 1, FORMAT_WRONG_TYPE},
    {"%s", {arg<std::nullptr_t>}, 1, FORMAT_WRONG_TYPE},
    {"%s", {arg<const wchar_t *>}, 1, FORMAT_WRONG_TYPE},
    {"%s", {arg<volatile char *>}, 1, FORMAT_WRONG_TYPE},
    {"%c", {arg<const char *>}, 1, FORMAT_WRONG_TYPE},
    {"%d", {arg<long>}, 1, FORMAT_WRONG_TYPE},
    {"%ld", {arg<int>}, 1, FORMAT_WRONG_TYPE},
    {"%ld", {arg<long long>}, 1, FORMAT_WRONG_TYPE},
    {"%zu", {arg<unsigned>}, 1, FORMAT_WRONG_TYPE},
    {"%d", {arg<std::size_t>}, 1, FORMAT_WRONG_TYPE},
    {"%d", {arg<double>}, 1, FORMAT_WRONG_TYPE},
    {"%d", {arg<scoped_kind>}, 1, FORMAT_WRONG_TYPE},
    {"%*d", {arg<unsigned>, arg<int>}, 2, FORMAT_WRONG_TYPE},
    {"%*d", {arg<long>, arg<int>}, 2, FORMAT_WRONG_TYPE},
    {"%f", {arg<int>}, 1, FORMAT_WRONG_TYPE},
    {"%Lf", {arg<double>}, 1, FORMAT_WRONG_TYPE},
    {"%f", {arg<long double>}, 1, FORMAT_WRONG_TYPE},
    {"%p", {arg<void (*)()>}, 1, FORMAT_WRONG_TYPE},
    {"%p", {arg<int>}, 1, FORMAT_WRONG_TYPE},
    // Conversions.
    {"%n", {arg<int *>}, 1, FORMAT_BAD_CONVERSION},
    {"50%", {}, 0, FORMAT_BAD_CONVERSION},
    {"%5", {arg<int>}, 1, FORMAT_BAD_CONVERSION},
    {"%y", {arg<int>}, 1, FORMAT_BAD_CONVERSION},
    {"%5%", {}, 0, FORMAT_BAD_CONVERSION},
    {"%1$%", {}, 0, FORMAT_BAD_CONVERSION},
    {"%0$s", {arg<char *>}, 1, FORMAT_BAD_CONVERSION},
    {"%*5d", {arg<int>, arg<int>}, 2, FORMAT_BAD_CONVERSION},
    {"%#d", {arg<int>}, 1, FORMAT_BAD_CONVERSION},
    {"%+u", {arg<unsigned>}, 1, FORMAT_BAD_CONVERSION},
    {"%05s", {arg<char *>}, 1, FORMAT_BAD_CONVERSION},
    {"%.3c", {arg<int>}, 1, FORMAT_BAD_CONVERSION},
    {"%hs", {arg<char *>}, 1, FORMAT_BAD_CONVERSION},
    {"%Ld", {arg<long long>}, 1, FORMAT_BAD_CONVERSION},
    {"%hhf", {arg<double>}, 1, FORMAT_BAD_CONVERSION},
    {"%lp", {arg<void *>}, 1, FORMAT_BAD_CONVERSION},
    {nullptr, {}, 0, FORMAT_BAD_CONVERSION},
};

// Gives one answer for the whole table, since a static_assert can only tell that some row failed,
// not which.
constexpr bool all_refused_as_expected() {
    for (const refused_case &c : refused_cases) {
        if (check_format(c.format, c.classes, c.count) != c.expected)
            return false;
    }
    return true;
}

// These would each stop the compilation at a print_message call.
static_assert(all_refused_as_expected());
static_assert(!message_format_fits<const char *>("%1$s: field \"%2$s\" unknown\n"));
static_assert(!message_format_fits<const char *, long>("%1$s: %2$d"));
// The class int fits "%c" because a char argument reaches printf promoted to int.
static_assert(
    message_format_fits<const char *, int>("%1$s: more than one -%2$c option specified\n"));
static_assert(message_format_fits<const char *, const char *>("%2$s %1$s"));

// Repeats the compile-time check so that a wrong row reports its format and both reasons. The null
// format needs a replacement text, because a null char pointer must not be streamed.
TEST(MessageFormat, RefusesMismatchesForTheirReason) {
    for (const refused_case &c : refused_cases) {
        EXPECT_EQ(check_format(c.format, c.classes, c.count), c.expected)
            << (c.format != nullptr ? c.format : "(null)");
    }
}

}  // namespace
