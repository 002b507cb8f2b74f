// SPDX-License-Identifier: Apache-2.0
// JSON listing: the selected records as one JSON document on one line, and the escaper
// that keeps every text of it valid JSON and valid UTF-8. Reads the field table only.
#ifndef TOLVANE_LIST_JSON_H
#define TOLVANE_LIST_JSON_H

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "fields.h"
#include "terminal_text.h"

// The most bytes json_escape writes for a text of n bytes: a control character
// becomes \u00XX, six bytes for one.
constexpr std::size_t json_escaped_max(std::size_t n) {
    return 6 * n;
}

// Writes text into dst as the inside of a JSON string and returns the end of what it
// wrote (no terminating NUL). dst holds at least json_escaped_max(text.size()) bytes.
// Each maximal ill-formed UTF-8 subsequence becomes one U+FFFD; '"', '\' and the control
// characters below U+0020 are escaped. For a terminal (terminal.on), DEL, the C1 controls
// and the format characters (char_class.h) become \uXXXX too, and so does every character
// beyond ASCII where the locale is not UTF-8 (terminal.utf8 false).
char *json_escape(std::string_view text, char *dst, terminal_escaping terminal = {false, false});

// Writes {"attachment_points":[...]} and a newline to out: one object per record, in
// order, with the fields in order, each keyed by its name and typed by its kind. The
// text fields come from their print routines, so info loses its hidden part as in the
// text listing. Write failures show in the stream's error indicator.
void print_json_listing(list_data *const *records, int nrecords, const list_field *const *fields,
                        int nfields, FILE *out);

#endif
