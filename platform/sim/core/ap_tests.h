// SPDX-License-Identifier: Apache-2.0
// The tests of attachment points.
#ifndef TOLVANE_SIM_AP_TESTS_H
#define TOLVANE_SIM_AP_TESTS_H

#include "rconfig.h"

namespace sim {

// Only the shims call these: the shared library exports its C entry points, not its core.
#pragma GCC visibility push(hidden)

// Tests the ap_ids: each passes unless a record it names has failed or is unusable, or is
// or belongs to a board that is powered off.
int test_aps(int domain, int count, char *const *ap_ids, message_callback *message,
             char **errstring);

#pragma GCC visibility pop

}  // namespace sim

#endif
