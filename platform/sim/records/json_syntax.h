// SPDX-License-Identifier: Apache-2.0
// The text of the platform file as JSON, below the reader: the library's tokens, the places
// and texts of its problems, and the members of one record for the writer.
#ifndef TOLVANE_SIM_JSON_SYNTAX_H
#define TOLVANE_SIM_JSON_SYNTAX_H

#include <simdjson.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "padded_text.h"
#include "records.h"

namespace sim {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Blanks of JSON, which the library's tokens carry after them.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// A value's token without the blanks after it; for an array or an object, its first byte.
inline std::string_view token_of(od::value &v) {
    std::string_view t = v.raw_json_token();
    while (!t.empty() && is_blank(t.back()))
        t.remove_suffix(1);
    return t;
}
// Whether the bytes of a text between its quotes hold an escape; the library's first stage
// has refused a control character in them.
inline bool escaped(std::string_view bytes) {
    return std::memchr(bytes.data(), '\\', bytes.size()) != nullptr;
}
// Whether the key whose bytes begin at first is written as key: the same bytes and its closing
// quote, so no escape. The padding after the text lets it look past a shorter key.
inline bool written_as(const char *first, std::string_view key) {
    // Keys are short, and each is asked this once or twice: no call to memcmp.
    for (size_t i = 0; i < key.size(); i++) {
        if (first[i] != key[i])
            return false;
    }
    return first[key.size()] == '"';
}
// A key as written, or unescaped where it holds an escape (a quote among them).
inline error_code key_of(od::field &f, std::string_view *key) {
    const char *first = f.key().raw();
    const char *quote = std::strchr(first, '"');
    *key = {first, static_cast<size_t>(quote - first)};
    if (!escaped(*key))
        return simdjson::SUCCESS;
    return f.unescaped_key().get(*key);
}
// The library's problems of syntax, as a line names them.
const char *syntax_problem(error_code e);
// Where the library's first stage, which gives no place, found its problem in t; *e becomes
// what it is where the search tells more. Only on the way to a refusal.
size_t first_bad_byte(std::string_view t, error_code *e);

// A text as a problem may show it: printable ASCII as it is, every other byte as \xHH.
std::string shown_text(std::string_view text);

// Where one member of a record lies in the record's bytes (offsets from its "{").
struct member_span {
    member_id member;
    size_t key;        // its opening quote
    size_t value;      // the value's first byte
    size_t value_end;  // past its last byte
};
// The members of one record of attachment_points[] as written, in the order written; false
// where the bytes are no such record.
bool record_members(std::string_view record, std::vector<member_span> *spans);

}  // namespace sim

#endif
