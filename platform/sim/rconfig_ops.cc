// The remote configuration library of the simulated platform (rconfig_*).
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sim_platform.h"

using namespace sim;

namespace {

const char *const status_texts[] = {
    nullptr,
    tr_noop("operation not confirmed by the operator"),
    tr_noop("operation not supported"),
    tr_noop("attachment point busy"),
    tr_noop("insufficient privileges"),
    tr_noop("no such attachment point"),
    tr_noop("invalid argument or option"),
    tr_noop("attachment point in the wrong state for the operation"),
    tr_noop("out of memory"),
    tr_noop("hardware failure"),
    tr_noop("domain not reachable"),
    tr_noop("operation timed out"),
    tr_noop("configuration operation failed"),
    tr_noop("board not usable"),
    tr_noop("invalid request"),
};

const char *const state_cmd_words[] = {
    nullptr, "insert", "remove", "connect", "disconnect", "configure", "unconfigure",
};

// The question before a change that asks first, by state command; the ap_ids fill it in.
const char *const state_questions[] = {
    nullptr,
    nullptr,
    tr_noop("remove %s"),
    nullptr,
    tr_noop("disconnect %s"),
    nullptr,
    tr_noop("unconfigure %s"),
};

const char *const help_text = tr_noop(
    "Simulated platform: hardware functions (-x):\n"
    "  assign     give boards that no domain owns to this domain\n"
    "  unassign   take disconnected boards of this domain away from it\n"
    "  poweron    switch boards on\n"
    "  poweroff   switch disconnected boards off\n"
    "State changes (-c): insert, remove, connect, disconnect, configure, unconfigure.\n"
    "Options: -f lets remove, disconnect and unconfigure act on a busy attachment point;\n"
    "  -v reports every changed attachment point; -a lists the components below the\n"
    "  boards. Hardware options (-o) are accepted and have no effect.\n");

// Stores a text in a fixed field: cut to the field when too long, then without a NUL.
template <size_t N>
void put_text(char (&field)[N], std::string_view s) {
    size_t n = s.size() < N ? s.size() : N;
    // An empty text may have no storage at all, and memcpy must not be given null.
    if (n != 0)
        std::memcpy(field, s.data(), n);
    if (n < N)
        field[n] = '\0';
}

void fill_record(list_data *d, const ap_rec &r) {
    put_text(d->log_id, r.ap_id);
    put_text(d->phys_id, r.phys_id);
    put_text(d->ap_class, r.ap_class);
    d->r_state = r.r_state;
    d->o_state = r.o_state;
    d->condition = r.condition;
    d->busy = r.busy;
    d->status_time = r.status_time;
    put_text(d->info, r.info);
    put_text(d->type, r.type);
    d->sort_order = r.sort_order;
}

// The names separated by blanks, as a question lists them.
std::string joined(const std::vector<std::string_view> &names) {
    std::string q;
    for (std::string_view n : names) {
        if (!q.empty())
            q += ' ';
        q += n;
    }
    return q;
}

// A request whose ap_id vector is empty or holds a null entry.
int bad_names(char **errstring) {
    set_detail(errstring, tr("the request names no attachment point, or a null one"));
    return ST_INVALID_ARG;
}

// Common start of every request on a domain: platform loaded, faults, domain known.
int begin(const char *call, int domain, const std::vector<std::string_view> &names,
          message_callback *message, char **errstring) {
    int st = ensure_loaded();
    if (st != 0)
        return st;
    const platform &p = loaded();
    const fault_rec *f = find_fault(p, call, names);
    if (f != nullptr) {
        st = apply_fault(*f, message, errstring);
        if (st != 0)
            return st;
    }
    if (find_domain(p, domain) == nullptr) {
        set_detail(errstring, text_f(tr("domain %d is not known to the platform"), domain));
        return ST_UNREACHABLE;
    }
    return 0;
}

int list_impl(int domain, int count, char *const *ap_ids, list_data **list, int *nlist,
              const char *prefilter, char **errstring, int list_flags) {
    if (list == nullptr || nlist == nullptr)
        return ST_INVALID_ARG;
    *list = nullptr;
    *nlist = 0;
    if (count < 0 || (count > 0 && ap_ids == nullptr))
        return bad_names(errstring);
    int st = begin("rconfig_list_ext", domain, names_of(count, ap_ids), nullptr, errstring);
    if (st != 0)
        return st;
    const platform &p = loaded();

    bool by_class = false;
    std::string_view wanted_class;
    if (prefilter != nullptr && *prefilter != '\0') {
        std::string_view pf(prefilter);
        if (pf.substr(0, 6) != "class=") {
            set_detail(errstring,
                       text_f(tr("prefilter \"%s\" is unknown; the platform filters only by "
                                 "class=NAME"),
                              std::string(pf).c_str()));
            return ST_INVALID_ARG;
        }
        by_class = true;
        wanted_class = pf.substr(6);
    }

    bool all = (list_flags & LIST_FLAG_ALL) != 0;
    std::vector<bool> chosen(p.aps.size(), false);
    if (count == 0) {
        for (size_t i = 0; i < p.aps.size(); i++) {
            chosen[i] = in_domain(p.aps[i], domain) && (all || !p.aps[i].dynamic);
        }
    } else {
        for (int k = 0; k < count; k++) {
            const char *op = ap_ids[k] == nullptr ? "" : ap_ids[k];
            std::vector<size_t> hits = records_named(p, domain, op);
            if (hits.empty()) {
                set_detail(errstring, op);
                return ST_NO_SUCH_AP;
            }
            for (size_t i : hits) {
                chosen[i] = true;
                if (!all || p.aps[i].dynamic)
                    continue;
                for (size_t j = 0; j < p.aps.size(); j++) {
                    const ap_rec &c = p.aps[j];
                    if (c.dynamic && in_domain(c, domain) && ascii_equal(c.base, p.aps[i].ap_id)) {
                        chosen[j] = true;
                    }
                }
            }
        }
    }

    size_t n = 0;
    for (size_t i = 0; i < p.aps.size(); i++) {
        if (chosen[i] && by_class && p.aps[i].ap_class != wanted_class)
            chosen[i] = false;
        if (chosen[i])
            n++;
    }
    // Zero records still hand out a block, so the caller can always free what it got.
    auto *out = static_cast<list_data *>(std::calloc(n == 0 ? 1 : n, sizeof(list_data)));
    if (out == nullptr)
        return ST_NO_MEMORY;
    prefer_large_pages(out, n * sizeof(list_data));
    size_t k = 0;
    for (size_t i = 0; i < p.aps.size(); i++) {
        if (chosen[i])
            fill_record(&out[k++], p.aps[i]);
    }
    *list = out;
    *nlist = static_cast<int>(n);
    return 0;
}

// --- state changes ---

struct change {
    size_t idx;
    int r_state;
    int o_state;
};

bool asks_first(int cmd) {
    return cmd == STATE_REMOVE || cmd == STATE_DISCONNECT || cmd == STATE_UNCONFIGURE;
}

// The new state of one record, or a status when the transition makes no sense.
int transition(int cmd, int r, int o, int *nr, int *no) {
    *nr = r;
    *no = o;
    if (r != RSTATE_EMPTY && r != RSTATE_DISCONNECTED && r != RSTATE_CONNECTED)
        return ST_WRONG_STATE;
    switch (cmd) {
        case STATE_INSERT:
            if (r != RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_DISCONNECTED;
            return 0;
        case STATE_REMOVE:
            if (r == RSTATE_CONNECTED)
                return ST_WRONG_STATE;
            *nr = RSTATE_EMPTY;
            if (r == RSTATE_DISCONNECTED)
                *no = OSTATE_UNCONFIGURED;
            return 0;
        case STATE_CONNECT:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_CONNECTED;
            return 0;
        case STATE_DISCONNECT:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_DISCONNECTED;
            *no = OSTATE_UNCONFIGURED;
            return 0;
        case STATE_CONFIGURE:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_CONNECTED;
            *no = OSTATE_CONFIGURED;
            return 0;
        case STATE_UNCONFIGURE:
            *no = OSTATE_UNCONFIGURED;
            return 0;
        default:
            return ST_INVALID_ARG;
    }
}

// Why a record's receptacle state refuses a transition: the state, what the command needs,
// and what to do first where something can be done.
std::string wrong_state(int cmd, const ap_rec &r) {
    const char *id = r.ap_id.c_str();
    if (r.r_state != RSTATE_EMPTY && r.r_state != RSTATE_DISCONNECTED &&
        r.r_state != RSTATE_CONNECTED) {
        return text_f(tr("%s is in receptacle state %d, which the platform does not know"), id,
                      r.r_state);
    }
    switch (cmd) {
        case STATE_INSERT:
            if (r.r_state == RSTATE_CONNECTED)
                return text_f(tr("%s is connected; insert needs it empty (disconnect and "
                                 "remove it first)"),
                              id);
            return text_f(tr("%s is disconnected; insert needs it empty (remove it first)"), id);
        case STATE_REMOVE:
            return text_f(tr("%s is connected; remove needs it disconnected (disconnect it "
                             "first)"),
                          id);
        case STATE_CONNECT:
            return text_f(tr("%s is empty; connect needs it disconnected (insert it first)"), id);
        case STATE_DISCONNECT:
            return text_f(tr("%s is empty; disconnect needs it connected"), id);
        default:
            return text_f(tr("%s is empty; configure needs it disconnected or connected (insert "
                             "it first)"),
                          id);
    }
}

// Checks every ap_id before anything changes; fills the changes to make.
int plan_state(const platform &p, int domain, int cmd, int flags,
               const std::vector<std::string_view> &names, std::vector<change> *out,
               std::string *detail) {
    out->clear();
    for (std::string_view name : names) {
        std::vector<size_t> hits = records_named(p, domain, name);
        if (hits.empty()) {
            *detail = name;
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            const ap_rec &r = p.aps[i];
            if (r.busy != 0 && asks_first(cmd) && (flags & FLAG_FORCE) == 0) {
                // TRANSLATORS: the ap_id, then the state command (remove, disconnect,
                // unconfigure) as the operator typed it.
                *detail = text_f(tr("%s is busy; try again when it is idle, or force the %s "
                                    "with -f"),
                                 r.ap_id.c_str(), state_cmd_words[cmd]);
                return ST_BUSY;
            }
            int nr = 0, no = 0;
            int st = transition(cmd, r.r_state, r.o_state, &nr, &no);
            if (st != 0) {
                *detail = wrong_state(cmd, r);
                return st;
            }
            bool seen = false;
            for (const change &c : *out)
                seen = seen || c.idx == i;
            if (!seen && (nr != r.r_state || no != r.o_state))
                out->push_back({i, nr, no});
        }
    }
    return 0;
}

int state_impl(int domain, int state_cmd, int count, char *const *ap_ids, confirm_callback *confirm,
               message_callback *message, char **errstring, int flags) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    int st = begin("rconfig_change_state", domain, names, message, errstring);
    if (st != 0)
        return st;
    if (state_cmd < STATE_INSERT || state_cmd > STATE_UNCONFIGURE) {
        set_detail(errstring, text_f(tr("state command %d is unknown; the commands are 1 "
                                        "(insert) to 6 (unconfigure)"),
                                     state_cmd));
        return ST_INVALID_ARG;
    }
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    std::vector<change> changes;
    std::string detail;
    st = plan_state(loaded(), domain, state_cmd, flags, names, &changes, &detail);
    if (st == 0 && asks_first(state_cmd) &&
        !ask(confirm, text_f(tr(state_questions[state_cmd]), joined(names).c_str()))) {
        st = ST_NOT_CONFIRMED;
    }
    if (st == 0) {
        // Checked again under the lock: another invocation may have changed the file meanwhile.
        change_session s(&detail);
        st = s.status();
        if (st == 0)
            st = plan_state(s.plat(), domain, state_cmd, flags, names, &changes, &detail);
        if (st == 0 && !changes.empty()) {
            int now = static_cast<int>(std::time(nullptr));
            for (const change &c : changes) {
                // Only what changes is written: a state the file gives as an int outside
                // the known words stays as it was given.
                const ap_rec &old = s.plat().aps[c.idx];
                json &rec = s.plat().doc["attachment_points"][c.idx];
                if (c.r_state != old.r_state)
                    rec["r_state"] = r_state_word(c.r_state);
                if (c.o_state != old.o_state)
                    rec["o_state"] = o_state_word(c.o_state);
                rec["status_time"] = now;
            }
            std::vector<std::string> ids;
            for (const change &c : changes)
                ids.push_back(s.plat().aps[c.idx].ap_id);
            st = s.save(&detail);
            if (st == 0 && (flags & FLAG_VERBOSE) != 0) {
                for (size_t i = 0; i < changes.size(); i++) {
                    // TRANSLATORS: the state command, the ap_id, then its receptacle and
                    // occupant states; these words are the listing's and stay as they are.
                    say(message, text_f(tr("%s %s: now %s, %s\n"), state_cmd_words[state_cmd],
                                        ids[i].c_str(), r_state_word(changes[i].r_state),
                                        o_state_word(changes[i].o_state)));
                }
            }
        }
    }
    if (st != 0 && !detail.empty())
        set_detail(errstring, detail);
    return st;
}

// --- hardware functions ---

struct board_change {
    size_t idx;
    const char *key;
    json value;
};

// Why a board of another domain refuses a function of this one.
std::string other_domain(std::string_view fn, const ap_rec &b) {
    const char *id = b.ap_id.c_str();
    if (fn == "assign")
        return text_f(tr("%s is assigned to domain %d; unassign it there first"), id, b.domain);
    if (fn == "unassign")
        return text_f(tr("%s is assigned to domain %d; only that domain can unassign it"), id,
                      b.domain);
    if (fn == "poweron")
        return text_f(tr("%s is assigned to domain %d; only that domain can power it on"), id,
                      b.domain);
    return text_f(tr("%s is assigned to domain %d; only that domain can power it off"), id,
                  b.domain);
}

int plan_function(platform &p, int domain, std::string_view fn,
                  const std::vector<std::string_view> &names, std::vector<board_change> *out,
                  std::string *detail) {
    out->clear();
    for (std::string_view name : names) {
        ap_rec *b = find_board(p, name);
        if (b == nullptr) {
            *detail = name;
            return ST_NO_SUCH_AP;
        }
        bool mine = in_domain(*b, domain);
        if (b->has_domain && !mine) {
            *detail = other_domain(fn, *b);
            return ST_WRONG_STATE;
        }
        bool connected = b->r_state == RSTATE_CONNECTED;
        if (fn == "assign") {
            if (b->blacklisted) {
                *detail = text_f(tr("%s is blacklisted; it cannot be assigned until it is taken "
                                    "off the blacklist"),
                                 b->ap_id.c_str());
                return ST_UNUSABLE;
            }
            if (!mine)
                out->push_back({b->index, "domain", domain});
        } else if (fn == "unassign") {
            if (mine && connected) {
                *detail = text_f(tr("%s is connected; disconnect it first"), b->ap_id.c_str());
                return ST_BUSY;
            }
            if (mine)
                out->push_back({b->index, "domain", nullptr});
        } else if (fn == "poweron") {
            if (!b->power_on)
                out->push_back({b->index, "power", "on"});
        } else {  // poweroff
            if (connected) {
                *detail = text_f(tr("%s is connected; disconnect it first"), b->ap_id.c_str());
                return ST_BUSY;
            }
            if (b->power_on)
                out->push_back({b->index, "power", "off"});
        }
    }
    detail->clear();
    return 0;
}

int function_impl(int domain, const char *function, int count, char *const *ap_ids,
                  confirm_callback *confirm, message_callback *message, char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    int st = begin("rconfig_private_func", domain, names, message, errstring);
    if (st != 0)
        return st;
    std::string_view fn = function == nullptr ? "" : function;
    if (fn != "assign" && fn != "unassign" && fn != "poweron" && fn != "poweroff") {
        set_detail(errstring, text_f(tr("hardware function \"%s\" is unknown; the functions are "
                                        "assign, unassign, poweron and poweroff"),
                                     std::string(fn).c_str()));
        return ST_NOT_SUPPORTED;
    }
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    std::vector<board_change> changes;
    std::string detail;
    st = plan_function(loaded(), domain, fn, names, &changes, &detail);
    const char *question = fn == "unassign"   ? tr("unassign %s")
                           : fn == "poweroff" ? tr("poweroff %s")
                                              : nullptr;
    if (st == 0 && question != nullptr && !ask(confirm, text_f(question, joined(names).c_str())))
        st = ST_NOT_CONFIRMED;
    if (st == 0) {
        change_session s(&detail);
        st = s.status();
        if (st == 0)
            st = plan_function(s.plat(), domain, fn, names, &changes, &detail);
        if (st == 0 && !changes.empty()) {
            for (const board_change &c : changes) {
                s.plat().doc["attachment_points"][c.idx][c.key] = c.value;
            }
            st = s.save(&detail);
        }
    }
    if (st != 0 && !detail.empty())
        set_detail(errstring, detail);
    return st;
}

int test_impl(int domain, int count, char *const *ap_ids, message_callback *message,
              char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    int st = begin("rconfig_test", domain, names, message, errstring);
    if (st != 0)
        return st;
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    const platform &p = loaded();
    std::vector<std::string> passed;
    for (std::string_view name : names) {
        std::vector<size_t> hits = records_named(p, domain, name);
        if (hits.empty()) {
            set_detail(errstring, name);
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            const ap_rec &r = p.aps[i];
            if (r.condition == COND_FAILED || r.condition == COND_UNUSABLE) {
                set_detail(errstring, r.ap_id);
                return ST_HARDWARE;
            }
        }
        passed.push_back(p.aps[hits[0]].ap_id);
    }
    for (const std::string &id : passed)
        say(message, text_f(tr("%s: test passed\n"), id.c_str()));
    return 0;
}

void trace_detail(json &line, int status, char **errstring) {
    if (status != 0 && errstring != nullptr && *errstring != nullptr) {
        line["detail"] = *errstring;
    }
}

}  // namespace

extern "C" int rconfig_list_ext(int domain, int call_flag, int count, char *const *ap_ids,
                                list_data **list, int *nlist, const char *options,
                                const char *prefilter, char **errstring, int list_flags) {
    int status = guarded([&] {
        return list_impl(domain, count, ap_ids, list, nlist, prefilter, errstring, list_flags);
    });
    trace_call([&](json &line) {
        line["call"] = "rconfig_list_ext";
        line["domain"] = domain;
        line["call_flag"] = call_flag;
        line["ap_ids"] = texts_json(count, ap_ids);
        line["options"] = text_json(options);
        line["prefilter"] = text_json(prefilter);
        line["list_flags"] = list_flags;
        line["status"] = status;
        line["count"] = nlist == nullptr ? 0 : *nlist;
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int rconfig_change_state(int domain, int state_cmd, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags,
                                    int timeout, int retries) {
    int status = guarded([&] {
        return state_impl(domain, state_cmd, count, ap_ids, confirm, message, errstring, flags);
    });
    trace_call([&](json &line) {
        line["call"] = "rconfig_change_state";
        line["domain"] = domain;
        line["state_cmd"] = state_cmd;
        line["call_flag"] = call_flag;
        line["ap_ids"] = texts_json(count, ap_ids);
        line["options"] = text_json(options);
        line["flags"] = flags;
        line["timeout"] = timeout;
        line["retries"] = retries;
        line["status"] = status;
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int rconfig_private_func(int domain, const char *function, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags) {
    int status = guarded([&] {
        return function_impl(domain, function, count, ap_ids, confirm, message, errstring);
    });
    trace_call([&](json &line) {
        line["call"] = "rconfig_private_func";
        line["domain"] = domain;
        line["function"] = text_json(function);
        line["call_flag"] = call_flag;
        line["ap_ids"] = texts_json(count, ap_ids);
        line["options"] = text_json(options);
        line["flags"] = flags;
        line["status"] = status;
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int rconfig_test(int domain, int call_flag, int count, char *const *ap_ids,
                            const char *options, struct message_callback *message, char **errstring,
                            int flags) {
    int status = guarded([&] { return test_impl(domain, count, ap_ids, message, errstring); });
    trace_call([&](json &line) {
        line["call"] = "rconfig_test";
        line["domain"] = domain;
        line["call_flag"] = call_flag;
        line["ap_ids"] = texts_json(count, ap_ids);
        line["options"] = text_json(options);
        line["flags"] = flags;
        line["status"] = status;
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int rconfig_help(int domain, int call_flag, int count, char *const *ap_ids,
                            struct message_callback *message, const char *options, int flags) {
    int status = guarded([&] {
        int st = begin("rconfig_help", domain, names_of(count, ap_ids), message, nullptr);
        if (st == 0)
            say(message, tr(help_text));
        return st;
    });
    trace_call([&](json &line) {
        line["call"] = "rconfig_help";
        line["domain"] = domain;
        line["call_flag"] = call_flag;
        line["ap_ids"] = texts_json(count, ap_ids);
        line["options"] = text_json(options);
        line["flags"] = flags;
        line["status"] = status;
    });
    return status;
}

extern "C" int rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1,
                                 const char *ap_id2) {
    int result = guarded([&] {
        std::string_view a = ap_id1 == nullptr ? "" : ap_id1;
        std::string_view b = ap_id2 == nullptr ? "" : ap_id2;
        int st = ensure_loaded();
        if (st != 0)
            return st;
        const fault_rec *f = find_fault(loaded(), "rconfig_ap_id_cmp", {a, b});
        if (f != nullptr && f->status != 0)
            return f->status;
        return ascii_order(a, b);
    });
    trace_call([&](json &line) {
        line["call"] = "rconfig_ap_id_cmp";
        line["domain"] = domain;
        line["call_flag"] = call_flag;
        line["ap_id1"] = text_json(ap_id1);
        line["ap_id2"] = text_json(ap_id2);
        line["result"] = result;
    });
    return result;
}

extern "C" const char *rconfig_strerror(int status) {
    const char *text = nullptr;
    if (status >= ST_NOT_CONFIRMED && status <= ST_INVALID_REQUEST)
        text = tr(status_texts[status]);
    trace_call([&](json &line) {
        line["call"] = "rconfig_strerror";
        line["status"] = status;
        line["text"] = text_json(text);
    });
    return text;
}
