// SPDX-License-Identifier: Apache-2.0
// Audit: what a run has done so far, the records it writes, and the result record made ready
// for a signal before each request that can change the hardware.
#include "audit.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "audit_signal.h"
#include "report.h"

namespace {

// The run being audited (null: this run writes no record) and what it has written.
const cmd_options *audited = nullptr;
int given_confirm_mode = CONFIRM_INTERACTIVE;
bool request_written = false;
const char *journal_path = JOURNAL_SOCKET;
const char *syslog_path = SYSLOG_SOCKET;

// Who runs the tool, found once for all the records of the run.
struct identity_texts {
    std::string user;
    std::string sudo_user;
    bool has_sudo_user = false;
    std::string tty;
    audit_identity who{};
};
identity_texts identity;

// A failed request whose change record waits for the text its report gives the status: a
// second lookup of the text would be a call of the library of its own.
struct pending_change {
    bool waiting = false;
    std::string call;
    std::vector<std::string> ap_ids;
    int status = 0;
    bool answered_no = false;
    bool carries_timing = false;
};
pending_change pending;

// What the result record tells of the run beyond its status.
struct run_facts {
    const char *in_flight = nullptr;  // the request that can change the hardware, while sent
    bool in_flight_timing = false;    // it carries -T and -r
    bool in_flight_declined = false;  // a question of it was answered no
    bool answered_no = false;         // some question of the run was
    bool last_call_declined = false;  // the last request returned after a declined question
    int last_call_status = 0;
    bool refused = false;
    std::string dropped;  // NUL between the boards
    bool has_domain_state = false;
    int domain_state = 0;
};
run_facts facts;

void find_identity() {
    uid_t uid = getuid();
    const passwd *pw = getpwuid(uid);
    identity.user = pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "unknown";
    // Only root's environment holds a SUDO_USER that sudo set, or root itself: any other
    // user could name anyone there.
    const char *sudo_user = uid == 0 ? std::getenv("SUDO_USER") : nullptr;
    identity.has_sudo_user = sudo_user != nullptr;
    identity.sudo_user = sudo_user != nullptr ? sudo_user : "";
    char tty[256];
    identity.tty = ttyname_r(STDIN_FILENO, tty, sizeof tty) == 0 ? tty : "none";
    audit_identity &who = identity.who;
    who.user = identity.user.c_str();
    who.uid = uid;
    who.sudo_user = identity.has_sudo_user ? identity.sudo_user.c_str() : nullptr;
    who.tty = identity.tty.c_str();
    who.has_login_uid = read_login_uid(LOGIN_UID_PATH, &who.login_uid);
}

// The text of a failed status: that of the report just made, else the library's.
const char *status_text_of(int status) {
    if (status == 0)
        return "success";
    const char *text = reported_status_text(status);
    if (text == nullptr)
        text = rconfig_strerror(status);
    return text != nullptr ? text : "configuration administration unknown error";
}

log_entry entry_of(audit_event event, const audit_call *call, const audit_outcome *outcome) {
    return audit_entry(event, audited, given_confirm_mode, identity.who, call, outcome);
}

void write_failure(FILE *out, int err) {
    // TRANSLATORS: the command name (tolvane), then the system's error text.
    print_message(out, N_("%1$s: the audit record could not be written: %2$s\n"), cmdname,
                  std::strerror(err));
}

// Says once, at the first record that a listening log could not take, that it is lost.
void note_failure(int err) {
    if (err == 0 || log_failure_said())
        return;
    mark_log_failure_said();
    flush_stdout();
    write_failure(stderr, err);
}

// The same line, ready for a handler to write.
std::string failure_line(int err) {
    char *text = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr)
        return "";
    write_failure(out, err);
    std::fclose(out);
    std::string line(text != nullptr ? text : "", size);
    std::free(text);
    return line;
}

void send_entry(const log_entry &entry) {
    std::string bytes = log_bytes(entry);
    int err = 0;
    {
        signals_held held;
        err = log_send(bytes.data(), bytes.size());
    }
    note_failure(err);
}

void write_event(audit_event event, const audit_call *call, const audit_outcome *outcome) {
    send_entry(entry_of(event, call, outcome));
}

// The pending change record with the text where it is known: from its report, or none yet.
log_entry pending_entry(const char *status_text) {
    std::vector<char *> ids;
    for (std::string &id : pending.ap_ids)
        ids.push_back(id.data());
    audit_call call{pending.call.c_str(), static_cast<int>(ids.size()), ids.data(),
                    pending.carries_timing};
    audit_outcome outcome{true, pending.status, status_text, false, 0};
    outcome.answered_no = outcome.ended_by_no = pending.answered_no;
    return entry_of(AUDIT_CHANGE, &call, &outcome);
}

void write_pending_change() {
    if (!pending.waiting)
        return;
    pending.waiting = false;
    send_entry(pending_entry(status_text_of(pending.status)));
}

audit_outcome result_outcome(bool has_status, int status, int exit_status) {
    audit_outcome outcome{has_status, status, has_status ? status_text_of(status) : nullptr, true,
                          exit_status};
    outcome.answered_no = facts.answered_no;
    outcome.ended_by_no =
        has_status && status != 0 && facts.last_call_declined && status == facts.last_call_status;
    outcome.ended_by_refusal = has_status && facts.refused && status == STATUS_NOT_PERMITTED;
    outcome.dropped = facts.dropped;
    outcome.has_domain_state = facts.has_domain_state;
    outcome.domain_state = facts.domain_state;
    return outcome;
}

// What a signal sends from now on: a change record still held back (with the text of its
// report where that was made), and for each signal the result of a run it ends, the request
// in flight named.
void prepare_for_signals() {
    signal_records records;
    if (pending.waiting)
        records.held = log_bytes(pending_entry(reported_status_text(pending.status)));
    for (int i = 0; i < AUDIT_SIGNAL_COUNT; i++) {
        audit_outcome outcome{false, 0, nullptr, true, 128 + audit_signals[i]};
        outcome.answered_no = facts.answered_no;
        outcome.dropped = facts.dropped;
        outcome.signal = audit_signals[i];
        outcome.interrupted = facts.in_flight;
        records.results[i] = log_bytes(entry_of(AUDIT_RESULT, nullptr, &outcome));
    }
    set_signal_records(std::move(records));
}

bool recording() {
    return audited != nullptr && request_written;
}

}  // namespace

void audit_log_paths(const char *journal, const char *syslog) {
    journal_path = journal;
    syslog_path = syslog;
}

bool read_login_uid(const char *path, unsigned long *uid) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char text[32];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    bool number = errno == 0 && end != text && text[0] >= '0' && text[0] <= '9' &&
                  (*end == '\0' || *end == '\n');
    // The kernel shows (uid_t)-1 for a process no login set one for.
    if (!number || value == 4294967295UL)
        return false;
    *uid = value;
    return true;
}

void audit_begin(const cmd_options *opts) {
    audited = opts;
    given_confirm_mode = opts->confirm_mode;
    request_written = false;
    pending.waiting = false;
    facts = run_facts{};
}

void audit_request() {
    if (audited == nullptr || request_written)
        return;
    request_written = true;
    find_identity();
    log_connect(journal_path, syslog_path, LOG_WAIT_BUDGET_MS);
    // Held back until the request record is sent, so that no result comes before it.
    signals_held held;
    install_signal_records(failure_line(EAGAIN));
    prepare_for_signals();
    write_event(AUDIT_REQUEST, nullptr, nullptr);
}

void audit_before_call(const char *call, bool carries_timing) {
    if (!recording())
        return;
    signals_held held;
    // A failed request's record that its report has given the text waits no longer.
    if (pending.waiting && reported_status_text(pending.status) != nullptr)
        write_pending_change();
    facts.in_flight = call != nullptr ? call : "";
    facts.in_flight_timing = carries_timing;
    facts.in_flight_declined = false;
    prepare_for_signals();
}

void audit_answer(int answer) {
    if (recording() && answer == 0)
        facts.in_flight_declined = facts.answered_no = true;
}

void audit_change(const char *call, int count, char *const *ap_ids, int status) {
    if (!recording())
        return;
    // The change record and what a signal sends after it are one step for a handler.
    signals_held held;
    write_pending_change();
    bool declined = facts.in_flight_declined;
    bool timing = facts.in_flight_timing;
    facts.in_flight = nullptr;
    facts.in_flight_timing = facts.in_flight_declined = false;
    facts.last_call_declined = declined;
    facts.last_call_status = status;
    if (status == 0) {
        audit_call c{call, count, ap_ids, timing};
        audit_outcome outcome{true, 0, "success", false, 0};
        outcome.answered_no = outcome.ended_by_no = declined;
        write_event(AUDIT_CHANGE, &c, &outcome);
    } else {
        pending.waiting = true;
        pending.call = call != nullptr ? call : "";
        pending.ap_ids.clear();
        for (int i = 0; i < count; i++)
            pending.ap_ids.emplace_back(ap_ids[i] != nullptr ? ap_ids[i] : "");
        pending.status = status;
        pending.answered_no = declined;
        pending.carries_timing = timing;
    }
    prepare_for_signals();
}

void audit_dropped(int count, char *const *boards) {
    if (!recording())
        return;
    for (int i = 0; i < count; i++) {
        if (!facts.dropped.empty())
            facts.dropped += '\0';
        facts.dropped += boards[i] != nullptr ? boards[i] : "";
    }
    if (count > 0) {
        signals_held held;
        prepare_for_signals();
    }
}

void audit_domain_state(int state) {
    if (!recording())
        return;
    facts.has_domain_state = true;
    facts.domain_state = state;
}

void audit_refused() {
    if (!recording())
        return;
    facts.refused = true;
    write_event(AUDIT_REFUSED, nullptr, nullptr);
}

void audit_end(bool has_status, int status, int exit_status) {
    if (recording()) {
        // A signal held back here finds the result written and acts as it would have.
        signals_held held;
        write_pending_change();
        audit_outcome outcome = result_outcome(has_status, status, exit_status);
        std::string bytes = log_bytes(entry_of(AUDIT_RESULT, nullptr, &outcome));
        int err = log_send(bytes.data(), bytes.size());
        finish_signal_records();
        note_failure(err);
    }
    audited = nullptr;
}
