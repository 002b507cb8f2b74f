// SPDX-License-Identifier: Apache-2.0
// The queue for the platform file's lock, kept in the lock file with locks of open file
// descriptions, whose write locks only a descriptor open for writing can take.
//
// The lock file holds the holder's process id (bytes 0 to 11, a decimal and a newline) and
// the next ticket (bytes 12 to 32). Byte 0 is the gate, held a moment to take a ticket; the
// waiter with ticket t holds byte queue_base + t from then on, and has the lock once it
// holds the range from queue_base - 1 to it, which the kernel grants only when every
// earlier waiter has had the lock and let it go, given up or died. The byte before the
// tickets is in every holder's range, so that two holders never meet, whatever the tickets.
//
// Waiting blocks on inotify between tries: every lock let go comes with a close of the
// file (the gate's descriptor, the holder's, or all of a process that dies).
#include "lock_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "file_layer.h"
#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

constexpr off_t queue_base = off_t(1) << 40;
constexpr off_t holder_at = 0;
constexpr size_t holder_width = 12;
constexpr off_t ticket_at = 12;
constexpr size_t ticket_width = 21;
// Far below where the tickets' bytes would leave the file offsets; a count beyond it starts
// again, which costs only the order of those waiting then.
constexpr long long ticket_limit = 1LL << 60;

// How long a change waits for the lock before it gives up, and after how long a wait is
// announced at a terminal (ordinary contention between scripts stays silent).
constexpr long lock_wait_limit_ms = 60 * 1000;
constexpr long lock_wait_notice_ms = 3 * 1000;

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

// A write lock of the file's description on len bytes from start, without waiting: 0,
// EAGAIN while another description holds one of them, else the error.
int try_write_lock(int fd, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return 0;
        if (errno != EINTR)
            return errno == EACCES ? EAGAIN : errno;
    }
}

// The process's one inotify instance, made at its first wait and kept: closing one waits
// until the kernel has let go of its watches, which can take long on a busy system.
int inotify_instance() {
    static const int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    return in;
}

void drain(int in) {
    char events[4096];
    while (read(in, events, sizeof events) > 0) {
    }
}

// Wakes a waiter when the file (or folder) open as fd is closed by anyone or loses a name.
// Without inotify, or /proc to name the very file, it sleeps a short while instead; the
// order of the queue does not depend on how waiters wake.
class release_watch {
  public:
    explicit release_watch(int fd) : in_(inotify_instance()) {
        if (in_ < 0)
            return;
        drain(in_);  // what earlier waits left
        char name[48];
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
        const uint32_t events = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB | IN_DELETE_SELF;
        watch_ = inotify_add_watch(in_, name, events);
        if (watch_ < 0)
            in_ = -1;
    }
    ~release_watch() {
        if (watch_ >= 0)
            inotify_rm_watch(in_, watch_);
    }
    release_watch(const release_watch &) = delete;
    release_watch &operator=(const release_watch &) = delete;

    // Blocks until something was let go or ms have passed. A process that dies closes its
    // files a moment before the kernel lets its locks go, so for a while after a close
    // the waiter also tries again on its own, ever less often.
    void wait(long ms) {
        if (in_ < 0) {
            sleep_ms(std::min(ms, pause_));
            pause_ = std::min(pause_ * 2, 20L);
            return;
        }
        if (after_close_ > 0)
            ms = std::min(ms, after_close_);
        struct pollfd p = {in_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min(ms, static_cast<long>(INT_MAX)))) <= 0) {
            after_close_ = after_close_ >= 512 ? 0 : after_close_ * 2;
            return;
        }
        drain(in_);
        after_close_ = 1;
    }

  private:
    int in_ = -1;
    int watch_ = -1;
    long pause_ = 1;
    long after_close_ = 0;
};

// The process whose id the holder wrote into the lock file, as a message names it.
std::string holder_of(int fd) {
    char buf[holder_width + 1] = {};
    long pid = 0;
    if (pread(fd, buf, holder_width, holder_at) > 0)
        pid = std::strtol(buf, nullptr, 10);
    if (pid <= 0 || pid > INT_MAX || pid == getpid() ||
        (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return tr("another process");
    std::string name;
    if (FILE *comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, comm) != nullptr)
            name = line;
        std::fclose(comm);
    }
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    // A process names itself: nothing of it may act on the terminal.
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    if (name.empty()) {
        // TRANSLATORS: the process id.
        return text_f(tr("process %ld"), pid);
    }
    // TRANSLATORS: the process id, then the process's name.
    return text_f(tr("process %ld (%s)"), pid, name.c_str());
}

// Tries try_once (0: taken, EAGAIN: busy, else an error) until it takes the lock or the wait
// runs out (ETIMEDOUT), blocked between tries until something of fd is let go; a long wait
// at a terminal is announced, naming the holder (holder()).
template <typename Try, typename Holder>
int wait_until_taken(int fd, lock_wait *w, Try try_once, Holder holder) {
    // A lock that is free is taken without a watch: the kernel's letting go of one at exit
    // costs more than all the rest of a small change.
    if (const int e = try_once(); e != EAGAIN)
        return e;
    release_watch watch(fd);  // set before the next try, so that no release after it goes unseen
    for (;;) {
        const int e = try_once();
        if (e != EAGAIN)
            return e;
        const long waited = now_ms() - w->start;
        if (waited >= w->limit)
            return ETIMEDOUT;
        long next = w->limit - waited;
        if (w->terminal && !w->announced) {
            if (waited >= w->notice) {
                w->announced = true;
                // TRANSLATORS: the platform file, then who holds its lock ("process 4711
                // (tolvane)" or "another process").
                const std::string text = text_f(tr("waiting for the lock of %s, held by %s"),
                                                w->path.c_str(), holder().c_str());
                report_line({text});
            } else {
                next = std::min(next, w->notice - waited);
            }
        }
        watch.wait(next);
    }
}

void wait_failed(int e, const std::string &what, const std::string &holder, const lock_wait &w,
                 int *status, std::string *why) {
    if (e == ETIMEDOUT) {
        *status = ST_TIMEOUT;
        // Whole seconds, rounded up: the wait never reads shorter than it was.
        const long seconds = (w.limit + 999) / 1000;
        // The status says that it timed out; this says where and for whom.
        *why =
            // TRANSLATORS: the lock file (or the folder locked), who holds it ("process 4711
            // (tolvane)" or "another process"), then the seconds waited.
            text_f(trn("%s is held by %s; waited %ld second",
                       "%s is held by %s; waited %ld seconds", static_cast<unsigned long>(seconds)),
                   what.c_str(), holder.c_str(), seconds);
    } else {
        *status = ST_FAILED;
        // TRANSLATORS: the lock file or the platform file's folder, then the system's error
        // text.
        *why = text_f(tr("cannot lock %s: %s"), what.c_str(), std::strerror(e));
    }
}

bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Under the gate: the next ticket, its byte held. A ticket found held (a count lost or
// written over) is passed over. 0 or the error of the lock.
int next_ticket(int fd, long long *ticket) {
    char buf[ticket_width + 1] = {};
    long long t = 0;
    if (pread(fd, buf, ticket_width, ticket_at) > 0) {
        char *end = nullptr;
        t = std::strtoll(buf, &end, 10);
        if (end == buf || t < 0 || t >= ticket_limit)
            t = 0;
    }
    int e = 0;
    while ((e = try_write_lock(fd, queue_base + t, 1)) == EAGAIN && t < ticket_limit)
        t++;
    if (e != 0)
        return e;
    *ticket = t;
    // Best effort: a count not written costs only the order of those after.
    char out[ticket_width + 1];
    std::snprintf(out, sizeof out, "%020lld\n", t + 1);
    if (pwrite(fd, out, ticket_width, ticket_at) < 0) {
    }
    return 0;
}

// Takes a ticket through a second description of the lock file, whose close lets the gate
// go and wakes those waiting for it.
queued take_ticket(int fd, const std::string &lock, lock_wait *w, long long *ticket, int *status,
                   std::string *why) {
    int gate = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (gate < 0 && errno != ENOENT) {
        *status = ST_FAILED;
        *why = text_f(tr("cannot open lock file %s: %s"), lock.c_str(), std::strerror(errno));
        return queued::failed;
    }
    if (gate < 0 || !same_file(fd, gate)) {
        if (gate >= 0)
            close(gate);
        return queued::replaced;
    }
    int e = wait_until_taken(
        gate, w,
        [&] {
            const int r = try_write_lock(gate, 0, 1);
            if (r == EAGAIN)
                stall_point("lock-busy");
            return r;
        },
        [&] { return holder_of(fd); });
    if (e == 0)
        e = next_ticket(fd, ticket);
    const std::string holder = e == ETIMEDOUT ? holder_of(fd) : "";
    let_go_lock_file(gate);
    if (e == 0)
        return queued::held;
    wait_failed(e, lock, holder, *w, status, why);
    return queued::failed;
}

}  // namespace

void let_go_lock_file(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
    close(fd);
}

void let_go_folder(int folder) {
    while (flock(folder, LOCK_UN) != 0 && errno == EINTR) {
    }
    close(folder);
}

lock_wait start_lock_wait(const std::string &path) {
    lock_wait w;
    w.path = path;
    // In test builds only, TOLVANE_SIM_TEST_LOCK_WAIT shortens the limit to that many
    // milliseconds (the notice comes at the same share of it).
    const long test = test_lock_wait_ms();
    w.limit = test > 0 ? test : lock_wait_limit_ms;
    w.notice = w.limit * lock_wait_notice_ms / lock_wait_limit_ms;
    w.start = now_ms();
    w.terminal = isatty(STDERR_FILENO) != 0;
    return w;
}

queued queue_for_lock(int fd, const std::string &lock, lock_wait *w, int *status,
                      std::string *why) {
    long long ticket = 0;
    const queued q = take_ticket(fd, lock, w, &ticket, status, why);
    if (q != queued::held)
        return q;
    const int e = wait_until_taken(
        fd, w,
        [&] {
            const int r = try_write_lock(fd, queue_base - 1, static_cast<off_t>(ticket) + 1);
            if (r == EAGAIN)
                stall_point("lock-busy");
            return r;
        },
        [&] { return holder_of(fd); });
    if (e != 0) {
        wait_failed(e, lock, holder_of(fd), *w, status, why);
        return queued::failed;
    }
    // Fixed width, so that no earlier holder's digits are left behind it.
    char pid[holder_width + 1];
    std::snprintf(pid, sizeof pid, "%11ld\n", static_cast<long>(getpid()));
    if (pwrite(fd, pid, holder_width, holder_at) < 0) {
        // Only a message of a waiter that gives up would name the holder less well.
    }
    return queued::held;
}

bool wait_for_folder(int folder, const std::string &dir, lock_wait *w, int *status,
                     std::string *why) {
    const int e = wait_until_taken(
        folder, w,
        [&] {
            int r = 0;
            do {
                r = flock(folder, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            } while (r == EINTR);
            if (r == EWOULDBLOCK)
                r = EAGAIN;
            if (r == EAGAIN)
                stall_point("lock-busy");
            return r;
        },
        [] { return std::string(tr("another process")); });
    if (e == 0)
        return true;
    wait_failed(e, dir, tr("another process"), *w, status, why);
    return false;
}

}  // namespace sim
