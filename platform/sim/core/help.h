// SPDX-License-Identifier: Apache-2.0
// The help text and the texts of the statuses.
#ifndef TOLVANE_SIM_HELP_H
#define TOLVANE_SIM_HELP_H

#include "rconfig.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// Sends the help text.
int send_help(int domain, int count, char *const *ap_ids, message_callback *message);
// The text of a status in the current locale, or null for one the library does not return.
const char *status_text(int status);

#pragma GCC visibility pop

}  // namespace sim

#endif
