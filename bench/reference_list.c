// SPDX-License-Identifier: Apache-2.0
/* A minimal formatter of listings, the reference of the listing engine's benchmark. */
#define _GNU_SOURCE
#include "reference_list.h"

#include <stdlib.h>
#include <string.h>

// The three tables are indexed by state code less a base that the caller of word() gives: 1 for
// r_words, 4 for o_words, 0 for c_words.
static const char *const r_words[] = {"empty", "disconnected", "connected"};
static const char *const o_words[] = {"unconfigured", "configured"};
static const char *const c_words[] = {"unknown", "ok", "failing", "failed", "unusable"};

static const char *word(const char *const *words, int count, int first, int value) {
    return value >= first && value - first < count ? words[value - first] : "???";
}

// A field filled to its capacity may have no terminating NUL, so the search stops at the capacity.
static size_t text_len(const char *field, size_t capacity) {
    return strnlen(field, capacity);
}

// A text that is the beginning of the other sorts first. The result is exactly -1, 0 or 1, so
// callers can negate it for a descending order.
static int compare_texts(const char *l, size_t ln, const char *r, size_t rn) {
    int c = memcmp(l, r, ln < rn ? ln : rn);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ln == rn ? 0 : (ln < rn ? -1 : 1);
}

// Comparing twice avoids the overflow that subtracting the two keys could cause.
static int by_sort_order(const list_data *l, const list_data *r) {
    return (l->sort_order > r->sort_order) - (l->sort_order < r->sort_order);
}

static int by_type(const list_data *l, const list_data *r) {
    return compare_texts(l->type, text_len(l->type, sizeof l->type), r->type,
                         text_len(r->type, sizeof r->type));
}

// The sorted array holds pointers, so qsort passes pointers to pointers.
static int cmp_ap_id(const void *a, const void *b) {
    return by_sort_order(*(const list_data *const *)a, *(const list_data *const *)b);
}

static int cmp_type_down(const void *a, const void *b) {
    return -by_type(*(const list_data *const *)a, *(const list_data *const *)b);
}

// Only the type is negated: types descend, while records of one type ascend by sort_order.
static int cmp_type_ap_id(const void *a, const void *b) {
    const list_data *l = *(const list_data *const *)a, *r = *(const list_data *const *)b;
    int c = -by_type(l, r);
    return c != 0 ? c : by_sort_order(l, r);
}

/* Appends one field; the line is trimmed of its trailing blanks when written. */
struct line {
    char text[6144];
    size_t len;
};

static void put_line(struct line *l, FILE *out) {
    while (l->len > 0 && l->text[l->len - 1] == ' ')
        l->len--;
    // The newline takes the place of the first trimmed blank or of the NUL that snprintf left; the
    // NUL is not counted in len.
    l->text[l->len++] = '\n';
    fwrite(l->text, 1, l->len, out);
    l->len = 0;
}

#define FIELD(l, ...)                                                                     \
    do {                                                                                  \
        int n_ = snprintf((l)->text + (l)->len, sizeof(l)->text - (l)->len, __VA_ARGS__); \
        if (n_ > 0)                                                                       \
            (l)->len += (size_t)n_;                                                       \
    } while (0)

static void when(const list_data *d, time_t now, struct line *l) {
    char text[50] = "";
    time_t t = d->status_time;
    struct tm local;
    // For now = 1766300000, times from 1750748000 (180 days back) to 1766300060 show the clock
    // time; those outside show the year.
    int64_t year = (int64_t)now - 15552000, soon = (int64_t)now + 60;
    int far = d->status_time < year || d->status_time > soon;
    // Each format a literal of its own, so that the compiler checks it.
    if (localtime_r(&t, &local) == NULL ||
        (far ? strftime(text, sizeof text, "%b %e  %Y", &local)
             : strftime(text, sizeof text, "%b %e %H:%M", &local)) == 0)
        text[0] = '\0';
    // A time that cannot be converted leaves text empty, and the padding still keeps the columns
    // after it aligned.
    FIELD(l, "%-12s ", text);
}

// Information ends before the marker, whose 14 bytes are searched by length because the field may
// lack a NUL. A marker at the start leaves nothing to show.
static size_t visible_info(const list_data *d) {
    size_t n = text_len(d->info, sizeof d->info);
    const char *marker = memmem(d->info, n, "rdr_sort_order", 14);
    return marker != NULL ? (size_t)(marker - d->info) : n;
}

int reference_list(const list_data *records, int n, int verbose, enum reference_sort sort,
                   time_t now, FILE *out) {
    // At least one element is requested, since malloc(0) may return NULL and an empty listing
    // would then look like a lack of memory.
    const list_data **order = malloc((n > 0 ? (size_t)n : 1) * sizeof *order);
    struct line *l = malloc(sizeof *l);
    if (order == NULL || l == NULL) {
        free(order);
        free(l);
        return -1;
    }
    // Sorting pointers leaves the caller's records in place.
    for (int i = 0; i < n; i++)
        order[i] = &records[i];
    int (*cmp)(const void *, const void *) = sort == REFERENCE_BY_AP_ID       ? cmp_ap_id
                                             : sort == REFERENCE_BY_TYPE_DOWN ? cmp_type_down
                                                                              : cmp_type_ap_id;
    qsort(order, (size_t)n, sizeof *order, cmp);
    // malloc leaves len undefined, and FIELD appends at len.
    l->len = 0;
    if (verbose) {
        FIELD(l, "%-30s %-12s %-12s %-10s %s", "Ap_Id", "Receptacle", "Occupant", "Condition",
              "Information");
        put_line(l, out);
        FIELD(l, "%-12s %-12s %-8s %s", "When", "Type", "Busy", "Phys_Id");
        put_line(l, out);
    } else {
        FIELD(l, "%-30s %-12s %-12s %-12s %s", "Ap_Id", "Type", "Receptacle", "Occupant",
              "Condition");
        put_line(l, out);
    }
    for (int i = 0; i < n; i++) {
        const list_data *d = order[i];
        // The precision cuts long names and also bounds the read of a field without a NUL.
        FIELD(l, "%-30.30s ", d->log_id);
        if (verbose) {
            FIELD(l, "%-12s ", word(r_words, 3, 1, d->r_state));
            FIELD(l, "%-12s ", word(o_words, 2, 4, d->o_state));
            FIELD(l, "%-10s ", word(c_words, 5, 0, d->condition));
            FIELD(l, "%.*s", (int)visible_info(d), d->info);
            put_line(l, out);
            when(d, now, l);
            FIELD(l, "%-12.12s ", d->type);
            FIELD(l, "%-8s ", d->busy != 0 ? "y" : "n");
            FIELD(l, "%.1054s", d->phys_id);
        } else {
            FIELD(l, "%-12.12s ", d->type);
            FIELD(l, "%-12s ", word(r_words, 3, 1, d->r_state));
            FIELD(l, "%-12s ", word(o_words, 2, 4, d->o_state));
            FIELD(l, "%s", word(c_words, 5, 0, d->condition));
        }
        // This writes the second line of a verbose record, or the only line of a default one.
        put_line(l, out);
    }
    free(order);
    free(l);
    return 0;
}
