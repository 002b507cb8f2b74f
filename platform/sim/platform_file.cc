// The platform file of the simulated platform: where it lives, loading, validation, saving.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "drcmd.h"
#include "sim_platform.h"
#ifdef TOLVANE_SIM_TEST_HOOKS
#include "sim_testing.h"
#endif

namespace sim {

void trace_reset();

namespace {

struct load_state {
    bool tried = false;
    bool broken = false;
    bool reported = false;
    bool is_default = false;
    std::string path;
    platform plat;
};

// Kept on the heap and never destroyed: exit handlers of the process may still call in.
load_state *g_load = nullptr;

load_state &ls() {
    if (g_load == nullptr)
        g_load = new load_state;
    return *g_load;
}

// One line per process: the file is named with its first problem, then every call fails.
void report_broken(const std::string &problem) {
    load_state &s = ls();
    s.broken = true;
    if (s.reported)
        return;
    s.reported = true;
    std::fprintf(stderr, "simulated platform: %s: %s\n",
                 s.path.empty() ? "(no platform file)" : s.path.c_str(), problem.c_str());
}

bool resolve_path(std::string *path, bool *is_default, std::string *why) {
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

std::string dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once its symbolic links are followed, so that the target is read,
// locked and replaced while the links stay links. Only the last component is followed (the
// folders stay as they were named); a loop or a dangling link is left for opening to report.
std::string follow_links(const std::string &path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return p;
        target.resize(static_cast<size_t>(n));
        p = target[0] == '/' ? target : dir_of(p) + "/" + target;
    }
    return path;
}

bool make_dirs(const std::string &dir, std::string *why) {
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

bool read_whole(const std::string &path, std::string *text, std::string *why) {
    // Without blocking, and only a regular file: a FIFO would wait for a writer forever, a
    // device such as /dev/zero never ends.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        close(fd);
        return false;
    }
    text->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = std::string("cannot read: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Test builds only: with TOLVANE_SIM_TEST_STALL naming this point of the write-back (a list
// separated by commas may name several), the process stops itself there (SIGSTOP) the first
// time it gets there, so that a test can act or kill it at that very moment. Elsewhere it
// does nothing, and the variable is not even named in the library.
#ifdef TOLVANE_SIM_TEST_HOOKS
void test_stall_point(const char *point) {
    static std::set<std::string> *reached = new std::set<std::string>;
    const char *wanted = std::getenv("TOLVANE_SIM_TEST_STALL");
    if (wanted == nullptr)
        return;
    std::string_view list(wanted);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        if (name == point && reached->insert(point).second) {
            raise(SIGSTOP);
            return;
        }
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    }
}
#else
void test_stall_point(const char *) {}
#endif

// How long a change waits for the lock before it gives up, and after how long a wait is
// announced at a terminal (ordinary contention between scripts stays silent).
constexpr long lock_wait_limit_ms = 60 * 1000;
constexpr long lock_wait_notice_ms = 3 * 1000;

// The limit in force: in test builds only, TOLVANE_SIM_TEST_LOCK_WAIT shortens it to that
// many milliseconds (the notice comes at the same share of it).
long lock_wait_limit() {
#ifdef TOLVANE_SIM_TEST_HOOKS
    const char *test = std::getenv("TOLVANE_SIM_TEST_LOCK_WAIT");
    int ms = 0;
    if (test != nullptr && parse_int(test, &ms) && ms > 0)
        return ms;
#endif
    return lock_wait_limit_ms;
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

// Under the lock no other writer is at work, so a temporary file of the writer's naming is
// one a killed run left behind: removed, and nothing else (only regular files).
void remove_stale_temps(const std::string &path) {
    const std::string dir = dir_of(path);
    const std::string base = base_of(path);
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

// Flushes a folder, so that a rename in it survives a power loss. A folder that cannot be
// opened or flushed (some file systems refuse, with EINVAL) is as durable as it gets.
bool sync_folder(const std::string &dir, std::string *why) {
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

// Replaces the file by a complete new one, so that readers never see half a file. The new
// file keeps the old one's group and permission bits, and its owner when root writes it.
bool write_atomic(const std::string &path, std::string_view text, std::string *why) {
    std::string tmp = dir_of(path) + "/." + base_of(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *why = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // The owner first: a change of owner clears the set-id bits that fchmod then restores.
        if (fchown(fd, geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0) {
            ok = false;
            *why = text_f(tr("cannot give the new file the old one's owner and group: %s"),
                          std::strerror(errno));
        }
        if (ok && fchmod(fd, st.st_mode & 07777) != 0) {
            ok = false;
            *why =
                text_f(tr("cannot give the new file the old one's mode: %s"), std::strerror(errno));
        }
    } else {
        fchmod(fd, 0644);
    }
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
    if (ok)
        test_stall_point("temp-written");
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        *why = std::string("cannot replace: ") + std::strerror(errno);
    }
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    test_stall_point("replaced");
    return sync_folder(dir_of(path), why);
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

std::string seconds_text(long ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms) / 1000.0);
    return buf;
}

// Takes the exclusive lock of the platform file: returns the lock's descriptor, or -1 with
// *status and *why. A lock file removed or replaced while a run held it no longer guards the
// path, so once the lock is taken the path must still name the locked file, else the lock is
// taken again on what the path names now. A holder that never lets go (a stopped run) makes
// the change give up after a fixed time instead of waiting forever.
int lock_file(const std::string &path, int *status, std::string *why) {
    const std::string lock = path + ".lock";
    const long limit = lock_wait_limit();
    const long notice = limit * lock_wait_notice_ms / lock_wait_limit_ms;
    const long start = now_ms();
    bool announced = false;
    long pause = 1;
    for (;;) {
        int fd = open_lock_file(path, lock, why);
        if (fd < 0) {
            *status = ST_FAILED;
            return -1;
        }
        bool taken = false;
        while (!taken) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                taken = true;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                *status = ST_FAILED;
                *why = text_f(tr("cannot lock %s: %s"), lock.c_str(), std::strerror(errno));
                close(fd);
                return -1;
            }
            test_stall_point("lock-busy");
            long waited = now_ms() - start;
            if (waited >= limit) {
                *status = ST_TIMEOUT;
                *why = text_f(tr("gave up waiting for its lock (%s) after %s seconds; another "
                                 "run holds it"),
                              lock.c_str(), seconds_text(limit).c_str());
                close(fd);
                return -1;
            }
            if (!announced && waited >= notice && isatty(STDERR_FILENO)) {
                announced = true;
                std::fprintf(stderr, "simulated platform: %s\n",
                             text_f(tr("waiting for the lock of %s"), path.c_str()).c_str());
            }
            sleep_ms(std::min(pause, limit - waited));
            pause = std::min(pause * 2, 50L);
        }
        test_stall_point("lock-taken");
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && lstat(lock.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            remove_stale_temps(path);
            return fd;
        }
        close(fd);
    }
}

// Writes the demo platform where the default file is missing; under the lock, so that
// two first uses at once do not write it twice.
bool create_demo(const std::string &path, std::string *why) {
    if (!make_dirs(dir_of(path), why))
        return false;
    int status = 0;
    int fd = lock_file(path, &status, why);
    if (fd < 0)
        return false;
    bool ok = true;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        ok = write_atomic(path, demo_platform_at(std::time(nullptr)), why);
    close(fd);
    return ok;
}

// --- schema ---

struct schema_error {
    std::string text;
};

[[noreturn]] void fail(const std::string &where, const std::string &what) {
    throw schema_error{where + ": " + what};
}

std::string at(const std::string &where, const char *key) {
    return where + "." + key;
}

void only_keys(const json &obj, const std::string &where,
               std::initializer_list<std::string_view> keys) {
    for (const auto &item : obj.items()) {
        bool known = false;
        for (std::string_view k : keys)
            known = known || item.key() == k;
        if (!known)
            fail(where, "unknown key \"" + item.key() + "\"");
    }
}

bool is_int32(const json &v) {
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= INT32_MAX;
    if (v.is_number_integer()) {
        int64_t x = v.get<int64_t>();
        return x >= INT32_MIN && x <= INT32_MAX;
    }
    return false;
}

int get_int(const json &obj, const char *key, const std::string &where, int dflt) {
    auto it = obj.find(key);
    if (it == obj.end())
        return dflt;
    if (!is_int32(*it))
        fail(at(where, key), "must be an integer (32 bits)");
    return it->get<int>();
}

bool get_bool(const json &obj, const char *key, const std::string &where, bool dflt) {
    auto it = obj.find(key);
    if (it == obj.end())
        return dflt;
    if (!it->is_boolean())
        fail(at(where, key), "must be true or false");
    return it->get<bool>();
}

std::string get_text(const json &obj, const char *key, const std::string &where) {
    auto it = obj.find(key);
    if (it == obj.end())
        return "";
    if (!it->is_string())
        fail(at(where, key), "must be a text");
    return it->get<std::string>();
}

// A state given as one of its words or as an int stored as it is.
int get_state(const json &obj, const char *key, const std::string &where,
              std::initializer_list<std::pair<const char *, int>> words, int dflt) {
    auto it = obj.find(key);
    if (it == obj.end())
        return dflt;
    if (is_int32(*it))
        return it->get<int>();
    if (it->is_string()) {
        const std::string &w = it->get_ref<const std::string &>();
        for (const auto &[word, value] : words) {
            if (w == word)
                return value;
        }
        fail(at(where, key), "unknown state word \"" + w + "\"");
    }
    fail(at(where, key), "must be a state word or an integer");
}

const json &get_array(const json &root, const char *key) {
    static const json empty = json::array();
    auto it = root.find(key);
    if (it == root.end())
        return empty;
    if (!it->is_array())
        fail(key, "must be an array");
    return *it;
}

int drcmd_code(const std::string &name) {
    static const std::pair<const char *, int *> codes[] = {
        {"DRCMD_PARAM_INVALID", &DRCMD_PARAM_INVALID},
        {"DRCMD_PERMISSION_INVALID", &DRCMD_PERMISSION_INVALID},
        {"DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN", &DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN},
        {"DRCMD_UNABLE_TO_GET_PERMISSIONS", &DRCMD_UNABLE_TO_GET_PERMISSIONS},
        {"DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO", &DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO},
        {"DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST", &DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST},
        {"DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST", &DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST},
        {"DRCMD_GET_BLACKLIST_FAILED", &DRCMD_GET_BLACKLIST_FAILED},
    };
    for (const auto &[n, v] : codes) {
        if (name == n)
            return *v;
    }
    return -1;
}

constexpr std::string_view fault_calls[] = {
    "rconfig_list_ext",
    "rconfig_change_state",
    "rconfig_private_func",
    "rconfig_test",
    "rconfig_help",
    "rconfig_ap_id_cmp",
    "drcmd_check_domain_permission",
    "drcmd_find_non_blacklisted_boards",
    "drcmd_find_board_ids",
    "drcmd_check_domain_assign",
    "drcmd_check_domain_unassign",
    "drcmd_check_domain_activity",
    "DomainID",
    "get_domain_state",
};

void read_domains(const json &root, platform *p) {
    const json &arr = get_array(root, "domains");
    std::set<int> ids;
    std::set<std::string> tags;
    for (size_t i = 0; i < arr.size(); i++) {
        std::string where = "domains[" + std::to_string(i) + "]";
        const json &d = arr[i];
        if (!d.is_object())
            fail(where, "must be an object");
        only_keys(d, where, {"id", "tag", "state", "permitted"});
        domain_rec r;
        if (!d.contains("id"))
            fail(where, "has no id");
        r.id = get_int(d, "id", where, 0);
        if (!ids.insert(r.id).second)
            fail(at(where, "id"), "domain id used twice");
        if (d.contains("tag")) {
            r.tag = get_text(d, "tag", where);
            r.has_tag = true;
            if (!tags.insert(r.tag).second)
                fail(at(where, "tag"), "domain tag used twice");
        }
        r.state = get_int(d, "state", where, DOMAIN_STATE_RUNNING);
        r.permitted = get_bool(d, "permitted", where, true);
        p->domains.push_back(r);
    }
}

void read_aps(const json &root, platform *p) {
    const json &arr = get_array(root, "attachment_points");
    std::set<int> board_ids;
    ap_id_index ap_ids(arr.size());
    for (size_t i = 0; i < arr.size(); i++) {
        std::string where = "attachment_points[" + std::to_string(i) + "]";
        const json &a = arr[i];
        if (!a.is_object())
            fail(where, "must be an object");
        only_keys(
            a, where,
            {"ap_id", "board_id", "domain", "blacklisted", "power", "phys_id", "class", "type",
             "r_state", "o_state", "condition", "busy", "status_time", "info", "sort_order"});
        ap_rec r;
        r.index = i;
        if (!a.contains("ap_id"))
            fail(where, "has no ap_id");
        r.ap_id = get_text(a, "ap_id", where);
        if (r.ap_id.empty())
            fail(at(where, "ap_id"), "must not be empty");
        where = "attachment_points[" + std::to_string(i) + "] (" + r.ap_id + ")";
        // The platform finds records by ap_id with case ignored: two that are equal so would
        // make every request on one of them act on the other.
        if (const ap_rec *same = ap_ids.find(r.ap_id)) {
            fail(at(where, "ap_id"), "ap_id used twice, first at attachment_points[" +
                                         std::to_string(same->index) + "] (" + same->ap_id + ")");
        }
        size_t sep = r.ap_id.find("::");
        r.dynamic = sep != std::string::npos;
        r.base = p->texts.keep(std::string_view(r.ap_id).substr(0, sep));
        r.phys_id = p->texts.keep(get_text(a, "phys_id", where));
        r.ap_class = p->texts.keep(get_text(a, "class", where));
        r.type = p->texts.keep(get_text(a, "type", where));
        r.info = p->texts.keep(get_text(a, "info", where));
        r.r_state = get_state(a, "r_state", where,
                              {{"empty", RSTATE_EMPTY},
                               {"disconnected", RSTATE_DISCONNECTED},
                               {"connected", RSTATE_CONNECTED}},
                              RSTATE_EMPTY);
        r.o_state =
            get_state(a, "o_state", where,
                      {{"unconfigured", OSTATE_UNCONFIGURED}, {"configured", OSTATE_CONFIGURED}},
                      OSTATE_UNCONFIGURED);
        r.condition = get_state(a, "condition", where,
                                {{"unknown", COND_UNKNOWN},
                                 {"ok", COND_OK},
                                 {"failing", COND_FAILING},
                                 {"failed", COND_FAILED},
                                 {"unusable", COND_UNUSABLE}},
                                COND_UNKNOWN);
        if (a.contains("busy")) {
            const json &b = a["busy"];
            if (b.is_boolean()) {
                r.busy = b.get<bool>() ? 1 : 0;
            } else {
                r.busy = get_int(a, "busy", where, 0);
            }
        }
        r.status_time = get_int(a, "status_time", where, 0);
        r.sort_order = get_int(a, "sort_order", where, static_cast<int>(i));
        if (a.contains("domain") && !a["domain"].is_null()) {
            r.domain = get_int(a, "domain", where, 0);
            r.has_domain = true;
            if (find_domain(*p, r.domain) == nullptr) {
                fail(at(where, "domain"), "no domain " + std::to_string(r.domain));
            }
        }
        if (a.contains("board_id")) {
            if (r.dynamic)
                fail(at(where, "board_id"), "a dynamic component is no board");
            r.board_id = get_int(a, "board_id", where, 0);
            r.is_board = true;
            if (!board_ids.insert(r.board_id).second) {
                fail(at(where, "board_id"), "board id used twice");
            }
        }
        r.blacklisted = get_bool(a, "blacklisted", where, false);
        if (a.contains("power")) {
            std::string pw = get_text(a, "power", where);
            if (pw != "on" && pw != "off")
                fail(at(where, "power"), "must be \"on\" or \"off\"");
            r.power_on = pw == "on";
        }
        p->aps.push_back(std::move(r));
        ap_ids.add(&p->aps.back());
    }
    // A dynamic component belongs to the domain of its base record.
    settle_component_domains(p, ap_ids);
}

void read_faults(const json &root, platform *p) {
    const json &arr = get_array(root, "faults");
    for (size_t i = 0; i < arr.size(); i++) {
        std::string where = "faults[" + std::to_string(i) + "]";
        const json &f = arr[i];
        if (!f.is_object())
            fail(where, "must be an object");
        only_keys(f, where, {"call", "ap_id", "status", "detail", "messages"});
        fault_rec r;
        if (!f.contains("call"))
            fail(where, "has no call");
        r.call = get_text(f, "call", where);
        bool known = false;
        for (std::string_view c : fault_calls)
            known = known || r.call == c;
        if (!known)
            fail(at(where, "call"), "no outside call \"" + r.call + "\"");
        if (f.contains("ap_id") && !f["ap_id"].is_null()) {
            r.ap_id = get_text(f, "ap_id", where);
            r.has_ap_id = true;
        }
        if (!f.contains("status"))
            fail(where, "has no status");
        const json &st = f["status"];
        if (st.is_string()) {
            r.status = drcmd_code(st.get<std::string>());
            if (r.status < 0)
                fail(at(where, "status"), "no code " + st.get<std::string>());
        } else {
            r.status = get_int(f, "status", where, 0);
        }
        if (f.contains("detail") && !f["detail"].is_null()) {
            r.detail = get_text(f, "detail", where);
            r.has_detail = true;
        }
        if (f.contains("messages")) {
            const json &m = f["messages"];
            if (!m.is_array())
                fail(at(where, "messages"), "must be an array of texts");
            for (const json &t : m) {
                if (!t.is_string())
                    fail(at(where, "messages"), "must be an array of texts");
                r.messages.push_back(t.get<std::string>());
            }
        }
        p->faults.push_back(std::move(r));
    }
}

// nlohmann's texts start with "[json.exception.parse_error.101] "; the rest names the place.
std::string parse_problem(const std::exception &e) {
    std::string w = e.what();
    size_t close = w.find("] ");
    if (w.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
        w = w.substr(close + 2);
    return w;
}

bool reload(load_state &s) {
    std::string text, why;
    platform p;
    bool ok = false;
    try {
        ok = read_whole(s.path, &text, &why) && parse_platform(text, &p, &why);
    } catch (const std::bad_alloc &) {
        // A file too large for memory is as unusable as a broken one, and is said to be.
        why = "out of memory while loading";
    }
    if (!ok) {
        report_broken(why);
        return false;
    }
    s.plat = std::move(p);
    return true;
}

// A reading run takes the file straight into records. Whatever that way leaves alone (a
// problem of any kind, or a form such as a key given twice) is read again as a tree, which
// judges it and names the problem.
bool load_once(load_state &s) {
    platform p;
    if (read_records(s.path, &p)) {
        s.plat = std::move(p);
        return true;
    }
    return reload(s);
}

}  // namespace

bool parse_platform(std::string_view text, platform *out, std::string *why) {
    try {
        out->doc = json::parse(text.begin(), text.end());
    } catch (const json::exception &e) {
        // Not only syntax errors: a number too large for a double is out_of_range.
        *why = parse_problem(e);
        return false;
    }
    return check_platform(out->doc, out, why);
}

bool check_platform(const json &root, platform *out, std::string *why) {
    try {
        if (!root.is_object())
            fail("the file", "must hold one JSON object");
        only_keys(root, "the file", {"version", "domains", "attachment_points", "faults"});
        if (!root.contains("version"))
            fail("version", "missing");
        if (!root["version"].is_number_integer() || root["version"].get<int64_t>() != 1) {
            fail("version", "must be 1");
        }
        read_domains(root, out);
        read_aps(root, out);
        read_faults(root, out);
    } catch (const schema_error &e) {
        *why = e.text;
        return false;
    }
    return true;
}

int ensure_loaded() {
    load_state &s = ls();
    if (s.tried)
        return s.broken ? STATUS_BROKEN_PLATFORM : 0;
    s.tried = true;
    std::string why;
    if (!resolve_path(&s.path, &s.is_default, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    s.path = follow_links(s.path);
    struct stat st {};
    if (s.is_default && stat(s.path.c_str(), &st) != 0 && errno == ENOENT &&
        !create_demo(s.path, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    return load_once(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

platform &loaded() {
    return ls().plat;
}

std::string platform_file_path() {
    load_state &s = ls();
    if (s.tried)
        return s.path;
    std::string path, why;
    bool is_default = false;
    return resolve_path(&path, &is_default, &why) ? follow_links(path) : "";
}

namespace {

bool in_group(gid_t gid) {
    if (gid == getegid())
        return true;
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    n = getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// Whether this run may replace the file: it may write it (renaming needs only the folder's
// permission, the file's own must count as well), can keep its group, and the file has one
// name, since a new file in its place would split its hard links.
int check_replaceable(const std::string &path, std::string *why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;  // the write-back reports it
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        *why = text_f(tr("%s: no permission to write the platform file"), path.c_str());
        return ST_NO_PRIVILEGE;
    }
    if (geteuid() != 0 && !in_group(st.st_gid)) {
        *why = text_f(tr("%s: the platform file belongs to group %u, of which this user is no "
                         "member, so a new file in its place could not keep that group"),
                      path.c_str(), static_cast<unsigned>(st.st_gid));
        return ST_NO_PRIVILEGE;
    }
    if (st.st_nlink > 1) {
        *why = text_f(tr("%s: the file has %lu names (hard links), and replacing it would "
                         "split them; give it one name (other names may be symbolic links to "
                         "it)"),
                      path.c_str(), static_cast<unsigned long>(st.st_nlink));
        return ST_FAILED;
    }
    return 0;
}

}  // namespace

change_session::change_session(std::string *why) {
    status_ = ensure_loaded();
    if (status_ != 0)
        return;
    const std::string &path = ls().path;
    // Checked before the lock, so that a run that may not change the file does not wait for
    // it, and again inside it, where the file is the one that will be replaced.
    status_ = check_replaceable(path, why);
    if (status_ != 0)
        return;
    fd_ = lock_file(path, &status_, why);
    if (fd_ < 0) {
        if (status_ == ST_TIMEOUT)
            *why = path + ": " + *why;
        return;
    }
    if (!reload(ls())) {
        status_ = STATUS_BROKEN_PLATFORM;
        return;
    }
    status_ = check_replaceable(path, why);
}

change_session::~change_session() {
    if (fd_ >= 0)
        close(fd_);
}

int change_session::save(std::string *why) {
    load_state &s = ls();
    std::string text = s.plat.doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // The records are rebuilt from what will be written, so that derived values (the domain
    // of a board's components) follow the change; a text that would not load again is
    // never written, so no change can leave the file unusable.
    platform fresh;
    std::string problem;
    bool ok = parse_platform(text, &fresh, &problem);
    if (!ok) {
        *why = s.path + ": the change would leave the file unusable: " + problem;
    } else if (!write_atomic(s.path, text, why)) {
        *why = s.path + ": " + *why;
        ok = false;
    }
    if (!ok) {
        // What was changed in memory was not saved: read the file again on the next change.
        reload(s);
        return ST_FAILED;
    }
    s.plat = std::move(fresh);
    return 0;
}

}  // namespace sim

#ifdef TOLVANE_SIM_TEST_HOOKS

extern "C" void tolvane_sim_reset(void) {
    delete sim::g_load;
    sim::g_load = nullptr;
    sim::trace_reset();
    sim::forget_board_lists();
}

extern "C" int tolvane_sim_load_platform(const char *path) {
    tolvane_sim_reset();
    return sim::guarded([&] {
        sim::load_state &s = sim::ls();
        s.tried = true;
        s.path = path != nullptr ? path : "";
        if (s.path.empty()) {
            sim::report_broken("no platform file named");
            return sim::STATUS_BROKEN_PLATFORM;
        }
        s.path = sim::follow_links(s.path);
        return sim::load_once(s) ? 0 : sim::STATUS_BROKEN_PLATFORM;
    });
}

extern "C" int tolvane_sim_board_lists_outstanding(void) {
    return sim::board_lists_outstanding();
}

#endif
