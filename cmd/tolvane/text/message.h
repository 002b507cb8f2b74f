// SPDX-License-Identifier: Apache-2.0
// Messages: catalog texts written with their arguments, whose conversions the compiler
// checks against the arguments (and msgfmt --check a translation's against the literal's).
#ifndef TOLVANE_MESSAGE_H
#define TOLVANE_MESSAGE_H

#include <cerrno>
#include <cstdio>

#include "terminal_text.h"

// print_message(out, msgid, ...) looks msgid up in the message catalog and writes the
// catalog's text with the arguments to out; it returns what fprintf returns. Where out is a
// terminal, the texts the message embeds (its char * arguments) are escaped before they are
// formatted (terminal_text.h), so that widths and precisions apply to what is shown; the
// message's own newlines stay. The literal stays inside N_() at the call, so that the
// catalog's template extracts it:
//   print_message(stderr, N_("%1$s: field \"%2$s\" unknown\n"), cmdname, name);
// print_frame(out, format, ...) is the same for a frame that is written as it is, not looked
// up: one that only joins the command name to texts looked up elsewhere ("%s: %s\n").
#define print_message(out, msgid, ...) \
    TOLVANE_PRINT_CHECKED(true, out, msgid __VA_OPT__(, ) __VA_ARGS__)
#define print_frame(out, format, ...) \
    TOLVANE_PRINT_CHECKED(false, out, format __VA_OPT__(, ) __VA_ARGS__)

// The compiler checks the format against the arguments in a call to message_format that is
// never made. GCC counts "%1$s" as an extension under -Wpedantic; a translation may need it
// to reorder the arguments, so every message call is marked as using it.
#define TOLVANE_PRINT_CHECKED(lookup, out, ...)                            \
    (__extension__(static_cast<void>(sizeof(message_format(__VA_ARGS__))), \
                   print_escaped(lookup, out, __VA_ARGS__)))

// Declared only, for its attribute.
[[gnu::format(printf, 1, 2)]] int message_format(const char *format, ...);

// Writes text (looked up when lookup is set) with the arguments, which are what the message
// shows, to out, errno set to saved_errno for "%m"; returns what vfprintf returns.
int write_message(bool lookup, FILE *out, int saved_errno, const char *text, ...);

template <typename... Args>
int print_escaped(bool lookup, FILE *out, const char *text, Args... args) {
    // Asking whether out is a terminal may set errno, which "%m" writes.
    int saved_errno = errno;
    terminal_texts<sizeof...(Args)> texts(out);
    return write_message(lookup, out, saved_errno, text, texts.take(args)...);
}

#endif
