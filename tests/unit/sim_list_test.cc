// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated platform's list request and ap_id comparison.
#include <cstring>

#include "sim_fixture.h"

namespace sim_list_test {

namespace {

class SimList : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        write_platform(small_platform);
    }

    // The log_ids the list request returns, or the status when it fails.
    std::vector<std::string> list(std::initializer_list<const char *> ops, int flags = 0,
                                  const char *prefilter = nullptr, int *status = nullptr) {
        text_vec v(ops);
        list_data *recs = nullptr;
        int n = -1;
        int st = rconfig_list_ext(3, 1, v.count(), v.v(), &recs, &n, nullptr, prefilter, &errstring,
                                  flags);
        if (status != nullptr)
            *status = st;
        std::vector<std::string> ids;
        if (st != 0) {
            EXPECT_EQ(recs, nullptr);
            return ids;
        }
        EXPECT_NE(recs, nullptr);  // also for zero records: a block to free
        for (int i = 0; i < n; i++)
            ids.emplace_back(recs[i].log_id);
        std::free(recs);
        return ids;
    }
};

using ids = std::vector<std::string>;

TEST_F(SimList, SelectsRecordsOfTheDomain) {
    struct {
        std::initializer_list<const char *> ops;
        int flags;
        ids want;
    } cases[] = {
        {{}, 0, {"SB0", "SB1", "IO6", "c0"}},
        {{}, 4, {"SB0", "SB0::cpu0", "SB1", "IO6", "IO6::pci0", "c0"}},
        {{"sb1", "Sb0"}, 0, {"SB0", "SB1"}},  // file order, ASCII case ignored
        {{"SB0::CPU0"}, 0, {"SB0::cpu0"}},    // named, so listed without -a
        {{"SB0"}, 4, {"SB0", "SB0::cpu0"}},   // -a brings what is below it
        {{"/devices/pseudo/dr@0:SB0"}, 4, {"SB0", "SB0::cpu0"}},
        {{"SB0", "sb0"}, 0, {"SB0"}},
    };
    for (const auto &c : cases) {
        int st = -1;
        EXPECT_EQ(list(c.ops, c.flags, nullptr, &st), c.want) << "flags " << c.flags;
        EXPECT_EQ(st, 0);
    }
}

// An operand that names no record of the domain: the operand alone when no record has that
// name, else whose the record is and, for a free board, how to take it.
TEST_F(SimList, UnknownOperandIsStatus5WithWhoseItIs) {
    struct {
        std::initializer_list<const char *> ops;
        const char *detail;
    } cases[] = {
        {{"SB0", "SB9"}, "SB9"},
        {{"SB3"}, "SB3 belongs to domain 5 (prod)"},
        {{"sb2"}, "SB2 belongs to no domain; assign it with -x assign SB2"},
        {{"SB4"},
         "SB4 belongs to no domain and is blacklisted; it cannot be assigned until it is taken "
         "off the blacklist"},
        {{"/DEVICES/pseudo/dr@0:SB0"}, "/DEVICES/pseudo/dr@0:SB0"},  // phys_id is exact
    };
    for (const auto &c : cases) {
        int st = -1;
        list(c.ops, 0, nullptr, &st);
        EXPECT_EQ(st, 5) << c.detail;
        EXPECT_EQ(detail(), c.detail);
    }
}

// Whose a component or a record of another file's domain is, with the domain's tag only
// where it has one.
TEST_F(SimList, OperandOfAnotherDomainNamesIt) {
    write_platform(R"({"version": 1, "domains": [{"id": 3}, {"id": 8}], "attachment_points": [
        {"ap_id": "SB0", "board_id": 0, "domain": 8, "phys_id": "/pd:SB0"},
        {"ap_id": "SB0::cpu0"},
        {"ap_id": "SB2", "board_id": 2},
        {"ap_id": "SB2::cpu0"},
        {"ap_id": "c0"}]})");
    struct {
        const char *op;
        const char *detail;
    } cases[] = {
        {"/pd:SB0", "SB0 belongs to domain 8"},
        {"SB0::CPU0", "SB0::cpu0 belongs to domain 8"},
        {"SB2::cpu0", "SB2::cpu0 belongs to no domain: its board SB2 belongs to none"},
        {"c0", "c0 belongs to no domain"},
    };
    for (const auto &c : cases) {
        int st = -1;
        list({c.op}, 4, nullptr, &st);
        EXPECT_EQ(st, 5) << c.op;
        EXPECT_EQ(detail(), c.detail);
    }
}

TEST_F(SimList, Prefilter) {
    int st = -1;
    EXPECT_EQ(list({}, 4, "class=pci", &st), (ids{"IO6", "IO6::pci0"}));
    EXPECT_EQ(list({}, 0, "class=PCI", &st), ids{});
    EXPECT_EQ(st, 0);
    list({}, 0, "type=CPU", &st);
    EXPECT_EQ(st, 6);
    EXPECT_EQ(detail(),
              "prefilter \"type=CPU\" is unknown; the platform filters only by class=NAME");
}

TEST_F(SimList, FillsEveryFieldAndCutsLongTextsWithoutNul) {
    std::string long_info(5000, 'i');
    write_platform(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "A0123456789012345678901234567890", "domain": 3,
         "phys_id": "/devices/x", "class": "exactlytwelv", "type": "t",
         "r_state": 9, "o_state": "configured", "condition": "failing", "busy": 2,
         "status_time": 1767225600, "sort_order": -4, "info": ")" +
                   long_info + R"("}]})");
    list_data *recs = nullptr;
    int n = 0;
    ASSERT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 0), 0);
    ASSERT_EQ(n, 1);
    const list_data &r = recs[0];
    EXPECT_EQ(std::string(r.log_id, sizeof r.log_id),
              std::string("A0123456789012345678901234567890", 30));
    EXPECT_EQ(std::string(r.ap_class, sizeof r.ap_class), "exactlytwelv");
    EXPECT_EQ(std::string(r.info, sizeof r.info), std::string(4096, 'i'));
    EXPECT_STREQ(r.phys_id, "/devices/x");
    EXPECT_STREQ(r.type, "t");
    EXPECT_EQ(r.r_state, 9);  // out-of-range values are listed as given
    EXPECT_EQ(r.o_state, 5);
    EXPECT_EQ(r.condition, 2);
    EXPECT_EQ(r.busy, 2);
    EXPECT_EQ(r.status_time, 1767225600);
    EXPECT_EQ(r.sort_order, -4);
    std::free(recs);
}

TEST_F(SimList, DomainWithoutRecordsGivesAFreeableBlock) {
    write_platform(R"({"version": 1, "domains": [{"id": 3}]})");
    list_data *recs = nullptr;
    int n = -1;
    ASSERT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_NE(recs, nullptr);
    std::free(recs);
}

TEST_F(SimList, ApIdCompareIgnoresAsciiCaseOnly) {
    EXPECT_EQ(rconfig_ap_id_cmp(3, 1, "sb0::CPU0", "SB0::cpu0"), 0);
    EXPECT_LT(rconfig_ap_id_cmp(3, 1, "SB0", "sb1"), 0);
    EXPECT_GT(rconfig_ap_id_cmp(3, 1, "SB10", "sb1"), 0);
    EXPECT_NE(rconfig_ap_id_cmp(3, 1, "\xc3\x89", "\xc3\xa9"), 0);  // É and é: not ASCII
}

TEST_F(SimList, StatusTexts) {
    for (int st = 1; st <= 14; st++)
        EXPECT_NE(rconfig_strerror(st), nullptr) << st;
    for (int st : {0, 15, -1, 1001})
        EXPECT_EQ(rconfig_strerror(st), nullptr) << st;
}

}  // namespace

}  // namespace sim_list_test
