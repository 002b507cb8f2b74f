// SPDX-License-Identifier: Apache-2.0
// Records compared and copied, for the fuzz targets that read a platform file more than once
// or make the records a text should read as.
#ifndef TOLVANE_FUZZ_SAME_RECORDS_H
#define TOLVANE_FUZZ_SAME_RECORDS_H

#include "records.h"

inline bool same_records(const sim::platform &a, const sim::platform &b) {
    return a.domains == b.domains && a.aps == b.aps && a.faults == b.faults;
}

// Two attachment points alike in all the file can say of them: a component's domain is its
// base's, whatever the component's own bytes give.
inline bool same_as_written(const sim::ap_rec &a, const sim::ap_rec &b) {
    if (!a.dynamic || !b.dynamic)
        return a == b;
    sim::ap_rec x = a, y = b;
    x.has_domain = y.has_domain = false;
    x.domain = y.domain = 0;
    return x == y;
}

// The records of from in *to (an empty platform), their texts kept in to's own store.
inline void copy_records(const sim::platform &from, sim::platform *to) {
    to->domains = from.domains;
    to->faults = from.faults;
    for (const sim::ap_rec &r : from.aps) {
        sim::ap_rec &c = to->aps.emplace_back(r);
        for (std::string_view sim::ap_rec::*text :
             {&sim::ap_rec::phys_id, &sim::ap_rec::ap_class, &sim::ap_rec::type, &sim::ap_rec::info,
              &sim::ap_rec::base})
            c.*text = to->texts.keep(r.*text);
    }
}

#endif
