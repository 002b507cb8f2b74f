// Listing engine: matches the returned records against the operand pieces, filters,
// sorts and prints them, and reports the pieces no record answered.
#ifndef TOLVANE_LIST_ENGINE_H
#define TOLVANE_LIST_ENGINE_H

#include <cstdio>

#include "fields.h"

// STATUS_OK, STATUS_NO_MEMORY, or STATUS_ERROR for a field name not in the table.
// Cuts args and the three specifications in place.
int do_config_list(int nargs, char **args, list_data *records, int nlist, char *sort, char *cols,
                   char *cols2, int noheadings, const char *delim, list_filter *filter,
                   int list_all);

#endif
