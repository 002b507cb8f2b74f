// SPDX-License-Identifier: Apache-2.0
// The test hooks of the simulated platform (sim_testing.h): only in its test build.
#ifdef TOLVANE_SIM_TEST_HOOKS

#include "board_lists.h"
#include "platform_load.h"
#include "requests.h"
#include "sim_testing.h"
#include "trace.h"

extern "C" void tolvane_sim_reset(void) {
    sim::forget_loaded();
    sim::trace_reset();
    sim::forget_board_lists();
}

extern "C" int tolvane_sim_load_platform(const char *path) {
    tolvane_sim_reset();
    return sim::guarded([&] { return sim::load_platform_at(path); });
}

extern "C" int tolvane_sim_board_lists_outstanding(void) {
    return sim::board_lists_outstanding();
}

#endif
