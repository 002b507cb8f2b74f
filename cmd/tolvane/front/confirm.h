// SPDX-License-Identifier: Apache-2.0
// Confirmation: the three routines that answer the library's questions, and the reader
// of one answer line. A leaf: it includes nothing of the command's other modules.
#ifndef TOLVANE_CONFIRM_H
#define TOLVANE_CONFIRM_H

#include "tolvane.h"

// Confirmation routines: 1 for yes, 0 for no.
int confirm_yes(void *app_data, const char *question);
int confirm_no(void *app_data, const char *question);
int confirm_interactive(void *app_data, const char *question);

// The confirmation routine of a confirmation mode (CONFIRM_INTERACTIVE ... CONFIRM_YES).
using confirm_routine = int (*)(void *app_data, const char *question);
confirm_routine confirm_routine_of(int confirm_mode);

// Reads one answer line: 1 yes, 0 no or empty, -1 neither. A beginning of both words is
// no, unless it is the whole yes word.
int yesno(const char *yes_word, const char *no_word);

#endif
