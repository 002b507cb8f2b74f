// SPDX-License-Identifier: Apache-2.0
// The listing of attachment points: the records a list request chooses, handed out as a
// block of list_data, and the order of two ap_ids.
#include "listing.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform_load.h"
#include "platform_values.h"
#include "record_reader.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

// A text in a fixed field: cut to the field when too long, then without a NUL.
template <size_t N>
void put_text(char (&field)[N], std::string_view s) {
    const size_t n = s.size() < N ? s.size() : N;
    if (n != 0)  // an empty text may have no storage, and memcpy must not be given null
        std::memcpy(field, s.data(), n);
    if (n < N)
        field[n] = '\0';
}

void fill_record(list_data *d, const ap_rec &r) {
    put_text(d->log_id, r.ap_id);
    put_text(d->phys_id, r.phys_id);
    put_text(d->ap_class, r.ap_class);
    d->r_state = r.r_state;
    d->o_state = r.o_state;
    d->condition = r.condition;
    d->busy = r.busy;
    d->status_time = r.status_time;
    put_text(d->info, r.info);
    put_text(d->type, r.type);
    d->sort_order = r.sort_order;
}

// Asks for large pages where a block spans them: the records handed out are large, and most
// of their cost is otherwise the first touch of each small page. Only advice.
void prefer_large_pages(void *block, size_t size) {
    constexpr uintptr_t large = 2 << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + large - 1) & ~(large - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(large - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// Marks the records chosen: without operands the domain's (components only with all), else
// those the operands name and, with all, the components of the boards among them.
int choose_records(const platform &p, int domain, int count, char *const *ap_ids, bool all,
                   std::vector<bool> *chosen, char **errstring) {
    for (size_t i = 0; count == 0 && i < p.aps.size(); i++)
        (*chosen)[i] = in_domain(p.aps[i], domain) && (all || !p.aps[i].dynamic);
    for (int k = 0; k < count; k++) {
        const char *op = ap_ids[k] == nullptr ? "" : ap_ids[k];
        const std::vector<size_t> hits = records_named(p, domain, op);
        if (hits.empty()) {
            set_detail(errstring, not_in_domain(p, op));
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            (*chosen)[i] = true;
            for (size_t j = 0; all && !p.aps[i].dynamic && j < p.aps.size(); j++) {
                const ap_rec &c = p.aps[j];
                if (c.dynamic && in_domain(c, domain) && ascii_equal(c.base, p.aps[i].ap_id))
                    (*chosen)[j] = true;
            }
        }
    }
    return 0;
}

}  // namespace

int list_aps(int domain, int count, char *const *ap_ids, list_data **list, int *nlist,
             const char *prefilter, char **errstring, int list_flags) {
    if (list == nullptr || nlist == nullptr)
        return ST_INVALID_ARG;
    *list = nullptr;
    *nlist = 0;
    if (count < 0 || (count > 0 && ap_ids == nullptr))
        return bad_names(errstring);
    int st = start_domain_request(outside_call::rconfig_list_ext, domain, names_of(count, ap_ids),
                                  nullptr, errstring);
    if (st != 0)
        return st;
    const platform &p = loaded();
    const std::string_view filter = prefilter == nullptr ? "" : prefilter;
    if (!filter.empty() && !filter.starts_with("class=")) {
        // TRANSLATORS: the prefilter as the request gave it; class=NAME stays as it is.
        set_detail(errstring, text_f(tr("prefilter \"%s\" is unknown; the platform filters only "
                                        "by class=NAME"),
                                     prefilter));
        return ST_INVALID_ARG;
    }
    std::vector<bool> chosen(p.aps.size(), false);
    st = choose_records(p, domain, count, ap_ids, (list_flags & LIST_FLAG_ALL) != 0, &chosen,
                        errstring);
    if (st != 0)
        return st;
    size_t n = 0;
    for (size_t i = 0; i < p.aps.size(); i++) {
        chosen[i] = chosen[i] && (filter.empty() || p.aps[i].ap_class == filter.substr(6));
        n += chosen[i] ? 1 : 0;
    }
    // A large list takes the place of the reading's index, which a change would use again.
    if (n * sizeof(list_data) > (1u << 20))
        forget_reading_memory();
    // Zero records still hand out a block, so the caller can always free what it got.
    auto *out = static_cast<list_data *>(std::calloc(n == 0 ? 1 : n, sizeof(list_data)));
    if (out == nullptr)
        return ST_NO_MEMORY;
    prefer_large_pages(out, n * sizeof(list_data));
    for (size_t i = 0, k = 0; i < p.aps.size(); i++) {
        if (chosen[i])
            fill_record(&out[k++], p.aps[i]);
    }
    *list = out;
    *nlist = static_cast<int>(n);
    return 0;
}

int compare_ap_ids(const char *ap_id1, const char *ap_id2) {
    const std::string_view a = ap_id1 == nullptr ? "" : ap_id1;
    const std::string_view b = ap_id2 == nullptr ? "" : ap_id2;
    const int st = start_request(outside_call::rconfig_ap_id_cmp, {a, b}, nullptr, nullptr);
    return st != 0 ? st : ascii_order(a, b);
}

}  // namespace sim
