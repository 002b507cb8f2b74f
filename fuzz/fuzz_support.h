// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the fuzz targets: silenced messages and invariant checks.
#ifndef TOLVANE_FUZZ_SUPPORT_H
#define TOLVANE_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>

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

#endif
