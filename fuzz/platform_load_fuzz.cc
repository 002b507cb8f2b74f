// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the straight reading of a platform file into records against the tree
// reading. What the straight reading takes, the tree reading takes too, with the same
// records; what it leaves, the tree reading judges.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "records.h"

// Input: the bytes of the platform file.

namespace {

const std::string &platform_path() {
    static const std::string path = [] {
        std::string dir = fuzz_folder("tolvane-platform-load-fuzz");
        return dir + "/platform.json";
    }();
    return path;
}

bool same(const sim::platform &a, const sim::platform &b) {
    if (a.domains.size() != b.domains.size() || a.aps.size() != b.aps.size() ||
        a.faults.size() != b.faults.size()) {
        return false;
    }
    for (size_t i = 0; i < a.domains.size(); i++) {
        const sim::domain_rec &x = a.domains[i], &y = b.domains[i];
        if (std::tie(x.id, x.tag, x.has_tag, x.state, x.permitted) !=
            std::tie(y.id, y.tag, y.has_tag, y.state, y.permitted)) {
            return false;
        }
    }
    for (size_t i = 0; i < a.aps.size(); i++) {
        const sim::ap_rec &x = a.aps[i], &y = b.aps[i];
        if (std::tie(x.index, x.ap_id, x.phys_id, x.ap_class, x.type, x.info, x.base, x.r_state,
                     x.o_state, x.condition, x.busy, x.status_time, x.sort_order, x.dynamic,
                     x.has_domain, x.domain, x.is_board, x.board_id, x.blacklisted, x.power_on) !=
            std::tie(y.index, y.ap_id, y.phys_id, y.ap_class, y.type, y.info, y.base, y.r_state,
                     y.o_state, y.condition, y.busy, y.status_time, y.sort_order, y.dynamic,
                     y.has_domain, y.domain, y.is_board, y.board_id, y.blacklisted, y.power_on)) {
            return false;
        }
    }
    for (size_t i = 0; i < a.faults.size(); i++) {
        const sim::fault_rec &x = a.faults[i], &y = b.faults[i];
        if (std::tie(x.call, x.has_ap_id, x.ap_id, x.status, x.has_detail, x.detail, x.messages) !=
            std::tie(y.call, y.has_ap_id, y.ap_id, y.status, y.has_detail, y.detail, y.messages)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = platform_path();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        FUZZ_CHECK(out.good());
    }
    sim::platform tree, straight;
    std::string why;
    bool tree_ok = sim::parse_platform(bytes, &tree, &why);
    if (sim::read_records(path, &straight)) {
        FUZZ_CHECK(tree_ok);
        FUZZ_CHECK(same(tree, straight));
    }
    return 0;
}
