// SPDX-License-Identifier: Apache-2.0
// The hardware functions on boards: assign and unassign (a board's domain), poweron and
// poweroff (its power), every board checked before any changes.
#include "board_functions.h"

#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

enum hw_function { HW_ASSIGN, HW_UNASSIGN, HW_POWERON, HW_POWEROFF, HW_FUNCTION_COUNT };

// The questions before the functions that ask first; the ap_ids fill them in. Each format
// is written at its call, so that the compiler checks it.
std::string ask_unassign(const char *names) {
    // TRANSLATORS: a question; the ap_ids of the boards, separated by blanks.
    return text_f(tr("unassign %s"), names);
}
std::string ask_poweroff(const char *names) {
    // TRANSLATORS: a question; the ap_ids of the boards, separated by blanks.
    return text_f(tr("poweroff %s"), names);
}

// By hw_function: its name, and the question it asks first, if any.
const struct {
    const char *name;
    question_routine *question;
} hw_functions[HW_FUNCTION_COUNT] = {{"assign", nullptr},
                                     {"unassign", ask_unassign},
                                     {"poweron", nullptr},
                                     {"poweroff", ask_poweroff}};

// Why a board of another domain refuses a function of this one.
std::string other_domain(int fn, const ap_rec &b) {
    const char *id = b.ap_id.c_str();
    if (fn == HW_ASSIGN) {
        // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
        return text_f(tr("%s is assigned to domain %d; unassign it there first"), id, b.domain);
    }
    if (fn == HW_UNASSIGN) {
        // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
        return text_f(tr("%s is assigned to domain %d; only that domain can unassign it"), id,
                      b.domain);
    }
    if (fn == HW_POWERON) {
        // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
        return text_f(tr("%s is assigned to domain %d; only that domain can power it on"), id,
                      b.domain);
    }
    // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
    return text_f(tr("%s is assigned to domain %d; only that domain can power it off"), id,
                  b.domain);
}

// Checks every board before anything changes; fills the boards to change and their edits.
int plan_function(const change_request &req, const platform &p, change_set *out,
                  std::string *detail) {
    const int domain = req.domain;
    *out = change_set{};
    for (std::string_view name : *req.names) {
        const ap_rec *b = find_board(p, name);
        if (b == nullptr) {
            // A record of the domain that is no board goes by its name alone: whose it is
            // would tell nothing.
            *detail =
                records_named(p, domain, name).empty() ? not_in_domain(p, name) : std::string(name);
            return ST_NO_SUCH_AP;
        }
        const bool mine = in_domain(*b, domain);
        if (b->has_domain && !mine) {
            *detail = other_domain(req.command, *b);
            return ST_WRONG_STATE;
        }
        const bool connected = b->r_state == RSTATE_CONNECTED;
        const int fn = req.command;
        if (fn == HW_ASSIGN && b->blacklisted) {
            // TRANSLATORS: the board's ap_id.
            *detail = text_f(tr("%s is blacklisted; it cannot be assigned until it is taken off "
                                "the blacklist"),
                             b->ap_id.c_str());
            return ST_UNUSABLE;
        }
        if (connected && (fn == HW_POWEROFF || (fn == HW_UNASSIGN && mine))) {
            // TRANSLATORS: the board's ap_id.
            *detail = text_f(tr("%s is connected; disconnect it first"), b->ap_id.c_str());
            return ST_BUSY;
        }
        const bool changes = fn == HW_ASSIGN     ? !mine
                             : fn == HW_UNASSIGN ? mine
                                                 : b->power_on != (fn == HW_POWERON);
        const member_id m = fn == HW_ASSIGN || fn == HW_UNASSIGN ? M_DOMAIN : M_POWER;
        const int value = fn == HW_ASSIGN ? domain : fn == HW_POWERON ? 1 : 0;
        if (changes) {
            out->records.push_back(b->index);
            out->edits.push_back({b->index, m, fn == HW_UNASSIGN, value});
        }
    }
    detail->clear();
    return 0;
}

}  // namespace

int run_hw_function(int domain, const char *function, int count, char *const *ap_ids,
                    confirm_callback *confirm, message_callback *message, char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    std::vector<std::string> talk;
    int st = start_domain_request(outside_call::rconfig_private_func, domain, names, message,
                                  errstring, &talk);
    if (st != 0)
        return st;
    std::string_view fn = function == nullptr ? "" : function;
    int which = 0;
    while (which < HW_FUNCTION_COUNT && fn != hw_functions[which].name)
        which++;
    if (which == HW_FUNCTION_COUNT) {
        // TRANSLATORS: the function name as given with -x; the four names stay as they are.
        set_detail(errstring, text_f(tr("hardware function \"%s\" is unknown; the functions are "
                                        "assign, unassign, poweron and poweroff"),
                                     std::string(fn).c_str()));
        return ST_NOT_SUPPORTED;
    }
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    const change_request req = {domain, which,         0,      &names, hw_functions[which].question,
                                &talk,  plan_function, nullptr};
    return run_change(req, confirm, message, errstring);
}

}  // namespace sim
