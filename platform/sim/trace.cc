// The trace of the simulated platform: one JSON object per line for every outside call.
//
// Order: a call's own line is written when the call returns (it holds the result), so the
// callback lines of a call ("confirm", "message") stand just before the line of that call.
// The file is opened once, with O_APPEND, and each line goes out in one write, so that the
// lines of processes that share a trace never interleave. At exit the "exit" event counts
// the board lists still outstanding.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim_platform.h"

namespace sim {

namespace {

// Plain values only: the exit handler may run after static destructors.
bool g_checked = false;
int g_fd = -1;

void open_trace() {
    if (g_checked)
        return;
    g_checked = true;
    const char *path = std::getenv("TOLVANE_SIM_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    g_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void write_exit_event() {
    trace_call([](json &line) {
        line["event"] = "exit";
        line["board_lists_outstanding"] = board_lists_outstanding();
    });
}

// Registered when the library is loaded, so that a run that makes no call still ends its
// trace with the exit event.
const bool g_registered = std::atexit(write_exit_event) == 0;

}  // namespace

bool trace_on() {
    open_trace();
    return g_fd >= 0;
}

void trace_write(const json &line) {
    if (!trace_on())
        return;
    std::string text;
    try {
        text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return;
    }
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(g_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

json text_json(const char *s) {
    return s == nullptr ? json(nullptr) : json(std::string(s));
}

json texts_json(int count, char *const *v) {
    if (v == nullptr)
        return nullptr;
    json arr = json::array();
    for (int i = 0; i < count; i++)
        arr.push_back(text_json(v[i]));
    return arr;
}

void trace_reset() {
    if (g_fd >= 0)
        close(g_fd);
    g_fd = -1;
    g_checked = false;
    (void)g_registered;
}

}  // namespace sim
