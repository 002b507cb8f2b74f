// SPDX-License-Identifier: Apache-2.0
// The fake outside services. What the command's unit tests do not set up answers
// "operation not supported" (2), with empty outputs.
#include "fake_platform.h"

#include <cstdlib>
#include <cstring>

#include "drcmd.h"
#include "platform_values.h"
#include "rconfig.h"

// Stands in for the outside services with plain in-memory state. A test fills the one shared state
// through fake(), the module under test calls the extern "C" functions, and the test then reads
// the counters back. Domain and board lookups answer from that state, while the drcmd checks and
// the rconfig operations mostly just refuse. Board lists are allocated in hand_out and freed in
// drcmd_cleanup_board_list, which between them keep the count of outstanding lists. The state
// lives as long as the process, so fake_reset has to run between tests that must not see each
// other's setup.
int DRCMD_PARAM_INVALID = 1001;
int DRCMD_PERMISSION_INVALID = 1002;
int DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN = 1003;
int DRCMD_UNABLE_TO_GET_PERMISSIONS = 1004;
int DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO = 1005;
int DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST = 1006;
int DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST = 1007;
int DRCMD_GET_BLACKLIST_FAILED = 1008;

namespace {

constexpr int NOT_SUPPORTED = 2;

fake_platform &state() {
    static fake_platform p;
    return p;
}

int ascii_lower(unsigned char c) {
    // Only A to Z are folded, whatever the locale; bytes above 127 compare as they are.
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int ascii_order(const char *a, const char *b) {
    for (;; a++, b++) {
        int d = ascii_lower(static_cast<unsigned char>(*a)) -
                ascii_lower(static_cast<unsigned char>(*b));
        // A zero difference at a terminator means both strings ended together. "SB1" against
        // "sb10" gives 0 - '0' = -48, so a prefix sorts first and the loop never reads past the
        // shorter string.
        if (d != 0 || *a == '\0')
            return d;
    }
}

// A board list of the names, handed out on every call as the library does; the caller
// gives it back with drcmd_cleanup_board_list.
int hand_out(int status, const std::vector<std::string> &names, int *count, char ***list) {
    // Without both outputs nothing is allocated, so nothing is counted as outstanding either.
    if (count == nullptr || list == nullptr)
        return status;
    // The extra zeroed slot is the null terminator that drcmd_cleanup_board_list walks to. Even an
    // empty list is a real allocation that must be given back.
    auto **v = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    if (v == nullptr)
        std::abort();
    for (size_t i = 0; i < names.size(); i++)
        v[i] = strdup(names[i].c_str());
    *count = static_cast<int>(names.size());
    *list = v;
    // Counted for failing statuses too, so a caller that skips the cleanup on its error path shows
    // up in the count.
    state().board_lists_outstanding++;
    return status;
}

}  // namespace

fake_platform &fake() {
    return state();
}

// Lists still held by a caller are not freed here. Giving one back after the reset takes the count
// to -1, so clean up first.
void fake_reset() {
    fake_platform &p = state();
    p.domains.clear();
    p.boards.clear();
    p.failing_board.clear();
    p.failing_status = 0;
    p.board_lookups = 0;
    p.board_lists_outstanding = 0;
}

extern "C" int DomainID(const char *text, int *id) {
    if (text == nullptr || id == nullptr)
        return 1;
    // All-digit text is matched against ids only, as text: "3" finds id 3, "03" does not, and a
    // tag made of digits is never reached. Empty text matches nothing, because domains without a
    // tag are skipped.
    bool digits = *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
    for (const fake_domain &d : state().domains) {
        if (digits ? std::to_string(d.id) == text : (!d.tag.empty() && d.tag == text)) {
            *id = d.id;
            return 0;
        }
    }
    // On failure *id keeps its old value.
    return 1;
}

extern "C" int get_domain_state(int domain) {
    for (const fake_domain &d : state().domains) {
        if (d.id == domain)
            return d.state;
    }
    return -1;
}

extern "C" int drcmd_find_board_ids(int count, char *const *names, int id_format, int *id_count,
                                    char ***ids, void *) {
    fake_platform &p = state();
    // Counts calls, not names: one call with five names adds one, and failing calls count as well.
    p.board_lookups++;
    std::vector<std::string> found;
    int status = id_format == BOARD_ID_FORMAT ? 0 : DRCMD_PARAM_INVALID;
    for (int i = 0; status == 0 && i < count; i++) {
        // The failing name discards the ids found before it, and its nonzero status ends both
        // loops, so the caller gets that status with an empty list.
        if (!p.failing_board.empty() && ascii_order(names[i], p.failing_board.c_str()) == 0) {
            status = p.failing_status;
            found.clear();
        }
        for (size_t b = 0; status == 0 && b < p.boards.size(); b++) {
            // A board's id is its position in boards: with {"SB0", "SB2"}, "sb2" yields "1". An
            // unknown name adds nothing and is no error, so the list can be shorter than the names
            // asked for.
            if (ascii_order(names[i], p.boards[b].c_str()) == 0)
                found.push_back(std::to_string(b));
        }
    }
    return hand_out(status, found, id_count, ids);
}

extern "C" int drcmd_cleanup_board_list(int, char ***list) {
    // A list already given back is null, so a second cleanup neither frees nor counts again.
    if (list == nullptr || *list == nullptr)
        return 0;
    for (char **p = *list; *p != nullptr; p++)
        std::free(*p);
    std::free(*list);
    *list = nullptr;
    state().board_lists_outstanding--;
    return 0;
}

extern "C" int drcmd_check_domain_permission(int, int *permitted, char **) {
    if (permitted != nullptr)
        *permitted = 0;
    return NOT_SUPPORTED;
}

extern "C" int drcmd_find_non_blacklisted_boards(int, char *const *, int *board_count,
                                                 char ***boards, char **) {
    // The refusal still hands out an empty list, which the caller has to clean up like any other.
    return hand_out(NOT_SUPPORTED, {}, board_count, boards);
}

extern "C" int drcmd_check_domain_assign(int, int, char *const *, int *board_count, char ***boards,
                                         char **) {
    return hand_out(NOT_SUPPORTED, {}, board_count, boards);
}

extern "C" int drcmd_check_domain_unassign(int, int, char *const *, int *board_count,
                                           char ***boards, char **) {
    return hand_out(NOT_SUPPORTED, {}, board_count, boards);
}

extern "C" int drcmd_check_domain_activity(int, int, char *const *, int *active_count,
                                           char ***active, int, char **) {
    return hand_out(NOT_SUPPORTED, {}, active_count, active);
}

// A domain's listing holds no attachment points.
extern "C" int rconfig_list_ext(int, int, int, char *const *, list_data **list, int *nlist,
                                const char *, const char *, char **, int) {
    *list = nullptr;
    *nlist = 0;
    return 0;
}

extern "C" int rconfig_change_state(int, int, int, int, char *const *, const char *,
                                    confirm_callback *, message_callback *, char **, int, int,
                                    int) {
    return NOT_SUPPORTED;
}

extern "C" int rconfig_private_func(int, const char *, int, int, char *const *, const char *,
                                    confirm_callback *, message_callback *, char **, int) {
    return NOT_SUPPORTED;
}

extern "C" int rconfig_test(int, int, int, char *const *, const char *, message_callback *, char **,
                            int) {
    return NOT_SUPPORTED;
}

extern "C" int rconfig_help(int, int, int, char *const *, message_callback *, const char *, int) {
    return NOT_SUPPORTED;
}

extern "C" int rconfig_ap_id_cmp(int, int, const char *ap_id1, const char *ap_id2) {
    // A null ap_id compares as an empty string, so two nulls are equal.
    return ascii_order(ap_id1 != nullptr ? ap_id1 : "", ap_id2 != nullptr ? ap_id2 : "");
}

extern "C" const char *rconfig_strerror(int status) {
    static const char *const texts[] = {nullptr, "operation not confirmed",
                                        "operation not supported", "attachment point busy"};
    // Zero, negative and unknown statuses have no text and give null, which callers must handle.
    return status > 0 && status < 4 ? texts[status] : nullptr;
}
