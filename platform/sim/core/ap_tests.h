// SPDX-License-Identifier: Apache-2.0
// The tests of attachment points.
#ifndef TOLVANE_SIM_AP_TESTS_H
#define TOLVANE_SIM_AP_TESTS_H

#include "rconfig.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// Tests the ap_ids: each passes unless a record it names has failed or is unusable, or is
// or belongs to a board that is powered off.
int test_aps(int domain, int count, char *const *ap_ids, message_callback *message,
             char **errstring);

#pragma GCC visibility pop

}  // namespace sim

#endif
