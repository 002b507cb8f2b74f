// SPDX-License-Identifier: Apache-2.0
// Owner of a board list that the DR command library hands out.
#ifndef TOLVANE_BOARD_LIST_H
#define TOLVANE_BOARD_LIST_H

#include "drcmd.h"

// Declare right before the filling call; the destructor gives it back on every path, latest first.
struct board_list {
    int count = 0;
    char **names = nullptr;

    board_list() = default;
    board_list(const board_list &) = delete;
    board_list &operator=(const board_list &) = delete;
    ~board_list() { drcmd_cleanup_board_list(count, &names); }
};

#endif
