// SPDX-License-Identifier: Apache-2.0
// The hooks of the write-back and the lock, which do nothing outside the test build; only
// test_stall.cc is compiled for each build, so that every other source is the same in both.
#ifndef TOLVANE_SIM_TEST_STALL_H
#define TOLVANE_SIM_TEST_STALL_H

namespace sim {

// Stops the process (SIGSTOP) the first time it reaches a point TOLVANE_SIM_TEST_STALL names.
void stall_point(const char *point);
// The wait for the lock that TOLVANE_SIM_TEST_LOCK_WAIT sets, in milliseconds; 0 when none.
long test_lock_wait_ms();
// Whether TOLVANE_SIM_TEST_DROP_EDIT asks the writer to drop a piece of a change (so that
// the check of the new text refuses it).
bool test_drops_an_edit();

}  // namespace sim

#endif
