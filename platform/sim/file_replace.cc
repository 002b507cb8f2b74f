// SPDX-License-Identifier: Apache-2.0
// The temporary file beside the platform file and the atomic replace: written, flushed,
// renamed over the file, the folder flushed; and the removal of stale temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform_file.h"
#include "sim_text.h"

namespace sim {

namespace {

// The writer's temporary names: "." + the file's name + "." + six letters or digits.
bool is_own_temp_name(const std::string &name, const std::string &base) {
    const std::string prefix = "." + base + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); i++) {
        char c = name[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

// Creates the temporary file beside path; its descriptor, or -1 with *why.
int create_temp_beside(const std::string &path, std::string *tmp, std::string *why) {
    *tmp = folder_of(path) + "/." + name_of(path) + ".XXXXXX";
    int fd = mkstemp(tmp->data());
    if (fd < 0)
        *why = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
    return fd;
}

// Gives the new file the old one's group and permission bits, and its owner when root
// writes it.
bool keep_owner_and_mode(int fd, const std::string &path, std::string *why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        fchmod(fd, 0644);
        return true;
    }
    // The owner first: a change of owner clears the set-id bits that fchmod then restores.
    if (fchown(fd, geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0) {
        *why = text_f(tr("cannot give the new file the old one's owner and group: %s"),
                      std::strerror(errno));
        return false;
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        *why = text_f(tr("cannot give the new file the old one's mode: %s"), std::strerror(errno));
        return false;
    }
    return true;
}

// Writes the whole text and flushes it to disk; the descriptor is closed either way.
bool write_and_flush(int fd, std::string_view text, bool ok, std::string *why) {
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            *why = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
        }
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) {
        ok = false;
        *why = std::string("cannot write: ") + std::strerror(errno);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        *why = std::string("cannot write: ") + std::strerror(errno);
    }
    return ok;
}

// Flushes a folder, so that a rename in it survives a power loss. A folder that cannot be
// opened or flushed (some file systems refuse, with EINVAL) is as durable as it gets.
bool flush_folder(const std::string &dir, std::string *why) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool ok = true;
    while (fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != EROFS) {
            ok = false;
            *why = text_f(tr("changed, but the change may not survive a power loss: cannot "
                             "flush the folder: %s"),
                          std::strerror(errno));
        }
        break;
    }
    close(fd);
    return ok;
}

}  // namespace

// Readers never see half a file: they open the old one or the new one.
bool replace_file(const std::string &path, std::string_view text, std::string *why) {
    std::string tmp;
    int fd = create_temp_beside(path, &tmp, why);
    if (fd < 0)
        return false;
    bool ok = keep_owner_and_mode(fd, path, why);
    ok = write_and_flush(fd, text, ok, why);
    if (ok)
        stall_point("temp-written");
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        *why = std::string("cannot replace: ") + std::strerror(errno);
    }
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    stall_point("replaced");
    return flush_folder(folder_of(path), why);
}

// Under the lock no other writer is at work, so a temporary file of the writer's naming is
// one a killed run left behind: removed, and nothing else (only regular files).
void remove_stale_temps(const std::string &path) {
    const std::string dir = folder_of(path);
    const std::string base = name_of(path);
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (!is_own_temp_name(name, base))
            continue;
        struct stat st {};
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

}  // namespace sim
