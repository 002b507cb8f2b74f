// SPDX-License-Identifier: Apache-2.0
// The run of the command from start-up to its exit status.
#ifndef TOLVANE_TOLVANE_MAIN_H
#define TOLVANE_TOLVANE_MAIN_H

// Start-up, the command line, the dispatcher; returns the exit status of the run.
int tolvane_main(int argc, char **argv);

#endif
