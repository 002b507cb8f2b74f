// SPDX-License-Identifier: Apache-2.0
// The DR command library of the simulated platform (drcmd_*, DRCMD_*): each entry point a
// short shim over the board policy and the board lists, nothing thrown across it and its
// call traced.
#include <optional>
#include <string>
#include <vector>

#include "board_lists.h"
#include "board_policy.h"
#include "drcmd.h"
#include "requests.h"
#include "sim_codes.h"
#include "sim_text.h"
#include "trace.h"

int DRCMD_PARAM_INVALID = sim::DRCMD_CODE_PARAM_INVALID;
int DRCMD_PERMISSION_INVALID = sim::DRCMD_CODE_PERMISSION_INVALID;
int DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN = sim::DRCMD_CODE_BOARD_ASSIGNED_TO_ANOTHER_DMN;
int DRCMD_UNABLE_TO_GET_PERMISSIONS = sim::DRCMD_CODE_UNABLE_TO_GET_PERMISSIONS;
int DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO = sim::DRCMD_CODE_UNABLE_TO_GET_DOMAIN_BOARD_INFO;
int DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST = sim::DRCMD_CODE_UNABLE_TO_GET_ACTIVE_BOARD_LIST;
int DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST = sim::DRCMD_CODE_UNABLE_TO_GET_ASSIGNED_BOARD_LIST;
int DRCMD_GET_BLACKLIST_FAILED = sim::DRCMD_CODE_GET_BLACKLIST_FAILED;

using namespace sim;

namespace {

// The trace fields of a board list handed out: its count and its names.
trace_field list_count(int *count) {
    return trace_int("count", count == nullptr ? 0 : *count);
}
trace_field list_result(int *count, char ***list) {
    if (count == nullptr || list == nullptr)
        return trace_texts("result", 0, nullptr);
    return trace_texts("result", *count, *list);
}

// The entry point of the three checks of a domain's boards, which differ in their policy
// (and the activity check in its query).
int check_domain_boards(policy what, int domain, int id_count, char *const *ids, int *board_count,
                        char ***boards, int query, char **errstring) {
    std::vector<std::string> out;
    int status =
        guarded([&] { return check_ids(what, domain, id_count, ids, query, &out, errstring); });
    status = hand_out(status, out, board_count, boards);
    trace_call(call_name(policy_call(what)),
               {trace_int("domain", domain), trace_texts("ids", id_count, ids),
                what == policy::activity ? trace_int("what", query) : trace_skip(),
                trace_int("status", status), list_count(board_count),
                list_result(board_count, boards), trace_detail(status, errstring)});
    return status;
}

}  // namespace

extern "C" int drcmd_check_domain_permission(int domain, int *permitted, char **errstring) {
    bool refused = false;
    int status = guarded([&] { return check_permission(domain, permitted, &refused, errstring); });
    trace_call(call_name(outside_call::drcmd_check_domain_permission),
               {trace_int("domain", domain), trace_int("status", status),
                trace_int("permitted", permitted == nullptr ? 0 : *permitted),
                trace_detail(refused ? ST_NO_PRIVILEGE : status, errstring)});
    return status;
}

extern "C" int drcmd_find_non_blacklisted_boards(int count, char *const *names, int *board_count,
                                                 char ***boards, char **note) {
    std::vector<std::string> kept;
    std::string note_text;
    if (note != nullptr)
        *note = nullptr;
    int status = guarded([&] { return drop_blacklisted(count, names, &kept, &note_text); });
    status = hand_out(status, kept, board_count, boards);
    if (status == 0 && note != nullptr && !note_text.empty())
        *note = dup_text(note_text);
    trace_call(
        call_name(outside_call::drcmd_find_non_blacklisted_boards),
        {trace_texts("names", count, names), trace_int("status", status), list_count(board_count),
         list_result(board_count, boards), trace_text("note", note == nullptr ? nullptr : *note)});
    return status;
}

extern "C" int drcmd_find_board_ids(int count, char *const *names, int id_format, int *id_count,
                                    char ***ids, void *reserved) {
    std::vector<std::string> found;
    int status = guarded([&] { return board_ids_of(count, names, id_format, &found); });
    status = hand_out(status, found, id_count, ids);
    trace_call(call_name(outside_call::drcmd_find_board_ids),
               {trace_texts("names", count, names), trace_int("id_format", id_format),
                trace_text("reserved", reserved == nullptr ? nullptr : "non-null"),
                trace_int("status", status), list_count(id_count), list_result(id_count, ids)});
    return status;
}

extern "C" int drcmd_check_domain_assign(int domain, int id_count, char *const *ids,
                                         int *board_count, char ***boards, char **errstring) {
    return check_domain_boards(policy::assign, domain, id_count, ids, board_count, boards, 0,
                               errstring);
}

extern "C" int drcmd_check_domain_unassign(int domain, int id_count, char *const *ids,
                                           int *board_count, char ***boards, char **errstring) {
    return check_domain_boards(policy::unassign, domain, id_count, ids, board_count, boards, 0,
                               errstring);
}

extern "C" int drcmd_check_domain_activity(int domain, int id_count, char *const *ids,
                                           int *active_count, char ***active, int what,
                                           char **errstring) {
    return check_domain_boards(policy::activity, domain, id_count, ids, active_count, active, what,
                               errstring);
}

extern "C" int drcmd_cleanup_board_list(int count, char ***list) {
    std::optional<std::vector<std::string>> names;
    int status = guarded([&] { return take_back(list, trace_on() ? &names : nullptr); });
    trace_call("drcmd_cleanup_board_list",
               {trace_int("count", count), trace_strings("list", names ? &*names : nullptr),
                trace_int("status", status)});
    return status;
}
