// SPDX-License-Identifier: Apache-2.0
// The trace: one JSON object per line for every outside call, written when the call returns
// (so a call's callback lines stand just before it), and the "exit" event. Opened once with
// O_APPEND, each line in one write, so the lines of processes sharing a trace never mix. It
// never holds up the run: opened and written without blocking, and dropped (with one
// warning) where it cannot be written at once, would write into the platform's own files,
// or is named through a link another user may have planted in a shared folder.
#include "trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board_lists.h"
#include "file_path.h"
#include "platform_load.h"
#include "sim_text.h"

namespace sim {

using json = nlohmann::ordered_json;

namespace {

// Plain values only: the exit handler may run after static destructors.
bool g_checked = false;
int g_fd = -1;
char *g_path = nullptr;  // the trace's path while it is open, for the warning

void warn(const char *path, const char *problem) {
    report_line({path, problem});
}

bool same_file(const struct stat &a, const char *path, bool follow) {
    struct stat b {};
    int got = follow ? stat(path, &b) : lstat(path, &b);
    return got == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Which of the platform's own files the open trace is, if any.
const char *platform_file_named(int fd) {
    struct stat st {};
    std::string platform = platform_file_path();
    if (platform.empty() || fstat(fd, &st) != 0)
        return nullptr;
    if (same_file(st, platform.c_str(), true))
        return tr("the trace file is the platform file; tracing is skipped");
    if (same_file(st, (platform + ".lock").c_str(), false))
        return tr("the trace file is the platform's lock file; tracing is skipped");
    return nullptr;
}

// A link another user may have planted: in a sticky folder others may write, of neither the
// caller, root nor the folder's owner (the kernel's rule for such links, where asked).
bool planted_link(const std::string &link, const struct stat &st) {
    struct stat dir {};
    if (stat(folder_of(link).c_str(), &dir) != 0)
        return false;
    bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && st.st_uid != geteuid() && st.st_uid != 0 && st.st_uid != dir.st_uid;
}

// Whether the link at path, or one it leads to, is a planted link.
bool leads_through_planted_link(const char *path, const struct stat &first) {
    std::string p = path;
    struct stat st = first;
    for (int hops = 0; hops < 40 && S_ISLNK(st.st_mode); hops++) {
        if (planted_link(p, st))
            return true;
        p = link_target(p);
        if (p.empty() || lstat(p.c_str(), &st) != 0)
            return false;  // left for opening to report (a name such as "pipe:[7]" included)
    }
    return false;
}

bool same_entry(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid;
}

// Opens the trace, a final link only once it is known not to be planted: a name that is no
// link is opened without following one, and a link must still be the one checked once open,
// so that a swap in between is caught (and tried again). -1 with errno, or *planted.
int open_trace_file(const char *path, int flags, bool *made, bool *planted) {
    for (int tries = 0; tries < 3; tries++) {
        struct stat named {};
        if (lstat(path, &named) != 0) {
            if (errno != ENOENT)
                return open(path, flags);  // for the error
            int fd = open(path, flags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST)
                continue;
            *made = fd >= 0;
            return fd;
        }
        if (!S_ISLNK(named.st_mode)) {
            int fd = open(path, flags | O_NOFOLLOW);
            if (fd < 0 && errno == ELOOP)
                continue;
            return fd;
        }
        if (leads_through_planted_link(path, named)) {
            *planted = true;
            return -1;
        }
        int fd = open(path, flags);
        struct stat again {};
        if (fd < 0 || (lstat(path, &again) == 0 && same_entry(named, again)))
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void open_trace() {
    if (g_checked)
        return;
    g_checked = true;
    const char *path = std::getenv("TOLVANE_SIM_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    // Without blocking: a FIFO that nobody reads would hold the run forever (ENXIO instead).
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool made = false;
    bool planted = false;
    int fd = open_trace_file(path, flags, &made, &planted);
    if (planted) {
        warn(path, tr("the trace file is a symbolic link of another user in a sticky folder "
                      "others may write; tracing is skipped"));
        return;
    }
    if (fd < 0) {
        if (errno == ENXIO)
            warn(path, tr("the trace cannot be written without waiting; tracing stops"));
        return;
    }
    if (const char *problem = platform_file_named(fd)) {
        warn(path, problem);
        close(fd);
        if (made)
            unlink(path);  // a lock file made here would not be the platform's own
        return;
    }
    g_fd = fd;
    g_path = strdup(path);
}

void write_exit_event() {
    trace_line({trace_view("event", "exit"),
                trace_int("board_lists_outstanding", board_lists_outstanding())});
}

// Registered at load, so that a run that makes no call still ends with the exit event.
[[maybe_unused]] const bool g_registered = std::atexit(write_exit_event) == 0;

json text_json(const char *s) {
    return s == nullptr ? json(nullptr) : json(std::string(s));
}

json field_json(const trace_field &f) {
    json texts = json::array();
    switch (f.kind) {
        case trace_field::number:
            return f.n;
        case trace_field::c_text:
            return text_json(f.text);
        case trace_field::view:
            return std::string(f.text, f.size);
        case trace_field::c_texts:
            for (int i = 0; f.texts != nullptr && i < f.count; i++)
                texts.push_back(text_json(f.texts[i]));
            return f.texts == nullptr ? json(nullptr) : texts;
        case trace_field::strings:
            return f.all == nullptr ? json(nullptr) : json(*f.all);
        case trace_field::skip:
            break;
    }
    return nullptr;
}

// Writes the line in one write, so that the lines of processes sharing a trace never mix.
void write_line(const json &line) {
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(g_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A reader that does not keep up: the rest of the trace is dropped, not waited for.
            warn(g_path != nullptr ? g_path : "(trace)",
                 tr("the trace cannot be written without waiting; tracing stops"));
            trace_reset();
            g_checked = true;
            return;
        }
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

bool trace_on() {
    open_trace();
    return g_fd >= 0;
}

void trace_line(std::initializer_list<trace_field> fields, const char *call) noexcept {
    if (!trace_on())
        return;
    try {
        json line = json::object();
        if (call != nullptr)
            line["call"] = call;
        for (const trace_field &f : fields) {
            if (f.kind != trace_field::skip)
                line[f.key] = field_json(f);
        }
        write_line(line);
    } catch (...) {
    }
}

void trace_reset() {
    if (g_fd >= 0)
        close(g_fd);
    g_fd = -1;
    std::free(g_path);
    g_path = nullptr;
    g_checked = false;
}

}  // namespace sim
