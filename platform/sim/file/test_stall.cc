// SPDX-License-Identifier: Apache-2.0
// The stall points of the write-back, where a test can act on or kill a change, and the
// other hooks of the test build; outside it the variables are not even named in the library.
#include "test_stall.h"

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "sim_text.h"

namespace sim {

#ifdef TOLVANE_SIM_TEST_HOOKS
// A list separated by commas may name several points; each stops the process once.
void stall_point(const char *point) {
    static std::set<std::string> *reached = new std::set<std::string>;
    const char *wanted = std::getenv("TOLVANE_SIM_TEST_STALL");
    for (std::string_view list = wanted == nullptr ? "" : wanted; !list.empty();) {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == point && reached->insert(point).second) {
            raise(SIGSTOP);
            return;
        }
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    }
}

long test_lock_wait_ms() {
    const char *test = std::getenv("TOLVANE_SIM_TEST_LOCK_WAIT");
    int ms = 0;
    return test != nullptr && parse_int(test, &ms) && ms > 0 ? ms : 0;
}

bool test_drops_an_edit() {
    return std::getenv("TOLVANE_SIM_TEST_DROP_EDIT") != nullptr;
}
#else
void stall_point(const char *) {}

long test_lock_wait_ms() {
    return 0;
}

bool test_drops_an_edit() {
    return false;
}
#endif

}  // namespace sim
