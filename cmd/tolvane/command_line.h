// Command line: start-up, option parsing and validation into cmd_options.
// Owns cmdname, domainId, state_opts and the usage text.
#ifndef TOLVANE_COMMAND_LINE_H
#define TOLVANE_COMMAND_LINE_H

#include "tolvane.h"

// The process entry: start-up, parsing, validation, then the dispatcher. Never returns.
[[noreturn]] void tolvane_main(int argc, char **argv);

// Parses and validates argv into opts; exits with the usage text on a command-line error.
void parse_command_line(int argc, char **argv, cmd_options *opts);

// Writes the usage text to standard error.
void usage();

namespace tolvane {
// The part of path after its last "/", or the whole path. No copy is made.
// (Qualified: the C library declares a basename of its own.)
const char *basename(const char *path);
}  // namespace tolvane

void print_dup_option(const char *command_name, int option_letter);
void print_dup_action(const char *command_name);

// Each returns 0 on success and stores the value; non-zero on failure.
int findDomainId(const char *text, int *id);
int findTimeoutValue(const char *text, int *value);
int findRetriesValue(const char *text, int *value);
int findUintValue(const char *text, int *value);

#endif
