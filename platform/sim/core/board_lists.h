// SPDX-License-Identifier: Apache-2.0
// The board lists the DR command library hands out, counted until they are given back.
#ifndef TOLVANE_SIM_BOARD_LISTS_H
#define TOLVANE_SIM_BOARD_LISTS_H

#include <string>
#include <vector>

namespace sim {

// A new list of the names (a NUL-terminated vector of malloc'ed texts), counted as handed
// out; null when out of memory.
char **hand_out_board_list(const std::vector<std::string> &names) noexcept;
// Whether the vector is a list handed out and not yet given back.
bool is_handed_out(char **list);
// Frees a list handed out and no longer counts it.
void give_back_board_list(char **list);
int board_lists_outstanding();
// Frees every list still handed out (test hooks).
void forget_board_lists();

}  // namespace sim

#endif
