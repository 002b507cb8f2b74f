// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of how the simulated platform changes its file that stop a run on the
// way, through the test hooks of the hooked binary: killed during its write-back (what it
// left is cleared, the operator's files are not), a lock file lost while it is held, and a
// lock holder that never goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace rel_platform_hooked_test {

namespace {

namespace fs = std::filesystem;

// Stops with the run stopped at a stall point; false when it ended instead.
bool stopped(const tolvane_process &p) {
    int st = 0;
    return waitpid(p.pid(), &st, WUNTRACED) == p.pid() && WIFSTOPPED(st);
}

// The name the kernel gives a process (that of the program it runs, or of the command that
// runs it, such as valgrind).
std::string process_name(pid_t pid) {
    std::string name = shared_folder::read("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

tolvane_run stalled_at(const fs::path &platform, std::vector<std::string> args,
                       const char *points) {
    tolvane_run r = run_on_file(platform, std::move(args));
    r.env.emplace_back("TOLVANE_SIM_TEST_STALL", points);
    r.hooked = true;
    return r;
}

// An invocation killed during its write-back leaves the old file (before the rename) or the
// new one (after it), never a torn one; the next invocation works on it as usual and clears
// what the killed one left.
TEST(PlatformFile, KilledDuringWriteBackLeavesTheOldOrTheNewFile) {
    struct row {
        const char *point;
        const char *r_state_left;
    };
    for (const row &r : {row{"temp-written", "disconnected"}, row{"replaced", "connected"}}) {
        SCOPED_TRACE(r.point);
        shared_folder f;
        const std::string before = boards(2);
        f.write(before);
        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"});
        run.env.emplace_back("TOLVANE_SIM_TEST_STALL", r.point);
        run.hooked = true;
        tolvane_process p(run);
        int st = 0;
        ASSERT_EQ(waitpid(p.pid(), &st, WUNTRACED), p.pid());
        ASSERT_TRUE(WIFSTOPPED(st)) << "stopped at " << r.point;

        // Meanwhile a reader sees a whole file.
        run_outcome reader =
            run_tolvane(run_on_file(f.file(), {"-d", "3", "-s", "cols=ap_id:r_state"}));
        EXPECT_EQ(reader.status, 0);
        EXPECT_EQ(reader.out, std::string("Ap_Id                          Receptacle\n") +
                                  "SB0                            " + r.r_state_left + "\n" +
                                  "SB1                            disconnected\n");

        ASSERT_EQ(kill(p.pid(), SIGKILL), 0);
        EXPECT_EQ(p.wait().status, 128 + SIGKILL);
        std::string left = f.read();
        if (std::string(r.point) == "temp-written") {
            EXPECT_EQ(left, before) << "the old file, byte for byte";
        }
        EXPECT_EQ(ap(left, "SB0")["r_state"], r.r_state_left);

        // The lock died with the process; the next change lands, and removes the temporary
        // file the killed one left.
        run_outcome next = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB1"}));
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(ap(f.read(), "SB1")["r_state"], "connected");
        EXPECT_EQ(ap(f.read(), "SB0")["r_state"], r.r_state_left);
        EXPECT_EQ(f.entries(), (std::vector<std::string>{"platform.json", "platform.json.lock"}));
    }
}

// The operator's own files beside the platform file survive a change, even those that look
// like a temporary file; what a killed run left of its write-back does not.
TEST(PlatformWriter, OnlyTheWritersOwnTemporaryFilesAreRemoved) {
    shared_folder f;
    f.write(boards(2));
    tolvane_process killed(
        stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "temp-written"));
    ASSERT_TRUE(stopped(killed)) << "stopped with its temporary file written";
    const std::vector<std::string> mine = {".platform.json.backup", ".platform.json.orig01"};
    for (const std::string &n : mine)
        shared_folder::write(f.dir / n, "mine\n");
    ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
    killed.wait();
    std::vector<std::string> left = f.entries();
    ASSERT_EQ(left.size(), 5u) << "the platform file, its lock, the operator's two files and "
                                  "the killed run's temporary file";

    run_outcome next = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB1"}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(f.entries(),
              (std::vector<std::string>{".platform.json.backup", ".platform.json.orig01",
                                        "platform.json", "platform.json.lock"}));
    for (const std::string &n : mine)
        EXPECT_EQ(shared_folder::read(f.dir / n), "mine\n") << n;
}

// The lock file is removed while a run (A) holds it, and another run (B) takes a new one and
// stops before it renames. A must notice that its lock no longer guards the path, wait for
// B's lock, and then change what B wrote: both changes land.
TEST(PlatformWriter, LostLockIsTakenAgain) {
    shared_folder f;
    f.write(boards(2));
    tolvane_process a(
        stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "lock-taken,lock-busy"));
    ASSERT_TRUE(stopped(a)) << "A holds the lock";
    fs::remove(f.dir / "platform.json.lock");

    tolvane_process b(stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB1"}, "temp-written"));
    ASSERT_TRUE(stopped(b)) << "B holds a new lock and has written its temporary file";

    kill(a.pid(), SIGCONT);
    EXPECT_TRUE(stopped(a)) << "A waits for B's lock instead of changing the file now";
    kill(b.pid(), SIGCONT);
    run_outcome rb = b.wait();
    kill(a.pid(), SIGCONT);
    run_outcome ra = a.wait();
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(ra.status, 0);
    EXPECT_EQ(ra.err, "");
    const std::string after = f.read();
    EXPECT_EQ(ap(after, "SB0")["r_state"], "connected");
    EXPECT_EQ(ap(after, "SB1")["r_state"], "connected");
}

// The lock file is removed after a run (A) checked it for the last time, right before its
// rename, and another run (B) makes a new one: the folder's lock, which A still holds, keeps
// B waiting until A's change is in the file, and B then changes what A wrote.
TEST(PlatformWriter, LockFileRemovedAfterItsLastCheckLetsNoOtherRunIn) {
    shared_folder f;
    f.write(boards(2));
    tolvane_process a(stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "lock-checked"));
    ASSERT_TRUE(stopped(a)) << "A has checked its lock and not yet renamed";
    fs::remove(f.dir / "platform.json.lock");

    tolvane_process b(stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB1"}, "lock-busy"));
    EXPECT_TRUE(stopped(b)) << "B waits for A although A's lock file is gone";
    kill(a.pid(), SIGCONT);
    run_outcome ra = a.wait();
    kill(b.pid(), SIGCONT);
    run_outcome rb = b.wait();
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    const std::string after = f.read();
    EXPECT_EQ(ap(after, "SB0")["r_state"], "connected") << "A's change is not lost";
    EXPECT_EQ(ap(after, "SB1")["r_state"], "connected");
}

// A run that waits for a lock whose holder is stopped gives up after the fixed wait (shortened
// here through the test hook) with status 11, naming the file and the process that holds
// it; nothing changed. At a terminal it says once, on the way, that it waits and for whom;
// elsewhere it waits silently.
TEST(PlatformWriter, WaitForAStoppedLockHolderEnds) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "at a terminal" : "no terminal");
        shared_folder f;
        const std::string before = boards(2);
        f.write(before);
        tolvane_process holder(
            stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "lock-taken"));
        ASSERT_TRUE(stopped(holder));

        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB1"});
        run.hooked = true;
        run.env.emplace_back("TOLVANE_SIM_TEST_LOCK_WAIT", "400");
        run_outcome res = terminal ? run_tolvane_pty(run, "") : run_tolvane(run);
        const std::string holder_text =
            "process " + std::to_string(holder.pid()) + " (" + process_name(holder.pid()) + ")";
        const std::string waiting = "simulated platform: waiting for the lock of " +
                                    f.file().string() + ", held by " + holder_text + "\n";
        const std::string gave_up = "tolvane: operation timed out: " + f.file().string() +
                                    ": gave up waiting for its lock after 0.4 seconds; held by " +
                                    holder_text + "\n";
        EXPECT_EQ(res.status, 11);
        EXPECT_EQ(res.err, terminal ? waiting + gave_up : gave_up);
        EXPECT_EQ(f.read(), before);

        kill(holder.pid(), SIGKILL);
        holder.wait();
        EXPECT_EQ(f.read(), before);
    }
}

}  // namespace

}  // namespace rel_platform_hooked_test
