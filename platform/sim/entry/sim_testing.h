// SPDX-License-Identifier: Apache-2.0
/* Test-only hooks of the simulated platform: only its test build (tolvane_platform_sim_hooked,
 * compiled with TOLVANE_SIM_TEST_HOOKS) has them. */
#ifndef TOLVANE_SIM_TESTING_H
#define TOLVANE_SIM_TESTING_H

#ifndef TOLVANE_SIM_TEST_HOOKS
#error "the test hooks are only in the test build of the simulated platform"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets everything the platform loaded, so that the next outside call reads the environment
 * and the platform file again; closes the trace and frees the board lists still outstanding. */
void tolvane_sim_reset(void);

/* Forgets everything, as tolvane_sim_reset does, and loads the platform file at path in place
 * of the one the environment names (changes are written back to it). Returns 0 when the file
 * is usable, else the status every call then fails with (after the one line on standard error
 * that names the file and its problem). */
int tolvane_sim_load_platform(const char *path);

/* Number of board lists handed out and not yet given back. */
int tolvane_sim_board_lists_outstanding(void);

/* TOLVANE_SIM_TEST_STALL makes a process stop itself (SIGSTOP) the first time it gets to a
 * point of the write-back, so that a test can act or kill it there; a list separated by commas
 * names several points. "lock-busy": another run holds the lock and this one is about to wait.
 * "lock-taken": the lock is taken, not yet checked to be the one the path names.
 * "temp-written": the new contents are complete and flushed in the temporary file.
 * "replaced": the temporary file has just been renamed over the platform file.
 * TOLVANE_SIM_TEST_LOCK_WAIT (milliseconds) shortens the wait for the lock before a change
 * gives up; the notice at a terminal comes at the same share of the wait. */

#ifdef __cplusplus
}
#endif

#endif
