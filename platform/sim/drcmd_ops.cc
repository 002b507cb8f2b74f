// The DR command library of the simulated platform (drcmd_*, DRCMD_*): board policy.
#include <cstdlib>
#include <cstring>

#include "drcmd.h"
#include "sim_platform.h"

int DRCMD_PARAM_INVALID = 1001;
int DRCMD_PERMISSION_INVALID = 1002;
int DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN = 1003;
int DRCMD_UNABLE_TO_GET_PERMISSIONS = 1004;
int DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO = 1005;
int DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST = 1006;
int DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST = 1007;
int DRCMD_GET_BLACKLIST_FAILED = 1008;

using namespace sim;

namespace {

// The board lists handed out and not yet given back. On the heap and never destroyed, so
// that the exit event can still count them after static destructors ran.
std::set<char **> *g_lists = nullptr;

std::set<char **> &lists() {
    if (g_lists == nullptr)
        g_lists = new std::set<char **>;
    return *g_lists;
}

// A NUL-terminated vector of strdup'ed names; null only when out of memory.
char **make_list(const std::vector<std::string> &names) {
    auto **v = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    if (v == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); i++) {
        v[i] = dup_text(names[i]);
        if (v[i] == nullptr) {
            for (size_t j = 0; j < i; j++)
                std::free(v[j]);
            std::free(v);
            return nullptr;
        }
    }
    return v;
}

void free_list(char **v) {
    for (char **p = v; *p != nullptr; p++)
        std::free(*p);
    std::free(v);
}

// Hands out a board list on every call, failure included (then empty); returns the status.
int hand_out(int status, const std::vector<std::string> &names, int *count, char ***list) {
    if (count == nullptr || list == nullptr)
        return status != 0 ? status : DRCMD_PARAM_INVALID;
    *count = 0;
    *list = nullptr;
    char **v = nullptr;
    try {
        v = make_list(status == 0 ? names : std::vector<std::string>{});
        if (v == nullptr)
            return ST_NO_MEMORY;
        lists().insert(v);
    } catch (...) {
        if (v != nullptr)
            free_list(v);
        return ST_NO_MEMORY;
    }
    *list = v;
    *count = status == 0 ? static_cast<int>(names.size()) : 0;
    return status;
}

json result_json(int *count, char ***list) {
    if (count == nullptr || list == nullptr || *list == nullptr)
        return nullptr;
    return texts_json(*count, *list);
}

// The board names behind a vector of board ids, for scoping faults.
std::vector<std::string_view> boards_of_ids(platform &p, int count, char *const *ids) {
    std::vector<std::string_view> out;
    for (std::string_view id : names_of(count, ids)) {
        int n = 0;
        ap_rec *b = parse_int(id, &n) ? find_board_id(p, n) : nullptr;
        if (b != nullptr)
            out.emplace_back(b->ap_id);
    }
    return out;
}

// Loads the platform and applies a fault of the call; 0 to go on.
int begin(const char *call, const std::vector<std::string_view> &names, char **errstring) {
    int st = ensure_loaded();
    if (st != 0)
        return st;
    const fault_rec *f = find_fault(loaded(), call, names);
    return f == nullptr ? 0 : apply_fault(*f, nullptr, errstring);
}

// A board by its id text, or a DRCMD_PARAM_INVALID status with the detail.
int board_of_id(platform &p, const char *id, ap_rec **out, char **errstring) {
    int n = 0;
    *out = id != nullptr && parse_int(id, &n) ? find_board_id(p, n) : nullptr;
    if (*out != nullptr)
        return 0;
    set_detail(errstring, id == nullptr ? tr("a board id of the request is null")
                                        : text_f(tr("no board has the id \"%s\""), id));
    return DRCMD_PARAM_INVALID;
}

enum class policy { assign, unassign, activity };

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

// The three per-id checks of a domain's boards.
int check_ids(policy what, int domain, int id_count, char *const *ids,
              std::vector<std::string> *out, char **errstring) {
    static const char *const calls[] = {"drcmd_check_domain_assign", "drcmd_check_domain_unassign",
                                        "drcmd_check_domain_activity"};
    int st = ensure_loaded();
    if (st != 0)
        return st;
    platform &p = loaded();
    const fault_rec *f =
        find_fault(p, calls[static_cast<int>(what)], boards_of_ids(p, id_count, ids));
    if (f != nullptr) {
        st = apply_fault(*f, nullptr, errstring);
        if (st != 0)
            return st;
    }
    if (find_domain(p, domain) == nullptr) {
        set_detail(errstring, unknown_domain(domain));
        if (what == policy::assign)
            return DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO;
        if (what == policy::unassign)
            return DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST;
        return DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST;
    }
    if (id_count < 0 || (id_count > 0 && ids == nullptr)) {
        set_detail(errstring, tr("the request's vector of board ids is missing"));
        return DRCMD_PARAM_INVALID;
    }
    for (int i = 0; i < id_count; i++) {
        ap_rec *b = nullptr;
        st = board_of_id(p, ids[i], &b, errstring);
        if (st != 0)
            return st;
        bool mine = in_domain(*b, domain);
        switch (what) {
            case policy::assign:
                if (b->has_domain && !mine)
                    return another_domain(what, *b, errstring);
                if (!b->has_domain)
                    out->push_back(b->ap_id);
                break;
            case policy::unassign:
                if (b->has_domain && !mine)
                    return another_domain(what, *b, errstring);
                if (mine)
                    out->push_back(b->ap_id);
                break;
            case policy::activity:
                if (mine && b->r_state == RSTATE_CONNECTED)
                    out->push_back(b->ap_id);
                break;
        }
    }
    return 0;
}

void trace_detail(json &line, int status, char **errstring) {
    if (status != 0 && errstring != nullptr && *errstring != nullptr) {
        line["detail"] = *errstring;
    }
}

}  // namespace

namespace sim {

int board_lists_outstanding() {
    return g_lists == nullptr ? 0 : static_cast<int>(g_lists->size());
}

void forget_board_lists() {
    if (g_lists == nullptr)
        return;
    for (char **v : *g_lists)
        free_list(v);
    g_lists->clear();
}

}  // namespace sim

extern "C" int drcmd_check_domain_permission(int domain, int *permitted, char **errstring) {
    int status = guarded([&] {
        if (permitted == nullptr)
            return DRCMD_PARAM_INVALID;
        *permitted = 0;
        int st = begin("drcmd_check_domain_permission", {}, errstring);
        if (st != 0)
            return st;
        const domain_rec *d = find_domain(loaded(), domain);
        if (d == nullptr) {
            set_detail(errstring, unknown_domain(domain));
            return DRCMD_UNABLE_TO_GET_PERMISSIONS;
        }
        *permitted = d->permitted ? 1 : 0;
        return 0;
    });
    trace_call([&](json &line) {
        line["call"] = "drcmd_check_domain_permission";
        line["domain"] = domain;
        line["status"] = status;
        line["permitted"] = permitted == nullptr ? 0 : *permitted;
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int drcmd_find_non_blacklisted_boards(int count, char *const *names, int *board_count,
                                                 char ***boards, char **note) {
    std::vector<std::string> kept;
    std::string note_text;
    if (note != nullptr)
        *note = nullptr;
    int status = guarded([&] {
        int st = begin("drcmd_find_non_blacklisted_boards", names_of(count, names), nullptr);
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
    if (status == 0 && note != nullptr && !note_text.empty())
        *note = dup_text(note_text);
    trace_call([&](json &line) {
        line["call"] = "drcmd_find_non_blacklisted_boards";
        line["names"] = texts_json(count, names);
        line["status"] = status;
        line["count"] = board_count == nullptr ? 0 : *board_count;
        line["result"] = result_json(board_count, boards);
        line["note"] = text_json(note == nullptr ? nullptr : *note);
    });
    return status;
}

extern "C" int drcmd_find_board_ids(int count, char *const *names, int id_format, int *id_count,
                                    char ***ids, void *reserved) {
    std::vector<std::string> found;
    int status = guarded([&] {
        int st = begin("drcmd_find_board_ids", names_of(count, names), nullptr);
        if (st != 0)
            return st;
        if (id_format != BOARD_ID_FORMAT || count < 0 || (count > 0 && names == nullptr)) {
            return DRCMD_PARAM_INVALID;
        }
        for (int i = 0; i < count; i++) {
            const ap_rec *b = names[i] == nullptr ? nullptr : find_board(loaded(), names[i]);
            if (b != nullptr)
                found.push_back(std::to_string(b->board_id));
        }
        return 0;
    });
    status = hand_out(status, found, id_count, ids);
    trace_call([&](json &line) {
        line["call"] = "drcmd_find_board_ids";
        line["names"] = texts_json(count, names);
        line["id_format"] = id_format;
        line["reserved"] = reserved == nullptr ? json(nullptr) : json("non-null");
        line["status"] = status;
        line["count"] = id_count == nullptr ? 0 : *id_count;
        line["result"] = result_json(id_count, ids);
    });
    return status;
}

extern "C" int drcmd_check_domain_assign(int domain, int id_count, char *const *ids,
                                         int *board_count, char ***boards, char **errstring) {
    std::vector<std::string> out;
    int status =
        guarded([&] { return check_ids(policy::assign, domain, id_count, ids, &out, errstring); });
    status = hand_out(status, out, board_count, boards);
    trace_call([&](json &line) {
        line["call"] = "drcmd_check_domain_assign";
        line["domain"] = domain;
        line["ids"] = texts_json(id_count, ids);
        line["status"] = status;
        line["count"] = board_count == nullptr ? 0 : *board_count;
        line["result"] = result_json(board_count, boards);
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int drcmd_check_domain_unassign(int domain, int id_count, char *const *ids,
                                           int *board_count, char ***boards, char **errstring) {
    std::vector<std::string> out;
    int status = guarded(
        [&] { return check_ids(policy::unassign, domain, id_count, ids, &out, errstring); });
    status = hand_out(status, out, board_count, boards);
    trace_call([&](json &line) {
        line["call"] = "drcmd_check_domain_unassign";
        line["domain"] = domain;
        line["ids"] = texts_json(id_count, ids);
        line["status"] = status;
        line["count"] = board_count == nullptr ? 0 : *board_count;
        line["result"] = result_json(board_count, boards);
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int drcmd_check_domain_activity(int domain, int id_count, char *const *ids,
                                           int *active_count, char ***active, int what,
                                           char **errstring) {
    std::vector<std::string> out;
    int status = guarded([&] {
        if (what != ACTIVITY_QUERY) {
            int st = begin("drcmd_check_domain_activity", {}, errstring);
            if (st != 0)
                return st;
            set_detail(errstring, text_f(tr("activity query %d is unknown; the only query is %d"),
                                         what, ACTIVITY_QUERY));
            return DRCMD_PARAM_INVALID;
        }
        return check_ids(policy::activity, domain, id_count, ids, &out, errstring);
    });
    status = hand_out(status, out, active_count, active);
    trace_call([&](json &line) {
        line["call"] = "drcmd_check_domain_activity";
        line["domain"] = domain;
        line["ids"] = texts_json(id_count, ids);
        line["what"] = what;
        line["status"] = status;
        line["count"] = active_count == nullptr ? 0 : *active_count;
        line["result"] = result_json(active_count, active);
        trace_detail(line, status, errstring);
    });
    return status;
}

extern "C" int drcmd_cleanup_board_list(int count, char ***list) {
    json names;
    int status = guarded([&] {
        if (list == nullptr || *list == nullptr)
            return 0;
        char **v = *list;
        // Only lists this library handed out are freed; anything else is left alone.
        if (lists().count(v) == 0)
            return DRCMD_PARAM_INVALID;
        if (trace_on()) {
            names = json::array();
            for (char **p = v; *p != nullptr; p++)
                names.push_back(*p);
        }
        lists().erase(v);
        free_list(v);
        *list = nullptr;
        return 0;
    });
    trace_call([&](json &line) {
        line["call"] = "drcmd_cleanup_board_list";
        line["count"] = count;
        line["list"] = names;
        line["status"] = status;
    });
    return status;
}
