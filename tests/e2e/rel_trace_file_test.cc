// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the simulated platform's trace file where it cannot take the trace: it
// never blocks the run nor writes into the platform's own files, and says so once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace {

namespace fs = std::filesystem;

tolvane_run traced_to(const fs::path &platform, const fs::path &trace) {
    tolvane_run r = run_on(platform, {"-d", "3", "-v", "-c", "connect", "SB0"});
    r.env.emplace_back("TOLVANE_SIM_TRACE", trace.string());
    return r;
}

// The run's own output when the trace is skipped: the change lands as usual.
void expect_change_landed(const run_outcome &res, const shared_folder &f,
                          const std::string &warning) {
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, warning + "connect SB0: now connected, unconfigured\n");
    EXPECT_EQ(ap(f.read(), "SB0")["r_state"], "connected");
    run_outcome listing = run_tolvane(run_on(f.file(), {"-d", "3", "-s", "cols=ap_id:r_state"}));
    EXPECT_EQ(listing.status, 0) << "the file still loads: " << listing.err;
}

// A FIFO with no reader, and one whose reader reads nothing while the pipe is full: the trace
// is skipped with one warning instead of hanging the run.
TEST(TraceFile, FifoThatCannotTakeTheTraceIsSkipped) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full pipe" : "no reader");
        shared_folder f;
        f.write(boards(1));
        const fs::path fifo = f.dir / "trace.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int reader = -1;
        if (full) {
            reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            const std::string block(4096, 'x');
            while (write(writer, block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
            close(writer);
        }
        run_outcome res = run_tolvane(traced_to(f.file(), fifo));
        expect_change_landed(res, f,
                             "simulated platform: " + fifo.string() +
                                 ": the trace cannot be written without waiting; tracing stops\n");
        if (reader >= 0)
            close(reader);
    }
}

// A trace path that names the platform file or its lock file (also through a link, or as a
// lock file not made yet) is skipped with one warning naming it; the run goes on and the
// platform's files hold nothing of the trace.
TEST(TraceFile, PlatformFileAndItsLockAreNeverTraced) {
    struct row {
        const char *name;
        const char *trace;  // in the folder
        const char *what;   // as the warning says
        bool lock_exists;
    };
    const row rows[] = {
        {"the platform file", "platform.json", "the platform file", true},
        {"a link to it", "link.json", "the platform file", true},
        {"the lock file", "platform.json.lock", "the platform's lock file", true},
        {"the lock file before it is made", "platform.json.lock", "the platform's lock file",
         false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        f.write(boards(1));
        fs::create_symlink("platform.json", f.dir / "link.json");
        if (r.lock_exists)
            shared_folder::write(f.dir / "platform.json.lock", "");
        const fs::path trace = f.dir / r.trace;
        run_outcome res = run_tolvane(traced_to(f.file(), trace));
        expect_change_landed(res, f,
                             "simulated platform: " + trace.string() + ": the trace file is " +
                                 r.what + "; tracing is skipped\n");
        EXPECT_EQ(fs::file_size(f.dir / "platform.json.lock"), 0u);
        EXPECT_TRUE(fs::is_symlink(f.dir / "link.json"));
    }
}

}  // namespace
