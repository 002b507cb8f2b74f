// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the fuzz targets: silenced messages, invariant checks and a folder of
// the process's own.
#ifndef TOLVANE_FUZZ_SUPPORT_H
#define TOLVANE_FUZZ_SUPPORT_H

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Sends the stdio stream stderr to /dev/null while alive, so that the messages of every
// input do not flood the run. The sanitizers write to descriptor 2 directly and still show.
class quiet_stderr {
  public:
    quiet_stderr() : saved_(stderr) {
        static FILE *const null_stream = std::fopen("/dev/null", "w");
        if (null_stream != nullptr) {
            stderr = null_stream;
        }
    }
    ~quiet_stderr() { stderr = saved_; }
    quiet_stderr(const quiet_stderr &) = delete;
    quiet_stderr &operator=(const quiet_stderr &) = delete;

  private:
    FILE *saved_;
};

// A broken invariant is a finding: stop with a report on descriptor 2.
#define FUZZ_CHECK(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(quiet_stderr_saved(), "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         #cond);                                                                \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// The real standard error, also while a quiet_stderr is alive.
inline FILE *quiet_stderr_saved() {
    static FILE *const real = [] {
        FILE *f = fdopen(2, "w");
        if (f != nullptr) {
            std::setvbuf(f, nullptr, _IONBF, 0);
        }
        return f;
    }();
    return real != nullptr ? real : stderr;
}

// A new folder below TMPDIR (/tmp without it) named after name, removed with all it holds
// when the process exits. Made once per process.
inline std::string fuzz_folder(const char *name) {
    static std::string folder;
    const char *tmpdir = std::getenv("TMPDIR");
    folder = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/" + name +
             "-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

#endif
