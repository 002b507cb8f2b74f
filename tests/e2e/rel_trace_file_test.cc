// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the simulated platform's trace file where it cannot take the trace: it
// never blocks the run, writes into the platform's own files nor follows another user's link
// in a shared folder, and says so once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace rel_trace_file_test {

namespace {

namespace fs = std::filesystem;

tolvane_run traced_to(const fs::path &platform, const fs::path &trace) {
    tolvane_run r = run_on_file(platform, {"-d", "3", "-v", "-c", "connect", "SB0"});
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
    run_outcome listing =
        run_tolvane(run_on_file(f.file(), {"-d", "3", "-s", "cols=ap_id:r_state"}));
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
// platform's files hold nothing of the trace (the lock file only its own record).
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
        EXPECT_EQ(shared_folder::read(f.dir / "platform.json.lock").find('{'), std::string::npos)
            << "no trace line in the lock file";
        EXPECT_TRUE(fs::is_symlink(f.dir / "link.json"));
    }
}

// A trace named through link either refused with the one warning, its target untouched, or
// taken: the target holds its old text, then the run's calls.
void expect_trace_refused_or_taken(const run_outcome &res, const fs::path &link,
                                   const fs::path &target, bool refused) {
    const std::string traced = shared_folder::read(target);
    if (refused) {
        EXPECT_EQ(res.err, "simulated platform: " + link.string() +
                               ": the trace file is a symbolic link of another user in a "
                               "sticky folder others may write; tracing is skipped\n");
        EXPECT_EQ(traced, "mine\n");
    } else {
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(traced.rfind("mine\n{\"call\":\"DomainID\"", 0), 0u) << traced;
    }
}

// A trace named through a symbolic link that stands in a sticky folder others may write is
// refused when the link belongs neither to the caller nor to root (one that another user
// planted there would make the run append to a file of the caller's): one warning naming
// it, and the file it points at is untouched. Every other link works as before, the
// standard streams' names included.
TEST(TraceFile, LinkOfAnotherUserInASharedStickyFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the links belong to other users";
    constexpr uid_t nobody = 65534;
    constexpr uid_t other = 12345;
    struct row {
        const char *name;
        mode_t folder_mode;
        uid_t link_owner;
        std::optional<uid_t> run_as;  // none: root
        bool refused;
    };
    const row rows[] = {
        {"another user's link, root runs", 01777, nobody, std::nullopt, true},
        {"another user's link, a user runs", 01777, other, nobody, true},
        {"root's link, root runs", 01777, 0, std::nullopt, false},
        {"root's link, a user runs", 01777, 0, nobody, false},
        {"the caller's own link", 01777, nobody, nobody, false},
        {"a folder others may write, not sticky", 0777, nobody, std::nullopt, false},
        {"a sticky folder only its group may write", 01775, nobody, std::nullopt, false},
    };
    const std::string listing =
        "Ap_Id                          Receptacle\n"
        "SB0                            disconnected\n";
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        f.write(boards(1));
        ASSERT_EQ(chmod(f.dir.c_str(), 0755), 0);
        ASSERT_EQ(chmod(f.file().c_str(), 0644), 0);
        const fs::path target = f.dir / "mine.trace";
        shared_folder::write(target, "mine\n");
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        const fs::path shared = f.dir / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), r.folder_mode), 0);
        const fs::path link = shared / "trace";
        fs::create_symlink(target, link);
        ASSERT_EQ(lchown(link.c_str(), r.link_owner, r.link_owner), 0);

        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-s", "cols=ap_id:r_state"});
        run.env.emplace_back("TOLVANE_SIM_TRACE", link.string());
        if (r.run_as)
            run.as = run_identity{*r.run_as, *r.run_as, {*r.run_as}};
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, listing);
        expect_trace_refused_or_taken(res, link, target, r.refused);
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// The rule holds for every link the name leads through, and a link of the shared folder's
// owner (who may replace anything in it anyway) is taken.
TEST(TraceFile, LinkChainsAndTheFolderOwnersLinks) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the links belong to other users";
    constexpr uid_t nobody = 65534;
    struct row {
        const char *name;
        uid_t folder_owner;
        bool through_own_link;  // the trace names a link of root's that leads to the shared one
        bool refused;
    };
    const row rows[] = {
        {"an own link leading to another user's", 0, true, true},
        {"the folder owner's link", nobody, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        f.write(boards(1));
        const fs::path target = f.dir / "mine.trace";
        shared_folder::write(target, "mine\n");
        const fs::path shared = f.dir / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(chown(shared.c_str(), r.folder_owner, r.folder_owner), 0);
        const fs::path planted = shared / "trace";
        fs::create_symlink(target, planted);
        ASSERT_EQ(lchown(planted.c_str(), nobody, nobody), 0);
        const fs::path named = r.through_own_link ? f.dir / "own.trace" : planted;
        if (r.through_own_link)
            fs::create_symlink("shared/trace", named);

        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-s", "noheadings,cols=ap_id"});
        run.env.emplace_back("TOLVANE_SIM_TRACE", named.string());
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, "SB0\n");
        expect_trace_refused_or_taken(res, named, target, r.refused);
    }
}

// The names of the standard streams are links too, and take the trace.
TEST(TraceFile, StandardStreamsByNameTakeTheTrace) {
    shared_folder f;
    f.write(boards(1));
    const std::string first_line = "{\"call\":\"DomainID\"";
    for (const char *name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
        SCOPED_TRACE(name);
        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-s", "noheadings,cols=ap_id"});
        run.env.emplace_back("TOLVANE_SIM_TRACE", name);
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, "SB0\n");
        EXPECT_EQ(res.err.rfind(first_line, 0), 0u) << res.err;
        EXPECT_NE(res.err.find("{\"event\":\"exit\",\"board_lists_outstanding\":0}\n"),
                  std::string::npos)
            << res.err;
    }
}

}  // namespace

}  // namespace rel_trace_file_test
