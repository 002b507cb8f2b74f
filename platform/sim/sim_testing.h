/* Test-only hooks of the simulated platform. */
#ifndef TOLVANE_SIM_TESTING_H
#define TOLVANE_SIM_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Forgets everything the platform loaded: the next outside call reads the
 * environment and the platform file again. Closes the trace, frees the board
 * lists still outstanding and sets their count to 0.
 */
void tolvane_sim_reset(void);

/* Number of board lists handed out and not yet given back. */
int tolvane_sim_board_lists_outstanding(void);

#ifdef __cplusplus
}
#endif

#endif
