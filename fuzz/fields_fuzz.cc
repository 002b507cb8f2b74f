// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary record bytes through every compare and print routine of the table,
// through the JSON listing, and through the display width that pads the listing's columns.
#include <locale.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "../tests/valid_utf8.h"
#include "display_width.h"
#include "fields.h"
#include "fuzz_support.h"
#include "list_json.h"

// Input: one flag byte, two bytes of print width (signed, little-endian), then the bytes of
// two records. Flag bit 0 repeats those bytes to fill both records, so that short inputs
// also give fields without a terminating NUL; otherwise the records are zero-padded. The
// high nibble picks an extra match state, outside the known ones too.

namespace {

constexpr std::size_t record_size = sizeof(list_data);

// The most characters a print routine writes for width w besides w itself (0: exactly w).
int longest(print_routine print) {
    struct bound {
        print_routine print;
        int longest;
    };
    static const bound bounds[] = {
        {print_log_id, 30}, {print_phys_id, 1054}, {print_class, 12},   {print_type, 12},
        {print_info, 4096}, {print_r_state, 12},   {print_o_state, 12}, {print_cond, 8},
        {print_time, 49},   {print_time_p, 14},    {print_busy, 0},     {print_null, 0},
    };
    for (const bound &b : bounds) {
        if (b.print == print) {
            return b.longest;
        }
    }
    FUZZ_CHECK(false);  // every print routine of the table has a bound above
    return 0;
}

// The field a text print routine shows; none for the other routines.
std::optional<std::string_view> shown_text(print_routine print, const list_data *rec) {
    auto text = [](const char *field, std::size_t capacity) {
        return std::string_view(field, strnlen(field, capacity));
    };
    if (print == print_log_id)
        return text(rec->log_id, sizeof rec->log_id);
    if (print == print_phys_id)
        return text(rec->phys_id, sizeof rec->phys_id);
    if (print == print_class)
        return text(rec->ap_class, sizeof rec->ap_class);
    if (print == print_type)
        return text(rec->type, sizeof rec->type);
    if (print == print_info)
        return text(rec->info, sizeof rec->info);
    return std::nullopt;
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

void check_compare(const list_field &field, list_data *left, list_data *right, int extra) {
    list_data *snapshot = static_cast<list_data *>(std::malloc(2 * record_size));
    FUZZ_CHECK(snapshot != nullptr);
    std::memcpy(&snapshot[0], left, record_size);
    std::memcpy(&snapshot[1], right, record_size);
    for (int match : {MATCH_PARTIAL, MATCH_EXACT, MATCH_NONE, MATCH_SORT, extra}) {
        int lr = field.compare(left, right, match);
        int rl = field.compare(right, left, match);
        FUZZ_CHECK(field.compare(left, left, match) == 0);
        if (match == MATCH_EXACT || match == MATCH_SORT) {
            FUZZ_CHECK(sign(lr) == -sign(rl));
        }
        if (match == MATCH_NONE) {
            FUZZ_CHECK(lr == 0 && rl == 0);
        }
        FUZZ_CHECK(std::memcmp(&snapshot[0], left, record_size) == 0);
        FUZZ_CHECK(std::memcmp(&snapshot[1], right, record_size) == 0);
    }
    std::free(snapshot);
}

void check_print(const list_field &field, list_data *rec, int width) {
    int most = longest(field.print);
    int w = std::max(width, 0);
    // Exactly what the routine promises, so that the sanitizer sees any byte more.
    std::size_t size = static_cast<std::size_t>(std::max(w, most)) + 1;
    char *buf = static_cast<char *>(std::malloc(size));
    FUZZ_CHECK(buf != nullptr);
    field.print(rec, width, buf);
    std::size_t n = strnlen(buf, size);
    FUZZ_CHECK(n < size);
    if (most == 0) {
        FUZZ_CHECK(n == static_cast<std::size_t>(w));
    } else {
        FUZZ_CHECK(n >= static_cast<std::size_t>(w));
    }
    std::string_view out(buf, n);
    if (auto text = shown_text(field.print, rec)) {
        // The field's text in full, then blanks.
        FUZZ_CHECK(out.substr(0, text->size()) == *text);
        FUZZ_CHECK(out.find_first_not_of(' ', text->size()) == std::string_view::npos);
        FUZZ_CHECK(field.print != print_info ||
                   text->find("rdr_sort_order") == std::string_view::npos);
    }
    // In the C locale both time forms are 12 characters; the digits form is 14.
    if (field.print == print_time) {
        FUZZ_CHECK(n == static_cast<std::size_t>(std::max(w, 12)));
    }
    if (field.print == print_time_p) {
        FUZZ_CHECK(n == static_cast<std::size_t>(std::max(w, 14)));
    }
    std::free(buf);
}

// The JSON listing of both records with every field: one line of valid UTF-8, no control
// character inside it, and every string closed.
void check_json(list_data *records) {
    const list_field *fields[N_FIELDS];
    for (int i = 0; i < N_FIELDS; i++)
        fields[i] = &all_fields[i];
    list_data *refs[] = {&records[0], &records[1]};
    char *buf = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    FUZZ_CHECK(out != nullptr);
    print_json_listing(refs, 2, fields, N_FIELDS, out);
    FUZZ_CHECK(std::fclose(out) == 0);
    std::string_view doc(buf, size);
    FUZZ_CHECK(doc.starts_with("{\"attachment_points\":[{\"ap_id\":\""));
    FUZZ_CHECK(doc.ends_with("\"}]}\n"));
    FUZZ_CHECK(valid_utf8(doc));
    bool in_string = false;
    for (std::size_t i = 0; i + 1 < doc.size(); i++) {
        FUZZ_CHECK(static_cast<unsigned char>(doc[i]) >= 0x20);
        if (in_string && doc[i] == '\\') {
            i++;  // the escaped character
        } else if (doc[i] == '"') {
            in_string = !in_string;
        }
    }
    FUZZ_CHECK(!in_string);
    std::free(buf);
}

// The display width in a UTF-8 locale: never more columns than bytes, and the well-formed
// beginning it finds is the longest one the independent check accepts.
void check_display_width(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr)
        return;
    locale_t before = uselocale(utf8);
    FUZZ_CHECK(locale_is_utf8());
    FUZZ_CHECK(display_width(text) <= text.size());
    std::size_t well = utf8_well_formed_length(text);
    FUZZ_CHECK(valid_utf8(text.substr(0, well)));
    // The character at the end of that beginning is broken in its next four bytes too.
    FUZZ_CHECK(well == text.size() || !valid_utf8(text.substr(0, well + 4)));
    FUZZ_CHECK(is_ascii(text) == std::all_of(text.begin(), text.end(), [](char c) {
                   return static_cast<unsigned char>(c) < 0x80;
               }));
    uselocale(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) {
        return 0;
    }
    // Judge every input against the same moment.
    print_time_set_now(1765000000);
    cmdname = "tolvane";

    const uint8_t flags = data[0];
    const int width = static_cast<int16_t>(static_cast<uint16_t>(data[1] | (data[2] << 8)));
    const uint8_t *payload = data + 3;
    const std::size_t payload_size = size - 3;
    const int extra_state = (flags >> 4) - 8;

    // Two records in one array, as the list operation delivers them.
    unsigned char *bytes = static_cast<unsigned char *>(std::calloc(2, record_size));
    FUZZ_CHECK(bytes != nullptr);
    if ((flags & 1) != 0 && payload_size > 0) {
        for (std::size_t i = 0; i < 2 * record_size; i++) {
            bytes[i] = payload[i % payload_size];
        }
    } else {
        std::memcpy(bytes, payload, std::min(payload_size, 2 * record_size));
    }
    list_data *records = reinterpret_cast<list_data *>(bytes);

    for (const list_field &field : all_fields) {
        check_compare(field, &records[0], &records[1], extra_state);
    }
    check_compare(null_field, &records[0], &records[1], extra_state);
    for (const list_field &field : all_fields) {
        check_print(field, &records[0], field.width);
        check_print(field, &records[1], width);
    }
    check_print(null_field, &records[0], width);
    check_json(records);
    check_display_width(std::string_view(reinterpret_cast<const char *>(data), size));
    // compare_info once more, on records that print_info has cut.
    check_compare(all_fields[6], &records[0], &records[1], extra_state);

    std::free(bytes);
    return 0;
}
