// SPDX-License-Identifier: Apache-2.0
// The state changes: what each state command makes of a record and of a board's components,
// planned on every record before any changes.
#include "state_changes.h"

#include <ctime>

#include "platform_load.h"
#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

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

// What a state command does: the receptacle states it refuses (bits 1 << state), the states
// it leaves a record and a board's components in (0: as they were; one that leaves their
// occupant state leaves the components alone), and its question, if it asks one.
struct state_rule {
    const char *word;
    unsigned refused;
    int r, o;
    int component_r, component_o;
    question_routine *question;
};
constexpr unsigned EMPTY = 1u << RSTATE_EMPTY;
constexpr unsigned OCCUPIED = 1u << RSTATE_DISCONNECTED | 1u << RSTATE_CONNECTED;
constexpr int DISCONNECTED = RSTATE_DISCONNECTED, UNCONFIGURED = OSTATE_UNCONFIGURED;

// By state command.
const state_rule state_rules[] = {
    {},
    {"insert", OCCUPIED, DISCONNECTED, 0, 0, 0, nullptr},
    {"remove", 1u << RSTATE_CONNECTED, RSTATE_EMPTY, UNCONFIGURED, DISCONNECTED, UNCONFIGURED,
     ask_remove},
    {"connect", EMPTY, RSTATE_CONNECTED, 0, 0, 0, nullptr},
    {"disconnect", EMPTY, DISCONNECTED, UNCONFIGURED, DISCONNECTED, UNCONFIGURED, ask_disconnect},
    {"configure", EMPTY, RSTATE_CONNECTED, OSTATE_CONFIGURED, RSTATE_CONNECTED, OSTATE_CONFIGURED,
     nullptr},
    {"unconfigure", 0, 0, UNCONFIGURED, 0, UNCONFIGURED, ask_unconfigure},
};

// The new states of a record, or a status when the transition makes no sense.
int transition(int cmd, int r, int o, int *nr, int *no) {
    const state_rule &rule = state_rules[cmd];
    if (r < RSTATE_EMPTY || r > RSTATE_CONNECTED || (rule.refused & 1u << r) != 0)
        return ST_WRONG_STATE;
    *nr = rule.r != 0 ? rule.r : r;
    // Removing an empty record leaves it as it is.
    *no = rule.o != 0 && !(cmd == STATE_REMOVE && r == RSTATE_EMPTY) ? rule.o : o;
    return 0;
}

// Why a record's receptacle state refuses a transition, and what to do first.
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

// A busy record refuses the commands that take it away unless forced; true with the detail.
bool refuses_busy(const change_request &req, const ap_rec &r, std::string *detail) {
    if (r.busy == 0 || req.question == nullptr || (req.flags & FLAG_FORCE) != 0)
        return false;
    // The status text says busy already; the detail names the record and the way on.
    // TRANSLATORS: the ap_id of the busy attachment point.
    *detail = text_f(tr("%s: try again when it is idle, or force it with -f"), r.ap_id.c_str());
    return true;
}

// Adds a record's new states to the change, unless it is there or nothing changes.
void plan_record(change_set *out, size_t i, const ap_rec &r, int nr, int no, int now) {
    for (size_t c : out->records) {
        if (c == i)
            return;
    }
    if (nr == r.r_state && no == r.o_state)
        return;
    out->records.push_back(i);
    // Only what changes is written: a state given as an int no word stands for stays so.
    if (nr != r.r_state)
        out->edits.push_back({i, M_R_STATE, false, nr});
    if (no != r.o_state)
        out->edits.push_back({i, M_O_STATE, false, no});
    out->edits.push_back({i, M_STATUS_TIME, false, now});
}

// Checks every ap_id, and the components of the boards among them, before anything changes;
// fills the records to change (a board's components right after it) and their edits.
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
            const state_rule &rule = state_rules[cmd];
            if (!r.is_board || rule.component_o == 0)
                continue;
            for (size_t j = 0; j < p.aps.size(); j++) {
                const ap_rec &c = p.aps[j];
                if (!c.dynamic || !in_domain(c, req.domain) || !ascii_equal(c.base, r.ap_id))
                    continue;
                if (refuses_busy(req, c, detail))
                    return ST_BUSY;
                plan_record(out, j, c, rule.component_r != 0 ? rule.component_r : c.r_state,
                            rule.component_o, now);
            }
        }
    }
    return 0;
}

// With FLAG_VERBOSE, one message per changed record, as the file now has it.
void report_states(const change_request &req, const change_set &done, message_callback *message) {
    if ((req.flags & FLAG_VERBOSE) == 0)
        return;
    for (size_t i : done.records) {
        const ap_rec &r = loaded().aps[i];
        std::string line =
            // TRANSLATORS: the state command, the ap_id, then its receptacle and
            // occupant states; these words are the listing's and stay as they are.
            text_f(tr("%s %s: now %s, %s\n"), state_rules[req.command].word, r.ap_id.c_str(),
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
    const change_request req = {
        domain, state_cmd,  flags,        &names, state_rules[state_cmd].question,
        &talk,  plan_state, report_states};
    return run_change(req, confirm, message, errstring);
}

}  // namespace sim
