// SPDX-License-Identifier: Apache-2.0
// Field table: the list record's eleven printable fields, their compare, print and
// set-filter routines, the selection filter record and the field lookup.
#ifndef TOLVANE_FIELDS_H
#define TOLVANE_FIELDS_H

#include <cstdint>
#include <ctime>

#include "tolvane.h"

// Match states of the selection filter and of sorting.
inline constexpr int MATCH_PARTIAL = 0;
inline constexpr int MATCH_EXACT = 1;
inline constexpr int MATCH_NONE = 2;
inline constexpr int MATCH_SORT = 3;

inline constexpr int N_FIELDS = 11;

// The selection filter: filter values, then one match state per row of all_fields.
struct list_filter {
    list_data ldata;
    int32_t match_state[N_FIELDS];
};

// Negative, 0 or positive: left against right under the match state. Never writes.
using compare_routine = int (*)(const list_data *left, const list_data *right, int match);
// Writes the field of rec, left-justified to width, NUL-terminated, into buf.
using print_routine = void (*)(list_data *rec, int width, char *buf);
// Stores value in the filter's field: STATUS_OK, or STATUS_INVALID when too long.
using set_filter_routine = int (*)(list_filter *filter, const char *value);

// How a field's value is written in a JSON listing.
enum field_kind {
    FIELD_TEXT,        // a string: the text the print routine writes at width 0
    FIELD_STATE,       // the word of the record's number, or null for a number outside them
    FIELD_FLAG,        // true or false: whether the record's number is non-zero
    FIELD_SECONDS,     // the record's number as an integer, seconds since the epoch
    FIELD_LOCAL_TIME,  // the record's number as an RFC 3339 local time with its offset
};

// The words of a state field: words[value - first] for the count values from first.
struct state_words {
    const char *const *words;
    int32_t count;
    int32_t first;
};

struct list_field {
    const char *name;
    const char *heading;
    int width;
    // The longest text the print routine writes: at most max(w, text_max) characters
    // for width w.
    int text_max;
    compare_routine compare;
    print_routine print;
    set_filter_routine set_filter;  // null for fields that cannot be selected
    field_kind kind;
    int32_t list_data::*number;  // the record's integer, for every kind but FIELD_TEXT
    // The record's integer whose order is the field's sort order (compare under
    // MATCH_SORT), or null where the field sorts by a text.
    int32_t list_data::*sort_number;
    const state_words *states;  // FIELD_STATE only: the words of the number
};

extern const list_field all_fields[N_FIELDS];
extern const list_field null_field;

// The word of a FIELD_STATE field for the record, or null for a number outside its words.
const char *state_field_word(const list_field *field, const list_data *rec);

// The row named exactly name, or null.
const list_field *find_field(const char *name);

// Writes the list of valid field names to standard error.
void usage_field();

int compare_ap_id(const list_data *left, const list_data *right, int match);
int compare_r_state(const list_data *left, const list_data *right, int match);
int compare_o_state(const list_data *left, const list_data *right, int match);
int compare_cond(const list_data *left, const list_data *right, int match);
int compare_time(const list_data *left, const list_data *right, int match);
int compare_info(const list_data *left, const list_data *right, int match);
int compare_type(const list_data *left, const list_data *right, int match);
int compare_busy(const list_data *left, const list_data *right, int match);
int compare_class(const list_data *left, const list_data *right, int match);
int compare_null(const list_data *left, const list_data *right, int match);

void print_log_id(list_data *rec, int width, char *buf);
void print_r_state(list_data *rec, int width, char *buf);
void print_o_state(list_data *rec, int width, char *buf);
void print_cond(list_data *rec, int width, char *buf);
void print_time(list_data *rec, int width, char *buf);
void print_time_p(list_data *rec, int width, char *buf);
void print_info(list_data *rec, int width, char *buf);
void print_type(list_data *rec, int width, char *buf);
void print_busy(list_data *rec, int width, char *buf);
void print_phys_id(list_data *rec, int width, char *buf);
void print_class(list_data *rec, int width, char *buf);
void print_null(list_data *rec, int width, char *buf);

// Fixes the moment T that print_time judges against (normally read at its first call).
void print_time_set_now(time_t t);

int set_log_flt(list_filter *filter, const char *value);
int set_type_flt(list_filter *filter, const char *value);
int set_class_flt(list_filter *filter, const char *value);

#endif
