// SPDX-License-Identifier: Apache-2.0
// Listing engine: matches the returned records against the operand pieces, filters,
// sorts and hands them to the text or the JSON printer, and reports the pieces no record
// answered. Its stages are private to it (list_stages.h).
#ifndef TOLVANE_LIST_ENGINE_H
#define TOLVANE_LIST_ENGINE_H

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

#endif
