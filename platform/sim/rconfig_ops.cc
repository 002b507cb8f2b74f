// SPDX-License-Identifier: Apache-2.0
// The remote configuration library of the simulated platform (rconfig_*): listing, state
// changes, hardware functions, tests and help, each entry point a short shim.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "loaded_state.h"
#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"
#include "trace.h"

using namespace sim;

namespace {

// Indexed directly by status in rconfig_strerror, so the order of the entries must follow the
// numbering of the ST_ values. A new status needs its text in the matching slot, and the range
// check there has to take it in. The texts are only marked for translation here; tr translates
// them at lookup.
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

// Indexed by state command, with slot 0 as filler because the commands run from 1 (insert) to 6
// (unconfigure). The words are not marked for translation, since messages quote them as the
// operator types them.
const char *const state_cmd_words[] = {
    nullptr, "insert", "remove", "connect", "disconnect", "configure", "unconfigure",
};

// The questions before the changes and functions that ask first; the ap_ids fill them in.
// Each format is written at its call, so that the compiler checks it.
std::string ask_remove(const char *names) {
    return text_f(tr("remove %s"), names);
}
std::string ask_disconnect(const char *names) {
    return text_f(tr("disconnect %s"), names);
}
std::string ask_unconfigure(const char *names) {
    return text_f(tr("unconfigure %s"), names);
}
std::string ask_unassign(const char *names) {
    return text_f(tr("unassign %s"), names);
}
std::string ask_poweroff(const char *names) {
    return text_f(tr("poweroff %s"), names);
}

// The question before a change that asks first, by state command.
question_routine *const state_questions[] = {
    nullptr, nullptr, ask_remove, nullptr, ask_disconnect, nullptr, ask_unconfigure,
};

// The pieces join into one literal, so translators see a single message. rconfig_help translates
// it when it sends it.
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
    // The terminator goes in only when there is room: 3 characters in a field of 4 get one, 4 or
    // more fill the field without it. Bytes after the terminator are not touched, so a field that
    // must be zero to its end has to start out zeroed.
    if (n < N)
        field[n] = '\0';
}

// Expects a zeroed record, as list_impl gets from calloc, because put_text does not clear the tail
// of a text field. The texts are copied, so the result does not point into the loaded platform.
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

// Asks for large pages where a block spans them: the records the list request hands out
// are large, and most of their cost is otherwise the first touch of each small page.
void prefer_large_pages(void *block, size_t size) {
    // 2 MiB. The rounding below works by masking and therefore needs a power of two.
    constexpr uintptr_t large = 2 << 20;
    // The start is rounded up and the end down, so that the advice covers nothing outside the
    // block. A 5 MiB block at address 3 MiB gives 4 MiB to 8 MiB.
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + large - 1) & ~(large - 1);
    // For a small block the end can fall below the start: 1 MiB at address 2.5 MiB gives a start
    // of 4 MiB and an end of 2 MiB. The comparison that follows keeps the unsigned subtraction
    // from wrapping to a huge length.
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(large - 1);
    // Only advice: where the system has no large pages, nothing changes.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// A request whose ap_id vector is empty or holds a null entry.
int bad_names(char **errstring) {
    set_detail(errstring, tr("the request names no attachment point, or a null one"));
    return ST_INVALID_ARG;
}

// Why an operand names no record of the domain: whose the record it names is, and how a
// board of no domain joins this one; the operand alone when no record answers to it.
std::string not_in_domain(const platform &p, std::string_view operand) {
    // Searches the whole platform, not just the caller's domain, because the lookup within the
    // domain has already failed. The first record that answers to the operand decides the message.
    for (const ap_rec &r : p.aps) {
        // The phys_id has to match exactly. The test for an empty one keeps an empty operand,
        // which list_impl uses for a null entry, from matching a record merely because that record
        // has no phys_id.
        if (!ascii_equal(r.ap_id, operand) && (r.phys_id.empty() || r.phys_id != operand))
            continue;
        const char *id = r.ap_id.c_str();
        if (r.has_domain) {
            // The domain number may have no domain record, or one without a tag; the message then
            // gives the number alone.
            const domain_rec *d = find_domain(p, r.domain);
            if (d != nullptr && d->has_tag) {
                // TRANSLATORS: the ap_id, the domain's id, then its tag.
                return text_f(tr("%s belongs to domain %d (%s)"), id, r.domain, d->tag.c_str());
            }
            return text_f(tr("%s belongs to domain %d"), id, r.domain);
        }
        // Must come before the general board message below, which advises -x assign: plan_function
        // refuses a blacklisted board with ST_UNUSABLE, so that advice would lead nowhere.
        if (r.is_board && r.blacklisted) {
            return text_f(tr("%s belongs to no domain and is blacklisted; it cannot be assigned "
                             "until it is taken off the blacklist"),
                          id);
        }
        if (r.is_board)
            return text_f(tr("%s belongs to no domain; assign it with -x assign %s"), id, id);
        // A component cannot be assigned by itself, so the message points to the board its base
        // names. When that board is not found, the plain sentence below is used.
        if (const ap_rec *board = r.dynamic ? find_board(p, r.base) : nullptr) {
            // TRANSLATORS: a component's ap_id, then that of its board.
            return text_f(tr("%s belongs to no domain: its board %s belongs to none"), id,
                          board->ap_id.c_str());
        }
        return text_f(tr("%s belongs to no domain"), id);
    }
    return std::string(operand);
}

// Works in three passes over the records: mark the chosen ones, drop those the prefilter rejects
// while counting the rest, then copy them into one calloc block that the caller frees. The outputs
// are cleared at the start and set only at the very end, so a failure in between leaves a null
// list and a count of 0.
int list_impl(int domain, int count, char *const *ap_ids, list_data **list, int *nlist,
              const char *prefilter, char **errstring, int list_flags) {
    if (list == nullptr || nlist == nullptr)
        return ST_INVALID_ARG;
    *list = nullptr;
    *nlist = 0;
    // Tested before names_of, which is given the count and the vector. A count of 0 is valid here
    // and lists the whole domain, unlike in the change, function and test requests, which need at
    // least one name.
    if (count < 0 || (count > 0 && ap_ids == nullptr))
        return bad_names(errstring);
    int st = start_domain_request(outside_call::rconfig_list_ext, domain, names_of(count, ap_ids),
                                  nullptr, errstring);
    if (st != 0)
        return st;
    const platform &p = loaded();

    bool by_class = false;
    std::string_view wanted_class;
    if (prefilter != nullptr && *prefilter != '\0') {
        std::string_view pf(prefilter);
        // substr cuts its length to what is there, so a prefilter shorter than six characters
        // simply compares unequal.
        if (pf.substr(0, 6) != "class=") {
            set_detail(errstring,
                       text_f(tr("prefilter \"%s\" is unknown; the platform filters only by "
                                 "class=NAME"),
                              std::string(pf).c_str()));
            return ST_INVALID_ARG;
        }
        // A flag of its own, because the wanted class may be empty: "class=" still filters and
        // keeps only the records whose class is empty.
        by_class = true;
        wanted_class = pf.substr(6);
    }

    bool all = (list_flags & LIST_FLAG_ALL) != 0;
    // One flag per record rather than a list of hits. A record named twice, or both by itself and
    // through its board, is thus handed out once, and the result follows the platform's order, not
    // the order of the operands.
    std::vector<bool> chosen(p.aps.size(), false);
    if (count == 0) {
        for (size_t i = 0; i < p.aps.size(); i++) {
            // Without LIST_FLAG_ALL the components are left out of a full listing. The flag does
            // not matter for a component the caller names, which is chosen below either way.
            chosen[i] = in_domain(p.aps[i], domain) && (all || !p.aps[i].dynamic);
        }
    } else {
        for (int k = 0; k < count; k++) {
            const char *op = ap_ids[k] == nullptr ? "" : ap_ids[k];
            std::vector<size_t> hits = records_named(p, domain, op);
            if (hits.empty()) {
                set_detail(errstring, not_in_domain(p, op));
                return ST_NO_SUCH_AP;
            }
            for (size_t i : hits) {
                chosen[i] = true;
                // Only a hit that is not itself a component brings in others, and only with
                // LIST_FLAG_ALL.
                if (!all || p.aps[i].dynamic)
                    continue;
                for (size_t j = 0; j < p.aps.size(); j++) {
                    const ap_rec &c = p.aps[j];
                    // A component is tied to its board by name: its base holds the board's ap_id.
                    // It must also be in the domain in its own right.
                    if (c.dynamic && in_domain(c, domain) && ascii_equal(c.base, p.aps[i].ap_id)) {
                        chosen[j] = true;
                    }
                }
            }
        }
    }

    size_t n = 0;
    // The class filter comes after the choice, so it also applies to named records and to
    // components that came in through their board. When it leaves nothing, the request still
    // succeeds, with a count of 0. The count sizes the block, so nothing may alter the flags
    // between here and the copy loop.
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
    // Has to come before the records are filled, since the advice is meant for pages not yet
    // touched. With no records the size is 0 and no advice is given.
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

bool asks_first(int cmd) {
    // Decides two things that go together: whether state_impl passes a question to run_change, and
    // whether refuses_busy looks at the busy mark. A command added here also needs an entry in
    // state_questions.
    return cmd == STATE_REMOVE || cmd == STATE_DISCONNECT || cmd == STATE_UNCONFIGURE;
}

// The new state of one record, or a status when the transition makes no sense.
int transition(int cmd, int r, int o, int *nr, int *no) {
    *nr = r;
    *no = o;
    // The loaded state is a plain int and may hold other values. No command is allowed from such a
    // state, not even unconfigure, which accepts each of the three known ones.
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
            // An attachment point that is already empty keeps its occupant state. Both states then
            // equal the old ones, and plan_record drops the record as unchanged.
            if (r == RSTATE_DISCONNECTED)
                *no = OSTATE_UNCONFIGURED;
            return 0;
        // Only the receptacle changes; the occupant keeps its state. Connecting a connected point
        // succeeds and changes nothing.
        case STATE_CONNECT:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_CONNECTED;
            return 0;
        // Also accepted when already disconnected, where it can still set the occupant to
        // unconfigured.
        case STATE_DISCONNECT:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_DISCONNECTED;
            *no = OSTATE_UNCONFIGURED;
            return 0;
        // Connects on the way: a disconnected, unconfigured point becomes connected and configured
        // in one step, with no connect command before it.
        case STATE_CONFIGURE:
            if (r == RSTATE_EMPTY)
                return ST_WRONG_STATE;
            *nr = RSTATE_CONNECTED;
            *no = OSTATE_CONFIGURED;
            return 0;
        // The receptacle stays as it is, so a connected point remains connected. An empty one is
        // accepted too.
        case STATE_UNCONFIGURE:
            *no = OSTATE_UNCONFIGURED;
            return 0;
        // state_impl has already refused commands outside 1 to 6, so this answers only a caller
        // that skips that check.
        default:
            return ST_INVALID_ARG;
    }
}

// Why a record's receptacle state refuses a transition: the state, what the command needs,
// and what to do first where something can be done.
std::string wrong_state(int cmd, const ap_rec &r) {
    // Must mirror the refusals in transition: each case below assumes the states that make its
    // command fail there. If transition becomes stricter, the matching text has to change with it.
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
            // Insert is refused from connected and disconnected alone once unknown states are
            // dealt with, so this is the disconnected case.
            return text_f(tr("%s is disconnected; insert needs it empty (remove it first)"), id);
        case STATE_REMOVE:
            return text_f(tr("%s is connected; remove needs it disconnected (disconnect it "
                             "first)"),
                          id);
        case STATE_CONNECT:
            return text_f(tr("%s is empty; connect needs it disconnected (insert it first)"), id);
        case STATE_DISCONNECT:
            return text_f(tr("%s is empty; disconnect needs it connected"), id);
        // Stands for configure. Unconfigure is refused only from an unknown state, which was
        // answered above.
        default:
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
    // Nothing is checked here: the components follow their board whatever state they are in.
    // Removing a board leaves them disconnected, not empty, so a connected and configured
    // component ends up disconnected and unconfigured.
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
    // The detail is written only on refusal. Insert, connect and configure ignore the busy mark
    // altogether.
    if (r.busy == 0 || !asks_first(req.command) || (req.flags & FLAG_FORCE) != 0)
        return false;
    // TRANSLATORS: the ap_id, then the state command (remove, disconnect,
    // unconfigure) as the operator typed it.
    *detail = text_f(tr("%s is busy; try again when it is idle, or force the %s with -f"),
                     r.ap_id.c_str(), state_cmd_words[req.command]);
    return true;
}

// Adds a record's new states to the change, unless it is there already or nothing changes.
void plan_record(change_set *out, size_t i, const ap_rec &r, int nr, int no, int now) {
    // The first plan for a record stands. With a board and one of its components both named in an
    // unconfigure, the component is planned once, whichever comes first, and gets no second set of
    // edits.
    for (size_t c : out->records) {
        if (c == i)
            return;
    }
    // A record already in the wanted state is not an error. It gets no edit, keeps its status time
    // and is not reported by report_states.
    if (nr == r.r_state && no == r.o_state)
        return;
    // From here on at least one state differs. Configuring a disconnected, unconfigured record
    // adds three edits: receptacle, occupant and time. Unconfiguring a connected, configured one
    // adds two, as its receptacle stays.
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
    // Read once, so that all records of one request carry the same status time.
    const int now = static_cast<int>(std::time(nullptr));
    *out = change_set{};
    for (std::string_view name : *req.names) {
        // One name can stand for several records, and each of them must pass the checks.
        std::vector<size_t> hits = records_named(p, req.domain, name);
        if (hits.empty()) {
            *detail = name;
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            const ap_rec &r = p.aps[i];
            // Busy is tested before the transition, so a busy record that is also in the wrong
            // state is reported as busy.
            if (refuses_busy(req, r, detail))
                return ST_BUSY;
            int nr = 0, no = 0;
            int st = transition(cmd, r.r_state, r.o_state, &nr, &no);
            if (st != 0) {
                *detail = wrong_state(cmd, r);
                return st;
            }
            // The components are looked at even when the board itself needs no change:
            // disconnecting a board that is already disconnected still disconnects a component
            // left connected.
            plan_record(out, i, r, nr, no, now);
            // Insert and connect leave the components as they are: no need to look for them.
            if (!r.is_board || cmd == STATE_INSERT || cmd == STATE_CONNECT)
                continue;
            for (size_t j = 0; j < p.aps.size(); j++) {
                const ap_rec &c = p.aps[j];
                if (!c.dynamic || !in_domain(c, req.domain) || !ascii_equal(c.base, r.ap_id))
                    continue;
                // One busy component refuses the whole request, even if the board and other
                // components are already in the plan. The plan is complete only when the return
                // value is 0.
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
        // Reads the platform through loaded() again instead of keeping the one the plan saw, so
        // that the message shows the states after the change. The indexes come from the plan, so
        // the order of the records must not shift in between.
        const ap_rec &r = loaded().aps[i];
        std::string line =
            // TRANSLATORS: the state command, the ap_id, then its receptacle and
            // occupant states; these words are the listing's and stay as they are.
            text_f(tr("%s %s: now %s, %s\n"), state_cmd_words[req.command], r.ap_id.c_str(),
                   state_text(M_R_STATE, r.r_state), state_text(M_O_STATE, r.o_state));
        say(message, line);
    }
}

// Checks the request's form, then leaves planning, question, change and report to run_change
// through the change_request. That structure points at names and talk on this stack frame, so both
// must outlive the call.
int state_impl(int domain, int state_cmd, int count, char *const *ap_ids, confirm_callback *confirm,
               message_callback *message, char **errstring, int flags) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    std::vector<std::string> talk;
    int st = start_domain_request(outside_call::rconfig_change_state, domain, names, message,
                                  errstring, &talk);
    if (st != 0)
        return st;
    // Must come before the command is used as an index into state_questions; plan_state and
    // report_states also rely on it when they index state_cmd_words.
    if (state_cmd < STATE_INSERT || state_cmd > STATE_UNCONFIGURE) {
        set_detail(errstring, text_f(tr("state command %d is unknown; the commands are 1 "
                                        "(insert) to 6 (unconfigure)"),
                                     state_cmd));
        return ST_INVALID_ARG;
    }
    // A difference between the number of names and the count means the vector had entries that
    // gave no name. Refusing it here keeps a partly named request from being carried out for the
    // rest.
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

// --- hardware functions ---

enum hw_function { HW_ASSIGN, HW_UNASSIGN, HW_POWERON, HW_POWEROFF, HW_FUNCTION_COUNT };

// In the order of hw_function: the position found in function_impl becomes the command and also
// the index of the question.
const char *const hw_function_names[HW_FUNCTION_COUNT] = {"assign", "unassign", "poweron",
                                                          "poweroff"};

// The question before a function that asks first.
question_routine *const hw_function_questions[HW_FUNCTION_COUNT] = {nullptr, ask_unassign, nullptr,
                                                                    ask_poweroff};

// Why a board of another domain refuses a function of this one.
std::string other_domain(int fn, const ap_rec &b) {
    // Called only for a board that has an owner other than the caller's domain, so b.domain is
    // meaningful. The last text is the poweroff case.
    const char *id = b.ap_id.c_str();
    if (fn == HW_ASSIGN)
        return text_f(tr("%s is assigned to domain %d; unassign it there first"), id, b.domain);
    if (fn == HW_UNASSIGN)
        return text_f(tr("%s is assigned to domain %d; only that domain can unassign it"), id,
                      b.domain);
    if (fn == HW_POWERON)
        return text_f(tr("%s is assigned to domain %d; only that domain can power it on"), id,
                      b.domain);
    return text_f(tr("%s is assigned to domain %d; only that domain can power it off"), id,
                  b.domain);
}

// Checks every board before anything changes; fills the boards to change and their edits.
int plan_function(const change_request &req, const platform &p, change_set *out,
                  std::string *detail) {
    const int domain = req.domain;
    *out = change_set{};
    for (std::string_view name : *req.names) {
        // Looked up without the domain, unlike in plan_state, because assign must find boards that
        // belong to none.
        const ap_rec *b = find_board(p, name);
        if (b == nullptr) {
            *detail = name;
            return ST_NO_SUCH_AP;
        }
        bool mine = in_domain(*b, domain);
        // A board without an owner passes for each function: it can be assigned or switched on and
        // off, and unassigning it succeeds without a change.
        if (b->has_domain && !mine) {
            *detail = other_domain(req.command, *b);
            return ST_WRONG_STATE;
        }
        bool connected = b->r_state == RSTATE_CONNECTED;
        member_edit edit = {b->index, M_DOMAIN, false, 0};
        bool changes = false;
        switch (req.command) {
            case HW_ASSIGN:
                // Refused even when the board already belongs to this domain, where assign would
                // otherwise have nothing to do.
                if (b->blacklisted) {
                    *detail = text_f(tr("%s is blacklisted; it cannot be assigned until it is "
                                        "taken off the blacklist"),
                                     b->ap_id.c_str());
                    return ST_UNUSABLE;
                }
                changes = !mine;
                edit = {b->index, M_DOMAIN, false, domain};
                break;
            case HW_UNASSIGN:
                // Being connected matters only for a board of this domain. For a board of no
                // domain there is nothing to take away.
                if (mine && connected) {
                    *detail = text_f(tr("%s is connected; disconnect it first"), b->ap_id.c_str());
                    return ST_BUSY;
                }
                changes = mine;
                edit = {b->index, M_DOMAIN, true, 0};
                break;
            case HW_POWERON:
                changes = !b->power_on;
                edit = {b->index, M_POWER, false, 1};
                break;
            default:  // poweroff
                // Applies before the power state is looked at, so a connected board is refused
                // even if its power is already off.
                if (connected) {
                    *detail = text_f(tr("%s is connected; disconnect it first"), b->ap_id.c_str());
                    return ST_BUSY;
                }
                changes = b->power_on;
                edit = {b->index, M_POWER, false, 0};
                break;
        }
        // The platform does not change while planning, so a board named twice is judged the same
        // both times and its edit is added twice with the same value.
        if (changes) {
            out->records.push_back(b->index);
            out->edits.push_back(edit);
        }
    }
    detail->clear();
    return 0;
}

int function_impl(int domain, const char *function, int count, char *const *ap_ids,
                  confirm_callback *confirm, message_callback *message, char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    std::vector<std::string> talk;
    int st = start_domain_request(outside_call::rconfig_private_func, domain, names, message,
                                  errstring, &talk);
    if (st != 0)
        return st;
    std::string_view fn = function == nullptr ? "" : function;
    int which = 0;
    // Stops at the first equal name, so "poweron" ends at 2, which is HW_POWERON. A null function
    // was turned into an empty name, which matches none and runs on to HW_FUNCTION_COUNT.
    while (which < HW_FUNCTION_COUNT && fn != hw_function_names[which])
        which++;
    if (which == HW_FUNCTION_COUNT) {
        set_detail(errstring, text_f(tr("hardware function \"%s\" is unknown; the functions are "
                                        "assign, unassign, poweron and poweroff"),
                                     std::string(fn).c_str()));
        return ST_NOT_SUPPORTED;
    }
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    // The flags are 0 and there is no report routine, so neither force nor verbose has a part in a
    // hardware function.
    const change_request req = {domain, which,         0,      &names, hw_function_questions[which],
                                &talk,  plan_function, nullptr};
    return run_change(req, confirm, message, errstring);
}

// Runs no hardware test: the outcome comes from the condition recorded for each named attachment
// point, and nothing is changed, so no confirmation is needed.
int test_impl(int domain, int count, char *const *ap_ids, message_callback *message,
              char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    int st = start_domain_request(outside_call::rconfig_test, domain, names, message, errstring);
    if (st != 0)
        return st;
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    const platform &p = loaded();
    // Passes are collected first and reported after the loop, so a request that fails on its third
    // name sends no "test passed" line for the first two.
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
        // One line per name, under the first record it stands for, although all its records were
        // checked. hits is not empty at this point.
        passed.push_back(p.aps[hits[0]].ap_id);
    }
    for (const std::string &id : passed)
        say(message, text_f(tr("%s: test passed\n"), id.c_str()));
    return 0;
}

}  // namespace

// call_flag and options are only traced and do not affect the listing. The trace is written after
// the request so that it shows the final status and count.
extern "C" int rconfig_list_ext(int domain, int call_flag, int count, char *const *ap_ids,
                                list_data **list, int *nlist, const char *options,
                                const char *prefilter, char **errstring, int list_flags) {
    int status = guarded([&] {
        return list_impl(domain, count, ap_ids, list, nlist, prefilter, errstring, list_flags);
    });
    trace_call(call_name(outside_call::rconfig_list_ext),
               {trace_int("domain", domain), trace_int("call_flag", call_flag),
                trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
                trace_text("prefilter", prefilter), trace_int("list_flags", list_flags),
                trace_int("status", status), trace_int("count", nlist == nullptr ? 0 : *nlist),
                trace_detail(status, errstring)});
    return status;
}

// Only the domain, command, names, callbacks, errstring and flags reach state_impl. The timeout
// and retries are recorded in the trace, and no waiting or repeating here depends on them.
extern "C" int rconfig_change_state(int domain, int state_cmd, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags,
                                    int timeout, int retries) {
    int status = guarded([&] {
        return state_impl(domain, state_cmd, count, ap_ids, confirm, message, errstring, flags);
    });
    trace_call(call_name(outside_call::rconfig_change_state),
               {trace_int("domain", domain), trace_int("state_cmd", state_cmd),
                trace_int("call_flag", call_flag), trace_texts("ap_ids", count, ap_ids),
                trace_text("options", options), trace_int("flags", flags),
                trace_int("timeout", timeout), trace_int("retries", retries),
                trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

// The flags are traced but not passed on: force does not get a connected board past the refusal in
// plan_function.
extern "C" int rconfig_private_func(int domain, const char *function, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags) {
    int status = guarded([&] {
        return function_impl(domain, function, count, ap_ids, confirm, message, errstring);
    });
    trace_call(call_name(outside_call::rconfig_private_func),
               {trace_int("domain", domain), trace_text("function", function),
                trace_int("call_flag", call_flag), trace_texts("ap_ids", count, ap_ids),
                trace_text("options", options), trace_int("flags", flags),
                trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

extern "C" int rconfig_test(int domain, int call_flag, int count, char *const *ap_ids,
                            const char *options, struct message_callback *message, char **errstring,
                            int flags) {
    int status = guarded([&] { return test_impl(domain, count, ap_ids, message, errstring); });
    trace_call(
        call_name(outside_call::rconfig_test),
        {trace_int("domain", domain), trace_int("call_flag", call_flag),
         trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
         trace_int("flags", flags), trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

// There is no errstring parameter, so a null one is passed and a failure shows only in the status.
// The names go into the request but are not looked up here.
extern "C" int rconfig_help(int domain, int call_flag, int count, char *const *ap_ids,
                            struct message_callback *message, const char *options, int flags) {
    int status = guarded([&] {
        int st = start_domain_request(outside_call::rconfig_help, domain, names_of(count, ap_ids),
                                      message, nullptr);
        if (st == 0)
            say(message, tr(help_text));
        return st;
    });
    trace_call(call_name(outside_call::rconfig_help),
               {trace_int("domain", domain), trace_int("call_flag", call_flag),
                trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
                trace_int("flags", flags), trace_int("status", status)});
    return status;
}

// One int carries two meanings: the status when the request cannot start, otherwise the order of
// the two ids. The domain is only traced, and neither id has to name an existing record.
extern "C" int rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1,
                                 const char *ap_id2) {
    int result = guarded([&] {
        // A null id is compared as an empty one, so two nulls compare as two empty texts.
        std::string_view a = ap_id1 == nullptr ? "" : ap_id1;
        std::string_view b = ap_id2 == nullptr ? "" : ap_id2;
        int st = start_request(outside_call::rconfig_ap_id_cmp, {a, b}, nullptr, nullptr);
        return st != 0 ? st : ascii_order(a, b);
    });
    trace_call(
        call_name(outside_call::rconfig_ap_id_cmp),
        {trace_int("domain", domain), trace_int("call_flag", call_flag),
         trace_text("ap_id1", ap_id1), trace_text("ap_id2", ap_id2), trace_int("result", result)});
    return result;
}

// Gives null for 0 and for any status outside the table, so a caller has to test the result before
// printing it. It starts no request and needs no platform data.
extern "C" const char *rconfig_strerror(int status) {
    const char *text = nullptr;
    // Both bounds guard the index: status_texts has nothing below slot 0 or past its last entry,
    // and slot 0 itself is null and should not reach tr.
    if (status >= ST_NOT_CONFIRMED && status <= ST_INVALID_REQUEST)
        text = tr(status_texts[status]);
    trace_call("rconfig_strerror", {trace_int("status", status), trace_text("text", text)});
    return text;
}
