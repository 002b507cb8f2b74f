// SPDX-License-Identifier: Apache-2.0
// The board lists the DR command library hands out, counted until they are given back.
#ifndef TOLVANE_SIM_BOARD_LISTS_H
#define TOLVANE_SIM_BOARD_LISTS_H

#include <optional>
#include <string>
#include <vector>

namespace sim {

// Hands out a list of the names (a NUL-terminated vector of malloc'ed texts) on every call,
// failure included (then empty); returns the status.
int hand_out(int status, const std::vector<std::string> &names, int *count, char ***list);
// Frees a list handed out and clears *list, its names first copied into *names where
// names is given; anything else is left alone.
int take_back(char ***list, std::optional<std::vector<std::string>> *names);
int board_lists_outstanding();
// Frees every list still handed out (test hooks).
void forget_board_lists();

}  // namespace sim

#endif
