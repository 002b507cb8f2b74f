// SPDX-License-Identifier: Apache-2.0
// The hardware functions on boards: assign, unassign, poweron and poweroff.
#ifndef TOLVANE_SIM_BOARD_FUNCTIONS_H
#define TOLVANE_SIM_BOARD_FUNCTIONS_H

#include "rconfig.h"

namespace sim {

// Only the shims call these: the shared library exports its C entry points, not its core.
#pragma GCC visibility push(hidden)

// A hardware function (assign, unassign, poweron, poweroff) on the boards named.
int run_hw_function(int domain, const char *function, int count, char *const *ap_ids,
                    confirm_callback *confirm, message_callback *message, char **errstring);

#pragma GCC visibility pop

}  // namespace sim

#endif
