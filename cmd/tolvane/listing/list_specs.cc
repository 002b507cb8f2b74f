// SPDX-License-Identifier: Apache-2.0
// Listing engine, the column and sort specifications: field names resolved against the table.
#include <algorithm>
#include <cstring>

#include "list_stages.h"
#include "message.h"

namespace {

void report_unknown_field(const char *name) {
    // Positional arguments, so that a translation may reorder them.
    // TRANSLATORS: the command name, then the field name as given.
    print_message(stderr, N_("%1$s: field \"%2$s\" unknown\n"), cmdname, name);
}

}  // namespace

int count_fields(const char *text, char sep) {
    if (text == nullptr || *text == '\0')
        return 0;
    int n = 1;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == sep)
            n++;
    }
    return n;
}

char *get_field(char **cursor) {
    if (*cursor == nullptr || **cursor == '\0')
        return nullptr;
    char *name = *cursor;
    char *colon = std::strchr(name, ':');
    if (colon == nullptr) {
        *cursor = nullptr;
        return name;
    }
    *colon = '\0';
    *cursor = colon + 1;
    return *name == '\0' ? nullptr : name;
}

int process_sort_fields(int nkeys, sort_key *keys, char *spec) {
    int result = 0;
    char *cursor = spec;
    for (int i = 0; i < nkeys; i++) {
        char *name = get_field(&cursor);
        keys[i].reverse = 0;
        keys[i].field = &null_field;
        if (name == nullptr)
            continue;
        if (*name == '-') {
            keys[i].reverse = 1;
            name++;
        }
        const list_field *f = find_field(name);
        if (f != nullptr) {
            keys[i].field = f;
        } else {
            report_unknown_field(name);
            result = 1;
        }
    }
    return result;
}

int process_fields(int ncols, print_column *cols, int line, char *spec) {
    int result = 0;
    char *cursor = spec;
    for (int i = 0; i < ncols; i++) {
        char *name = get_field(&cursor);
        const list_field *f = &null_field;
        if (name != nullptr) {
            const list_field *found = find_field(name);
            if (found != nullptr) {
                f = found;
            } else {
                report_unknown_field(name);
                result = 1;
            }
        }
        if (line == 0)
            cols[i].line1_field = f;
        else
            cols[i].line2_field = f;
    }
    return result;
}

int resolve_specs(list_specs *specs, char *sort, char *cols, char *cols2) {
    int error = 0;
    specs->nkeys = count_fields(sort, ':');
    if (specs->nkeys != 0) {
        specs->keys = alloc_array<sort_key>(specs->nkeys);
        if (specs->keys == nullptr)
            return STATUS_NO_MEMORY;
        error |= process_sort_fields(specs->nkeys, specs->keys.get(), sort);
    }
    int n2 = count_fields(cols2, ':');
    specs->ncols = std::max(count_fields(cols, ':'), n2);
    specs->second_line = n2 != 0 ? 1 : 0;
    if (specs->ncols != 0) {
        specs->columns = alloc_array<print_column>(specs->ncols);
        if (specs->columns == nullptr)
            return STATUS_NO_MEMORY;
        error |= process_fields(specs->ncols, specs->columns.get(), 0, cols);
        if (specs->second_line != 0)
            error |= process_fields(specs->ncols, specs->columns.get(), 1, cols2);
    }
    if (error != 0) {
        usage_field();
        return STATUS_ERROR;
    }
    return STATUS_OK;
}
