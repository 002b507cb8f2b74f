// SPDX-License-Identifier: Apache-2.0
// The hardware functions on boards: assign, unassign, poweron and poweroff.
#ifndef TOLVANE_SIM_BOARD_FUNCTIONS_H
#define TOLVANE_SIM_BOARD_FUNCTIONS_H

#include "rconfig.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// A hardware function (assign, unassign, poweron, poweroff) on the boards named.
int run_hw_function(int domain, const char *function, int count, char *const *ap_ids,
                    confirm_callback *confirm, message_callback *message, char **errstring);

#pragma GCC visibility pop

}  // namespace sim

#endif
