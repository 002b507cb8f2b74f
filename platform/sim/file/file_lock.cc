// SPDX-License-Identifier: Apache-2.0
// The lock of the platform file: a lock file beside it that only those who may write the
// file can open, never through a link, waited for in the order asked and checked to be the
// file the path names; then, where only they can read the folder, the folder's lock, which
// no one can remove.
#include "file_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "file_path.h"
#include "file_replace.h"
#include "lock_queue.h"
#include "sim_codes.h"
#include "sim_text.h"
#include "test_stall.h"

namespace sim {

namespace {

// The platform file's owner, group and mode; for one not made yet, those this run gives it.
struct stat file_status(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        st.st_uid = geteuid();
        st.st_gid = getegid();
        st.st_mode = S_IFREG | 0644;
    }
    return st;
}

// Read and write for each class that may write the platform file: its owner always (who may
// give itself the right), its group and others where their bits let them.
mode_t writers_bits(const struct stat &file) {
    return 0600 | ((file.st_mode & S_IWGRP) != 0 ? 0060 : 0) |
           ((file.st_mode & S_IWOTH) != 0 ? 0006 : 0);
}

// The bits a lock file of that group may grant: its group's only where that is the file's
// (or everyone may write the file).
mode_t bits_allowed(const struct stat &lock, const struct stat &file) {
    const bool own_group = lock.st_gid == file.st_gid || (file.st_mode & S_IWOTH) != 0;
    return writers_bits(file) & (own_group ? 07777 : ~static_cast<mode_t>(0070));
}

std::string user_text(uid_t uid) {
    struct passwd pw {};
    struct passwd *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        // TRANSLATORS: the user id, then the user name.
        return text_f(tr("user %ld (%s)"), static_cast<long>(uid), found->pw_name);
    }
    // TRANSLATORS: the user id, which names no user.
    return text_f(tr("user %ld"), static_cast<long>(uid));
}

// Whose lock file this run trusts: its own, the platform file's owner's and root's.
bool trusted_owner(uid_t owner, const struct stat &file) {
    return owner == geteuid() || owner == file.st_uid || owner == 0;
}

// Whether the lock file has the file's group and that group may write the file: a member of
// a group that may only read it could otherwise plant one and hold every change.
bool writers_group(const struct stat &lock, const struct stat &file) {
    return lock.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0;
}

std::string foreign_owner(const std::string &lock, uid_t owner) {
    // TRANSLATORS: the lock file, then its owner ("user 1001 (kim)" or "user 1001").
    return text_f(tr("%s: the lock file belongs to %s, who is neither this user, the platform "
                     "file's owner nor root; remove it"),
                  lock.c_str(), user_text(owner).c_str());
}

// Whether the lock file open as fd may be used: a regular file of a trusted owner, or of the
// writers' group, that lets no one but the file's writers open it. One of a trusted owner
// that lets more in (an earlier version gave it all the file's bits) is narrowed when this
// user may. False with *why.
bool lock_file_usable(int fd, const std::string &lock, const struct stat &file, std::string *why) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // TRANSLATORS: the lock file, then the system's error text.
        *why = text_f(tr("cannot open lock file %s: %s"), lock.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // TRANSLATORS: the lock file.
        *why = text_f(tr("%s: the lock file is not a regular file; remove it"), lock.c_str());
        return false;
    }
    const mode_t allowed = bits_allowed(st, file);
    const bool narrow = (st.st_mode & 07777 & ~allowed) == 0;
    const bool trusted = trusted_owner(st.st_uid, file);
    if (narrow && (trusted || writers_group(st, file)))
        return true;
    if (!trusted) {
        *why = foreign_owner(lock, st.st_uid);
        return false;
    }
    if ((st.st_uid == geteuid() || geteuid() == 0) && fchmod(fd, st.st_mode & allowed) == 0)
        return true;
    // TRANSLATORS: the lock file, then its owner ("user 1001 (kim)" or "user 1001").
    *why = text_f(tr("%s: the lock file lets users who may not write the platform file open "
                     "it; remove it (it belongs to %s)"),
                  lock.c_str(), user_text(st.st_uid).c_str());
    return false;
}

// Makes the lock file with the bits of the file's writers and its group (and, for root, its
// owner), so that every operator who may change the file may take its lock and no one else;
// the umask would have masked the bits at open.
int make_lock_file(const std::string &lock, const struct stat &file) {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    mode_t bits = writers_bits(file);
    // Best effort: a run of another group cannot give the file's, and then its own gets nothing.
    uid_t owner = geteuid() == 0 ? file.st_uid : static_cast<uid_t>(-1);
    if (fchown(fd, owner, file.st_gid) != 0)
        bits &= ~static_cast<mode_t>(0070);
    fchmod(fd, bits);
    return fd;
}

std::string open_failure(const std::string &lock, const struct stat &file, int e) {
    if (e == ELOOP) {
        // TRANSLATORS: the lock file.
        return text_f(tr("%s: the lock file is a symbolic link; remove it"), lock.c_str());
    }
    struct stat st {};
    if ((e == EACCES || e == EPERM) && lstat(lock.c_str(), &st) == 0 &&
        !trusted_owner(st.st_uid, file) && !writers_group(st, file))
        return foreign_owner(lock, st.st_uid);
    return text_f(tr("cannot open lock file %s: %s"), lock.c_str(), std::strerror(e));
}

// Opens the lock file beside the platform file, made when missing, never through a link.
int open_lock_file(const std::string &lock, const struct stat &file, std::string *why) {
    for (int tries = 0; tries < 100; tries++) {
        int fd = make_lock_file(lock, file);
        if (fd >= 0)
            return fd;
        if (errno == EEXIST) {
            fd = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                if (lock_file_usable(fd, lock, file, why))
                    return fd;
                close(fd);
                return -1;
            }
            if (errno == ENOENT)
                continue;  // removed in between: make it again
        }
        *why = open_failure(lock, file, errno);
        return -1;
    }
    // TRANSLATORS: the lock file.
    *why = text_f(tr("cannot open lock file %s: it keeps being removed"), lock.c_str());
    return -1;
}

// Whether the path still names the lock file held: one removed or replaced while another run
// held it guards the path no longer.
bool lock_still_named(int fd, const std::string &lock) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && held.st_nlink > 0 && lstat(lock.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Whether every class that may read the folder may also write the file (ACLs aside). Anyone
// who may read a folder can lock it, so elsewhere a reader could hold up every change.
bool only_writers_read(const struct stat &dir, const struct stat &file) {
    const bool everyone_writes = (file.st_mode & S_IWOTH) != 0;
    const bool owner_writes = everyone_writes || dir.st_uid == 0 || dir.st_uid == file.st_uid;
    const bool group_writes =
        everyone_writes || (dir.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0);
    return ((dir.st_mode & S_IROTH) == 0 || everyone_writes) &&
           ((dir.st_mode & S_IRGRP) == 0 || group_writes) &&
           ((dir.st_mode & S_IRUSR) == 0 || owner_writes);
}

// The folder's lock, where it is taken, within what is left of the wait: the folder open
// (-1 where it is not locked), else -2 with *status and *why.
int lock_folder(const std::string &path, const struct stat &file, lock_wait *w, int *status,
                std::string *why) {
    const std::string dir = folder_of(path);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !only_writers_read(st, file))) {
        close(fd);
        return -1;  // the lock file alone guards the file
    }
    if (fd < 0 || wait_for_folder(fd, dir, w, status, why))
        return fd;
    let_go_folder(fd);
    return -2;
}

}  // namespace

held_lock::~held_lock() {
    if (folder_ >= 0)
        let_go_folder(folder_);
    if (file_ >= 0)
        let_go_lock_file(file_);
}

// Once taken, the path must still name the locked file, else the lock is taken again on what
// it names now; the wait's limit counts from the first try.
held_lock take_lock(const std::string &path, int *status, std::string *why) {
    const std::string lock = path + ".lock";
    lock_wait wait = start_lock_wait(path);
    for (;;) {
        const struct stat file = file_status(path);
        int fd = open_lock_file(lock, file, why);
        if (fd < 0) {
            *status = ST_FAILED;
            return {};
        }
        queued q = queue_for_lock(fd, lock, &wait, status, why);
        if (q == queued::held) {
            stall_point("lock-taken");
            if (lock_still_named(fd, lock)) {
                const int folder = lock_folder(path, file, &wait, status, why);
                if (folder != -2) {
                    remove_stale_temps(path);
                    return held_lock(fd, folder);
                }
                q = queued::failed;
            }
        }
        let_go_lock_file(fd);
        if (q == queued::failed)
            return {};
    }
}

bool lock_still_held(const held_lock &held, const std::string &path, std::string *why) {
    const std::string lock = path + ".lock";
    // Every change locks the folder where one does: none can come in, whatever the lock file.
    if (held.folder_locked() || lock_still_named(held.file(), lock))
        return true;
    // TRANSLATORS: the lock file.
    *why = text_f(tr("the lock file %s was removed or replaced while this run held it, so "
                     "another run may be changing the file; nothing was changed"),
                  lock.c_str());
    return false;
}

}  // namespace sim
