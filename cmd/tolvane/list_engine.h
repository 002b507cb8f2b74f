// SPDX-License-Identifier: Apache-2.0
// Listing engine: matches the returned records against the operand pieces, filters,
// sorts and hands them to the text or the JSON printer, and reports the pieces no record
// answered.
#ifndef TOLVANE_LIST_ENGINE_H
#define TOLVANE_LIST_ENGINE_H

#include <cstdint>
#include <cstdio>

#include "fields.h"

// STATUS_OK, STATUS_NO_MEMORY, or STATUS_ERROR for a field name not in the table.
// Cuts args and the three specifications in place.
int do_config_list(int nargs, char **args, list_data *records, int nlist, char *sort, char *cols,
                   char *cols2, int noheadings, const char *delim, list_filter *filter,
                   int list_all);

// do_config_list writing its lines to out instead of standard output.
int do_config_list_stream(int nargs, char **args, list_data *records, int nlist, char *sort,
                          char *cols, char *cols2, int noheadings, const char *delim,
                          list_filter *filter, int list_all, FILE *out);

// The same records as do_config_list_stream, written as one JSON document to out. Its
// fields are those of cols, then those of cols2 that cols did not name; with cols null,
// every field of the table, whatever cols2 holds (its names are still checked). Same
// results and reports as the text listing.
int do_config_list_json(int nargs, char **args, list_data *records, int nlist, char *sort,
                        char *cols, char *cols2, list_filter *filter, int list_all, FILE *out);

// One output column: what it shows on each line. Its widths and longest texts are those
// of the field table's rows.
struct print_column {
    const list_field *line1_field;
    const list_field *line2_field;  // null when there is no second line
};

struct sort_key {
    int32_t reverse;  // 1 when the key was written with a leading "-"
    const list_field *field;
};

// An operand piece or a reference to one record of the caller's array, plus its flag.
// A piece is classified once, when it is made, and keeps its kind here.
struct list_entry {
    union {
        char *piece;
        list_data *record;
    } item;
    int32_t flag;
    int32_t kind;  // pieces only: ARG_INVALID ... ARG_AP_TYPE
};

// Number of positions of text with separator sep: 0 for null or empty text.
int count_fields(const char *text, char sep);

// Takes the next ":"-separated name off *cursor; null for an empty position or at the end.
char *get_field(char **cursor);

// Fills nkeys sort keys from spec; 1 when some name was not in the table, else 0.
int process_sort_fields(int nkeys, sort_key *keys, char *spec);

// Fills line (0 first, 1 second) of ncols columns from spec; 1 when some name was not found.
int process_fields(int ncols, print_column *cols, int line, char *spec);

// Sets the piece's flag when it requests some record as out_was_req compares them, whole
// or, with list_all, by base parts: a piece is answered exactly when it selects a record.
void arg_got_resp(list_entry *piece, const list_entry *records, int nrecords, int list_all);

// Sets the record's flag when some piece requests it; strip compares base parts only.
void out_was_req(list_entry *record, const list_entry *pieces, int npieces, int strip);

// Clears the flag of a requested record that fails the filter, else counts it in *nsel.
void do_post_filter(list_entry *record, const list_filter *filter, int *nsel);

// qsort comparator over two list_data references, by the engine's current sort keys.
int ldata_compare(const void *left, const void *right);

// Builds one line (heading when heading is non-zero, else of record) and writes it to out.
// STATUS_OK, or STATUS_NO_MEMORY when the line buffer cannot be had.
int print_fields(int ncols, const print_column *cols, int heading, int line, const char *delim,
                 list_data *record, FILE *out);

// Writes one report on standard error for every piece whose flag is 0.
void report_no_response(const list_entry *pieces, int npieces);

// The sort keys the comparator reads: null whenever the engine is not running.
const sort_key *engine_sort_list();

#endif
