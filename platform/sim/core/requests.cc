// SPDX-License-Identifier: Apache-2.0
// What the entry points share: names, details, faults, callbacks and the run of a change.
#include "requests.h"

#include <cstdlib>

#include "change_session.h"
#include "sim_text.h"
#include "trace.h"

namespace sim {

namespace {

// The names with a separator between them: blanks in a question, as on a command line;
// a comma and a blank in a detail, as in prose.
std::string joined(const std::vector<std::string_view> &names, std::string_view separator) {
    std::string q;
    for (std::string_view n : names)
        q += (q.empty() ? "" : std::string(separator)) + std::string(n);
    return q;
}

}  // namespace

std::vector<std::string_view> names_of(int count, char *const *v) {
    std::vector<std::string_view> out;
    if (v == nullptr)
        return out;
    for (int i = 0; i < count; i++) {
        if (v[i] != nullptr)
            out.emplace_back(v[i]);
    }
    return out;
}

void set_detail(char **errstring, std::string_view text) {
    if (errstring == nullptr)
        return;
    // A detail left from an earlier call of the same run is replaced, not leaked.
    std::free(*errstring);
    *errstring = dup_text(text);
}

std::string not_in_domain(const platform &p, std::string_view operand) {
    for (const ap_rec &r : p.aps) {
        if (!ascii_equal(r.ap_id, operand) && (r.phys_id.empty() || r.phys_id != operand))
            continue;
        const char *id = r.ap_id.c_str();
        if (r.has_domain) {
            const domain_rec *d = find_domain(p, r.domain);
            if (d != nullptr && d->has_tag) {
                // TRANSLATORS: the ap_id, the domain's id, then its tag.
                return text_f(tr("%s belongs to domain %d (%s)"), id, r.domain, d->tag.c_str());
            }
            // TRANSLATORS: the ap_id, then the id of its domain.
            return text_f(tr("%s belongs to domain %d"), id, r.domain);
        }
        if (r.is_board && r.blacklisted) {
            // TRANSLATORS: the board's ap_id.
            return text_f(tr("%s belongs to no domain and is blacklisted; it cannot be assigned "
                             "until it is taken off the blacklist"),
                          id);
        }
        if (r.is_board) {
            // TRANSLATORS: the board's ap_id, twice; -x assign stays as it is.
            return text_f(tr("%s belongs to no domain; assign it with -x assign %s"), id, id);
        }
        if (const ap_rec *board = r.dynamic ? find_board(p, r.base) : nullptr) {
            // TRANSLATORS: a component's ap_id, then that of its board.
            return text_f(tr("%s belongs to no domain: its board %s belongs to none"), id,
                          board->ap_id.c_str());
        }
        // TRANSLATORS: the ap_id.
        return text_f(tr("%s belongs to no domain"), id);
    }
    return std::string(operand);
}

std::string unknown_domain(int domain) {
    // TRANSLATORS: the domain id of the request.
    return text_f(tr("domain %d is not known to the platform"), domain);
}

int bad_names(char **errstring) {
    set_detail(errstring, tr("the request names no attachment point, or a null one"));
    return ST_INVALID_ARG;
}

bool ask(confirm_callback *confirm, const std::string &question) {
    if (confirm == nullptr || confirm->routine == nullptr)
        return false;
    int answer = confirm->routine(confirm->app_data, question.c_str());
    trace_line({trace_view("callback", "confirm"), trace_view("prompt", question),
                trace_int("answer", answer)});
    return answer != 0;
}

void say(message_callback *message, const std::string &text) {
    if (message == nullptr || message->routine == nullptr)
        return;
    // Traced before the call, in the order the tool receives the messages.
    trace_line({trace_view("callback", "message"), trace_view("text", text)});
    message->routine(message->app_data, text.c_str());
}

int start_request(outside_call call, const std::vector<std::string_view> &names,
                  message_callback *message, char **errstring, std::vector<std::string> *talk) {
    int st = ensure_loaded();
    const fault_rec *f = st == 0 ? find_fault(loaded(), call, names) : nullptr;
    if (f == nullptr)
        return st;
    if (f->status == 0 && talk != nullptr) {
        *talk = f->messages;
        return 0;
    }
    for (const std::string &m : f->messages)
        say(message, m);
    if (f->status != 0 && f->has_detail)
        set_detail(errstring, f->detail);
    return f->status;
}

int start_domain_request(outside_call call, int domain, const std::vector<std::string_view> &names,
                         message_callback *message, char **errstring,
                         std::vector<std::string> *talk) {
    int st = start_request(call, names, message, errstring, talk);
    if (st != 0)
        return st;
    if (find_domain(loaded(), domain) == nullptr) {
        set_detail(errstring, unknown_domain(domain));
        return ST_UNREACHABLE;
    }
    return 0;
}

int run_change(const change_request &req, confirm_callback *confirm, message_callback *message,
               char **errstring) {
    change_set changes;
    std::string detail;
    int st = req.plan(req, loaded(), &changes, &detail);
    if (st == 0 && req.question != nullptr &&
        !ask(confirm, req.question(joined(*req.names, " ").c_str()))) {
        // The same words fit a no, -n and a run without a terminal to ask at.
        // TRANSLATORS: the ap_ids of the request, separated by ", ".
        detail = text_f(tr("%s: answer yes at a terminal, or give -y"),
                        joined(*req.names, ", ").c_str());
        st = ST_NOT_CONFIRMED;
    }
    if (st == 0 && req.talk != nullptr) {
        // The request goes ahead: only now does it talk.
        for (const std::string &m : *req.talk)
            say(message, m);
    }
    if (st == 0) {
        // Planned again under the lock: another invocation may have changed the file meanwhile.
        change_session s(&detail);
        st = s.status();
        if (st == 0)
            st = req.plan(req, s.plat(), &changes, &detail);
        if (st == 0 && !changes.records.empty()) {
            st = s.save(changes.edits, &detail);
            if (st == 0 && req.saved != nullptr)
                req.saved(req, changes, message);
        }
    }
    if (st != 0 && !detail.empty())
        set_detail(errstring, detail);
    return st;
}

}  // namespace sim
