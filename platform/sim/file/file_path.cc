// SPDX-License-Identifier: Apache-2.0
// Where the platform file lives, reading it whole, and whether this run may replace it.
#include "file_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

// A regular file opened for reading, without blocking (a FIFO would wait for a writer
// forever, a device such as /dev/zero never ends); -1 with *why.
int open_regular(const std::string &path, struct stat *st, std::string *why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *why = "not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

bool in_group(gid_t gid) {
    if (gid == getegid())
        return true;
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    n = getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

}  // namespace

bool find_platform_path(std::string *path, bool *is_default, std::string *why) {
    const char *env = std::getenv("TOLVANE_PLATFORM");
    *is_default = false;
    if (env != nullptr && *env != '\0') {
        *path = env;
        return true;
    }
    *is_default = true;
    const char *xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        *path = std::string(xdg) + "/tolvane/platform.json";
        return true;
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        *path = std::string(home) + "/.local/state/tolvane/platform.json";
        return true;
    }
    *why = "neither TOLVANE_PLATFORM, XDG_STATE_HOME nor HOME is set";
    return false;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string link_target(const std::string &path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
        return "";
    const std::string t(target, static_cast<size_t>(n));
    return t[0] == '/' ? t : folder_of(path) + "/" + t;
}

// So that the target is read, locked and replaced while the links stay links. The folders
// stay as named; a loop or a dangling link is left for opening to report.
std::string follow_links(const std::string &path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st {};
        const std::string next =
            lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? link_target(p) : "";
        if (next.empty())
            return p;
        p = next;
    }
    return path;
}

bool make_folders(const std::string &dir, std::string *why) {
    std::string part;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        part = dir.substr(0, pos);
        if (part.empty())
            continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot create folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool holds_bytes(const std::string &path, std::string_view bytes) {
    struct stat st {};
    std::string ignored;
    const int fd = open_regular(path, &st, &ignored);
    bool same = fd >= 0 && static_cast<size_t>(st.st_size) == bytes.size();
    // A piece at a time, so that a file as large as memory is not read into a second copy.
    static constexpr size_t piece = 1 << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(piece);
    for (size_t at = 0; same;) {
        ssize_t n = read(fd, buffer.get(), piece);
        if (n < 0 && errno == EINTR)
            continue;
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        same = n >= 0 && got <= bytes.size() - at &&
               std::memcmp(buffer.get(), bytes.data() + at, got) == 0;
        if (n == 0)
            break;
        at += got;
    }
    same = same && st.st_size == lseek(fd, 0, SEEK_CUR);
    if (fd >= 0)
        close(fd);
    return same;
}

bool read_whole_file(const std::string &path, padded_text *text, std::string *why) {
    struct stat st {};
    const int fd = open_regular(path, &st, why);
    if (fd < 0)
        return false;
    // Read straight into room for the size it has, and on past it should it have grown.
    size_t have = 0;
    text->resize(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
        if (have == text->size()) {
            padded_text more;
            more.resize(2 * have);
            std::memcpy(more.data(), text->data(), have);
            *text = std::move(more);
        }
        ssize_t n = read(fd, text->data() + have, text->size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = std::string("cannot read: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    text->shrink(have);
    close(fd);
    return true;
}

// It may write the file (a rename needs only the folder's permission), can keep its group,
// and the file has one name: a new file in its place would split its hard links.
int check_replaceable(const std::string &path, std::string *why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;  // the write-back reports it
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        // TRANSLATORS: the platform file.
        *why = text_f(tr("%s: no permission to write the platform file"), path.c_str());
        return ST_NO_PRIVILEGE;
    }
    if (geteuid() != 0 && !in_group(st.st_gid)) {
        // TRANSLATORS: the platform file, then its group id.
        *why = text_f(tr("%s: the platform file belongs to group %u, of which this user is no "
                         "member, so a new file in its place could not keep that group"),
                      path.c_str(), static_cast<unsigned>(st.st_gid));
        return ST_NO_PRIVILEGE;
    }
    if (st.st_nlink > 1) {
        const unsigned long names = static_cast<unsigned long>(st.st_nlink);
        // TRANSLATORS: the platform file, then its number of names (two or more).
        *why = text_f(trn("%s: the file has %lu name (hard links), and replacing it would "
                          "split them; give it one name (other names may be symbolic links "
                          "to it)",
                          "%s: the file has %lu names (hard links), and replacing it would "
                          "split them; give it one name (other names may be symbolic links "
                          "to it)",
                          names),
                      path.c_str(), names);
        return ST_FAILED;
    }
    return 0;
}

}  // namespace sim
