// SPDX-License-Identifier: Apache-2.0
// The text of the platform file as JSON: what the library's tokens hold, where its first
// stage found a problem and how a problem shows a text, and the members of one record.
#include "json_syntax.h"

#include <cstdio>
#include <cstring>

namespace sim {

// The library's problems of syntax, as a line names them.
const char *syntax_problem(error_code e) {
    switch (e) {
        case simdjson::UTF8_ERROR:
            return "ill-formed UTF-8";
        case simdjson::UNESCAPED_CHARS:
            return "a control character in a text must be escaped";
        case simdjson::UNCLOSED_STRING:
            return "a text is not closed";
        case simdjson::STRING_ERROR:
            return "a text holds a broken escape";
        case simdjson::NUMBER_ERROR:
            return "a broken number";
        case simdjson::EMPTY:
            return "no JSON text";
        case simdjson::CAPACITY:
            return "too large";
        case simdjson::MEMALLOC:
            return "out of memory while loading";
        case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
            return "unexpected end of the text";
        case simdjson::TRAILING_CONTENT:
            return "text after the file's object";
        default:
            return "not valid JSON";
    }
}

// The size of the well-formed UTF-8 sequence that t begins with, or 0.
size_t utf8_sequence(std::string_view t) {
    const unsigned char c = static_cast<unsigned char>(t[0]);
    if (c < 0x80)
        return 1;
    const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || t.size() < n)
        return 0;
    uint32_t cp = c & (0x7Fu >> n);
    for (size_t i = 1; i < n; i++) {
        const unsigned char d = static_cast<unsigned char>(t[i]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (d & 0x3Fu);
    }
    const bool too_short = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    return too_short || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0 : n;
}

// Where the library's first stage, which gives no place, found its problem, and what it is:
// the first byte that is not UTF-8, the opening quote of a text never closed, a byte after
// the first value closed, or the end where brackets stay open. Only on the way to a refusal.
size_t first_bad_byte(std::string_view t, error_code *e) {
    if (*e == simdjson::UTF8_ERROR) {
        for (size_t i = 0; i < t.size();) {
            size_t n = utf8_sequence(t.substr(i));
            if (n == 0)
                return i;
            i += n;
        }
        return t.size();
    }
    bool in_text = false, closed = false;
    size_t opened = 0, depth = 0;
    for (size_t i = 0; i < t.size(); i++) {
        const char c = t[i];
        if (in_text && static_cast<unsigned char>(c) < 0x20 && *e == simdjson::UNESCAPED_CHARS) {
            return i;
        } else if (in_text) {
            in_text = c != '"';
            i += c == '\\' ? 1 : 0;
        } else if (closed && !is_blank(c)) {
            *e = simdjson::TRAILING_CONTENT;
            return i;
        } else if (c == '"') {
            in_text = true;
            opened = i;
        } else if (c == '{' || c == '[') {
            depth++;
        } else if ((c == '}' || c == ']') && depth > 0) {
            closed = --depth == 0;
        }
    }
    if (in_text)
        *e = simdjson::UNCLOSED_STRING;
    if (in_text || *e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT)
        return in_text ? opened : t.size();
    // Nothing found on the way: the first value is what the library could not take.
    const size_t first = t.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? t.size() : first;
}

std::string shown_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", u);
            out += esc;
        }
    }
    return out;
}

bool record_members(std::string_view record, std::vector<member_span> *spans) {
    const padded_text text(record);
    od::parser parser;
    od::document doc;
    od::object obj;
    spans->clear();
    if (parser.iterate(text.data(), text.size(), text.size() + padded_text::PADDING).get(doc) ||
        doc.get_object().get(obj))
        return false;
    for (auto item : obj) {
        od::field f;
        std::string_view key;
        if (std::move(item).get(f))
            return false;
        // Before the key is unescaped, which leaves its place unknown.
        const char *key_at = f.key().raw() - 1;
        if (key_of(f, &key) != simdjson::SUCCESS)
            return false;
        const member_id m = find_member(record_part::attachment_point, key);
        if (m == MEMBER_COUNT)
            return false;
        const std::string_view token = token_of(f.value());
        if (token.empty() || token.front() == '{' || token.front() == '[')
            return false;
        const auto offset = [&](const char *p) { return static_cast<size_t>(p - text.data()); };
        spans->push_back(
            {m, offset(key_at), offset(token.data()), offset(token.data() + token.size())});
    }
    return !spans->empty();
}

}  // namespace sim
