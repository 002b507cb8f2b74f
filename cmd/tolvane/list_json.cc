// SPDX-License-Identifier: Apache-2.0
// JSON listing: one document of the selected records, and the JSON string escaper.
#include "list_json.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "utf8.h"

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

// The document's output buffer: filled and written out in large pieces, so that a
// listing of many records costs few writes.
struct json_out {
    FILE *out;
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
    dst = json_escape(text, dst);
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

char *json_escape(std::string_view text, char *dst) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
            *dst++ = static_cast<char>(b);
            i++;
        } else if (b < 0x80) {
            const char *esc = short_escape(b);
            if (esc != nullptr) {
                dst[0] = esc[0];
                dst[1] = esc[1];
                dst += 2;
            } else {
                static constexpr char hex[] = "0123456789abcdef";
                std::memcpy(dst, "\\u00", 4);
                dst[4] = hex[b >> 4];
                dst[5] = hex[b & 0xF];
                dst += 6;
            }
            i++;
        } else {
            std::size_t ill = 0;
            std::size_t len = utf8_sequence(p + i, n - i, &ill);
            if (len != 0) {
                std::memcpy(dst, p + i, len);
                dst += len;
                i += len;
            } else {
                std::memcpy(dst, replacement_character, 3);
                dst += 3;
                i += ill;
            }
        }
    }
    return dst;
}

void print_json_listing(list_data *const *records, int nrecords, const list_field *const *fields,
                        int nfields, FILE *out) {
    // Holds the escaped text of any field; one per process rather than on the stack.
    static json_out w;
    w.out = out;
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
