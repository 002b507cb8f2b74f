// SPDX-License-Identifier: Apache-2.0
// The board policy of the DR command library: the checks of a domain's boards by id
// (assign, unassign, activity) and of its permission, the boards the blacklist leaves and
// the ids of boards.
#include "board_policy.h"

#include "drcmd.h"
#include "platform_load.h"
#include "platform_values.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

// The board names behind a vector of board ids, for scoping faults.
std::vector<std::string_view> boards_of_ids(const platform &p, int count, char *const *ids) {
    std::vector<std::string_view> out;
    for (std::string_view id : names_of(count, ids)) {
        int n = 0;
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
    if (id == nullptr) {
        set_detail(errstring, tr("a board id of the request is null"));
        return DRCMD_PARAM_INVALID;
    }
    // TRANSLATORS: the board id as the request gave it.
    set_detail(errstring, text_f(tr("no board has the id \"%s\""), id));
    return DRCMD_PARAM_INVALID;
}

int another_domain(policy what, const ap_rec &b, char **errstring) {
    if (what == policy::assign) {
        // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
        set_detail(errstring, text_f(tr("board %s is assigned to domain %d; unassign it there "
                                        "first"),
                                     b.ap_id.c_str(), b.domain));
    } else {
        // TRANSLATORS: the board's ap_id, then the id of the domain it is assigned to.
        set_detail(errstring, text_f(tr("board %s is assigned to domain %d; only that domain "
                                        "can unassign it"),
                                     b.ap_id.c_str(), b.domain));
    }
    return DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN;
}

}  // namespace

int check_ids(policy what, int domain, int id_count, char *const *ids, int query,
              std::vector<std::string> *out, char **errstring) {
    if (what == policy::activity && query != ACTIVITY_QUERY) {
        int st = start_request(outside_call::drcmd_check_domain_activity, {}, nullptr, errstring);
        if (st != 0)
            return st;
        // TRANSLATORS: the query number of the request, then the one the platform knows.
        set_detail(errstring, text_f(tr("activity query %d is unknown; the only query is %d"),
                                     query, ACTIVITY_QUERY));
        return DRCMD_PARAM_INVALID;
    }
    int st = ensure_loaded();
    if (st != 0)
        return st;
    const platform &p = loaded();
    st = start_request(policy_call(what), boards_of_ids(p, id_count, ids), nullptr, errstring);
    if (st != 0)
        return st;
    if (find_domain(p, domain) == nullptr) {
        set_detail(errstring, unknown_domain(domain));
        return what == policy::assign     ? DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO
               : what == policy::unassign ? DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST
                                          : DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST;
    }
    if (id_count < 0 || (id_count > 0 && ids == nullptr)) {
        set_detail(errstring, tr("the request's vector of board ids is missing"));
        return DRCMD_PARAM_INVALID;
    }
    for (int i = 0; i < id_count; i++) {
        const ap_rec *b = nullptr;
        st = board_of_id(p, ids[i], &b, errstring);
        if (st != 0)
            return st;
        const bool mine = in_domain(*b, domain);
        if (what != policy::activity && b->has_domain && !mine)
            return another_domain(what, *b, errstring);
        if (what == policy::assign     ? !b->has_domain
            : what == policy::unassign ? mine
                                       : mine && b->r_state == RSTATE_CONNECTED)
            out->push_back(b->ap_id);
    }
    return 0;
}

int check_permission(int domain, int *permitted, bool *refused, char **errstring) {
    if (permitted == nullptr)
        return DRCMD_PARAM_INVALID;
    *permitted = 0;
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
        *refused = true;
        if (d->has_tag) {
            // TRANSLATORS: the domain's id, then its tag.
            set_detail(errstring, text_f(tr("the operator holds no permission for domain %d "
                                            "(%s)"),
                                         d->id, d->tag.c_str()));
        } else {
            // TRANSLATORS: the domain's id.
            set_detail(errstring, text_f(tr("the operator holds no permission for "
                                            "domain %d"),
                                         d->id));
        }
    }
    return 0;
}

int drop_blacklisted(int count, char *const *names, std::vector<std::string> *kept,
                     std::string *note) {
    int st = start_request(outside_call::drcmd_find_non_blacklisted_boards, names_of(count, names),
                           nullptr, nullptr);
    if (st != 0)
        return st;
    if (count < 0 || (count > 0 && names == nullptr))
        return DRCMD_PARAM_INVALID;
    for (int i = 0; i < count; i++) {
        if (names[i] == nullptr)
            continue;
        const ap_rec *b = find_board(loaded(), names[i]);
        if (b != nullptr && b->blacklisted) {
            // TRANSLATORS: the board's ap_id.
            *note += text_f(tr("Board %s is blacklisted and was left out.\n"), b->ap_id.c_str());
        } else {
            kept->emplace_back(names[i]);
        }
    }
    return 0;
}

int board_ids_of(int count, char *const *names, int id_format, std::vector<std::string> *found) {
    int st =
        start_request(outside_call::drcmd_find_board_ids, names_of(count, names), nullptr, nullptr);
    if (st != 0)
        return st;
    if (id_format != BOARD_ID_FORMAT || count < 0 || (count > 0 && names == nullptr)) {
        return DRCMD_PARAM_INVALID;
    }
    for (int i = 0; i < count; i++) {
        const ap_rec *b = names[i] == nullptr ? nullptr : find_board(loaded(), names[i]);
        if (b != nullptr)
            found->push_back(std::to_string(b->board_id));
    }
    return 0;
}

}  // namespace sim
