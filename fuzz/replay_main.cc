// SPDX-License-Identifier: Apache-2.0
// Replays inputs through a fuzz target without libFuzzer: every file of each directory given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// Runs stored inputs through whichever fuzz target is linked in, since that target defines the
// function declared here. Each argument becomes a list of files, and each file is read whole and
// passed on as one input. Read and listing errors do not stop the run but turn the exit code to 1;
// a call without arguments gives 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay_file(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The data pointer of an empty vector may be null, so an empty file is passed as a valid
    // address with size 0.
    static const uint8_t empty = 0;
    const uint8_t *data = bytes.empty() ? &empty : reinterpret_cast<const uint8_t *>(bytes.data());
    LLVMFuzzerTestOneInput(data, bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-dir-or-file...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    bool failed = false;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path path = argv[i];
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path, ec)) {
            for (const auto &entry : std::filesystem::directory_iterator(path, ec)) {
                if (entry.is_regular_file(ec)) {
                    files.push_back(entry.path());
                }
            }
            // Directory iteration has no defined order; sorting makes each run replay in the same
            // sequence.
            std::sort(files.begin(), files.end());
        } else {
            // A path that does not exist also lands here, and replay_file then reports it as
            // unreadable.
            files.push_back(path);
        }
        if (ec) {
            std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), ec.message().c_str());
            failed = true;
        }
        for (const auto &file : files) {
            if (replay_file(file)) {
                replayed++;
            } else {
                failed = true;
            }
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // No input at all means a wrong path, not a clean run.
    return failed || replayed == 0 ? 1 : 0;
}
