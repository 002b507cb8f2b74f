// SPDX-License-Identifier: Apache-2.0
// Whether two readings of a platform file gave the same records, for the fuzz targets that
// read a file more than one way.
#ifndef TOLVANE_FUZZ_SAME_RECORDS_H
#define TOLVANE_FUZZ_SAME_RECORDS_H

#include "records.h"

inline bool same_records(const sim::platform &a, const sim::platform &b) {
    return a.domains == b.domains && a.aps == b.aps && a.faults == b.faults;
}

#endif
