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

#include "command_line.h"
#include "report.h"
#include "utf8.h"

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
bool refused_written = false;

const char *const event_names[] = {"request", "result", "refused"};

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
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

// The escaped form of one unit of text at p (a byte, or a UTF-8 character); returns how
// many bytes of text it took.
std::size_t escape_unit(std::string &unit, const unsigned char *p, std::size_t n, bool quote) {
    unit.clear();
    unsigned char b = p[0];
    if (b < 0x80) {
        if (b == '\n') {
            unit = "\\n";
        } else if (b == '\t') {
            unit = "\\t";
        } else if (b == '\r') {
            unit = "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            append_hex(unit, b);
        } else if (b == '\\' || (quote && b == '"')) {
            unit += '\\';
            unit += static_cast<char>(b);
        } else {
            unit += static_cast<char>(b);
        }
        return 1;
    }
    std::size_t ill = 1;
    std::size_t len = utf8_sequence(p, n, &ill);
    // The C1 controls (U+0080 to U+009F) act on a terminal as the C0 ones do.
    bool c1 = len == 2 && b == 0xC2 && p[1] < 0xA0;
    if (len > 0 && !c1) {
        unit.assign(reinterpret_cast<const char *>(p), len);
        return len;
    }
    std::size_t taken = len > 0 ? len : ill;
    for (std::size_t i = 0; i < taken; i++)
        append_hex(unit, p[i]);
    return taken;
}

struct pair_value {
    const char *key;
    std::string raw;    // the value as the run has it
    std::size_t limit;  // of its escaped text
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
    bool cut = audit_escape(escaped, v.raw, v.limit, true);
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
    who.sudo_user = std::getenv("SUDO_USER");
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

void write_event(audit_event event, const audit_outcome *outcome) {
    char tty[256];
    audit_identity who = who_runs(tty, sizeof tty);
    int level = event == AUDIT_RESULT && outcome->status != 0 ? LOG_ERR : LOG_NOTICE;
    send_record(level, audit_record(event, audited, given_confirm_mode, who, outcome));
}

}  // namespace

bool audit_escape(std::string &out, std::string_view text, std::size_t limit, bool quote) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    std::size_t written = 0;
    std::string unit;
    for (std::size_t i = 0; i < n;) {
        std::size_t taken = escape_unit(unit, p + i, n - i, quote);
        if (written + unit.size() > limit) {
            out += "...";
            return true;
        }
        out += unit;
        written += unit.size();
        i += taken;
    }
    return false;
}

std::string audit_record(audit_event event, const cmd_options *opts, int confirm_mode,
                         const audit_identity &who, const audit_outcome *outcome) {
    std::string ap_ids;
    for (int i = 0; i < opts->operand_count; i++) {
        if (i > 0)
            ap_ids += ',';
        ap_ids += opts->operands[i] != nullptr ? opts->operands[i] : "";
    }
    pair_value values[16];
    int count = 0;
    auto add = [&](const char *key, std::string raw) {
        values[count++] = {key, std::move(raw), AUDIT_VALUE_MAX};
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
    add("ap_ids", std::move(ap_ids));
    if (event == AUDIT_RESULT && outcome != nullptr) {
        add("status", std::to_string(outcome->status));
        add("status_text", outcome->status_text != nullptr ? outcome->status_text : "");
        add("exit", std::to_string(outcome->exit_status));
    }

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
    refused_written = false;
}

void audit_request() {
    if (audited == nullptr || request_written)
        return;
    request_written = true;
    write_event(AUDIT_REQUEST, nullptr);
}

void audit_refused() {
    if (audited == nullptr || request_written || refused_written)
        return;
    refused_written = true;
    write_event(AUDIT_REFUSED, nullptr);
}

void audit_end(int status, int exit_status) {
    if (audited != nullptr && request_written) {
        const char *text = "success";
        if (status != 0) {
            // The text of the report just made: no second call for it.
            text = reported_status_text(status);
            if (text == nullptr)
                text = rconfig_strerror(status);
            if (text == nullptr)
                text = "configuration administration unknown error";
        }
        audit_outcome outcome{status, text, exit_status};
        write_event(AUDIT_RESULT, &outcome);
    }
    audited = nullptr;
}
