// SPDX-License-Identifier: Apache-2.0
// The domain-state gate: whether the domain runs its operating system.
#ifndef TOLVANE_GATE_H
#define TOLVANE_GATE_H

#include "tolvane.h"

// True when the domain of the run is running; otherwise writes the gate's message and
// returns false, and the caller ends the run with EXIT_DOMAIN_NOT_RUNNING.
bool domain_gate();

#endif
