// SPDX-License-Identifier: Apache-2.0
// The temporary file beside the platform file, the atomic replace, and the removal of stale
// temporary files.
#include "file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_path.h"
#include "sim_text.h"
#include "test_stall.h"

namespace sim {

namespace {

// Temporary names: "." + the file's name + ".tolvane-" + the writer's process id + "-" + six
// letters or digits. The marker keeps the operator's own files that look alike out of the
// sweep, and the process id tells whether the writer still runs.
std::string temp_prefix(const std::string &path) {
    return "." + name_of(path) + ".tolvane-";
}

// The process id of the writer of a temporary file of that name, or 0 for another name.
pid_t temp_writer(std::string_view name, const std::string &prefix) {
    if (name.substr(0, prefix.size()) != prefix)
        return 0;
    name.remove_prefix(prefix.size());
    size_t digits = 0;
    long long pid = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10)
        pid = pid * 10 + (name[digits++] - '0');
    if (digits == 0 || name[0] == '0' || pid > 0x7fffffff)
        return 0;
    name.remove_prefix(digits);
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (name.size() != 7 || name[0] != '-' || !std::all_of(name.begin() + 1, name.end(), alnum))
        return 0;
    return static_cast<pid_t>(pid);
}

// Whether a writer has ended. This run has no temporary file while it sweeps, so one of its
// own id was left by an earlier process; one whose writer may run (EPERM) is in use.
bool writer_ended(pid_t pid) {
    return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH);
}

// Gives the new file the old one's group and mode, and its owner when root writes it.
bool keep_owner_and_mode(int fd, const std::string &path, std::string *why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        fchmod(fd, 0644);
        return true;
    }
    // The owner first: a change of owner clears the set-id bits that fchmod then restores.
    if (fchown(fd, geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0) {
        // TRANSLATORS: the system's error text.
        *why = text_f(tr("cannot give the new file the old one's owner and group: %s"),
                      std::strerror(errno));
        return false;
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        // TRANSLATORS: the system's error text.
        *why = text_f(tr("cannot give the new file the old one's mode: %s"), std::strerror(errno));
        return false;
    }
    return true;
}

// Writes the parts in order and flushes them to disk; the descriptor is closed either way.
bool write_and_flush(int fd, const std::vector<std::string_view> &parts, bool ok,
                     std::string *why) {
    int e = 0;
    for (std::string_view text : parts) {
        for (size_t done = 0; ok && e == 0 && done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n == 0 || errno != EINTR)
                e = n < 0 ? errno : ENOSPC;
        }
    }
    if (ok && e == 0 && fsync(fd) != 0)
        e = errno;
    if (close(fd) != 0 && ok && e == 0)
        e = errno;
    if (ok && e != 0) {
        // TRANSLATORS: the system's error text.
        *why = text_f(tr("cannot write: %s"), std::strerror(e));
    }
    return ok && e == 0;
}

// Flushes a folder, so that a rename in it survives a power loss. A folder that cannot be
// opened or flushed (some file systems refuse, with EINVAL) is as durable as it gets.
bool flush_folder(const std::string &dir, std::string *why) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    int e = 0;
    while ((e = fsync(fd) == 0 ? 0 : errno) == EINTR) {
    }
    close(fd);
    if (e == 0 || e == EINVAL || e == EROFS)
        return true;
    // TRANSLATORS: the system's error text.
    *why = text_f(tr("changed, but the change may not survive a power loss: cannot flush the "
                     "folder: %s"),
                  std::strerror(e));
    return false;
}

}  // namespace

// Readers never see half a file: they open the old one or the new one.
bool replace_file(const std::string &path, const held_lock &lock,
                  const std::vector<std::string_view> &parts, std::string *why,
                  const std::function<bool()> &ready) {
    std::string tmp =
        folder_of(path) + "/" + temp_prefix(path) + std::to_string(getpid()) + "-XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        // TRANSLATORS: the system's error text.
        *why = text_f(tr("cannot create a temporary file beside it: %s"), std::strerror(errno));
        return false;
    }
    bool ok = write_and_flush(fd, parts, keep_owner_and_mode(fd, path, why), why);
    if (ok && ready && !ready()) {
        unlink(tmp.c_str());
        return false;
    }
    if (ok)
        stall_point("temp-written");
    // A lock file removed or replaced keeps out no other run, unless the folder is locked.
    ok = ok && lock_still_held(lock, path, why);
    if (ok)
        stall_point("lock-checked");
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        // TRANSLATORS: the system's error text.
        *why = text_f(tr("cannot replace: %s"), std::strerror(errno));
    }
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    stall_point("replaced");
    return flush_folder(folder_of(path), why);
}

// Only regular files of the writer's naming whose writer has ended. The writer is asked as
// well as the lock: a run whose lock file was removed while it held it still writes its
// temporary file, and fails on its own when it finds its lock lost.
void remove_stale_temps(const std::string &path) {
    const std::string prefix = temp_prefix(path);
    DIR *d = opendir(folder_of(path).c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        const pid_t writer = temp_writer(name, prefix);
        struct stat st {};
        if (writer != 0 && writer_ended(writer) &&
            fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

}  // namespace sim
