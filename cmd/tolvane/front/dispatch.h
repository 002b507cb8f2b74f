// SPDX-License-Identifier: Apache-2.0
// Action dispatch: the callbacks, the checks before each action, the test and help
// actions, and the hand-off to the other actions; returns the run's exit status.
#ifndef TOLVANE_DISPATCH_H
#define TOLVANE_DISPATCH_H

#include "tolvane.h"

// Runs the one action of a validated command line; returns the exit status.
int dispatch(cmd_options *opts);

#endif
