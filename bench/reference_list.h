// SPDX-License-Identifier: Apache-2.0
/* The reference the listing engine is measured against: a minimal formatter. */
#ifndef TOLVANE_BENCH_REFERENCE_LIST_H
#define TOLVANE_BENCH_REFERENCE_LIST_H

#include <stdio.h>
#include <time.h>

#include "rconfig.h"

#ifdef __cplusplus
extern "C" {
#endif

enum reference_sort {
    REFERENCE_BY_AP_ID,      /* sort=ap_id */
    REFERENCE_BY_TYPE_DOWN,  /* sort=-type */
    REFERENCE_BY_TYPE_AP_ID, /* sort=-type:ap_id, two keys */
};

/*
 * Writes the listing of the n records, headings first, as the listing engine does with the
 * default columns (verbose 0) or the two lines of -v (verbose 1), sorted as asked. "When"
 * is judged against the moment now. Each field is formatted with one snprintf (strftime
 * first for the time), each line written with one fwrite. Returns 0, or -1 when out of
 * memory.
 */
int reference_list(const list_data *records, int n, int verbose, enum reference_sort sort,
                   time_t now, FILE *out);

#ifdef __cplusplus
}
#endif

#endif
