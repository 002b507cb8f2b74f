// SPDX-License-Identifier: Apache-2.0
// Command line: option parsing and validation into cmd_options.
// Owns cmdname, domainId, state_opts and the usage text.
#ifndef TOLVANE_COMMAND_LINE_H
#define TOLVANE_COMMAND_LINE_H

#include <cstdio>
#include <optional>

#include "report.h"

// Parses and validates argv into opts. Nothing when the command line is valid; else the
// run ends here with the result: after the usage text of a command-line error, or after
// the answer to --help or --version.
std::optional<run_result> parse_command_line(int argc, char **argv, cmd_options *opts);

// Writes the usage text to standard error.
void usage();
// Writes the usage text to out.
void usage_to(FILE *out);

// The -c keyword of a state command, or null for none.
const char *state_keyword(int state_cmd);

namespace tolvane {
// The part of path after its last "/", or the whole path. No copy is made.
// (Qualified: the C library declares a basename of its own.)
const char *basename(const char *path);
}  // namespace tolvane

void print_dup_option(const char *command_name, int option_letter);
void print_dup_action(const char *command_name);

// The values of -d, -T and -r (command_line_values.cc). Each returns 0 on success and
// stores the value; non-zero on failure.
int findDomainId(const char *text, int *id);
int findTimeoutValue(const char *text, int *value);
int findRetriesValue(const char *text, int *value);
int findUintValue(const char *text, int *value);

#endif
