// SPDX-License-Identifier: Apache-2.0
// The text of the platform file as JSON, below the reader: the library's tokens, the places
// and texts of its problems, and the members of one record for the writer.
#ifndef TOLVANE_SIM_JSON_SYNTAX_H
#define TOLVANE_SIM_JSON_SYNTAX_H

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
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
// has refused a control character in them. Eight bytes at a time, for the texts are short and
// many: the bytes are inside the padded text, which may be read past its end.
inline bool escaped(std::string_view bytes) {
    if constexpr (std::endian::native != std::endian::little)
        return std::memchr(bytes.data(), '\\', bytes.size()) != nullptr;
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr uint64_t backslashes = ones * '\\';
    for (size_t at = 0; at < bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        const uint64_t x = word ^ backslashes;
        // A high bit for each byte that is a backslash, and maybe for bytes after one: those
        // past the text are masked off.
        uint64_t found = (x - ones) & ~x & highs;
        if (bytes.size() - at < 8)
            found &= (uint64_t{1} << (8 * (bytes.size() - at))) - 1;
        if (found != 0)
            return true;
    }
    return false;
}
// A key as written with its closing quote, so with no escape, in words that are compared at
// once with those of a key in the text; the padding after the text lets a key be read past
// its end.
class key_bytes {
  public:
    key_bytes() = default;
    explicit key_bytes(std::string_view key) {
        char bytes[sizeof words_] = {};
        // A key too long for the words is never found here, only by the slow way.
        usable_ = key.size() < sizeof bytes;
        const size_t size = std::min(key.size(), sizeof bytes - 1);
        std::memcpy(bytes, key.data(), size);
        bytes[size] = '"';
        std::memcpy(words_, bytes, sizeof words_);
        for (size_t i = 0; i <= size; i++)
            reinterpret_cast<unsigned char *>(masks_)[i] = 0xFF;
    }
    bool written_at(const char *first) const {
        uint64_t diff = 0;
        for (size_t w = 0; w < std::size(words_); w++) {
            uint64_t word;
            std::memcpy(&word, first + 8 * w, sizeof word);
            diff |= (word ^ words_[w]) & masks_[w];
        }
        return diff == 0 && usable_;
    }

  private:
    bool usable_ = false;
    uint64_t words_[3] = {};
    uint64_t masks_[3] = {};
};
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
