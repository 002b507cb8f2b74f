// SPDX-License-Identifier: Apache-2.0
// The state changes: what each state command makes of a record's receptacle and occupant
// states and of a board's components, planned on every record before any changes.
#include "state_changes.h"

#include <ctime>

#include "help.h"
#include "platform_load.h"
#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

const char *const state_cmd_words[] = {
    nullptr, "insert", "remove", "connect", "disconnect", "configure", "unconfigure",
};

// The questions before the changes that ask first; the ap_ids fill them in. Each format is
// written at its call, so that the compiler checks it.
std::string ask_remove(const char *names) {
    // TRANSLATORS: a question; the ap_ids, separated by blanks.
    return text_f(tr("remove %s"), names);
}
std::string ask_disconnect(const char *names) {
    // TRANSLATORS: a question; the ap_ids, separated by blanks.
    return text_f(tr("disconnect %s"), names);
}
std::string ask_unconfigure(const char *names) {
    // TRANSLATORS: a question; the ap_ids, separated by blanks.
    return text_f(tr("unconfigure %s"), names);
}

// The question before a change that asks first, by state command.
question_routine *const state_questions[] = {
    nullptr, nullptr, ask_remove, nullptr, ask_disconnect, nullptr, ask_unconfigure,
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
        // TRANSLATORS: the ap_id, then the number of its receptacle state.
        return text_f(tr("%s is in receptacle state %d, which the platform does not know"), id,
                      r.r_state);
    }
    switch (cmd) {
        case STATE_INSERT:
            if (r.r_state == RSTATE_CONNECTED) {
                // TRANSLATORS: the ap_id; state words (connected, empty) and commands (insert,
                // disconnect) stay as they are.
                return text_f(tr("%s is connected; insert needs it empty (disconnect and "
                                 "remove it first)"),
                              id);
            }
            // TRANSLATORS: the ap_id.
            return text_f(tr("%s is disconnected; insert needs it empty (remove it first)"), id);
        case STATE_REMOVE:
            // TRANSLATORS: the ap_id.
            return text_f(tr("%s is connected; remove needs it disconnected (disconnect it "
                             "first)"),
                          id);
        case STATE_CONNECT:
            // TRANSLATORS: the ap_id.
            return text_f(tr("%s is empty; connect needs it disconnected (insert it first)"), id);
        case STATE_DISCONNECT:
            // TRANSLATORS: the ap_id.
            return text_f(tr("%s is empty; disconnect needs it connected"), id);
        default:
            // TRANSLATORS: the ap_id.
            return text_f(tr("%s is empty; configure needs it disconnected or connected (insert "
                             "it first)"),
                          id);
    }
}

// What a board's state command makes of its components: false when it leaves them as they
// are (insert, connect), else their new states.
bool component_states(int cmd, const ap_rec &c, int *nr, int *no) {
    *nr = c.r_state;
    *no = c.o_state;
    switch (cmd) {
        case STATE_REMOVE:
        case STATE_DISCONNECT:
            *nr = RSTATE_DISCONNECTED;
            *no = OSTATE_UNCONFIGURED;
            return true;
        case STATE_UNCONFIGURE:
            *no = OSTATE_UNCONFIGURED;
            return true;
        case STATE_CONFIGURE:
            *nr = RSTATE_CONNECTED;
            *no = OSTATE_CONFIGURED;
            return true;
        default:
            return false;
    }
}

// A busy record refuses the commands that take it away unless forced; true with the detail.
bool refuses_busy(const change_request &req, const ap_rec &r, std::string *detail) {
    if (r.busy == 0 || !asks_first(req.command) || (req.flags & FLAG_FORCE) != 0)
        return false;
    // The status text says busy already; the detail names the record and the way on.
    // TRANSLATORS: the ap_id of the busy attachment point.
    *detail = text_f(tr("%s: try again when it is idle, or force it with -f"), r.ap_id.c_str());
    return true;
}

// Adds a record's new states to the change, unless it is there already or nothing changes.
void plan_record(change_set *out, size_t i, const ap_rec &r, int nr, int no, int now) {
    for (size_t c : out->records) {
        if (c == i)
            return;
    }
    if (nr == r.r_state && no == r.o_state)
        return;
    out->records.push_back(i);
    // Only what changes is written: a state the file gives as an int outside the known
    // words stays as it was given.
    if (nr != r.r_state)
        out->edits.push_back({i, M_R_STATE, false, nr});
    if (no != r.o_state)
        out->edits.push_back({i, M_O_STATE, false, no});
    out->edits.push_back({i, M_STATUS_TIME, false, now});
}

// Checks every ap_id, and the components of every board among them, before anything
// changes; fills the records to change (a board's components right after it) and their
// edits: the states that change, and the status time.
int plan_state(const change_request &req, const platform &p, change_set *out, std::string *detail) {
    const int cmd = req.command;
    const int now = static_cast<int>(std::time(nullptr));
    *out = change_set{};
    for (std::string_view name : *req.names) {
        std::vector<size_t> hits = records_named(p, req.domain, name);
        if (hits.empty()) {
            *detail = not_in_domain(p, name);
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            const ap_rec &r = p.aps[i];
            if (refuses_busy(req, r, detail))
                return ST_BUSY;
            int nr = 0, no = 0;
            int st = transition(cmd, r.r_state, r.o_state, &nr, &no);
            if (st != 0) {
                *detail = wrong_state(cmd, r);
                return st;
            }
            const bool needs_power = cmd == STATE_CONNECT || cmd == STATE_CONFIGURE;
            if (const ap_rec *off = needs_power ? powered_off_board(p, r) : nullptr) {
                // TRANSLATORS: the board's ap_id, twice; "-x poweron" stays as it is.
                *detail = text_f(tr("%s is powered off; power it on with -x poweron %s"),
                                 off->ap_id.c_str(), off->ap_id.c_str());
                return ST_WRONG_STATE;
            }
            plan_record(out, i, r, nr, no, now);
            // Insert and connect leave the components as they are: no need to look for them.
            if (!r.is_board || cmd == STATE_INSERT || cmd == STATE_CONNECT)
                continue;
            for (size_t j = 0; j < p.aps.size(); j++) {
                const ap_rec &c = p.aps[j];
                if (!c.dynamic || !in_domain(c, req.domain) || !ascii_equal(c.base, r.ap_id))
                    continue;
                if (refuses_busy(req, c, detail))
                    return ST_BUSY;
                if (component_states(cmd, c, &nr, &no))
                    plan_record(out, j, c, nr, no, now);
            }
        }
    }
    return 0;
}

// With FLAG_VERBOSE, one message per changed record (a board's components included), as
// the file now has it.
void report_states(const change_request &req, const change_set &done, message_callback *message) {
    if ((req.flags & FLAG_VERBOSE) == 0)
        return;
    for (size_t i : done.records) {
        const ap_rec &r = loaded().aps[i];
        std::string line =
            // TRANSLATORS: the state command, the ap_id, then its receptacle and
            // occupant states; these words are the listing's and stay as they are.
            text_f(tr("%s %s: now %s, %s\n"), state_cmd_words[req.command], r.ap_id.c_str(),
                   state_text(M_R_STATE, r.r_state), state_text(M_O_STATE, r.o_state));
        say(message, line);
    }
}

}  // namespace

int change_states(int domain, int state_cmd, int count, char *const *ap_ids,
                  confirm_callback *confirm, message_callback *message, char **errstring,
                  int flags) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    std::vector<std::string> talk;
    int st = start_domain_request(outside_call::rconfig_change_state, domain, names, message,
                                  errstring, &talk);
    if (st != 0)
        return st;
    if (state_cmd < STATE_INSERT || state_cmd > STATE_UNCONFIGURE) {
        // TRANSLATORS: the number of the state command the request gave.
        set_detail(errstring, text_f(tr("state command %d is unknown; the commands are 1 "
                                        "(insert) to 6 (unconfigure)"),
                                     state_cmd));
        return ST_INVALID_ARG;
    }
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    const change_request req = {domain,
                                state_cmd,
                                flags,
                                &names,
                                asks_first(state_cmd) ? state_questions[state_cmd] : nullptr,
                                &talk,
                                plan_state,
                                report_states};
    return run_change(req, confirm, message, errstring);
}

}  // namespace sim
