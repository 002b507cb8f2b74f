// SPDX-License-Identifier: Apache-2.0
// JSON listing: one document of the selected records, and the JSON string escaper.
#include "list_json.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "char_class.h"

namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The escape of an ASCII byte that JSON does not take as it is, or null.
const char *short_escape(unsigned char b) {
    switch (b) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

// Whether the unit u, which starts with byte b, goes into a JSON string as it is. JSON
// takes every character but C0 as it is; on a terminal, DEL, C1 and the format characters
// are escaped too, and where the locale is not UTF-8 every character beyond ASCII, whose
// bytes the terminal would read one by one.
bool shown_as_is(char_unit u, unsigned char b, terminal_escaping terminal) {
    if (u.kind == char_kind::control && b < 0x20)
        return false;
    if (!terminal.on || u.kind == char_kind::printable)
        return true;
    return u.kind == char_kind::other && terminal.utf8;
}

char *copy_bytes(const char *bytes, std::size_t n, char *dst) {
    std::memcpy(dst, bytes, n);
    return dst + n;
}

// Writes \uXXXX for c, a surrogate pair above U+FFFF: at most 12 bytes, for a character of 4.
char *put_code_point(char32_t c, char *dst) {
    static constexpr char hex[] = "0123456789abcdef";
    if (c > 0xFFFF) {
        c -= 0x10000;
        dst = put_code_point(0xD800 + (c >> 10), dst);
        return put_code_point(0xDC00 + (c & 0x3FF), dst);
    }
    dst[0] = '\\';
    dst[1] = 'u';
    for (int k = 0; k < 4; k++)
        dst[2 + k] = hex[(c >> (12 - 4 * k)) & 0xF];
    return dst + 6;
}

// The document's output buffer: filled and written out in large pieces, so that a
// listing of many records costs few writes.
struct json_out {
    FILE *out;
    terminal_escaping terminal;
    std::size_t used;
    char buf[1 << 16];
};

void flush(json_out *w) {
    if (w->used > 0)
        std::fwrite(w->buf, 1, w->used, w->out);
    w->used = 0;
}

// Room for n more bytes (n is never more than the buffer: one escaped info text at most).
char *room(json_out *w, std::size_t n) {
    if (w->used + n > sizeof w->buf)
        flush(w);
    return w->buf + w->used;
}

void put(json_out *w, std::string_view text) {
    char *dst = room(w, text.size());
    std::memcpy(dst, text.data(), text.size());
    w->used += text.size();
}

void put_string(json_out *w, std::string_view text) {
    char *start = room(w, json_escaped_max(text.size()) + 2);
    char *dst = start;
    *dst++ = '"';
    dst = json_escape(text, dst, w->terminal);
    *dst++ = '"';
    w->used += static_cast<std::size_t>(dst - start);
}

void put_integer(json_out *w, int32_t value) {
    char *dst = room(w, 11);
    auto [end, ec] = std::to_chars(dst, dst + 11, value);
    w->used += ec == std::errc() ? static_cast<std::size_t>(end - dst) : 0;
}

// The instant as local time with its offset. RFC 3339 offsets have no seconds: for a zone
// whose offset is not a whole number of minutes the same instant is written in UTC.
void put_local_time(json_out *w, int32_t seconds) {
    time_t t = seconds;
    struct tm when;
    if (localtime_r(&t, &when) == nullptr) {
        put(w, "null");
        return;
    }
    long offset = when.tm_gmtoff;
    if (offset % 60 != 0) {
        if (gmtime_r(&t, &when) == nullptr) {
            put(w, "null");
            return;
        }
        offset = 0;
    }
    char sign = offset < 0 ? '-' : '+';
    long minutes = std::labs(offset) / 60;
    char *dst = room(w, 40);
    int n = std::snprintf(dst, 40, "\"%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld\"",
                          when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour,
                          when.tm_min, when.tm_sec, sign, minutes / 60, minutes % 60);
    w->used += n > 0 && n < 40 ? static_cast<std::size_t>(n) : 0;
}

void put_value(json_out *w, const list_field *field, list_data *rec) {
    switch (field->kind) {
        case FIELD_FLAG:
            put(w, rec->*field->number != 0 ? "true" : "false");
            return;
        case FIELD_SECONDS:
            put_integer(w, rec->*field->number);
            return;
        case FIELD_LOCAL_TIME:
            put_local_time(w, rec->*field->number);
            return;
        case FIELD_STATE:
            // A typed listing has no word for a state outside the words: null, not "???".
            if (const char *word = state_field_word(field, rec))
                put_string(w, word);
            else
                put(w, "null");
            return;
        case FIELD_TEXT:
            break;
    }
    // At width 0 a print routine writes its text alone, at most text_max characters.
    char text[sizeof(list_data::info) + 1];
    if (field->text_max < 0 || static_cast<std::size_t>(field->text_max) >= sizeof text) {
        put(w, "null");
        return;
    }
    field->print(rec, 0, text);
    put_string(w, text);
}

}  // namespace

char *json_escape(std::string_view text, char *dst, terminal_escaping terminal) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // A JSON text is UTF-8, whatever the locale.
        char_unit u = char_unit_at(p + i, n - i, true);
        const char *esc = short_escape(p[i]);
        if (esc != nullptr) {
            dst[0] = esc[0];
            dst[1] = esc[1];
            dst += 2;
        } else if (u.kind == char_kind::ill_formed) {
            dst = terminal.on && !terminal.utf8 ? put_code_point(0xFFFD, dst)
                                                : copy_bytes(replacement_character, 3, dst);
        } else if (!shown_as_is(u, p[i], terminal)) {
            dst = put_code_point(utf8_code_point(p + i, u.length), dst);
        } else {
            dst = copy_bytes(reinterpret_cast<const char *>(p + i), u.length, dst);
        }
        i += u.length;
    }
    return dst;
}

void print_json_listing(list_data *const *records, int nrecords, const list_field *const *fields,
                        int nfields, FILE *out) {
    // Holds the escaped text of any field; one per process rather than on the stack.
    static json_out w;
    w.out = out;
    w.terminal = terminal_escaping_for(out);
    w.used = 0;
    put(&w, "{\"attachment_points\":[");
    for (int r = 0; r < nrecords; r++) {
        put(&w, r == 0 ? "{" : ",{");
        for (int k = 0; k < nfields; k++) {
            if (k > 0)
                put(&w, ",");
            put_string(&w, fields[k]->name);
            put(&w, ":");
            put_value(&w, fields[k], records[r]);
        }
        put(&w, "}");
    }
    put(&w, "]}\n");
    flush(&w);
}
