// SPDX-License-Identifier: Apache-2.0
// Operand classification: the kind of an operand text, and the dynamic part of an ap_id.
#ifndef TOLVANE_OPERAND_H
#define TOLVANE_OPERAND_H

#include "tolvane.h"

// ARG_INVALID, ARG_LOGICAL_AP_ID, ARG_PHYSICAL_AP_ID or ARG_AP_TYPE. Asks the DR
// command library once unless the text is null, empty or its base part too long.
int find_arg_type(const char *ap_id);

// Whether the DR command library knows the whole text as exactly one board (one lookup).
bool is_one_board(const char *ap_id);

// The first "::" in text, or null.
char *get_dyn(char *text);
const char *get_dyn(const char *text);

// Ends text at its first "::"; changes the text in place.
void remove_dyn(char *text);

#endif
