// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of how the simulated platform changes its file that stop a run on the
// way, through the test hooks of the hooked binary: killed during its write-back (what it
// left is cleared, the operator's files are not), a lock file lost while it is held, a lock
// holder that never goes on, the order in which waiters get the lock, and readers who try to
// hold it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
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

// Whether the run ends without stopping at a stall point; its end is left for wait().
bool ends_without_stopping(const tolvane_process &p) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WSTOPPED | WNOWAIT) == 0 &&
           info.si_code != CLD_STOPPED;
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

// The new text is read whole before it replaces the file: a writer that drops a piece of
// the change (the hook drops the last one: a board's component stays as it was) is caught
// there, the change fails with 12 and the file keeps every byte.
TEST(PlatformWriter, NewTextThatDoesNotReadAsTheChangeIsNotWritten) {
    shared_folder f;
    const std::string before = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB4", "board_id": 4, "domain": 3, "r_state": "connected",
         "o_state": "configured"},
        {"ap_id": "SB4::cpu0", "r_state": "connected", "o_state": "configured"}]})";
    f.write(before);
    tolvane_run run = run_on_file(f.file(), {"-d", "3", "-y", "-c", "disconnect", "SB4"});
    run.env.emplace_back("TOLVANE_SIM_TEST_DROP_EDIT", "1");
    run.hooked = true;
    run_outcome res = run_tolvane(run);
    EXPECT_EQ(res.status, 12);
    EXPECT_EQ(res.err, "tolvane: configuration operation failed: " + f.file().string() +
                           ": the new text would not read as the change means it (line 5, "
                           "column 9: attachment_points[1] (SB4::cpu0): is not the record "
                           "meant), so nothing was changed\n");
    EXPECT_EQ(f.read(), before);
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"platform.json", "platform.json.lock"}));
    // The records of the run came back with the file: the next run lists it as it stands.
    run_outcome listing =
        run_tolvane(run_on_file(f.file(), {"-d", "3", "-a", "-s", "cols=ap_id:r_state"}));
    EXPECT_EQ(listing.status, 0) << listing.err;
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
// here through the test hook) with status 11, naming the lock file, the whole seconds waited
// (rounded up) and the process that holds it; nothing changed. At a terminal it says once,
// on the way, that it waits and for whom; elsewhere it waits silently.
TEST(PlatformWriter, WaitForAStoppedLockHolderEnds) {
    struct {
        bool terminal;
        const char *wait_ms;
        const char *waited;
    } cases[] = {{false, "400", "1 second"}, {true, "1100", "2 seconds"}};
    for (const auto &c : cases) {
        const bool terminal = c.terminal;
        SCOPED_TRACE(terminal ? "at a terminal" : "no terminal");
        shared_folder f;
        const std::string before = boards(2);
        f.write(before);
        tolvane_process holder(
            stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "lock-taken"));
        ASSERT_TRUE(stopped(holder));

        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB1"});
        run.hooked = true;
        run.env.emplace_back("TOLVANE_SIM_TEST_LOCK_WAIT", c.wait_ms);
        run_outcome res = terminal ? run_tolvane_pty(run, "") : run_tolvane(run);
        const std::string holder_text =
            "process " + std::to_string(holder.pid()) + " (" + process_name(holder.pid()) + ")";
        const std::string waiting = "simulated platform: waiting for the lock of " +
                                    f.file().string() + ", held by " + holder_text + "\n";
        const std::string gave_up = "tolvane: operation timed out: " + f.file().string() +
                                    ".lock is held by " + holder_text + "; waited " + c.waited +
                                    "\n";
        EXPECT_EQ(res.status, 11);
        EXPECT_EQ(res.err, terminal ? waiting + gave_up : gave_up);
        EXPECT_EQ(f.read(), before);

        kill(holder.pid(), SIGKILL);
        holder.wait();
        EXPECT_EQ(f.read(), before);
    }
}

// The lock file is removed while a run (A) holds it, before it checks its lock, and another
// run (B) takes a new one. Where only the folder's owner may read the folder, the folder is
// locked too: B waits for A, and both changes land. Elsewhere A finds its lock lost before
// its rename and changes nothing (status 12, naming the lock); B's change lands.
TEST(PlatformWriter, LockFileRemovedWhileHeld) {
    struct row {
        mode_t folder;
        bool folder_locked;
    };
    for (const row &r : {row{0700, true}, row{0755, false}, row{01777, false}}) {
        SCOPED_TRACE(r.folder);
        shared_folder f;
        ASSERT_EQ(chmod(f.dir.c_str(), r.folder), 0);
        f.write(boards(2));
        tolvane_process a(
            stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB0"}, "temp-written"));
        ASSERT_TRUE(stopped(a)) << "A holds the lock and has written its temporary file";
        fs::remove(f.dir / "platform.json.lock");
        tolvane_process b(stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB1"}, "lock-busy"));
        run_outcome ra, rb;
        if (r.folder_locked) {
            ASSERT_TRUE(stopped(b)) << "B waits for the folder A holds";
            kill(a.pid(), SIGCONT);
            ra = a.wait();
            kill(b.pid(), SIGCONT);
            rb = b.wait();
        } else {
            ASSERT_TRUE(ends_without_stopping(b)) << "no folder lock holds B up";
            rb = b.wait();
            kill(a.pid(), SIGCONT);
            ra = a.wait();
        }
        EXPECT_EQ(rb.status, 0) << rb.err;
        const std::string after = f.read();
        EXPECT_EQ(ap(after, "SB1")["r_state"], "connected");
        if (r.folder_locked) {
            EXPECT_EQ(ra.status, 0) << ra.err;
            EXPECT_EQ(ap(after, "SB0")["r_state"], "connected");
        } else {
            EXPECT_EQ(ra.status, 12);
            EXPECT_EQ(ra.err, "tolvane: configuration operation failed: " + f.file().string() +
                                  ": the lock file " + f.file().string() +
                                  ".lock was removed or replaced while this run held it, so "
                                  "another run may be changing the file; nothing was changed\n");
            EXPECT_EQ(ap(after, "SB0")["r_state"], "disconnected");
        }
    }
}

// Starts a run that asks for the lock while it is held, and lets it go on once it has found
// the lock busy (it has its place in the queue then); it stops again when it has the lock.
std::unique_ptr<tolvane_process> queued_run(const fs::path &platform, const std::string &ap_id) {
    auto p = std::make_unique<tolvane_process>(
        stalled_at(platform, {"-d", "3", "-c", "connect", ap_id}, "lock-busy,lock-taken"));
    if (!stopped(*p))
        return nullptr;
    kill(p->pid(), SIGCONT);
    return p;
}

// Fifty runs ask one after the other for a lock a stopped run holds: once it goes on, they
// get the lock in the order they asked, each stopped when it has it until the test lets it
// go on; the one expected next would otherwise wait behind another until it gave up.
TEST(PlatformWriter, WaitersGetTheLockInTheOrderTheyAsked) {
    constexpr int n = 50;
    shared_folder f;
    f.write(boards(n + 1));
    tolvane_process holder(
        stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB50"}, "lock-taken"));
    ASSERT_TRUE(stopped(holder));
    std::vector<std::unique_ptr<tolvane_process>> waiters;
    for (int i = 0; i < n; i++) {
        waiters.push_back(queued_run(f.file(), "SB" + std::to_string(i)));
        ASSERT_NE(waiters.back(), nullptr) << i << " found the lock busy";
    }
    kill(holder.pid(), SIGCONT);
    EXPECT_EQ(holder.wait().status, 0);
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(stopped(*waiters[i])) << i << " has the lock next";
        kill(waiters[i]->pid(), SIGCONT);
        run_outcome res = waiters[i]->wait();
        EXPECT_EQ(res.status, 0) << i << ": " << res.err;
    }
    const std::string after = f.read();
    for (int i = 0; i <= n; i++)
        EXPECT_EQ(ap(after, "SB" + std::to_string(i))["r_state"], "connected") << i;
}

// A waiter killed in the middle of the queue, and then the holder killed, stall no one: the
// other waiters get the lock in the order they asked, and their changes land.
TEST(PlatformWriter, KilledWaiterOrHolderDoesNotStallTheQueue) {
    shared_folder f;
    f.write(boards(5));
    tolvane_process holder(stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB4"}, "lock-taken"));
    ASSERT_TRUE(stopped(holder));
    std::vector<std::unique_ptr<tolvane_process>> waiters;
    for (int i = 0; i < 4; i++) {
        waiters.push_back(queued_run(f.file(), "SB" + std::to_string(i)));
        ASSERT_NE(waiters.back(), nullptr) << i << " found the lock busy";
    }
    kill(waiters[1]->pid(), SIGKILL);
    EXPECT_EQ(waiters[1]->wait().status, 128 + SIGKILL);
    kill(holder.pid(), SIGKILL);
    EXPECT_EQ(holder.wait().status, 128 + SIGKILL);
    for (int i : {0, 2, 3}) {
        ASSERT_TRUE(stopped(*waiters[i])) << i << " has the lock next";
        kill(waiters[i]->pid(), SIGCONT);
        run_outcome res = waiters[i]->wait();
        EXPECT_EQ(res.status, 0) << i << ": " << res.err;
    }
    const std::string after = f.read();
    for (int i : {0, 2, 3})
        EXPECT_EQ(ap(after, "SB" + std::to_string(i))["r_state"], "connected") << i;
    EXPECT_EQ(ap(after, "SB1")["r_state"], "disconnected");
    EXPECT_EQ(ap(after, "SB4")["r_state"], "disconnected");
}

constexpr uid_t nobody = 65534;

// A process of a user who may only read (nobody) that takes every lock it can get on path: the
// flock of what it opens, and read locks, of its open file description and of the process.
// It holds them until it is killed; took says whether it could open path at all.
class reader_holding {
  public:
    explicit reader_holding(const fs::path &path) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            char took = 'n';
            if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0) {
                int fd = open(path.c_str(), O_RDONLY);
                if (fd >= 0) {
                    took = 'y';
                    flock(fd, LOCK_EX | LOCK_NB);
                    struct flock fl {};
                    fl.l_type = F_RDLCK;
                    fl.l_whence = SEEK_SET;
                    fcntl(fd, F_OFD_SETLK, &fl);
                    fl.l_start = 1;  // the process's own read lock beside it
                    fl.l_len = 0;
                    fcntl(fd, F_SETLK, &fl);
                }
            }
            if (write(ready[1], &took, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char took = 'n';
        took_ = pid_ > 0 && read(ready[0], &took, 1) == 1 && took == 'y';
        close(ready[0]);
    }
    ~reader_holding() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    reader_holding(const reader_holding &) = delete;
    reader_holding &operator=(const reader_holding &) = delete;
    bool took() const { return took_; }

  private:
    pid_t pid_ = -1;
    bool took_ = false;
};

// A user who may read the folder and the platform file (0644) but not write the file holds
// what locks it can get: on the folder (0755, or open to all and sticky), on the lock file a
// change made, on the platform file. No change waits for them (a change that found its lock
// busy would stop at the stall point); each lands.
TEST(PlatformWriter, ReaderCannotHoldUpAChange) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the reader is another user";
    struct row {
        const char *name;
        mode_t folder;
        const char *held;  // in the folder; "" for the folder itself
        bool reader_opens;
    };
    const row rows[] = {
        {"the folder", 0755, "", true},
        {"a folder open to all", 01777, "", true},
        {"the lock file", 0755, "platform.json.lock", false},
        {"the platform file", 0755, "platform.json", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        ASSERT_EQ(chmod(f.dir.c_str(), r.folder), 0);
        f.write(boards(2));
        ASSERT_EQ(chmod(f.file().c_str(), 0644), 0);
        ASSERT_EQ(run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"})).status,
                  0);
        reader_holding reader(f.dir / r.held);
        EXPECT_EQ(reader.took(), r.reader_opens);
        tolvane_process change(
            stalled_at(f.file(), {"-d", "3", "-c", "connect", "SB1"}, "lock-busy"));
        ASSERT_TRUE(ends_without_stopping(change)) << "the reader held the change up";
        run_outcome res = change.wait();
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(ap(f.read(), "SB1")["r_state"], "connected");
    }
}

}  // namespace

}  // namespace rel_platform_hooked_test
