// Action dispatch: callbacks, confirmation, the checks before each action, the test
// and help actions, the one status report and the exit status.
#ifndef TOLVANE_DISPATCH_H
#define TOLVANE_DISPATCH_H

#include "tolvane.h"

// Runs the one action of a validated command line and ends the process.
[[noreturn]] void dispatch(cmd_options *opts);

// Confirmation routines: 1 for yes, 0 for no.
int confirm_yes(void *app_data, const char *question);
int confirm_no(void *app_data, const char *question);
int confirm_interactive(void *app_data, const char *question);

// Reads one answer line: 1 yes, 0 no or empty, -1 neither.
int yesno(const char *yes_word, const char *no_word);

// Message routines: write the text to standard error as received; return 0.
int message_output(void *app_data, const char *text);
// Drops texts whose first eight characters are "unassign".
int filtered_message_output(void *app_data, const char *text);

// Reports a failed status once on standard error; frees *errstring and nulls it.
void pelkor_error(int status, char **errstring);

// The exit status for a non-zero status.
int convertToDrExitCode(int status);

// Exits with 38 and the gate's message unless the domain is running.
void domain_gate();

// Flushes standard output; false when it or standard error could not be written (a
// failed standard output is then reported on standard error).
bool output_complete();

// Ends the process with the exit status for status; lost output turns 0 into 70.
[[noreturn]] void exit_with_status(int status);

#endif
