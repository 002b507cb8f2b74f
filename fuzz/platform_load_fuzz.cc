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

#include "fuzz_support.h"
#include "readers.h"
#include "same_records.h"

// Input: the bytes of the platform file.

namespace {

const std::string &platform_path() {
    static const std::string path = [] {
        std::string dir = fuzz_folder("tolvane-platform-load-fuzz");
        return dir + "/platform.json";
    }();
    return path;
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
        FUZZ_CHECK(same_records(tree, straight));
    }
    return 0;
}
