// SPDX-License-Identifier: Apache-2.0
// A fake of the three outside services for the unit tests of the command's modules: the
// domains and boards a test sets, the board lookups it counts, the board lists it hands out.
#ifndef TOLVANE_TESTS_FAKE_PLATFORM_H
#define TOLVANE_TESTS_FAKE_PLATFORM_H

#include <string>
#include <vector>

#include "domain_services.h"

struct fake_domain {
    int id = 0;
    std::string tag;  // empty: the domain has none
    int state = DOMAIN_STATE_RUNNING;
};

struct fake_platform {
    std::vector<fake_domain> domains;
    std::vector<std::string> boards;  // the names that are boards, ASCII case ignored
    std::string failing_board;        // a name whose board lookup fails ...
    int failing_status = 0;           // ... with this status
    int board_lookups = 0;            // calls of drcmd_find_board_ids
    int board_lists_outstanding = 0;  // handed out and not given back
};

// The fake's state, which the outside calls read and count into.
fake_platform &fake();

// Forgets every domain, board, failure and count.
void fake_reset();

#endif
