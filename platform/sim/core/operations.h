// SPDX-License-Identifier: Apache-2.0
// The remote configuration library's core below its shims: listing, state changes,
// hardware functions, tests, help and status texts, one file each.
#ifndef TOLVANE_SIM_OPERATIONS_H
#define TOLVANE_SIM_OPERATIONS_H

#include "rconfig.h"

namespace sim {

// Only the shims call these: the shared library exports its C entry points, not its core.
#pragma GCC visibility push(hidden)

// The records named (with their components under LIST_FLAG_ALL), or the domain's, that
// pass the prefilter; the block handed out is the caller's to free.
int list_aps(int domain, int count, char *const *ap_ids, list_data **list, int *nlist,
             const char *prefilter, char **errstring, int list_flags);
// The order of two ap_ids, or the status of the call's fault.
int compare_ap_ids(const char *ap_id1, const char *ap_id2);

// A state command on the ap_ids, and on the components of the boards among them.
int change_states(int domain, int state_cmd, int count, char *const *ap_ids,
                  confirm_callback *confirm, message_callback *message, char **errstring,
                  int flags);
// A hardware function (assign, unassign, poweron, poweroff) on the boards named.
int run_hw_function(int domain, const char *function, int count, char *const *ap_ids,
                    confirm_callback *confirm, message_callback *message, char **errstring);
// Tests the ap_ids: each passes unless a record it names has failed or is unusable, or is
// or belongs to a board that is powered off.
int test_aps(int domain, int count, char *const *ap_ids, message_callback *message,
             char **errstring);

// Sends the help text.
int send_help(int domain, int count, char *const *ap_ids, message_callback *message);
// The text of a status in the current locale, or null for one the library does not return.
const char *status_text(int status);
// The status of a request whose ap_id vector is empty or holds a null entry, with its detail.
int bad_names(char **errstring);

#pragma GCC visibility pop

}  // namespace sim

#endif
