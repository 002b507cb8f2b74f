// SPDX-License-Identifier: Apache-2.0
// Messages: the catalog's text written with its arguments.
#include "message.h"

#include <libintl.h>

#include <cstdarg>

// The format is a literal whose conversions the compiler checked against these arguments at
// the call (message_format), or its translation, which msgfmt --check matched to it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int write_message(bool lookup, FILE *out, int saved_errno, const char *text, ...) {
    const char *format = lookup ? gettext(text) : text;
    va_list args;
    va_start(args, text);
    errno = saved_errno;
    int n = std::vfprintf(out, format, args);
    va_end(args);
    return n;
}
#pragma GCC diagnostic pop
