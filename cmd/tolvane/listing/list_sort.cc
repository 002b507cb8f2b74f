// SPDX-License-Identifier: Apache-2.0
// Listing engine, sorting: the selected references in the order of the sort keys.
#include <algorithm>
#include <cstdlib>

#include "list_stages.h"

namespace {

// The sort keys for ldata_compare, which qsort hands only the two elements.
const sort_key *sort_list = nullptr;
int nsort_list = 0;

// Hands the keys to ldata_compare for one sort, and takes them back on every way out.
struct sort_list_scope {
    sort_list_scope(const sort_key *keys, int nkeys) {
        sort_list = keys;
        nsort_list = nkeys;
    }
    ~sort_list_scope() {
        sort_list = nullptr;
        nsort_list = 0;
    }
    sort_list_scope(const sort_list_scope &) = delete;
    sort_list_scope &operator=(const sort_list_scope &) = delete;
};

// A selected record and the number its sort keys give it.
struct numbered_record {
    uint64_t number;
    list_data *record;
};

// Where at most two keys sort, each by an integer of the record (keys of the null field
// compare equal and count for nothing), one number per record whose order is theirs: the
// first key's integer, order-preserving as unsigned and complemented when reversed, above
// the second's. False where the keys need ldata_compare.
bool sort_numbers(const sort_key *keys, int nkeys, const sort_key **used, int *nused) {
    *nused = 0;
    for (int i = 0; i < nkeys; i++) {
        if (keys[i].field == &null_field)
            continue;
        if (keys[i].field->sort_number == nullptr || *nused == 2)
            return false;
        used[(*nused)++] = &keys[i];
    }
    return true;
}

// The number of one record under the nused keys of sort_numbers.
uint64_t record_number(const list_data *rec, const sort_key *const *used, int nused) {
    uint64_t number = 0;
    for (int k = 0; k < 2; k++) {
        uint32_t part = 0;
        if (k < nused) {
            part = static_cast<uint32_t>(rec->*(used[k]->field->sort_number)) ^ 0x80000000u;
            if (used[k]->reverse != 0)
                part = ~part;
        }
        number = number << 32 | part;
    }
    return number;
}

// Each record read once for its number, and the references sorted by the numbers in the
// stable order that qsort gives with ldata_compare.
int sort_by_numbers(const sort_key *const *used, int nused, list_data **selected, int nsel) {
    free_ptr<numbered_record[]> numbered = alloc_array<numbered_record>(nsel);
    if (numbered == nullptr)
        return STATUS_NO_MEMORY;
    for (int i = 0; i < nsel; i++)
        numbered[i] = {record_number(selected[i], used, nused), selected[i]};
    std::stable_sort(
        numbered.get(), numbered.get() + nsel,
        [](const numbered_record &a, const numbered_record &b) { return a.number < b.number; });
    for (int i = 0; i < nsel; i++)
        selected[i] = numbered[i].record;
    return STATUS_OK;
}

}  // namespace

const sort_key *engine_sort_list() {
    return sort_list;
}

int ldata_compare(const void *left, const void *right) {
    const list_data *l = *static_cast<list_data *const *>(left);
    const list_data *r = *static_cast<list_data *const *>(right);
    for (int i = 0; i < nsort_list; i++) {
        int c = sort_list[i].field->compare(l, r, MATCH_SORT);
        if (c != 0)
            return sort_list[i].reverse != 0 ? (c < 0 ? 1 : -1) : c;
    }
    return 0;
}

int sort_selected(const sort_key *keys, int nkeys, list_data **selected, int nsel) {
    if (nkeys == 0 || nsel <= 1)
        return STATUS_OK;
    const sort_key *used[2];
    int nused = 0;
    if (sort_numbers(keys, nkeys, used, &nused))
        return sort_by_numbers(used, nused, selected, nsel);
    sort_list_scope scope(keys, nkeys);
    std::qsort(selected, static_cast<size_t>(nsel), sizeof(list_data *), ldata_compare);
    return STATUS_OK;
}
