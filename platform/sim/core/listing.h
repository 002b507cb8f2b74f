// SPDX-License-Identifier: Apache-2.0
// The listing of attachment points, and the order of two ap_ids.
#ifndef TOLVANE_SIM_LISTING_H
#define TOLVANE_SIM_LISTING_H

#include "rconfig.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// The records named (with their components under LIST_FLAG_ALL), or the domain's, that
// pass the prefilter; the block handed out is the caller's to free.
int list_aps(int domain, int count, char *const *ap_ids, list_data **list, int *nlist,
             const char *prefilter, char **errstring, int list_flags);
// The order of two ap_ids, or the status of the call's fault.
int compare_ap_ids(const char *ap_id1, const char *ap_id2);

#pragma GCC visibility pop

}  // namespace sim

#endif
