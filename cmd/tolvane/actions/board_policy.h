// SPDX-License-Identifier: Apache-2.0
// Board policy: the change-state (-c) and hardware-function (-x) actions under the
// DR command library's permission, blacklist, assignment and activity rules.
#ifndef TOLVANE_BOARD_POLICY_H
#define TOLVANE_BOARD_POLICY_H

#include "tolvane.h"

// Permission for the domain: the check's own failure, STATUS_NOT_PERMITTED when it is
// refused (and recorded as refused), else 0.
int check_permission(char **errstring);

int tolvane_change_state(int domain, int state_cmd, int call_flag, int count, char **operands,
                         const char *hw_options, confirm_callback *confirm,
                         message_callback *message, char **errstring, int flags, int timeout,
                         int retries);

int tolvane_private_func(int domain, const char *function, int call_flag, int count,
                         char **operands, const char *hw_options, confirm_callback *confirm,
                         message_callback *message, char **errstring, int flags);

// The dispatcher's hand-off for -c, with the disconnect-and-unassign form; returns the
// status to report.
int change_state_handoff(const cmd_options *opts, confirm_callback *confirm,
                         message_callback *message, char **errstring);

#endif
