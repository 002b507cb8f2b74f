// SPDX-License-Identifier: Apache-2.0
// The stall points of the write-back, where a test can act on or kill a change, and the
// shortened wait for the lock.
#include "test_stall.h"

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "sim_text.h"

namespace sim {

// With TOLVANE_SIM_TEST_STALL naming this point (a list separated by commas may name
// several), the process stops itself there the first time it gets there. Outside the test
// build the variable is not even named in the library.
#ifdef TOLVANE_SIM_TEST_HOOKS
void stall_point(const char *point) {
    static std::set<std::string> *reached = new std::set<std::string>;
    const char *wanted = std::getenv("TOLVANE_SIM_TEST_STALL");
    if (wanted == nullptr)
        return;
    std::string_view list(wanted);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        if (name == point && reached->insert(point).second) {
            raise(SIGSTOP);
            return;
        }
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    }
}

long test_lock_wait_ms() {
    const char *test = std::getenv("TOLVANE_SIM_TEST_LOCK_WAIT");
    int ms = 0;
    if (test != nullptr && parse_int(test, &ms) && ms > 0)
        return ms;
    return 0;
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
