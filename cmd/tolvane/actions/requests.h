// SPDX-License-Identifier: Apache-2.0
// Requests: every request that can change the hardware (or tests it) goes through here,
// so that each change has its audit record, and a dry run writes the plan, one line per
// request, instead of sending any.
#ifndef TOLVANE_REQUESTS_H
#define TOLVANE_REQUESTS_H

#include "tolvane.h"

// A dry run where the command line asks for one: from now on every request is written to
// standard output as a line of the plan and succeeds without being sent.
void set_dry_run(const cmd_options *opts);
bool dry_run();

// The requests of the remote configuration library, with the same arguments.
int request_change_state(int domain, int state_cmd, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags, int timeout, int retries);
int request_private_func(int domain, const char *function, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags);
int request_test(int domain, int call_flag, int count, char **ap_ids, const char *options,
                 message_callback *message, char **errstring, int flags);

// The disconnect of the boards still active in the domain before they are unassigned. A
// plan leaves out the boards it has already disconnected: it assumes each step succeeds.
int request_disconnect_active(int domain, int count, char **boards, confirm_callback *confirm,
                              message_callback *message, char **errstring, int flags);

#endif
