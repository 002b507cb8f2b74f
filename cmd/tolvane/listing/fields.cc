// SPDX-License-Identifier: Apache-2.0
// Field table of the list record: compare, print and set-filter routines and the lookup.
#include "fields.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "message.h"

// The record is shared byte for byte with the remote configuration library.
static_assert(offsetof(list_data, log_id) == 0);
static_assert(offsetof(list_data, phys_id) == 30);
static_assert(offsetof(list_data, ap_class) == 1084);
static_assert(offsetof(list_data, r_state) == 1096);
static_assert(offsetof(list_data, o_state) == 1100);
static_assert(offsetof(list_data, condition) == 1104);
static_assert(offsetof(list_data, busy) == 1108);
static_assert(offsetof(list_data, status_time) == 1112);
static_assert(offsetof(list_data, info) == 1116);
static_assert(offsetof(list_data, type) == 5212);
static_assert(offsetof(list_data, sort_order) == 5224);
static_assert(sizeof(list_data) == 5228);

namespace {

// The words of the state fields; "???" stands for every value outside them.
constexpr const char *unknown_word = "???";
constexpr const char *r_state_words[] = {"empty", "disconnected", "connected"};
constexpr const char *o_state_words[] = {"unconfigured", "configured"};
constexpr const char *cond_words[] = {"unknown", "ok", "failing", "failed", "unusable"};

template <std::size_t N>
constexpr state_words words_from(const char *const (&words)[N], int32_t first) {
    return {words, static_cast<int32_t>(N), first};
}

constexpr state_words r_states = words_from(r_state_words, RSTATE_EMPTY);
constexpr state_words o_states = words_from(o_state_words, OSTATE_UNCONFIGURED);
constexpr state_words conditions = words_from(cond_words, COND_UNKNOWN);

template <std::size_t N>
constexpr int longest_word(const char *const (&words)[N]) {
    std::size_t most = std::char_traits<char>::length(unknown_word);
    for (const char *word : words) {
        most = std::max(most, std::char_traits<char>::length(word));
    }
    return static_cast<int>(most);
}

// print_time formats into a buffer of this many bytes; print_time_p writes this many digits.
constexpr int time_text_size = 50;
constexpr int time_width = 12;
constexpr int time_p_digits = 14;

}  // namespace

// The text limits come from the record's capacities and the routines' own words and
// buffers, so that the line buffer sized from them always holds what is printed.
const list_field all_fields[N_FIELDS] = {
    {"ap_id", "Ap_Id", 30, sizeof(list_data::log_id), compare_ap_id, print_log_id, set_log_flt,
     FIELD_TEXT, nullptr, &list_data::sort_order, nullptr},
    {"r_state", "Receptacle", 12, longest_word(r_state_words), compare_r_state, print_r_state,
     nullptr, FIELD_STATE, &list_data::r_state, &list_data::r_state, &r_states},
    {"o_state", "Occupant", 12, longest_word(o_state_words), compare_o_state, print_o_state,
     nullptr, FIELD_STATE, &list_data::o_state, &list_data::o_state, &o_states},
    {"condition", "Condition", 10, longest_word(cond_words), compare_cond, print_cond, nullptr,
     FIELD_STATE, &list_data::condition, &list_data::condition, &conditions},
    {"status_time", "When", time_width, time_text_size - 1, compare_time, print_time, nullptr,
     FIELD_SECONDS, &list_data::status_time, &list_data::status_time, nullptr},
    {"status_time_p", "When", 14, time_p_digits, compare_time, print_time_p, nullptr,
     FIELD_LOCAL_TIME, &list_data::status_time, &list_data::status_time, nullptr},
    {"info", "Information", 40, sizeof(list_data::info), compare_info, print_info, nullptr,
     FIELD_TEXT, nullptr, nullptr, nullptr},
    {"type", "Type", 12, sizeof(list_data::type), compare_type, print_type, set_type_flt,
     FIELD_TEXT, nullptr, nullptr, nullptr},
    {"busy", "Busy", 8, 0, compare_busy, print_busy, nullptr, FIELD_FLAG, &list_data::busy,
     &list_data::busy, nullptr},
    {"physid", "Phys_Id", 1054, sizeof(list_data::phys_id), compare_ap_id, print_phys_id, nullptr,
     FIELD_TEXT, nullptr, &list_data::sort_order, nullptr},
    {"class", "Class", 12, sizeof(list_data::ap_class), compare_class, print_class, set_class_flt,
     FIELD_TEXT, nullptr, nullptr, nullptr},
};

const list_field null_field = {
    "null", "", 0, 0, compare_null, print_null, nullptr, FIELD_TEXT, nullptr, nullptr, nullptr,
};

namespace {

// From this marker on, the info text is private to the library.
constexpr std::string_view hidden_marker = "rdr_sort_order";

// The text of a field: up to its first NUL, never past its capacity.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// The info text without its hidden part.
std::string_view visible_info(const list_data *rec) {
    std::string_view text = field_text(rec->info);
    return text.substr(0, text.find(hidden_marker));
}

// Byte-wise (unsigned) over at most n characters of each; a text that ends first orders first.
int compare_text(std::string_view left, std::string_view right, std::size_t n) {
    int c = left.substr(0, n).compare(right.substr(0, n));
    return (c > 0) - (c < 0);
}

// The sign of the true difference; the difference itself could overflow 32 bits.
int compare_int(int32_t left, int32_t right) {
    return (left > right) - (left < right);
}

int compare_int_field(int32_t left, int32_t right, int match) {
    switch (match) {
        case MATCH_PARTIAL:
        case MATCH_EXACT:
        case MATCH_SORT:
            return compare_int(left, right);
        default:
            return 0;
    }
}

// Prefix match under MATCH_PARTIAL, whole texts under MATCH_EXACT and MATCH_SORT.
template <std::size_t N>
int compare_text_field(const char (&left)[N], const char (&right)[N], int match) {
    std::string_view l = field_text(left);
    switch (match) {
        case MATCH_PARTIAL:
            return compare_text(l, field_text(right), l.size());
        case MATCH_EXACT:
        case MATCH_SORT:
            return compare_text(l, field_text(right), N);
        default:
            return 0;
    }
}

int non_negative(int width) {
    return width < 0 ? 0 : width;
}

// Buffer size for a routine that writes at most max(width, longest) characters.
std::size_t out_size(int width, int longest) {
    return static_cast<std::size_t>(std::max(width, longest)) + 1;
}

// A text field, left-justified to width, never read past its capacity.
template <std::size_t N>
void print_text_field(const char (&field)[N], int width, char *buf) {
    width = non_negative(width);
    constexpr int capacity = static_cast<int>(N);
    std::snprintf(buf, out_size(width, capacity), "%-*.*s", width, capacity, field);
}

// A word of at most longest characters, left-justified to width.
void print_word(const char *word, int longest, int width, char *buf) {
    width = non_negative(width);
    std::snprintf(buf, out_size(width, longest), "%-*s", width, word);
}

// The word of value, or null outside the words.
const char *word_of(const state_words &states, int32_t value) {
    if (value < states.first || value - states.first >= states.count)
        return nullptr;
    return states.words[value - states.first];
}

// The text listing writes "???" for a value outside the words.
const char *listed_word(const state_words &states, int32_t value) {
    const char *word = word_of(states, value);
    return word != nullptr ? word : unknown_word;
}

// Limits of the hours-and-minutes form of print_time, fixed once per process.
bool time_limits_set = false;
int64_t year = 0;
int64_t now = 0;

void set_time_limits(time_t t) {
    year = static_cast<int64_t>(t) - 15552000;
    now = static_cast<int64_t>(t) + 60;
    time_limits_set = true;
}

template <std::size_t N>
int set_text_filter(char (&field)[N], const char *value) {
    std::size_t len = strnlen(value, N);
    if (len >= N) {
        return STATUS_INVALID;
    }
    std::memset(field, 0, N);
    std::memcpy(field, value, len);
    return STATUS_OK;
}

}  // namespace

int compare_ap_id(const list_data *left, const list_data *right, int match) {
    if (match == MATCH_SORT) {
        return compare_int(left->sort_order, right->sort_order);
    }
    return compare_text_field(left->log_id, right->log_id, match);
}

int compare_r_state(const list_data *left, const list_data *right, int match) {
    return compare_int_field(left->r_state, right->r_state, match);
}

int compare_o_state(const list_data *left, const list_data *right, int match) {
    return compare_int_field(left->o_state, right->o_state, match);
}

int compare_cond(const list_data *left, const list_data *right, int match) {
    return compare_int_field(left->condition, right->condition, match);
}

int compare_time(const list_data *left, const list_data *right, int match) {
    return compare_int_field(left->status_time, right->status_time, match);
}

int compare_busy(const list_data *left, const list_data *right, int match) {
    return compare_int_field(left->busy, right->busy, match);
}

int compare_info(const list_data *left, const list_data *right, int match) {
    switch (match) {
        case MATCH_PARTIAL:
        case MATCH_EXACT:
        case MATCH_SORT:
            return compare_text(visible_info(left), visible_info(right), sizeof left->info);
        default:
            return 0;
    }
}

int compare_type(const list_data *left, const list_data *right, int match) {
    return compare_text_field(left->type, right->type, match);
}

int compare_class(const list_data *left, const list_data *right, int match) {
    return compare_text_field(left->ap_class, right->ap_class, match);
}

int compare_null(const list_data *, const list_data *, int) {
    return 0;
}

void print_log_id(list_data *rec, int width, char *buf) {
    print_text_field(rec->log_id, width, buf);
}

void print_phys_id(list_data *rec, int width, char *buf) {
    print_text_field(rec->phys_id, width, buf);
}

void print_class(list_data *rec, int width, char *buf) {
    print_text_field(rec->ap_class, width, buf);
}

void print_type(list_data *rec, int width, char *buf) {
    print_text_field(rec->type, width, buf);
}

void print_info(list_data *rec, int width, char *buf) {
    std::string_view text = field_text(rec->info);
    std::size_t marker = text.find(hidden_marker);
    if (marker != std::string_view::npos) {
        rec->info[marker] = '\0';
    }
    print_text_field(rec->info, width, buf);
}

void print_r_state(list_data *rec, int width, char *buf) {
    print_word(listed_word(r_states, rec->r_state), longest_word(r_state_words), width, buf);
}

void print_o_state(list_data *rec, int width, char *buf) {
    print_word(listed_word(o_states, rec->o_state), longest_word(o_state_words), width, buf);
}

void print_cond(list_data *rec, int width, char *buf) {
    print_word(listed_word(conditions, rec->condition), longest_word(cond_words), width, buf);
}

void print_busy(list_data *rec, int width, char *buf) {
    width = non_negative(width);
    std::snprintf(buf, out_size(width, 0), "%-*.*s", width, width, rec->busy != 0 ? "y" : "n");
}

void print_time_set_now(time_t t) {
    set_time_limits(t);
}

void print_time(list_data *rec, int width, char *buf) {
    if (!time_limits_set) {
        set_time_limits(time(nullptr));
    }
    int64_t when = rec->status_time;
    const bool with_year = when < year || when > now;
    // TRANSLATORS: strftime formats of the 12-column "When" field, looked up under LC_TIME:
    // an old or future time with the year, a recent one with the time of day. A result of
    // up to 49 bytes is used whatever its width: a wider one widens the column.
    const char *format = with_year ? TIME_N_("%b %e  %Y") : TIME_N_("%b %e %H:%M");
    const char *translated = dcgettext(nullptr, format, LC_TIME);

    char text[time_text_size] = "";
    time_t t = rec->status_time;
    struct tm local;
    if (localtime_r(&t, &local) != nullptr) {
        // A translated result that does not fit the buffer (strftime yields 0) gives way to
        // the untranslated format's. The formats are the catalog's by design, so that a
        // translation writes the date its own way; strftime takes no arguments that a
        // format could mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::size_t n = std::strftime(text, sizeof text, translated, &local);
        if (n == 0 && translated != format)
            n = std::strftime(text, sizeof text, format, &local);
#pragma GCC diagnostic pop
        if (n == 0) {
            text[0] = '\0';
        }
    }
    print_word(text, time_text_size - 1, width, buf);
}

void print_time_p(list_data *rec, int width, char *buf) {
    char text[80] = "";
    time_t t = rec->status_time;
    struct tm local;
    if (localtime_r(&t, &local) != nullptr) {
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    print_word(text, time_p_digits, width, buf);
}

void print_null(list_data *, int width, char *buf) {
    print_word("", 0, width, buf);
}

int set_log_flt(list_filter *filter, const char *value) {
    return set_text_filter(filter->ldata.log_id, value);
}

int set_type_flt(list_filter *filter, const char *value) {
    return set_text_filter(filter->ldata.type, value);
}

int set_class_flt(list_filter *filter, const char *value) {
    return set_text_filter(filter->ldata.ap_class, value);
}

const char *state_field_word(const list_field *field, const list_data *rec) {
    if (field->states == nullptr || field->number == nullptr)
        return nullptr;
    return word_of(*field->states, rec->*field->number);
}

const list_field *find_field(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const list_field &field : all_fields) {
        if (std::strcmp(field.name, name) == 0) {
            return &field;
        }
    }
    return nullptr;
}

void usage_field() {
    // TRANSLATORS: the command name; the field names follow on the same line.
    print_message(stderr, N_("%1$s: print or sort fields must be one of:"), cmdname);
    for (int i = 0; i < N_FIELDS; i++) {
        std::fprintf(stderr, "%s %s", i == 0 ? "" : ",", all_fields[i].name);
    }
    std::fputs("\n", stderr);
}
