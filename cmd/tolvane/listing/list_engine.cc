// SPDX-License-Identifier: Apache-2.0
// Listing engine: runs its stages (list_stages.h) in order and hands the selected records
// to the text lines or to the JSON printer.
#include "list_engine.h"

#include <algorithm>

#include "list_json.h"
#include "list_stages.h"

namespace {

// What one run of the engine owns between its stages; freed when the run ends.
struct list_run {
    list_specs specs;
    list_selection sel;
};

// The stages both printers share: the fields and sort keys, the pieces, the record
// entries, matching, the selection filter, and the selected references in sorted order.
// Every allocation but the text printer's line buffer is made here, before anything is
// written.
int select_records(list_run *run, int nargs, char **args, list_data *records, int nlist, char *sort,
                   char *cols, char *cols2, const list_filter *filter, int list_all) {
    int status = resolve_specs(&run->specs, sort, cols, cols2);
    if (status == STATUS_OK)
        status = make_pieces(&run->sel, nargs, args);
    if (status == STATUS_OK)
        status = make_record_entries(&run->sel, records, nlist);
    if (status == STATUS_OK)
        status = select_requested(&run->sel, filter, list_all);
    if (status == STATUS_OK)
        status = sort_selected(run->specs.keys.get(), run->specs.nkeys, run->sel.selected.get(),
                               run->sel.nsel);
    return status;
}

// The fields of a JSON listing: those of the first line, then those of the second, each
// once and without the empty positions; every row of the table when every_field is set.
// There are never more than N_FIELDS.
int json_fields(const list_specs *specs, bool every_field, const list_field **fields) {
    if (every_field) {
        for (int i = 0; i < N_FIELDS; i++)
            fields[i] = &all_fields[i];
        return N_FIELDS;
    }
    int n = 0;
    auto add = [&](const list_field *f) {
        if (f == nullptr || f == &null_field || std::find(fields, fields + n, f) != fields + n)
            return;
        fields[n++] = f;
    };
    for (int i = 0; i < specs->ncols; i++)
        add(specs->columns[i].line1_field);
    for (int i = 0; specs->second_line != 0 && i < specs->ncols; i++)
        add(specs->columns[i].line2_field);
    return n;
}

// The JSON printer: one document, whether or not any record was selected.
void print_json(const list_run *run, bool every_field, FILE *out) {
    const list_field *fields[N_FIELDS];
    int nfields = json_fields(&run->specs, every_field, fields);
    print_json_listing(run->sel.selected.get(), run->sel.nsel, fields, nfields, out);
}

}  // namespace

int do_config_list(int nargs, char **args, list_data *records, int nlist, char *sort, char *cols,
                   char *cols2, int noheadings, const char *delim, list_filter *filter,
                   int list_all) {
    return do_config_list_stream(nargs, args, records, nlist, sort, cols, cols2, noheadings, delim,
                                 filter, list_all, stdout);
}

// A successful list request with no records goes through the same steps as any other:
// the headings (unless suppressed), no record lines, a report for every operand piece,
// and STATUS_OK. A script then sees the same shape of output as for a filter that
// selected nothing.
int do_config_list_stream(int nargs, char **args, list_data *records, int nlist, char *sort,
                          char *cols, char *cols2, int noheadings, const char *delim,
                          list_filter *filter, int list_all, FILE *out) {
    list_run run;
    int status =
        select_records(&run, nargs, args, records, nlist, sort, cols, cols2, filter, list_all);
    if (status == STATUS_OK)
        status =
            print_text(&run.specs, run.sel.selected.get(), run.sel.nsel, noheadings, delim, out);
    if (status != STATUS_OK)
        return status;
    // Only after a complete listing: a failed line leaves the pieces unreported.
    report_no_response(run.sel.pieces.get(), run.sel.npieces);
    return STATUS_OK;
}

int do_config_list_json(int nargs, char **args, list_data *records, int nlist, char *sort,
                        char *cols, char *cols2, list_filter *filter, int list_all, FILE *out) {
    list_run run;
    // A record must stay identifiable: cols2 alone adds to every field, which it names anyway.
    bool every_field = cols == nullptr;
    int status =
        select_records(&run, nargs, args, records, nlist, sort, cols, cols2, filter, list_all);
    if (status != STATUS_OK)
        return status;
    print_json(&run, every_field, out);
    report_no_response(run.sel.pieces.get(), run.sel.npieces);
    return STATUS_OK;
}
