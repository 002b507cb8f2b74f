// SPDX-License-Identifier: Apache-2.0
// Report: the one status report of a failed call, the exit status of a run, the check
// that standard output and standard error were written, and the message callbacks.
// A leaf: it includes nothing of the command's other modules but the shared types.
#ifndef TOLVANE_REPORT_H
#define TOLVANE_REPORT_H

#include "tolvane.h"

// What a step of the run hands back: a status that is still to be mapped to an exit
// status, or an exit status that was fixed where the failure was found (and is never
// mapped a second time).
struct run_result {
    enum class kind { status, fixed_exit };
    kind what;
    int value;

    static constexpr run_result of_status(int status) { return {kind::status, status}; }
    static constexpr run_result fixed(int exit_status) { return {kind::fixed_exit, exit_status}; }
};

// The exit status of a run: a fixed exit status as it is; a status through
// convertToDrExitCode, where lost output turns a success into 70.
int exit_status_of(run_result result);

// Reports a failed status once on standard error; frees *errstring and nulls it.
void pelkor_error(int status, char **errstring);

// The text that the last report gave for this status, or null when it was not the last
// one reported.
const char *reported_status_text(int status);

// The exit status for a non-zero status.
int convertToDrExitCode(int status);

// Flushes standard output, so that what it holds stands before whatever follows on
// standard error (a terminal or log may hold both). 0 while all of it was written, else
// the errno of the first failure, kept for the report at the end of the run.
int flush_stdout();

// Flushes standard output; false when it or standard error could not be written (a
// failed standard output is then reported on standard error).
bool output_complete();

// Message routines: write the text to standard error as received (after what standard
// output holds); return 0.
int message_output(void *app_data, const char *text);
// Drops texts whose first eight characters are "unassign".
int filtered_message_output(void *app_data, const char *text);

#endif
