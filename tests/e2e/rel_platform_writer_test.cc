// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of how the simulated platform replaces its file: through symbolic links,
// never splitting hard links, under a lock that cannot be lost, keeping owner, group and
// mode, honouring the file's write permission, flushed to disk, and clearing what a killed
// run left. Those that stop a run on the way are in rel_platform_hooked_test.cc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace rel_platform_writer_test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t other_uid = 12345;  // owners no one of the suite runs as
constexpr gid_t other_gid = 12346;
constexpr gid_t shared_gid = 4242;
constexpr uid_t nobody = 65534;

struct stat stat_of(const fs::path &p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// A symbolic link (also a chain of them, relative or absolute) stays a link: the change lands
// in its target, locked beside the target.
TEST(PlatformWriter, SymlinkedFileIsChangedInItsTarget) {
    struct row {
        const char *name;
        std::vector<std::pair<const char *, std::string>> links;  // name, target
    };
    const row rows[] = {
        {"relative link", {{"platform.json", "data/real.json"}}},
        {"chain of links", {{"platform.json", "hop.json"}, {"hop.json", "data/real.json"}}},
        {"absolute link", {{"platform.json", ""}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        fs::create_directory(f.dir / "data");
        const fs::path real = f.dir / "data" / "real.json";
        shared_folder::write(real, boards(2));
        for (const auto &[name, target] : r.links)
            fs::create_symlink(target.empty() ? real : fs::path(target), f.dir / name);

        run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"}));
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(ap(shared_folder::read(real), "SB0")["r_state"], "connected");
        for (const auto &[name, target] : r.links) {
            ASSERT_TRUE(fs::is_symlink(f.dir / name)) << name << " is still a link";
            EXPECT_EQ(fs::read_symlink(f.dir / name), target.empty() ? real : fs::path(target));
        }
        EXPECT_TRUE(fs::exists(f.dir / "data" / "real.json.lock"));
        EXPECT_FALSE(fs::exists(f.dir / "platform.json.lock"));

        run_outcome listing =
            run_tolvane(run_on_file(f.file(), {"-d", "3", "-s", "cols=ap_id:r_state"}));
        EXPECT_EQ(listing.out,
                  "Ap_Id                          Receptacle\n"
                  "SB0                            connected\n"
                  "SB1                            disconnected\n");
    }
}

// A file of two names cannot be replaced without splitting them: every change is refused,
// nothing changed, and the file can still be listed.
TEST(PlatformWriter, FileWithSeveralHardLinksIsNotChanged) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "3", "-c", "connect", "SB0"},
        {"-d", "3", "-y", "-x", "poweroff", "SB0"},
    };
    for (const auto &args : commands) {
        SCOPED_TRACE(args[args.size() - 2]);
        shared_folder f;
        const std::string before = boards(2);
        f.write(before);
        fs::create_hard_link(f.file(), f.dir / "second.json");

        run_outcome res = run_tolvane(run_on_file(f.file(), args));
        EXPECT_EQ(res.status, 12);
        EXPECT_EQ(res.err, "tolvane: configuration operation failed: " + f.file().string() +
                               ": the file has 2 names (hard links), and replacing it would "
                               "split them; give it one name (other names may be symbolic "
                               "links to it)\n");
        EXPECT_EQ(f.read(), before);
        EXPECT_EQ(fs::hard_link_count(f.file()), 2u);
        EXPECT_EQ(f.entries(), (std::vector<std::string>{"platform.json", "second.json"}));
        EXPECT_EQ(run_tolvane(run_on_file(f.file(), {"-d", "3"})).status, 0);
    }
}

// A lock file that is a symbolic link is never followed (as root, opening it created the file
// it pointed to): the change is refused and nothing is made or changed.
TEST(PlatformWriter, LockFileThatIsALinkIsNotFollowed) {
    shared_folder f;
    const std::string before = boards(1);
    f.write(before);
    fs::create_symlink("victim", f.dir / "platform.json.lock");
    run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"}));
    EXPECT_EQ(res.status, 12);
    EXPECT_EQ(res.err, "tolvane: configuration operation failed: " + f.file().string() +
                           ".lock: the lock file is a symbolic link; remove it\n");
    EXPECT_FALSE(fs::exists(f.dir / "victim"));
    EXPECT_EQ(f.read(), before);
}

// How the lock's messages name a user.
std::string user_named(uid_t uid) {
    const struct passwd *pw = getpwuid(uid);
    return "user " + std::to_string(uid) +
           (pw != nullptr ? " (" + std::string(pw->pw_name) + ")" : "");
}

// A lock file found beside the platform file is used only when it is a regular file that
// belongs to the caller, the file's owner or root, or to the file's group where that group
// may write the file, and lets no one but those who may write the file open it; one of the
// first kind that lets more in is narrowed by its owner or root. Any other is refused at once
// (status 12) naming it and its owner, even while its owner holds it, and nothing is changed.
TEST(PlatformWriter, LockFileFoundIsUsedOnlyWhenOnlyWritersCanOpenIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the files belong to other users";
    constexpr uid_t member = 12347;  // another member of the file's group
    const run_identity as_member{nobody, nobody, {nobody, shared_gid}};
    struct row {
        const char *name;
        mode_t folder;
        uid_t file_uid;
        gid_t file_gid;
        mode_t file_mode;
        bool fifo;
        uid_t lock_uid;
        gid_t lock_gid;
        mode_t lock_mode;
        std::optional<run_identity> as;
        std::string refusal;  // after the lock file's path; empty: the change lands
        mode_t lock_mode_after;
        bool held = false;  // its owner holds the lock, as one who planted it would
    };
    const row rows[] = {
        {"a stranger's, planted in a sticky folder open to all", 01777, 0, 0, 0644, false, nobody,
         nobody, 0666, std::nullopt,
         ": the lock file belongs to " + user_named(nobody) +
             ", who is neither this user, the platform file's owner nor root; remove it",
         0666},
        {"another member's of the file's group", 0777, other_uid, shared_gid, 0664, false, member,
         shared_gid, 0660, as_member, "", 0660},
        {"another member's of the file's group, open to others too", 0777, other_uid, shared_gid,
         0664, false, member, shared_gid, 0664, as_member,
         ": the lock file belongs to " + user_named(member) +
             ", who is neither this user, the platform file's owner nor root; remove it",
         0664},
        {"a member's of a group that may only read the file, planted in a sticky folder", 01777, 0,
         shared_gid, 0644, false, member, shared_gid, 0600, std::nullopt,
         ": the lock file belongs to " + user_named(member) +
             ", who is neither this user, the platform file's owner nor root; remove it",
         0600, true},
        {"root's, open to readers", 0755, 0, 0, 0644, false, 0, 0, 0644, std::nullopt, "", 0600},
        {"the owner's, open to readers, found by a member of the group", 0777, other_uid,
         shared_gid, 0664, false, other_uid, shared_gid, 0666, as_member,
         ": the lock file lets users who may not write the platform file open it; remove it (it "
         "belongs to " +
             user_named(other_uid) + ")",
         0666},
        {"a FIFO", 0755, 0, 0, 0644, true, 0, 0, 0600, std::nullopt,
         ": the lock file is not a regular file; remove it", 0600},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        ASSERT_EQ(chmod(f.dir.c_str(), r.folder), 0);
        const std::string before = boards(1);
        f.write(before);
        ASSERT_EQ(chown(f.file().c_str(), r.file_uid, r.file_gid), 0);
        ASSERT_EQ(chmod(f.file().c_str(), r.file_mode), 0);
        const fs::path lock = f.dir / "platform.json.lock";
        if (r.fifo)
            ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
        else
            shared_folder::write(lock, "");
        ASSERT_EQ(chown(lock.c_str(), r.lock_uid, r.lock_gid), 0);
        ASSERT_EQ(chmod(lock.c_str(), r.lock_mode), 0);
        const int holder = r.held ? open(lock.c_str(), O_RDWR) : -1;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        ASSERT_TRUE(!r.held || fcntl(holder, F_OFD_SETLK, &whole) == 0);
        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"});
        run.as = r.as;
        run_outcome res = run_tolvane(run);
        if (r.refusal.empty()) {
            EXPECT_EQ(res.status, 0) << res.err;
            EXPECT_EQ(ap(f.read(), "SB0")["r_state"], "connected");
        } else {
            EXPECT_EQ(res.status, 12);
            EXPECT_EQ(res.err, "tolvane: configuration operation failed: " + lock.string() +
                                   r.refusal + "\n");
            EXPECT_EQ(f.read(), before);
        }
        if (holder >= 0)
            close(holder);
        const struct stat st = stat_of(lock);
        EXPECT_EQ(st.st_mode & 07777, r.lock_mode_after);
        EXPECT_EQ(st.st_uid, r.lock_uid);
    }
}

// Operators of a group that may write the file take turns in its folder: each uses the lock
// file the first one made, also once neither they nor the file's owner made it.
TEST(PlatformWriter, GroupWritersShareTheLockFileTheFirstMade) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the runs are other users'";
    shared_folder f;
    ASSERT_EQ(chown(f.dir.c_str(), 0, shared_gid), 0);
    ASSERT_EQ(chmod(f.dir.c_str(), 0770), 0);
    f.write(boards(3));
    ASSERT_EQ(chown(f.file().c_str(), other_uid, shared_gid), 0);
    ASSERT_EQ(chmod(f.file().c_str(), 0664), 0);
    const std::pair<uid_t, const char *> turns[] = {
        {nobody, "SB0"}, {12347, "SB1"}, {12348, "SB2"}};
    for (const auto &[uid, board] : turns) {
        SCOPED_TRACE(uid);
        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", board});
        run.as = run_identity{uid, uid, {uid, shared_gid}};
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(ap(f.read(), board)["r_state"], "connected");
    }
    const struct stat lock = stat_of(f.dir / "platform.json.lock");
    EXPECT_EQ(lock.st_uid, nobody);
    EXPECT_EQ(lock.st_gid, shared_gid);
    EXPECT_EQ(lock.st_mode & 07777, 0660u);
    EXPECT_EQ(stat_of(f.file()).st_uid, 12348u);
}

// The lock file gets read and write bits for the classes that may write the platform file
// (its owner always), whatever the umask: the group of a group-shared file is not locked out
// by the first change, and those who may only read the file cannot open it. The platform
// file keeps its own bits.
TEST(PlatformWriter, LockFileGetsTheBitsOfThoseWhoMayWriteTheFile) {
    struct row {
        mode_t file, lock;
    };
    for (const row &r : {row{0664, 0660}, row{0600, 0600}, row{0644, 0600}, row{0444, 0600},
                         row{0666, 0666}, row{0646, 0606}}) {
        SCOPED_TRACE(r.file);
        shared_folder f;
        f.write(boards(1));
        ASSERT_EQ(chmod(f.file().c_str(), r.file), 0);
        mode_t old_umask = umask(077);
        run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"}));
        umask(old_umask);
        if (access(f.file().c_str(), W_OK) == 0) {
            EXPECT_EQ(res.status, 0) << res.err;
            EXPECT_EQ(stat_of(f.dir / "platform.json.lock").st_mode & 07777, r.lock);
        }
        EXPECT_EQ(stat_of(f.file()).st_mode & 07777, r.file);
    }
}

// The write-back keeps the owner (when root writes), the group and the mode; the lock file
// made for it belongs to the same owner and group, open to those who may write the file.
TEST(PlatformWriter, WriteBackKeepsOwnerGroupAndMode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the files belong to other users";
    struct row {
        const char *name;
        uid_t file_uid;
        gid_t file_gid;
        mode_t mode;
        std::optional<run_identity> as;
        uid_t uid_after;
        mode_t lock_mode;
    };
    const row rows[] = {
        {"root changes another user's file", other_uid, other_gid, 0640, std::nullopt, other_uid,
         0600},
        {"a member of the file's group changes it", other_uid, shared_gid, 0664,
         run_identity{nobody, nobody, {nobody, shared_gid}}, nobody, 0660},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        ASSERT_EQ(chmod(f.dir.c_str(), 0777), 0);
        f.write(boards(1));
        ASSERT_EQ(chown(f.file().c_str(), r.file_uid, r.file_gid), 0);
        ASSERT_EQ(chmod(f.file().c_str(), r.mode), 0);
        tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"});
        run.as = r.as;
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(ap(f.read(), "SB0")["r_state"], "connected");
        struct stat st = stat_of(f.file());
        EXPECT_EQ(st.st_uid, r.uid_after);
        EXPECT_EQ(st.st_gid, r.file_gid);
        EXPECT_EQ(st.st_mode & 07777, r.mode);
        struct stat lock = stat_of(f.dir / "platform.json.lock");
        EXPECT_EQ(lock.st_uid, r.uid_after);
        EXPECT_EQ(lock.st_gid, r.file_gid);
        EXPECT_EQ(lock.st_mode & 07777, r.lock_mode);
    }
}

// Renaming needs only the folder's permission; a caller who may not write the file itself is
// refused all the same, and nothing is made or changed.
TEST(PlatformWriter, CallerWhoMayNotWriteTheFileIsRefused) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "3", "-c", "connect", "SB0"},
        {"-d", "3", "-x", "assign", "SB1"},
    };
    for (const auto &args : commands) {
        SCOPED_TRACE(args[args.size() - 2]);
        shared_folder f;
        const std::string before =
            R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
                {"ap_id": "SB0", "board_id": 0, "domain": 3, "r_state": "disconnected"},
                {"ap_id": "SB1", "board_id": 1, "domain": null}]})";
        f.write(before);
        ASSERT_EQ(chmod(f.dir.c_str(), 0777), 0);
        tolvane_run run = run_on_file(f.file(), args);
        if (geteuid() == 0) {
            // Root may write any file; another user may write only the folder.
            ASSERT_EQ(chmod(f.file().c_str(), 0644), 0);
            run.as = run_identity{nobody, nobody, {nobody}};
        } else {
            ASSERT_EQ(chmod(f.file().c_str(), 0444), 0);
        }
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 4);
        EXPECT_EQ(res.err, "tolvane: insufficient privileges: " + f.file().string() +
                               ": no permission to write the platform file\n");
        EXPECT_EQ(f.read(), before);
        EXPECT_EQ(f.entries(), std::vector<std::string>{"platform.json"});
    }
}

// A file that others may write but whose group the writer is no member of: a new file in its
// place would get the writer's group, so the change is refused.
TEST(PlatformWriter, WriterWhoCannotKeepTheGroupIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the file belongs to another user's group";
    shared_folder f;
    const std::string before = boards(1);
    f.write(before);
    ASSERT_EQ(chmod(f.dir.c_str(), 0777), 0);
    ASSERT_EQ(chown(f.file().c_str(), other_uid, shared_gid), 0);
    ASSERT_EQ(chmod(f.file().c_str(), 0666), 0);
    tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"});
    run.as = run_identity{nobody, nobody, {nobody}};
    run_outcome res = run_tolvane(run);
    EXPECT_EQ(res.status, 4);
    EXPECT_EQ(res.err, "tolvane: insufficient privileges: " + f.file().string() +
                           ": the platform file belongs to group 4242, of which this user is "
                           "no member, so a new file in its place could not keep that group\n");
    EXPECT_EQ(f.read(), before);
    EXPECT_EQ(stat_of(f.file()).st_gid, shared_gid);
    EXPECT_EQ(f.entries(), std::vector<std::string>{"platform.json"});
}

// The folder is flushed after the rename, so that a change reported as done survives a power
// loss: seen in a trace of the system calls.
TEST(PlatformWriter, ReplacementIsFlushedWithItsFolder) {
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    shared_folder f;
    f.write(boards(1));
    const fs::path log = f.dir / "strace.log";
    tolvane_run run = run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"});
    run.wrap = {"strace",
                "-f",
                "-qq",
                "-o",
                log.string(),
                "-e",
                "trace=openat,rename,renameat,renameat2,fsync,fdatasync"};
    // A sanitizer build's leak check cannot run under a tracer.
    run.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    run_outcome res = run_tolvane(run);
    ASSERT_EQ(res.status, 0) << res.err;

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string into = ", \"" + f.file().string() + "\") = 0";
    size_t renamed = lines.size();
    for (size_t i = 0; i < lines.size() && renamed == lines.size(); i++) {
        if (lines[i].find("rename") != std::string::npos &&
            lines[i].find(into) != std::string::npos) {
            renamed = i;
        }
    }
    ASSERT_LT(renamed, lines.size()) << "the rename over the platform file";
    // "PID openat(AT_FDCWD, "DIR", O_RDONLY|...|O_DIRECTORY) = FD", then "PID fsync(FD) = 0".
    const std::string folder_open = "openat(AT_FDCWD, \"" + f.dir.string() + "\", ";
    std::string folder_fd;
    bool flushed = false;
    for (size_t i = renamed + 1; i < lines.size() && !flushed; i++) {
        const std::string &l = lines[i];
        size_t result = l.rfind(" = ");
        if (result == std::string::npos)
            continue;
        if (l.find(folder_open) != std::string::npos &&
            l.find("O_DIRECTORY") != std::string::npos) {
            folder_fd = l.substr(result + 3);
        }
        flushed = !folder_fd.empty() && l.find(" fsync(" + folder_fd + ")") != std::string::npos &&
                  l.substr(result) == " = 0";
    }
    EXPECT_TRUE(flushed) << "the folder is opened and flushed after the rename:\n"
                         << shared_folder::read(log);
}

// A process id no process has: that of a child that has ended and been waited for.
std::string ended_pid() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// Temporary files of the writer's own naming whose writer has ended, left by a killed run,
// are removed by the next run that holds the lock; nothing else is (a running writer's file,
// names that only look alike), and a listing (which takes no lock) removes none.
TEST(PlatformWriter, StaleTemporaryFilesOfTheWriterAreRemoved) {
    shared_folder f;
    f.write(boards(1));
    const std::string ended = ended_pid();
    const std::string running = std::to_string(getpid());
    const std::string temp = ".platform.json.tolvane-";
    const std::vector<std::string> stale = {temp + ended + "-Ab3xYz", temp + ended + "-000000"};
    const std::vector<std::string> kept_files = {temp + running + "-Ab3xYz",
                                                 ".platform.json.Ab3xYz",
                                                 ".platform.json.000000",
                                                 temp + ended + "-ab12",
                                                 temp + ended + "-abc1234",
                                                 temp + ended + "-ab-12c",
                                                 temp + "0" + ended + "-Ab3xYz",
                                                 temp + "-Ab3xYz",
                                                 temp + ended + "-Ab3xYz~",
                                                 "platform.json.tolvane-" + ended + "-Ab3xYz",
                                                 ".other.json.tolvane-" + ended + "-Ab3xYz",
                                                 ".platform.json.lock"};
    for (const std::string &n : stale)
        shared_folder::write(f.dir / n, "{\"version\": 1}\n");
    for (const std::string &n : kept_files)
        shared_folder::write(f.dir / n, "mine\n");
    fs::create_directory(f.dir / (temp + ended + "-Qq9Qq9"));
    fs::create_symlink("platform.json", f.dir / (temp + ended + "-Zz1Zz1"));
    std::vector<std::string> kept = kept_files;
    for (const std::string &n :
         {temp + ended + "-Qq9Qq9", temp + ended + "-Zz1Zz1", std::string("platform.json")})
        kept.emplace_back(n);
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> all = kept;
    all.insert(all.end(), stale.begin(), stale.end());
    std::sort(all.begin(), all.end());

    EXPECT_EQ(run_tolvane(run_on_file(f.file(), {"-d", "3"})).status, 0);
    EXPECT_EQ(f.entries(), all) << "a listing removes nothing";

    run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB0"}));
    EXPECT_EQ(res.status, 0) << res.err;
    kept.emplace_back("platform.json.lock");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(f.entries(), kept);
    for (const std::string &n : kept_files)
        EXPECT_EQ(shared_folder::read(f.dir / n), "mine\n") << n;
}

}  // namespace

}  // namespace rel_platform_writer_test
