// SPDX-License-Identifier: Apache-2.0
// The one reader of the platform file: its text into records, with where each attachment
// point's record lies and, for the writer, where each member of a record lies.
#ifndef TOLVANE_SIM_RECORD_READER_H
#define TOLVANE_SIM_RECORD_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "padded_text.h"
#include "records.h"

namespace sim {

// Where a record of attachment_points[] lies in the text: from its "{" to past its "}".
struct record_span {
    size_t begin;
    size_t end;
};

enum class reading {
    taken,    // the text holds a usable platform
    refused,  // it does not; *why names the first problem
    differs,  // it is usable, but not the platform expected; *why names the first difference
};

// Reads a platform text into *out, and into *places (may be null) where each attachment
// point's record lies. Strict, and never recursing: a key is judged before its value is
// entered. A problem is one line, "line L, column C: the object: what is wrong", quoting no
// byte that is not printable ASCII. With expect, the text is checked against expect: its
// attachment points are compared one by one (never all kept in *out).
reading read_platform(const padded_text &text, platform *out, std::vector<record_span> *places,
                      std::string *why, const platform *expect = nullptr);

// The same reading, the texts of the attachment points kept as views of text, which must
// outlive *out and, when it changes, be told to it (move_shared_texts).
reading read_platform_sharing(const padded_text &text, platform *out,
                              std::vector<record_span> *places, std::string *why);

// Lets go of the memory the readings keep for the next one (the library's index of the text),
// before a large list is built where it is not needed.
void forget_reading_memory();

}  // namespace sim

#endif
