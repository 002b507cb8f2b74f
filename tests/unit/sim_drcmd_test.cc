// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated DR command library: board policy, board lists and faults.
#include "domain_services.h"
#include "drcmd.h"
#include "sim_fixture.h"

namespace sim_drcmd_test {

namespace {

using names = std::vector<std::string>;

// Both call helpers below, ids and policy, pass the list they receive through take, so their
// callers get plain strings and have no list to give back. The status is the return value and the
// names come back through out.
class SimDrcmd : public SimTest {
  protected:
    void SetUp() override {
        // The base step has to come first: it creates the scratch directory that path() is built
        // from, and write_platform writes to path().
        SimTest::SetUp();
        write_platform(small_platform);
    }

    // Takes a board list handed out, checks its shape, and gives it back.
    names take(int count, char ***list) {
        names out;
        EXPECT_NE(*list, nullptr);
        // ASSERT_NE can't be used here because it returns without a value, so the early return is
        // written out. It keeps the loop from reading through a null list.
        if (*list == nullptr)
            return out;
        for (int i = 0; i < count; i++)
            out.emplace_back((*list)[i]);
        // A list holds count + 1 pointers, the last one null. With count 0 this reads entry 0, so
        // even an empty list needs a real block.
        EXPECT_EQ((*list)[count], nullptr);
        // The names were copied into out above, so they outlive the list. Cleanup takes the
        // address of the pointer because it also has to set it to null.
        EXPECT_EQ(drcmd_cleanup_board_list(count, list), 0);
        EXPECT_EQ(*list, nullptr);
        return out;
    }

    // No place for a detail text is passed, so detail() says nothing about a call made through
    // here.
    int ids(std::initializer_list<const char *> in, names *out) {
        text_vec v(in);
        int n = -1;
        char **list = nullptr;
        int st = drcmd_find_board_ids(v.count(), v.v(), 2, &n, &list, nullptr);
        *out = take(n, &list);
        return st;
    }

    // Any value of which other than 0 or 1 runs the activity check. The detail text lands in
    // errstring, where the test reads and releases it with detail().
    int policy(int which, int domain, std::initializer_list<const char *> in, names *out) {
        text_vec v(in);
        int n = -1;
        char **list = nullptr;
        int st =
            which == 0 ? drcmd_check_domain_assign(domain, v.count(), v.v(), &n, &list, &errstring)
            : which == 1
                ? drcmd_check_domain_unassign(domain, v.count(), v.v(), &n, &list, &errstring)
                : drcmd_check_domain_activity(domain, v.count(), v.v(), &n, &list, 101, &errstring);
        *out = take(n, &list);
        return st;
    }
};

TEST_F(SimDrcmd, CodesInHeaderOrder) {
    // The codes are variables, not constants, so the table holds their addresses. Their order
    // fixes the bare numbers used in other tests: index 2 gives 1003, a board of another domain,
    // and index 7 gives 1008.
    int *codes[] = {&DRCMD_PARAM_INVALID,
                    &DRCMD_PERMISSION_INVALID,
                    &DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN,
                    &DRCMD_UNABLE_TO_GET_PERMISSIONS,
                    &DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO,
                    &DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST,
                    &DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST,
                    &DRCMD_GET_BLACKLIST_FAILED};
    // The bound is the length of the table above; a code added there is checked only if this
    // number grows with it.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(*codes[i], 1001 + i);
}

// A refusal is no failure of the check, but its detail names the domain, by its tag too
// where it has one; the trace line carries the detail.
TEST_F(SimDrcmd, Permission) {
    int permitted = -1;
    // Domain 3 has no "permitted" key in small_platform, so a missing key counts as permission
    // granted.
    EXPECT_EQ(drcmd_check_domain_permission(3, &permitted, &errstring), 0);
    EXPECT_EQ(permitted, 1);
    EXPECT_EQ(detail(), "(none)");
    EXPECT_EQ(drcmd_check_domain_permission(5, &permitted, &errstring), 0);
    EXPECT_EQ(permitted, 0);
    EXPECT_EQ(detail(), "the operator holds no permission for domain 5 (prod)");
    // The last trace line belongs to the check just made, since no other call came between.
    // detail() has already released errstring, but the trace is read back from its file.
    EXPECT_EQ(trace().back()["detail"], "the operator holds no permission for domain 5 (prod)");
    // An unknown domain fails the check itself, unlike domain 5, where the status is 0 and only
    // permitted tells of the refusal.
    EXPECT_EQ(drcmd_check_domain_permission(8, &permitted, &errstring),
              DRCMD_UNABLE_TO_GET_PERMISSIONS);
    EXPECT_EQ(detail(), "domain 8 is not known to the platform");

    // Domain 6 has no tag, so the detail must end after the number, with no parentheses. The new
    // file replaces small_platform entirely.
    write_platform(R"({"version": 1, "domains": [{"id": 6, "permitted": false}]})");
    EXPECT_EQ(drcmd_check_domain_permission(6, &permitted, &errstring), 0);
    EXPECT_EQ(permitted, 0);
    EXPECT_EQ(detail(), "the operator holds no permission for domain 6");
}

TEST_F(SimDrcmd, BlacklistDropsBoardsWithANote) {
    // "sb4" must match SB4 whatever its case, and the note spells it as the file does. "cpu" names
    // no record at all, yet it stays in the result: only blacklisted boards are dropped, and the
    // order is kept.
    text_vec v{"SB0", "sb4", "cpu", "SB1"};
    int n = -1;
    char **list = nullptr;
    char *note = nullptr;
    EXPECT_EQ(drcmd_find_non_blacklisted_boards(v.count(), v.v(), &n, &list, &note), 0);
    EXPECT_EQ(take(n, &list), (names{"SB0", "cpu", "SB1"}));
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note, "Board SB4 is blacklisted and was left out.\n");
    std::free(note);
    text_vec clean{"SB0"};
    // note still holds its old address here, so the null expected next shows that the call clears
    // it when no board was dropped.
    EXPECT_EQ(drcmd_find_non_blacklisted_boards(1, clean.v(), &n, &list, &note), 0);
    EXPECT_EQ(note, nullptr);
    EXPECT_EQ(take(n, &list), names{"SB0"});
}

TEST_F(SimDrcmd, BoardIdsLeaveOutNamesThatAreNoBoards) {
    names out;
    // The id comes from board_id and not from the digits in the name: IO6 gives 16. Components,
    // other attachment points and unknown names are skipped without failing the call.
    EXPECT_EQ(ids({"sb1", "c0", "SB0::cpu0", "IO6", "x"}, &out), 0);
    EXPECT_EQ(out, (names{"1", "16"}));
}

// These checks go the other way from drcmd_find_board_ids: they take board ids as texts and return
// ap_ids. SB4 is blacklisted and still passes the assign check, so the blacklist has to be asked
// separately.
TEST_F(SimDrcmd, DomainPolicyChecks) {
    struct {
        int which;  // 0 assign, 1 unassign, 2 activity
        int domain;
        std::initializer_list<const char *> ids;
        int status;
        names boards;
        const char *detail;  // names the board or domain, and what to do where one can
    } cases[] = {
        {0, 3, {"0", "2", "4"}, 0, {"SB2", "SB4"}, nullptr},  // own board left out
        {0, 3, {"2", "3"}, 1003, {}, "board SB3 is assigned to domain 5; unassign it there first"},
        {0, 3, {"99"}, 1001, {}, "no board has the id \"99\""},
        {1, 3, {"0", "2", "1"}, 0, {"SB0", "SB1"}, nullptr},  // board of no domain left out
        {1,
         3,
         {"3"},
         1003,
         {},
         "board SB3 is assigned to domain 5; only that domain can unassign it"},
        {2, 3, {"0", "1", "3"}, 0, {"SB0"}, nullptr},  // connected boards of the domain only
        {0,
         8,
         {"2"},
         DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO,
         {},
         "domain 8 is not known to the platform"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.which);
        names out;
        // take runs for the refused rows too, so a check that fails must still hand out an empty
        // list with its closing null.
        EXPECT_EQ(policy(c.which, c.domain, c.ids, &out), c.status);
        EXPECT_EQ(out, c.boards);
        // "(none)" is what detail() gives for a null errstring, so the rows that succeed must
        // leave no text. The call also clears errstring for the next row.
        EXPECT_EQ(detail(), c.detail == nullptr ? "(none)" : c.detail);
    }
}

TEST_F(SimDrcmd, CountsBoardListsHandedOut) {
    text_vec v{"SB0"};
    int n1 = 0, n2 = 0;
    char **l1 = nullptr, **l2 = nullptr;
    drcmd_find_board_ids(1, v.v(), 2, &n1, &l1, nullptr);
    drcmd_find_board_ids(1, v.v(), 3, &n2, &l2, nullptr);  // failing call: still a list
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(n2, 0);
    // The empty list of the failing call counts as well, hence 2. The absolute numbers hold only
    // if no list was outstanding when the test began.
    EXPECT_EQ(tolvane_sim_board_lists_outstanding(), 2);
    // By its shape this is a valid empty list, so cleanup can refuse it only by knowing which
    // lists it handed out. It lives on the stack and must not be freed.
    char *foreign[] = {nullptr};
    char **fp = foreign;
    EXPECT_NE(drcmd_cleanup_board_list(0, &fp), 0);  // not handed out here: left alone
    EXPECT_EQ(fp, foreign);
    EXPECT_EQ(drcmd_cleanup_board_list(n1, &l1), 0);
    EXPECT_EQ(drcmd_cleanup_board_list(n2, &l2), 0);
    EXPECT_EQ(drcmd_cleanup_board_list(0, &l2), 0);  // null list: nothing to do
    EXPECT_EQ(drcmd_cleanup_board_list(0, nullptr), 0);
    EXPECT_EQ(tolvane_sim_board_lists_outstanding(), 0);
}

// Faults are part of the platform file, so each test here replaces small_platform with a file of
// its own and keeps only the helpers.
class SimFaults : public SimDrcmd {};

TEST_F(SimFaults, ScopedByApIdWithDrcmdNames) {
    write_platform(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB0", "board_id": 0, "domain": 3}, {"ap_id": "SB1", "board_id": 1}],
      "faults": [
        {"call": "drcmd_find_board_ids", "ap_id": "sb1", "status": "DRCMD_PARAM_INVALID"},
        {"call": "drcmd_check_domain_assign", "ap_id": "SB1", "status": 1005, "detail": ""},
        {"call": "drcmd_check_domain_permission", "status": "DRCMD_GET_BLACKLIST_FAILED",
         "detail": "no answer from the service processor"}]})");
    names out;
    EXPECT_EQ(ids({"SB0"}, &out), 0);
    EXPECT_EQ(out, names{"0"});
    // One matching operand is enough to set off a scoped fault: SB0 alone passed above, but
    // together with SB1 the whole call fails and no id is returned.
    EXPECT_EQ(ids({"SB0", "SB1"}, &out), DRCMD_PARAM_INVALID);
    EXPECT_EQ(out, names{});
    EXPECT_EQ(policy(0, 3, {"0"}, &out), 0);
    EXPECT_EQ(policy(0, 3, {"1"}, &out), 1005);  // the fault knows the board by its name
    EXPECT_EQ(detail(), "");
    // Starting from 1 makes the 0 expected below prove that the failing call writes permitted.
    int permitted = 1;
    EXPECT_EQ(drcmd_check_domain_permission(3, &permitted, &errstring), 1008);
    EXPECT_EQ(permitted, 0);
    EXPECT_EQ(detail(), "no answer from the service processor");
}

TEST_F(SimFaults, MessagesDetailsAndTalkingFaults) {
    write_platform(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB0", "board_id": 0, "domain": 3, "r_state": "connected"},
        {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected"}],
      "faults": [
        {"call": "rconfig_change_state", "ap_id": "SB0", "status": 3, "detail": null,
         "messages": ["unassign SB0\n", "second\n"]},
        {"call": "rconfig_change_state", "status": 0, "messages": ["talking\n"]},
        {"call": "rconfig_list_ext", "ap_id": "SB1", "status": 12, "detail": "bus error"},
        {"call": "get_domain_state", "status": 18},
        {"call": "DomainID", "status": 0}]})");
    text_vec sb0{"SB0"};
    // The second rconfig_change_state fault has no ap_id and would fit SB0 too. Status 3 and
    // exactly these two messages show that only the earlier fault in the file is used.
    EXPECT_EQ(
        rconfig_change_state(3, 3, 1, 1, sb0.v(), nullptr, &confirm, &message, &errstring, 0, 0, 0),
        3);
    EXPECT_EQ(detail(), "(none)");
    EXPECT_EQ(log.messages, (names{"unassign SB0\n", "second\n"}));
    // The log keeps adding up over calls; without this the next comparison would also see the two
    // texts above.
    log.messages.clear();
    text_vec sb1{"SB1"};
    EXPECT_EQ(
        rconfig_change_state(3, 4, 1, 1, sb1.v(), nullptr, &confirm, &message, &errstring, 0, 0, 0),
        0);
    EXPECT_EQ(log.messages, names{"talking\n"});
    // Both boards start out connected, so this word can only come from the second change. A fault
    // with status 0 delivers its messages and then lets the call do its work and save the file.
    EXPECT_NE(read_platform().find("\"disconnected\""), std::string::npos);

    list_data *recs = nullptr;
    int n = 0;
    EXPECT_EQ(rconfig_list_ext(3, 1, 1, sb1.v(), &recs, &n, nullptr, nullptr, &errstring, 0), 12);
    EXPECT_EQ(detail(), "bus error");
    EXPECT_EQ(rconfig_list_ext(3, 1, 1, sb0.v(), &recs, &n, nullptr, nullptr, &errstring, 0), 0);
    std::free(recs);
    // This call has no separate status, so the fault's status is returned as the state itself: 18
    // in place of the 22 that a domain without a "state" key has.
    EXPECT_EQ(get_domain_state(3), 18);
    int id = 0;
    EXPECT_EQ(DomainID("3", &id), 0);  // a fault with status 0 and no messages changes nothing
    EXPECT_EQ(id, 3);
}

}  // namespace

}  // namespace sim_drcmd_test
