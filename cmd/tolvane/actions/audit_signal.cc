// SPDX-License-Identifier: Apache-2.0
// Audit signals: what a handler sends, and the handler, which makes only calls that are
// safe there.
#include "audit_signal.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "log_client.h"

const std::array<int, AUDIT_SIGNAL_COUNT> audit_signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

namespace {

// Read by the handlers; changed only while the signals are held back.
signal_records current;
std::string failure_text;
volatile sig_atomic_t finished = 0;
volatile sig_atomic_t failure_said = 0;

struct sigaction former[AUDIT_SIGNAL_COUNT];
bool taken[AUDIT_SIGNAL_COUNT];

sigset_t signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : audit_signals)
        sigaddset(&set, s);
    return set;
}

void send_from_handler(const std::string &bytes) {
    if (log_send(bytes.data(), bytes.size()) != EAGAIN || failure_said || failure_text.empty())
        return;
    failure_said = 1;
    ssize_t written = write(STDERR_FILENO, failure_text.data(), failure_text.size());
    (void)written;
}

// Sends what is ready, once, and ends the run by the signal's default action as soon as
// the handler returns (the signal is held back until then).
void on_end_signal(int sig) {
    int saved_errno = errno;
    if (!finished) {
        finished = 1;
        send_from_handler(current.held);
        for (int i = 0; i < AUDIT_SIGNAL_COUNT; i++) {
            if (audit_signals[i] == sig)
                send_from_handler(current.results[i]);
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
    errno = saved_errno;
}

}  // namespace

void install_signal_records(std::string failure_line) {
    signals_held held;
    failure_text = std::move(failure_line);
    finished = 0;
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    action.sa_mask = signal_set();
    for (int i = 0; i < AUDIT_SIGNAL_COUNT; i++) {
        taken[i] = false;
        // A signal the run was started to ignore (nohup, a background job) stays ignored.
        if (sigaction(audit_signals[i], nullptr, &former[i]) != 0 ||
            former[i].sa_handler == SIG_IGN)
            continue;
        taken[i] = sigaction(audit_signals[i], &action, nullptr) == 0;
    }
}

void set_signal_records(signal_records records) {
    signals_held held;
    std::swap(current, records);
}

void finish_signal_records() {
    finished = 1;
    for (int i = 0; i < AUDIT_SIGNAL_COUNT; i++) {
        if (taken[i])
            sigaction(audit_signals[i], &former[i], nullptr);
        taken[i] = false;
    }
}

bool log_failure_said() {
    return failure_said != 0;
}

void mark_log_failure_said() {
    failure_said = 1;
}

signals_held::signals_held() {
    sigset_t set = signal_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

signals_held::~signals_held() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
