// SPDX-License-Identifier: Apache-2.0
// The state changes of attachment points and of the components of boards.
#ifndef TOLVANE_SIM_STATE_CHANGES_H
#define TOLVANE_SIM_STATE_CHANGES_H

#include "rconfig.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// A state command on the ap_ids, and on the components of the boards among them.
int change_states(int domain, int state_cmd, int count, char *const *ap_ids,
                  confirm_callback *confirm, message_callback *message, char **errstring,
                  int flags);

#pragma GCC visibility pop

}  // namespace sim

#endif
