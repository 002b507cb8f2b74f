// SPDX-License-Identifier: Apache-2.0
// The DR command library of the simulated platform (drcmd_*, DRCMD_*): board policy, each
// entry point a short shim.
#include <string>
#include <vector>

#include "board_lists.h"
#include "drcmd.h"
#include "loaded_state.h"
#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_codes.h"
#include "sim_text.h"
#include "trace.h"

// Answers board and domain queries from the loaded platform, as the caller of the DR command
// library would see them. An entry point works out its status inside guarded, and start_request
// can end the query early with a status of its own. Entry points that return boards or ids collect
// them in a local vector, which hand_out turns into a counted list for the caller; tracing comes
// last and records what was returned. The caller gives such a list back through
// drcmd_cleanup_board_list. The three checks by board id share check_ids, where the assignment
// rules live.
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

// Hands out a board list on every call, failure included (then empty); returns the status.
int hand_out(int status, const std::vector<std::string> &names, int *count, char ***list) {
    // Without both pointers there is nowhere to put a list, so none is allocated. An earlier
    // failure keeps its own status; only a success turns into DRCMD_PARAM_INVALID.
    if (count == nullptr || list == nullptr)
        return status != 0 ? status : DRCMD_PARAM_INVALID;
    *count = 0;
    *list = nullptr;
    // After a failure the names gathered so far are dropped. If two boards passed and the third id
    // was unknown, the caller gets count 0 and an empty list, which still has to be given back.
    char **v = hand_out_board_list(status == 0 ? names : std::vector<std::string>{});
    // Running out of memory replaces whatever status came in, and the caller is left with the 0
    // and null stored above.
    if (v == nullptr)
        return ST_NO_MEMORY;
    *list = v;
    *count = status == 0 ? static_cast<int>(names.size()) : 0;
    return status;
}

// The trace fields of a board list handed out: its count and its names.
trace_field list_count(int *count) {
    return trace_int("count", count == nullptr ? 0 : *count);
}
trace_field list_result(int *count, char ***list) {
    // hand_out writes the list only when both pointers are given, so it is read back under the
    // same condition.
    if (count == nullptr || list == nullptr)
        return trace_texts("result", 0, nullptr);
    return trace_texts("result", *count, *list);
}

// The board names behind a vector of board ids, for scoping faults.
std::vector<std::string_view> boards_of_ids(const platform &p, int count, char *const *ids) {
    // check_ids calls this before it validates the vector, so names_of gets count and ids just as
    // the caller passed them. The views returned point at the names held in the platform's
    // records, so they must not outlive those records.
    std::vector<std::string_view> out;
    for (std::string_view id : names_of(count, ids)) {
        int n = 0;
        // Ids that do not parse or match no board are passed over here without an error;
        // board_of_id reports them later, when check_ids walks the same vector.
        const ap_rec *b = parse_int(id, &n) ? find_board_id(p, n) : nullptr;
        if (b != nullptr)
            out.emplace_back(b->ap_id);
    }
    return out;
}

// A board by its id text, or a DRCMD_PARAM_INVALID status with the detail.
int board_of_id(const platform &p, const char *id, const ap_rec **out, char **errstring) {
    int n = 0;
    *out = id != nullptr && parse_int(id, &n) ? find_board_id(p, n) : nullptr;
    if (*out != nullptr)
        return 0;
    // A null id gets its own wording because it cannot be printed with %s.
    set_detail(errstring, id == nullptr ? tr("a board id of the request is null")
                                        : text_f(tr("no board has the id \"%s\""), id));
    return DRCMD_PARAM_INVALID;
}

// The three checks of a domain's boards by id, and what each calls itself.
enum class policy { assign, unassign, activity };

// Indexed by the value of policy, so the order must follow the enum: policy::unassign is 1 and
// picks drcmd_check_domain_unassign. A new policy needs its entry at the same position.
constexpr outside_call policy_calls[] = {outside_call::drcmd_check_domain_assign,
                                         outside_call::drcmd_check_domain_unassign,
                                         outside_call::drcmd_check_domain_activity};

// Call this only for a board that has a domain, since the detail prints b.domain. The activity
// check never gets here; any policy other than assign gets the unassign wording.
int another_domain(policy what, const ap_rec &b, char **errstring) {
    set_detail(errstring,
               what == policy::assign
                   ? text_f(tr("board %s is assigned to domain %d; unassign it there first"),
                            b.ap_id.c_str(), b.domain)
                   : text_f(tr("board %s is assigned to domain %d; only that domain can "
                               "unassign it"),
                            b.ap_id.c_str(), b.domain));
    return DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN;
}

std::string unknown_domain(int domain) {
    return text_f(tr("domain %d is not known to the platform"), domain);
}

// Appends the accepted board names to *out in request order and returns 0, or stops at the first
// problem with its status. Names already appended then stay in *out, and hand_out discards them
// because the status is not 0.
int check_ids(policy what, int domain, int id_count, char *const *ids,
              std::vector<std::string> *out, char **errstring) {
    // The platform has to be loaded before start_request here, because the ids are first turned
    // into board names by looking them up in it.
    int st = ensure_loaded();
    if (st != 0)
        return st;
    const platform &p = loaded();
    st = start_request(policy_calls[static_cast<int>(what)], boards_of_ids(p, id_count, ids),
                       nullptr, errstring);
    if (st != 0)
        return st;
    // An unknown domain is reported before the id vector is looked at, so it wins over a bad
    // vector. The detail is the same for all three checks, but each returns its own code.
    if (find_domain(p, domain) == nullptr) {
        set_detail(errstring, unknown_domain(domain));
        if (what == policy::assign)
            return DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO;
        if (what == policy::unassign)
            return DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST;
        return DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST;
    }
    // A count of 0 with a null vector is a valid empty request: the loop does not run and the
    // result is an empty list with status 0.
    if (id_count < 0 || (id_count > 0 && ids == nullptr)) {
        set_detail(errstring, tr("the request's vector of board ids is missing"));
        return DRCMD_PARAM_INVALID;
    }
    // Repeated ids are not merged, so a board named twice that passes the policy is listed twice.
    for (int i = 0; i < id_count; i++) {
        const ap_rec *b = nullptr;
        st = board_of_id(p, ids[i], &b, errstring);
        if (st != 0)
            return st;
        bool mine = in_domain(*b, domain);
        switch (what) {
            case policy::assign:
                // One board of another domain refuses the whole request, even if earlier boards
                // were acceptable.
                if (b->has_domain && !mine)
                    return another_domain(what, *b, errstring);
                // A board already in this domain is neither listed nor an error: asking for one
                // free board and one of the domain's own lists only the free one.
                if (!b->has_domain)
                    out->push_back(b->ap_id);
                break;
            case policy::unassign:
                if (b->has_domain && !mine)
                    return another_domain(what, *b, errstring);
                // A board that has no domain and is not counted as this domain's is skipped
                // silently, as there is nothing to unassign.
                if (mine)
                    out->push_back(b->ap_id);
                break;
            case policy::activity:
                // Boards of other domains are left out here rather than refused, as are the
                // domain's own boards that are not connected.
                if (mine && b->r_state == RSTATE_CONNECTED)
                    out->push_back(b->ap_id);
                break;
        }
    }
    return 0;
}

// The entry point of the assign and unassign checks, which differ only in their policy.
int check_domain_boards(policy what, int domain, int id_count, char *const *ids, int *board_count,
                        char ***boards, char **errstring) {
    std::vector<std::string> out;
    int status = guarded([&] { return check_ids(what, domain, id_count, ids, &out, errstring); });
    status = hand_out(status, out, board_count, boards);
    // Traced after hand_out so that the line shows the final status, including ST_NO_MEMORY, and
    // the list the caller really received.
    trace_call(call_name(policy_calls[static_cast<int>(what)]),
               {trace_int("domain", domain), trace_texts("ids", id_count, ids),
                trace_int("status", status), list_count(board_count),
                list_result(board_count, boards), trace_detail(status, errstring)});
    return status;
}

}  // namespace

// The status only says whether the question could be answered. A refusal also returns 0, so
// callers must read *permitted.
extern "C" int drcmd_check_domain_permission(int domain, int *permitted, char **errstring) {
    bool refused = false;
    int status = guarded([&] {
        if (permitted == nullptr)
            return DRCMD_PARAM_INVALID;
        *permitted = 0;
        // *permitted is already 0 at this point, so a failure from here on reads as no permission.
        int st = start_request(outside_call::drcmd_check_domain_permission, {}, nullptr, errstring);
        if (st != 0)
            return st;
        const domain_rec *d = find_domain(loaded(), domain);
        if (d == nullptr) {
            set_detail(errstring, unknown_domain(domain));
            return DRCMD_UNABLE_TO_GET_PERMISSIONS;
        }
        *permitted = d->permitted ? 1 : 0;
        if (!d->permitted) {
            // The check itself succeeds; the detail tells the caller which domain refused.
            refused = true;
            set_detail(errstring, d->has_tag ? text_f(tr("the operator holds no permission for "
                                                         "domain %d (%s)"),
                                                      d->id, d->tag.c_str())
                                             : text_f(tr("the operator holds no permission for "
                                                         "domain %d"),
                                                      d->id));
        }
        return 0;
    });
    // A refusal has status 0 but does set a detail, so trace_detail is given ST_NO_PRIVILEGE
    // instead; the traced status itself stays 0.
    trace_call(call_name(outside_call::drcmd_check_domain_permission),
               {trace_int("domain", domain), trace_int("status", status),
                trace_int("permitted", permitted == nullptr ? 0 : *permitted),
                trace_detail(refused ? ST_NO_PRIVILEGE : status, errstring)});
    return status;
}

// Filters the names rather than validating them: null entries are dropped, blacklisted boards go
// into the note, and a name that matches no board is kept. Given a null, a blacklisted and an
// unknown name, the list holds just the unknown one and the note has one line.
extern "C" int drcmd_find_non_blacklisted_boards(int count, char *const *names, int *board_count,
                                                 char ***boards, char **note) {
    std::vector<std::string> kept;
    std::string note_text;
    if (note != nullptr)
        *note = nullptr;
    int status = guarded([&] {
        int st = start_request(outside_call::drcmd_find_non_blacklisted_boards,
                               names_of(count, names), nullptr, nullptr);
        if (st != 0)
            return st;
        if (count < 0 || (count > 0 && names == nullptr))
            return DRCMD_PARAM_INVALID;
        for (int i = 0; i < count; i++) {
            if (names[i] == nullptr)
                continue;
            const ap_rec *b = find_board(loaded(), names[i]);
            if (b != nullptr && b->blacklisted) {
                note_text +=
                    text_f(tr("Board %s is blacklisted and was left out.\n"), b->ap_id.c_str());
            } else {
                kept.emplace_back(names[i]);
            }
        }
        return 0;
    });
    status = hand_out(status, kept, board_count, boards);
    // Written only once the list has been handed out, so after any failure the note stays null, as
    // it does when no board was left out. The text is copied because note_text ends with this
    // call.
    if (status == 0 && note != nullptr && !note_text.empty())
        *note = dup_text(note_text);
    trace_call(
        call_name(outside_call::drcmd_find_non_blacklisted_boards),
        {trace_texts("names", count, names), trace_int("status", status), list_count(board_count),
         list_result(board_count, boards), trace_text("note", note == nullptr ? nullptr : *note)});
    return status;
}

// Returns board ids as decimal texts, the form the checks by id parse again. The reserved argument
// is only traced.
extern "C" int drcmd_find_board_ids(int count, char *const *names, int id_format, int *id_count,
                                    char ***ids, void *reserved) {
    std::vector<std::string> found;
    int status = guarded([&] {
        int st = start_request(outside_call::drcmd_find_board_ids, names_of(count, names), nullptr,
                               nullptr);
        if (st != 0)
            return st;
        if (id_format != BOARD_ID_FORMAT || count < 0 || (count > 0 && names == nullptr)) {
            return DRCMD_PARAM_INVALID;
        }
        for (int i = 0; i < count; i++) {
            const ap_rec *b = names[i] == nullptr ? nullptr : find_board(loaded(), names[i]);
            // Null and unknown names are skipped, so positions in the result need not match the
            // request: three names with the second unknown give two ids.
            if (b != nullptr)
                found.push_back(std::to_string(b->board_id));
        }
        return 0;
    });
    status = hand_out(status, found, id_count, ids);
    trace_call(call_name(outside_call::drcmd_find_board_ids),
               {trace_texts("names", count, names), trace_int("id_format", id_format),
                trace_text("reserved", reserved == nullptr ? nullptr : "non-null"),
                trace_int("status", status), list_count(id_count), list_result(id_count, ids)});
    return status;
}

extern "C" int drcmd_check_domain_assign(int domain, int id_count, char *const *ids,
                                         int *board_count, char ***boards, char **errstring) {
    return check_domain_boards(policy::assign, domain, id_count, ids, board_count, boards,
                               errstring);
}

extern "C" int drcmd_check_domain_unassign(int domain, int id_count, char *const *ids,
                                           int *board_count, char ***boards, char **errstring) {
    return check_domain_boards(policy::unassign, domain, id_count, ids, board_count, boards,
                               errstring);
}

extern "C" int drcmd_check_domain_activity(int domain, int id_count, char *const *ids,
                                           int *active_count, char ***active, int what,
                                           char **errstring) {
    std::vector<std::string> out;
    int status = guarded([&] {
        // An unknown query still goes through start_request, without boards, so a status from
        // there comes before DRCMD_PARAM_INVALID. Valid queries leave that call to check_ids, so
        // it runs once at most.
        if (what != ACTIVITY_QUERY) {
            int st =
                start_request(outside_call::drcmd_check_domain_activity, {}, nullptr, errstring);
            if (st != 0)
                return st;
            set_detail(errstring, text_f(tr("activity query %d is unknown; the only query is %d"),
                                         what, ACTIVITY_QUERY));
            return DRCMD_PARAM_INVALID;
        }
        return check_ids(policy::activity, domain, id_count, ids, &out, errstring);
    });
    status = hand_out(status, out, active_count, active);
    trace_call(call_name(outside_call::drcmd_check_domain_activity),
               {trace_int("domain", domain), trace_texts("ids", id_count, ids),
                trace_int("what", what), trace_int("status", status), list_count(active_count),
                list_result(active_count, active), trace_detail(status, errstring)});
    return status;
}

// The end of the list is found by its null entry; count is only traced and need not be right.
extern "C" int drcmd_cleanup_board_list(int count, char ***list) {
    std::vector<std::string> names;
    bool traced = false;
    int status = guarded([&] {
        // Nothing to free counts as success, so a second call on the same variable, null since the
        // first, returns 0.
        if (list == nullptr || *list == nullptr)
            return 0;
        char **v = *list;
        // Only lists this library handed out are freed; anything else is left alone.
        if (!is_handed_out(v))
            return DRCMD_PARAM_INVALID;
        // The names must be copied before the list is freed, since the trace line is written
        // afterwards; without tracing the copy is saved.
        if (trace_on()) {
            traced = true;
            for (char **p = v; *p != nullptr; p++)
                names.emplace_back(*p);
        }
        give_back_board_list(v);
        *list = nullptr;
        return 0;
    });
    // The traced flag tells an empty list, passed as an empty vector, from a call where no names
    // were copied, passed as null.
    trace_call("drcmd_cleanup_board_list",
               {trace_int("count", count), trace_strings("list", traced ? &names : nullptr),
                trace_int("status", status)});
    return status;
}
