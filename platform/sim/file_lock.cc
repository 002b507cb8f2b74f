// SPDX-License-Identifier: Apache-2.0
// The lock of the platform file: a lock file beside it, opened without following links,
// taken within a fixed time (announced at a terminal when long), and checked to be the
// file the path names; then the lock of the file's folder, which no one can remove.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform_file.h"
#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

// How long a change waits for the lock before it gives up, and after how long a wait is
// announced at a terminal (ordinary contention between scripts stays silent).
constexpr long lock_wait_limit_ms = 60 * 1000;
constexpr long lock_wait_notice_ms = 3 * 1000;

// The limit in force: in test builds only, TOLVANE_SIM_TEST_LOCK_WAIT shortens it to that
// many milliseconds (the notice comes at the same share of it).
long lock_wait_limit() {
    long test = test_lock_wait_ms();
    return test > 0 ? test : lock_wait_limit_ms;
}

long now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(long ms) {
    struct timespec ts {};
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (ms % 1000) * 1000000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string seconds_text(long ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms) / 1000.0);
    return buf;
}

// Opens the lock file beside the platform file, never through a link. One made here gets the
// platform file's permission bits, group and (for root) owner, so that every operator who
// may change the file may take its lock; the umask would have masked the bits at open.
int open_lock_file(const std::string &path, const std::string &lock, std::string *why) {
    for (int tries = 0; tries < 100; tries++) {
        int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            mode_t mode = 0644;
            if (stat(path.c_str(), &st) == 0) {
                mode = st.st_mode & 0777;
                // Best effort: a run that is no member of the file's group cannot give it.
                uid_t owner = geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
                if (fchown(fd, owner, st.st_gid) != 0)
                    mode &= 0700 | (st.st_mode & 0007);
            }
            fchmod(fd, mode);
            return fd;
        }
        if (errno == EEXIST) {
            fd = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                return fd;
            if (errno == ENOENT)
                continue;  // removed in between: make it again
        }
        if (errno == ELOOP) {
            *why = text_f(tr("%s: the lock file is a symbolic link; remove it"), lock.c_str());
        } else {
            *why = text_f(tr("cannot open lock file %s: %s"), lock.c_str(), std::strerror(errno));
        }
        return -1;
    }
    *why = text_f(tr("cannot open lock file %s: it keeps being removed"), lock.c_str());
    return -1;
}

// One wait for the lock, over every lock file tried.
struct lock_wait {
    long limit;
    long notice;
    long start;
    long pause;
    bool announced;
};

// Waits for the lock on the open lock file: true once it is held, else false with *status
// and *why (the descriptor is then closed). A holder that never lets go (a stopped run)
// makes the change give up after a fixed time instead of waiting forever.
bool wait_for_lock(int fd, const std::string &path, const std::string &lock, lock_wait *w,
                   int *status, std::string *why) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            *status = ST_FAILED;
            *why = text_f(tr("cannot lock %s: %s"), lock.c_str(), std::strerror(errno));
            close(fd);
            return false;
        }
        stall_point("lock-busy");
        long waited = now_ms() - w->start;
        if (waited >= w->limit) {
            *status = ST_TIMEOUT;
            *why = text_f(tr("gave up waiting for its lock (%s) after %s seconds; another "
                             "run holds it"),
                          lock.c_str(), seconds_text(w->limit).c_str());
            close(fd);
            return false;
        }
        if (!w->announced && waited >= w->notice && isatty(STDERR_FILENO)) {
            w->announced = true;
            std::fprintf(stderr, "simulated platform: %s\n",
                         text_f(tr("waiting for the lock of %s"), path.c_str()).c_str());
        }
        sleep_ms(std::min(w->pause, w->limit - waited));
        w->pause = std::min(w->pause * 2, 50L);
    }
}

// Whether the path still names the lock file held: one removed or replaced while another
// run held it no longer guards the path, and another run may take the lock the path names.
bool lock_still_named(int fd, const std::string &lock) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && held.st_nlink > 0 && lstat(lock.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes the lock of the file's folder within what is left of the wait, once the lock file's
// is held: true with *folder (-1 when the folder cannot be opened, which leaves the lock
// file alone to guard the file, as it always did), else false with *status and *why.
bool lock_folder(const std::string &path, const std::string &lock, lock_wait *w, int *folder,
                 int *status, std::string *why) {
    *folder = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0)
        return true;
    if (wait_for_lock(*folder, path, lock, w, status, why))
        return true;
    *folder = -1;
    return false;
}

}  // namespace

// Once the lock is taken the path must still name the locked file, else the lock is taken
// again on what the path names now; the wait limit counts from the first try.
held_lock take_lock(const std::string &path, int *status, std::string *why) {
    const std::string lock = path + ".lock";
    const long limit = lock_wait_limit();
    lock_wait wait = {limit, limit * lock_wait_notice_ms / lock_wait_limit_ms, now_ms(), 1, false};
    for (;;) {
        int fd = open_lock_file(path, lock, why);
        if (fd < 0) {
            *status = ST_FAILED;
            return {};
        }
        if (!wait_for_lock(fd, path, lock, &wait, status, why))
            return {};
        stall_point("lock-taken");
        if (lock_still_named(fd, lock)) {
            held_lock held = {fd, -1};
            if (!lock_folder(path, lock, &wait, &held.folder, status, why)) {
                close(fd);
                return {};
            }
            remove_stale_temps(path);
            return held;
        }
        close(fd);
    }
}

bool lock_still_held(const held_lock &held, const std::string &path, std::string *why) {
    const std::string lock = path + ".lock";
    if (lock_still_named(held.file, lock))
        return true;
    *why = text_f(tr("the lock file %s was removed or replaced while this run held it, so "
                     "another run may be changing the file; nothing was changed"),
                  lock.c_str());
    return false;
}

void release_lock(const held_lock &held) {
    if (held.folder >= 0)
        close(held.folder);
    if (held.file >= 0)
        close(held.file);
}

}  // namespace sim
