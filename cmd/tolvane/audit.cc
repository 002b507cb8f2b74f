// SPDX-License-Identifier: Apache-2.0
// Audit: the records of a run and the datagram that takes them to the system log.
#include "audit.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "char_class.h"
#include "command_line.h"
#include "report.h"

namespace {

// Where syslog(3) sends its datagrams.
constexpr const char *LOG_SOCKET = "/dev/log";
// The identity of every record, whatever name the binary was started under.
constexpr const char *LOG_IDENTITY = "tolvane";
// A value never shrinks below this many bytes to keep a record within its limit.
constexpr std::size_t VALUE_FLOOR = 16;

// The run being audited (null: this run writes no record) and what it has written.
const cmd_options *audited = nullptr;
int given_confirm_mode = CONFIRM_INTERACTIVE;
bool request_written = false;

// A failed request whose change record waits for the text its report gives the status: a
// second lookup of the text would be a call of the library of its own.
struct pending_change {
    bool waiting = false;
    std::string call;
    std::vector<std::string> ap_ids;
    int status = 0;
};
pending_change pending;

const char *const event_names[] = {"request", "change", "refused", "result"};

const char *action_name(int action) {
    switch (action) {
        case ACTION_CHANGE_STATE:
            return "change-state";
        case ACTION_PRIVATE_FUNC:
            return "hardware-function";
        default:
            return "test";
    }
}

void append_hex(std::string &out, unsigned char b) {
    char hex[4];
    out.append(hex, hex_escape(&b, 1, hex));
}

// The escaped form of the byte at p. A record keeps printable ASCII only, so that no reader
// of the log splits a value on a blank, a line end or a format character it does not know.
void escape_unit(std::string &unit, const unsigned char *p, bool quote, escape_policy policy) {
    unit.clear();
    unsigned char b = p[0];
    if (b == '\\' || (quote && b == '"')) {
        unit += '\\';
        unit += static_cast<char>(b);
    } else if (policy == escape_policy::record_list && (b == ',' || b == '\0')) {
        // NUL separates the items; a comma inside one must not read as a separator.
        if (b == ',')
            append_hex(unit, b);
        else
            unit += ',';
    } else if (char_unit_at(p, 1, false).kind != char_kind::printable) {
        append_hex(unit, b);
    } else {
        unit += static_cast<char>(b);
    }
}

struct pair_value {
    const char *key;
    std::string raw;    // the value as the run has it
    std::size_t limit;  // of its escaped text
    escape_policy policy;
};

// Appends " key=value" (no blank before the first), the value escaped, cut at its limit
// and in double quotes where it holds a blank or is empty. Returns the length of the
// escaped text, without the "..." of a cut.
std::size_t append_pair(std::string &record, const pair_value &v) {
    if (!record.empty())
        record += ' ';
    record += v.key;
    record += '=';
    std::string escaped;
    bool cut = audit_escape(escaped, v.raw, v.limit, true, v.policy);
    bool quoted = escaped.empty() || escaped.find(' ') != std::string::npos;
    if (quoted)
        record += '"';
    record += escaped;
    if (quoted)
        record += '"';
    return cut ? escaped.size() - 3 : escaped.size();
}

std::string flags_value(const cmd_options *opts, int confirm_mode) {
    std::string v;
    auto add = [&v](const char *word) {
        if (!v.empty())
            v += ',';
        v += word;
    };
    if (opts->flags & FLAG_FORCE)
        add("force");
    if (confirm_mode == CONFIRM_YES)
        add("yes");
    if (confirm_mode == CONFIRM_NO)
        add("no");
    return v.empty() ? "none" : v;
}

std::string command_value(const cmd_options *opts) {
    if (opts->action == ACTION_PRIVATE_FUNC)
        return opts->hw_function != nullptr ? opts->hw_function : "";
    if (opts->action != ACTION_CHANGE_STATE)
        return "test";
    const char *keyword = state_keyword(opts->state_cmd);
    std::string v = keyword != nullptr ? keyword : "";
    if (opts->state_cmd == STATE_DISCONNECT && opts->hw_options != nullptr &&
        std::string_view(opts->hw_options).starts_with("unassign"))
        v += "+unassign";
    return v;
}

audit_identity who_runs(char *tty_buf, std::size_t tty_size) {
    audit_identity who{};
    uid_t uid = getuid();
    const passwd *pw = getpwuid(uid);
    who.user = pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "unknown";
    who.uid = uid;
    // Only root's environment holds a SUDO_USER that sudo set, or root itself: any other
    // user could name anyone there.
    who.sudo_user = uid == 0 ? std::getenv("SUDO_USER") : nullptr;
    who.tty = ttyname_r(STDIN_FILENO, tty_buf, tty_size) == 0 ? tty_buf : "none";
    return who;
}

// Sends the record as syslog(3) would: "<PRI>Mmm dd hh:mm:ss tolvane[PID]: record", with
// the month in English whatever the locale. A log that is absent or does not read loses
// the record; the run never waits for it and never hears of it.
void send_record(int level, const std::string &record) {
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int saved_errno = errno;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr)
        tm = std::tm{};
    char header[96];
    std::snprintf(header, sizeof header,
                  "<%d>%s %2d %02d:%02d:%02d %s[%ld]: ", LOG_AUTHPRIV | level,
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  LOG_IDENTITY, static_cast<long>(getpid()));
    std::string datagram = header + record;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, LOG_SOCKET, sizeof addr.sun_path - 1);
        (void)sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        close(fd);
    }
    errno = saved_errno;
}

void write_event(audit_event event, const audit_call *call, const audit_outcome *outcome) {
    char tty[256];
    audit_identity who = who_runs(tty, sizeof tty);
    bool failed = outcome != nullptr &&
                  (outcome->has_exit ? outcome->exit_status != 0 : outcome->status != 0);
    send_record(failed ? LOG_ERR : LOG_NOTICE,
                audit_record(event, audited, given_confirm_mode, who, call, outcome));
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

void write_pending_change() {
    if (!pending.waiting)
        return;
    pending.waiting = false;
    std::vector<char *> ids;
    for (std::string &id : pending.ap_ids)
        ids.push_back(id.data());
    audit_call call{pending.call.c_str(), static_cast<int>(ids.size()), ids.data()};
    audit_outcome outcome{true, pending.status, status_text_of(pending.status), false, 0};
    write_event(AUDIT_CHANGE, &call, &outcome);
}

// The ap_ids of a record, NUL between them (no ap_id holds one).
std::string ap_id_list(int count, char *const *ap_ids) {
    std::string v;
    for (int i = 0; i < count; i++) {
        if (i > 0)
            v += '\0';
        v += ap_ids[i] != nullptr ? ap_ids[i] : "";
    }
    return v;
}

}  // namespace

bool audit_escape(std::string &out, std::string_view text, std::size_t limit, bool quote,
                  escape_policy policy) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t written = 0;
    std::string unit;
    for (std::size_t i = 0; i < n; i++) {
        escape_unit(unit, p + i, quote, policy);
        if (written + unit.size() > limit) {
            out += "...";
            return true;
        }
        out += unit;
        written += unit.size();
    }
    return false;
}

std::string audit_record(audit_event event, const cmd_options *opts, int confirm_mode,
                         const audit_identity &who, const audit_call *call,
                         const audit_outcome *outcome) {
    pair_value values[16];
    int count = 0;
    auto add = [&](const char *key, std::string raw, escape_policy policy = escape_policy::record) {
        values[count++] = {key, std::move(raw), AUDIT_VALUE_MAX, policy};
    };
    add("event", event_names[event]);
    add("user", who.user != nullptr ? who.user : "unknown");
    add("uid", std::to_string(who.uid));
    if (who.sudo_user != nullptr)
        add("sudo_user", who.sudo_user);
    add("tty", who.tty != nullptr ? who.tty : "none");
    add("domain", opts->domain_text != nullptr ? opts->domain_text : "");
    add("domain_id", std::to_string(domainId));
    add("action", action_name(opts->action));
    add("command", command_value(opts));
    if (opts->hw_options != nullptr)
        add("options", opts->hw_options);
    add("flags", flags_value(opts, confirm_mode));
    add("ap_ids",
        call != nullptr ? ap_id_list(call->count, call->ap_ids)
                        : ap_id_list(opts->operand_count, opts->operands),
        escape_policy::record_list);
    if (call != nullptr)
        add("call", call->call != nullptr ? call->call : "");
    if (outcome != nullptr && outcome->has_status) {
        add("status", std::to_string(outcome->status));
        add("status_text", outcome->status_text != nullptr ? outcome->status_text : "");
    }
    if (outcome != nullptr && outcome->has_exit)
        add("exit", std::to_string(outcome->exit_status));

    // Within the record's limit: the longest value gives up what the record has too much,
    // down to a floor, then the next longest.
    std::string record;
    for (;;) {
        record.clear();
        int longest = -1;
        std::size_t longest_text = 0;
        for (int i = 0; i < count; i++) {
            std::size_t text = append_pair(record, values[i]);
            if (text > longest_text && values[i].limit > VALUE_FLOOR) {
                longest = i;
                longest_text = text;
            }
        }
        if (record.size() <= AUDIT_RECORD_MAX || longest < 0)
            return record;
        std::size_t excess = record.size() - AUDIT_RECORD_MAX;
        std::size_t &limit = values[longest].limit;
        limit = longest_text > excess + VALUE_FLOOR ? longest_text - excess : VALUE_FLOOR;
    }
}

void audit_begin(const cmd_options *opts) {
    audited = opts;
    given_confirm_mode = opts->confirm_mode;
    request_written = false;
    pending.waiting = false;
}

void audit_request() {
    if (audited == nullptr || request_written)
        return;
    request_written = true;
    write_event(AUDIT_REQUEST, nullptr, nullptr);
}

void audit_change(const char *call, int count, char *const *ap_ids, int status) {
    if (audited == nullptr || !request_written)
        return;
    write_pending_change();
    if (status == 0) {
        audit_call c{call, count, ap_ids};
        audit_outcome outcome{true, 0, "success", false, 0};
        write_event(AUDIT_CHANGE, &c, &outcome);
        return;
    }
    pending.waiting = true;
    pending.call = call != nullptr ? call : "";
    pending.ap_ids.clear();
    for (int i = 0; i < count; i++)
        pending.ap_ids.emplace_back(ap_ids[i] != nullptr ? ap_ids[i] : "");
    pending.status = status;
}

void audit_refused() {
    if (audited == nullptr || !request_written)
        return;
    write_event(AUDIT_REFUSED, nullptr, nullptr);
}

void audit_end(bool has_status, int status, int exit_status) {
    if (audited != nullptr && request_written) {
        write_pending_change();
        audit_outcome outcome{has_status, status, has_status ? status_text_of(status) : nullptr,
                              true, exit_status};
        write_event(AUDIT_RESULT, nullptr, &outcome);
    }
    audited = nullptr;
}
