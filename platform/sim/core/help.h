// SPDX-License-Identifier: Apache-2.0
// The help text and the texts of the statuses.
#ifndef TOLVANE_SIM_HELP_H
#define TOLVANE_SIM_HELP_H

#include "rconfig.h"

namespace sim {

// Only the shims call these: the shared library exports its C entry points, not its core.
#pragma GCC visibility push(hidden)

// Sends the help text.
int send_help(int domain, int count, char *const *ap_ids, message_callback *message);
// The text of a status in the current locale, or null for one the library does not return.
const char *status_text(int status);

#pragma GCC visibility pop

}  // namespace sim

#endif
