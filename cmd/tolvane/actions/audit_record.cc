// SPDX-License-Identifier: Apache-2.0
// Audit records: the keys and values of each record, the line syslog shows, the journal's
// fields, the level.
#include <syslog.h>

#include <string>
#include <string_view>
#include <vector>

#include "audit.h"
#include "char_class.h"
#include "command_line.h"

namespace {

// A value never shrinks below this many bytes to keep a record within its limit.
constexpr std::size_t VALUE_FLOOR = 16;

const char *const event_names[] = {"request", "change", "refused", "result"};
// One id for each kind of record, so that the journal finds every record of a kind.
const char *const message_ids[] = {
    "8987f34e01c447290d20f9b0e35ec070",  // request
    "50cdfecbf5476e600e98a7b9bc5a2b80",  // change
    "cc7f9d8ba1860e775e1ba7f3dff73394",  // refused
    "adbe84e26fe5521f1ae205a90a6ce0da",  // result
};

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

// The names the records give the signals that end a run with its result.
const char *signal_name(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "unknown";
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
using pair_list = std::vector<pair_value>;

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

// The facts every record starts with: who runs the tool and what was asked.
void add_run_facts(pair_list &pairs, audit_event event, const cmd_options *opts, int confirm_mode,
                   const audit_identity &who) {
    auto add = [&](const char *key, std::string raw) {
        pairs.push_back({key, std::move(raw), AUDIT_VALUE_MAX, escape_policy::record});
    };
    add("event", event_names[event]);
    add("user", who.user != nullptr ? who.user : "unknown");
    add("uid", std::to_string(who.uid));
    if (who.has_login_uid)
        add("login_uid", std::to_string(who.login_uid));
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
}

pair_list record_pairs(audit_event event, const cmd_options *opts, int confirm_mode,
                       const audit_identity &who, const audit_call *call,
                       const audit_outcome *outcome) {
    pair_list pairs;
    add_run_facts(pairs, event, opts, confirm_mode, who);
    auto add = [&](const char *key, std::string raw, escape_policy policy = escape_policy::record) {
        pairs.push_back({key, std::move(raw), AUDIT_VALUE_MAX, policy});
    };
    // -T and -r belong to what was asked, and to the one request that carries them.
    if (event == AUDIT_REQUEST || (call != nullptr && call->carries_timing)) {
        if (opts->timeout_given)
            add("timeout", std::to_string(opts->timeout));
        if (opts->retries_given)
            add("retries", std::to_string(opts->retry_count));
    }
    add("ap_ids",
        call != nullptr ? ap_id_list(call->count, call->ap_ids)
                        : ap_id_list(opts->operand_count, opts->operands),
        escape_policy::record_list);
    if (outcome != nullptr && !outcome->dropped.empty())
        add("dropped", std::string(outcome->dropped), escape_policy::record_list);
    if (call != nullptr)
        add("call", call->call != nullptr ? call->call : "");
    if (outcome == nullptr)
        return pairs;
    if (outcome->answered_no)
        add("answer", "no");
    if (outcome->has_status) {
        add("status", std::to_string(outcome->status));
        if (outcome->status_text != nullptr)
            add("status_text", outcome->status_text);
    }
    if (outcome->has_domain_state)
        add("domain_state", std::to_string(outcome->domain_state));
    if (outcome->signal != 0) {
        add("signal", signal_name(outcome->signal));
        if (outcome->interrupted != nullptr)
            add("interrupted", outcome->interrupted);
    }
    if (outcome->has_exit)
        add("exit", std::to_string(outcome->exit_status));
    return pairs;
}

// Within the record's limit: the longest value gives up what the record has too much,
// down to a floor, then the next longest.
std::string fitted_line(pair_list values) {
    std::string record;
    for (;;) {
        record.clear();
        int longest = -1;
        std::size_t longest_text = 0;
        for (std::size_t i = 0; i < values.size(); i++) {
            std::size_t text = append_pair(record, values[i]);
            if (text > longest_text && values[i].limit > VALUE_FLOOR) {
                longest = static_cast<int>(i);
                longest_text = text;
            }
        }
        if (record.size() <= AUDIT_RECORD_MAX || longest < 0)
            return record;
        std::size_t excess = record.size() - AUDIT_RECORD_MAX;
        std::size_t &limit = values[static_cast<std::size_t>(longest)].limit;
        limit = longest_text > excess + VALUE_FLOOR ? longest_text - excess : VALUE_FLOOR;
    }
}

// A board's name as the journal keeps it: unescaped, cut at the value's limit before a
// character that does not fit, "..." after it.
std::string journal_name(std::string_view name) {
    if (name.size() <= AUDIT_VALUE_MAX)
        return std::string(name);
    std::size_t end = AUDIT_VALUE_MAX;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
        end--;
    return std::string(name.substr(0, end)) + "...";
}

std::string field_name(const char *key) {
    std::string name = "TOLVANE_";
    for (const char *p = key; *p != '\0'; p++)
        name += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    return name;
}

// A field for each pair; a list gives a field for each of its items, its key singular.
std::vector<log_field> journal_fields(const pair_list &pairs) {
    std::vector<log_field> fields;
    std::size_t list_bytes = 0;
    int left_out = 0;
    for (const pair_value &v : pairs) {
        if (v.policy != escape_policy::record_list) {
            std::string escaped;
            audit_escape(escaped, v.raw, AUDIT_VALUE_MAX, false);
            fields.push_back({field_name(v.key), std::move(escaped)});
            continue;
        }
        std::string name =
            std::string_view(v.key) == "ap_ids" ? "TOLVANE_AP_ID" : field_name(v.key);
        std::string_view rest = v.raw;
        for (bool more = true; more;) {
            std::size_t nul = rest.find('\0');
            more = nul != std::string_view::npos;
            std::string item = journal_name(rest.substr(0, nul));
            rest = more ? rest.substr(nul + 1) : std::string_view();
            if (list_bytes + item.size() > AUDIT_JOURNAL_LISTS_MAX) {
                left_out++;
                continue;
            }
            list_bytes += item.size();
            fields.push_back({name, std::move(item)});
        }
    }
    if (left_out > 0)
        fields.push_back({"TOLVANE_AP_IDS_LEFT_OUT", std::to_string(left_out)});
    return fields;
}

// Notice for what went as asked and for a question the operator declined, warning for a
// refused permission, err for a failure and for a run that a signal ended.
int record_level(audit_event event, const audit_outcome *outcome) {
    if (event == AUDIT_REFUSED)
        return LOG_WARNING;
    if (outcome == nullptr)
        return LOG_NOTICE;
    if (outcome->signal != 0)
        return LOG_ERR;
    bool failed = outcome->has_exit ? outcome->exit_status != 0 : outcome->status != 0;
    if (!failed || outcome->ended_by_no)
        return LOG_NOTICE;
    return outcome->ended_by_refusal ? LOG_WARNING : LOG_ERR;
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
    return fitted_line(record_pairs(event, opts, confirm_mode, who, call, outcome));
}

log_entry audit_entry(audit_event event, const cmd_options *opts, int confirm_mode,
                      const audit_identity &who, const audit_call *call,
                      const audit_outcome *outcome) {
    pair_list pairs = record_pairs(event, opts, confirm_mode, who, call, outcome);
    log_entry entry;
    entry.level = record_level(event, outcome);
    entry.message_id = message_ids[event];
    entry.fields = journal_fields(pairs);
    entry.message = fitted_line(std::move(pairs));
    return entry;
}
