// SPDX-License-Identifier: Apache-2.0
// The listing engine's stages, which do_config_list runs in this order: the column and sort
// specifications (list_specs.cc), operand matching and selection (list_match.cc), sorting
// (list_sort.cc) and the written lines (list_lines.cc). Private to the engine and its tests.
#ifndef TOLVANE_LIST_STAGES_H
#define TOLVANE_LIST_STAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fields.h"
#include "terminal_text.h"

// count zero-filled elements through config_calloc_check, which reports a failure.
template <typename T>
free_ptr<T[]> alloc_array(int count) {
    return free_ptr<T[]>(static_cast<T *>(config_calloc_check(count, static_cast<int>(sizeof(T)))));
}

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

// What the three specifications give one run.
struct list_specs {
    free_ptr<sort_key[]> keys;
    int nkeys = 0;
    free_ptr<print_column[]> columns;
    int ncols = 0;
    int second_line = 0;  // 1 when the second-line specification has positions
};

// Number of positions of text with separator sep: 0 for null or empty text.
int count_fields(const char *text, char sep);

// Takes the next ":"-separated name off *cursor; null for an empty position or at the end.
char *get_field(char **cursor);

// Fills nkeys sort keys from spec; 1 when some name was not in the table, else 0.
int process_sort_fields(int nkeys, sort_key *keys, char *spec);

// Fills line (0 first, 1 second) of ncols columns from spec; 1 when some name was not found.
int process_fields(int ncols, print_column *cols, int line, char *spec);

// The sort keys and columns of the three specifications, which it cuts in place. Every
// unknown name is reported, sort keys first, then once the list of valid names
// (STATUS_ERROR); STATUS_NO_MEMORY when the keys or columns cannot be had.
int resolve_specs(list_specs *specs, char *sort, char *cols, char *cols2);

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

// The operand pieces, the record entries and the references of the selected records.
struct list_selection {
    free_ptr<list_entry[]> pieces;
    int npieces = 0;
    free_ptr<list_entry[]> records;
    int nrecords = 0;
    free_ptr<list_data *[]> selected;
    int nsel = 0;
};

// The operands cut in place at their blanks into pieces, each classified here once.
// STATUS_OK, or STATUS_NO_MEMORY.
int make_pieces(list_selection *sel, int nargs, char **args);

// One entry per record of the array, referring to it. STATUS_OK, or STATUS_NO_MEMORY.
int make_record_entries(list_selection *sel, list_data *records, int nlist);

// Marks the answered pieces, flags the records that the pieces request and the filter
// passes, and collects their references in the order of the array. STATUS_OK, or
// STATUS_NO_MEMORY.
int select_requested(list_selection *sel, const list_filter *filter, int list_all);

// Sets the piece's flag when it requests some record as out_was_req compares them, whole
// or, with list_all, by base parts: a piece is answered exactly when it selects a record.
void arg_got_resp(list_entry *piece, const list_entry *records, int nrecords, int list_all);

// Sets the record's flag when some piece requests it; strip compares base parts only.
void out_was_req(list_entry *record, const list_entry *pieces, int npieces, int strip);

// Clears the flag of a requested record that fails the filter, else counts it in *nsel.
void do_post_filter(list_entry *record, const list_filter *filter, int *nsel);

// Writes one report on standard error for every piece whose flag is 0.
void report_no_response(const list_entry *pieces, int npieces);

// Puts the nsel references in the order of the nkeys keys; only the references move.
// STATUS_OK, or STATUS_NO_MEMORY.
int sort_selected(const sort_key *keys, int nkeys, list_data **selected, int nsel);

// qsort comparator over two list_data references, by the engine's current sort keys.
int ldata_compare(const void *left, const void *right);

// The sort keys the comparator reads: null whenever the engine is not sorting.
const sort_key *engine_sort_list();

// How the cells of one listing reach its stream: escaped where it is a terminal, and
// padded in display columns where the locale is UTF-8, whatever the delimiter, so that a
// delimited listing lines up as the default one does.
struct cell_output {
    terminal_escaping escaping;
    bool columns;
};

// The output of the cells written to out: escaped if out is a terminal, in columns if the
// locale is UTF-8.
cell_output cell_output_for(FILE *out);

// Writes text at dst as the stream takes it (escaped where output.escaping is on) and pads
// it with blanks to width, in display columns where output.columns is set, else in bytes;
// a wider text is never cut. text may lie at dst where nothing is escaped, and lies apart
// from dst elsewhere. Returns the length written at dst.
size_t put_cell(std::string_view text, int width, cell_output output, char *dst);

// Builds one line (heading when heading is non-zero, else of record) and writes it to out.
// STATUS_OK, or STATUS_NO_MEMORY when the line buffer cannot be had.
int print_fields(int ncols, const print_column *cols, int heading, int line, const char *delim,
                 list_data *record, FILE *out);

// The headings (unless noheadings) and the nsel records' lines, one or two each; nothing
// without columns. STATUS_OK, or STATUS_NO_MEMORY.
int print_text(const list_specs *specs, list_data *const *selected, int nsel, int noheadings,
               const char *delim, FILE *out);

#endif
