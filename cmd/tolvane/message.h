// SPDX-License-Identifier: Apache-2.0
// Messages: catalog texts written with their arguments, whose conversions the compiler
// checks against the arguments (and msgfmt --check a translation's against the literal's).
#ifndef TOLVANE_MESSAGE_H
#define TOLVANE_MESSAGE_H

#include <cstdio>

// Looks msgid up in the message catalog and writes the catalog's text with the arguments
// to out; returns what fprintf returns. Where out is a terminal, the texts the message
// embeds (its %s arguments) have their control characters escaped (terminal_text.h); the
// message's own newlines stay. The literal stays inside N_() at the call, so that the
// catalog's template extracts it:
//   print_message(stderr, N_("%1$s: field \"%2$s\" unknown\n"), cmdname, name);
[[gnu::format(printf, 2, 3)]] int print_message(FILE *out, const char *msgid, ...);

// GCC's check counts "%1$s" as an extension under -Wpedantic; a translation may need it to
// reorder the arguments, so every message call is marked as using it.
#define print_message(...) (__extension__ print_message(__VA_ARGS__))

// print_message for a frame that is written as it is, not looked up: one that only joins
// the command name to texts looked up elsewhere ("%s: %s\n").
[[gnu::format(printf, 2, 3)]] int print_frame(FILE *out, const char *format, ...);

#endif
