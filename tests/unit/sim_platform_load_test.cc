// SPDX-License-Identifier: Apache-2.0
// Tests of loading the platform file: ap_ids equal under the case rule, the domains of
// components, and the same records whichever way the file is read.
#include <cstring>

#include "domain_services.h"
#include "loaded_state.h"
#include "readers.h"
#include "sim_fixture.h"

namespace sim_platform_load_test {

namespace {

using SimLoad = SimTest;

// A platform of domain 3 with the given attachment points.
std::string platform_with(const std::string &aps) {
    return R"({"version": 1, "domains": [{"id": 3}, {"id": 5}], "attachment_points": [)" + aps +
           "]}";
}

TEST_F(SimLoad, ApIdsEqualIgnoringCaseAreRefusedNamingBoth) {
    struct {
        const char *aps;
        const char *problem;
    } cases[] = {
        {R"({"ap_id": "SB1", "board_id": 1, "domain": 3}, {"ap_id": "SB2", "board_id": 2},
            {"ap_id": "sb1", "board_id": 3, "domain": 3})",
         "attachment_points[2] (sb1).ap_id: ap_id used twice, first at attachment_points[0] (SB1)"},
        {R"({"ap_id": "SB1"}, {"ap_id": "SB1"})",
         "attachment_points[1] (SB1).ap_id: ap_id used twice, first at attachment_points[0] (SB1)"},
        {R"({"ap_id": "SB1", "domain": 3}, {"ap_id": "SB1::cpu0"}, {"ap_id": "sb1::CPU0"})",
         "attachment_points[2] (sb1::CPU0).ap_id: ap_id used twice, first at "
         "attachment_points[1] (SB1::cpu0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aps);
        std::string text = platform_with(c.aps);
        write_platform(text);
        testing::internal::CaptureStderr();
        int id = 0;
        EXPECT_EQ(DomainID("3", &id), 10);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "simulated platform: " + path() + ": " + c.problem + "\n");
        EXPECT_EQ(read_platform(), text);
    }
}

TEST_F(SimLoad, ApIdsThatOnlyShareABeginningAreDistinct) {
    write_platform(platform_with(R"({"ap_id": "SB1", "domain": 3}, {"ap_id": "SB10", "domain": 3},
        {"ap_id": "SB1::cpu0"}, {"ap_id": "SB1::cpu00"})"));
    list_data *recs = nullptr;
    int n = 0;
    ASSERT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 4), 0);
    std::free(recs);
    EXPECT_EQ(n, 4);
}

// Each component takes the domain of its base, found with case ignored; one whose base is
// missing, or is itself a component, belongs to no domain.
TEST_F(SimLoad, ComponentsTakeTheDomainOfTheirBase) {
    std::string aps;
    for (int i = 0; i < 500; i++) {
        aps += (i ? "," : "") + std::string(R"({"ap_id": "SB)") + std::to_string(i) +
               R"(", "domain": )" + (i % 2 ? "5" : "3") + "}";
    }
    aps += R"(, {"ap_id": "sb7::cpu0"}, {"ap_id": "Sb8::cpu0"}, {"ap_id": "SB9999::cpu0"},
              {"ap_id": "SB7::cpu0::x"}, {"ap_id": "SB8::cpu0::core1"})";
    write_platform(platform_with(aps));
    auto listed = [&](int domain) {
        list_data *recs = nullptr;
        int n = 0;
        EXPECT_EQ(
            rconfig_list_ext(domain, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 4), 0);
        std::vector<std::string> dynamic;
        for (int i = 0; i < n; i++) {
            if (std::strstr(recs[i].log_id, "::") != nullptr)
                dynamic.emplace_back(recs[i].log_id);
        }
        std::free(recs);
        return dynamic;
    };
    // The base of SB7::cpu0::x is SB7, the text before the first "::".
    EXPECT_EQ(listed(3), (std::vector<std::string>{"Sb8::cpu0", "SB8::cpu0::core1"}));
    EXPECT_EQ(listed(5), (std::vector<std::string>{"sb7::cpu0", "SB7::cpu0::x"}));
}

void expect_same(const sim::platform &a, const sim::platform &b) {
    ASSERT_EQ(a.domains.size(), b.domains.size());
    for (size_t i = 0; i < a.domains.size(); i++) {
        const sim::domain_rec &x = a.domains[i], &y = b.domains[i];
        EXPECT_EQ(std::tie(x.id, x.tag, x.has_tag, x.state, x.permitted),
                  std::tie(y.id, y.tag, y.has_tag, y.state, y.permitted));
    }
    ASSERT_EQ(a.aps.size(), b.aps.size());
    for (size_t i = 0; i < a.aps.size(); i++) {
        const sim::ap_rec &x = a.aps[i], &y = b.aps[i];
        SCOPED_TRACE(x.ap_id);
        EXPECT_EQ(std::tie(x.index, x.ap_id, x.phys_id, x.ap_class, x.type, x.info, x.base),
                  std::tie(y.index, y.ap_id, y.phys_id, y.ap_class, y.type, y.info, y.base));
        EXPECT_EQ(std::tie(x.r_state, x.o_state, x.condition, x.busy, x.status_time, x.sort_order),
                  std::tie(y.r_state, y.o_state, y.condition, y.busy, y.status_time, y.sort_order));
        EXPECT_EQ(std::tie(x.dynamic, x.has_domain, x.domain, x.is_board, x.board_id, x.blacklisted,
                           x.power_on),
                  std::tie(y.dynamic, y.has_domain, y.domain, y.is_board, y.board_id, y.blacklisted,
                           y.power_on));
    }
    ASSERT_EQ(a.faults.size(), b.faults.size());
    for (size_t i = 0; i < a.faults.size(); i++) {
        const sim::fault_rec &x = a.faults[i], &y = b.faults[i];
        EXPECT_EQ(
            std::tie(x.call, x.has_ap_id, x.ap_id, x.status, x.has_detail, x.detail, x.messages),
            std::tie(y.call, y.has_ap_id, y.ap_id, y.status, y.has_detail, y.detail, y.messages));
    }
}

std::string demo_text() {
    std::ifstream src(TOLVANE_SOURCE_DIR "/platform/sim/demo_platform.json", std::ios::binary);
    std::ostringstream demo;
    demo << src.rdbuf();
    return demo.str();
}

// A reading run takes the file straight into records, or leaves it to the tree reading;
// what it takes, it takes with the records the tree reading makes.
TEST_F(SimLoad, StraightReadingTakesWhatTheTreeTakesAndNothingElse) {
    struct {
        std::string text;
        bool straight;  // taken without the tree
    } cases[] = {
        {small_platform, true},
        {demo_text(), true},
        {platform_with(R"({"ap_id": "SB4", "board_id": 4, "domain": 3, "blacklisted": true,
            "power": "off", "phys_id": "/devices/pseudo/dr@0:SB4", "class": "sbd",
            "type": "CPU", "r_state": 9, "o_state": -2, "condition": "unusable",
            "busy": 7, "status_time": -2147483648, "info": "a \"quoted\" \\ \/ \n\t text",
            "sort_order": 2147483647}, {"ap_id": "sb4::CPU0", "domain": 5, "busy": false},
            {"ap_id": "IO6", "domain": null}, {"ap_id": "ü::x", "info": "€"})"),
         true},
        // The members in another order, the domains after the records that name them.
        {R"({"attachment_points": [{"ap_id": "A", "domain": 7}], "faults": [],
             "version": 1, "domains": [{"id": 7, "tag": "t"}]})",
         true},
        {"\n { \"version\" : 1 , \"attachment_points\" : [ ] } \n", true},
        {platform_with(""), true},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "status": "DRCMD_PARAM_INVALID",
             "ap_id": null, "detail": "", "messages": ["a\n", "b"]}]})",
         true},
        // A key given twice is refused by both readings, wherever it stands.
        {platform_with(R"({"ap_id": "A", "type": 5, "type": "CPU", "domain": 4, "domain": 3})"),
         false},
        {R"({"version": 1, "version": 1})", false},
        {R"({"version": 1, "domains": [{"id": 3, "tag": "a", "tag": "b"}]})", false},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "call": "rconfig_test",
             "status": 0}]})",
         false},
        {R"({"version": 1, "faults": [[{"call": "rconfig_test", "call": "rconfig_test"}]]})",
         false},
        // Escapes of code points, a byte order mark: for the tree reading.
        {platform_with(R"({"ap_id": "\u0041\u00fc", "info": "\ud83d\ude00"})"), false},
        {"\xEF\xBB\xBF" + platform_with(R"({"ap_id": "A"})"), false},
        {platform_with(R"({"ap_id": "A", "status_time": -0})"), true},
        // Broken files, left to the tree reading to name.
        {platform_with(R"({"ap_id": "A"},)"), false},
        {platform_with(R"({"ap_id": "A"},,{"ap_id": "B"})"), false},
        {platform_with(R"({"ap_id": "A"} {"ap_id": "B"})"), false},
        {platform_with(R"(,{"ap_id": "A"})"), false},
        {platform_with(R"({"ap_id": "A"}])"), false},
        {platform_with(R"({"ap_id": "A"})") + " x", false},
        {platform_with(R"({"ap_id": "A"})") + "{}", false},
        {platform_with(std::string(R"({"ap_id": "A)") + "\t" + R"(B"})"), false},
        {platform_with(R"({"ap_id": "A", "info": "\xC3\x28"})"), false},
        {platform_with(R"({"ap_id": "A", "info": "\x"})"), false},
        {platform_with(R"({"ap_id": "A", "busy": 1.0})"), false},
        {platform_with(R"({"ap_id": "A", "busy": 2147483648})"), false},
        {platform_with(R"({"ap_id": "A", "busy": nul})"), false},
        {platform_with(R"({"ap_id": "A", "domain": 4})"), false},
        {platform_with(R"({"ap_id": "A::b", "board_id": 1})"), false},
        {platform_with(R"({"ap_id": "A", "board_id": 1}, {"ap_id": "B", "board_id": 1})"), false},
        // Board ids given once whatever their values, the least int among them.
        {platform_with(R"({"ap_id": "A", "board_id": -2147483648}, {"ap_id": "B", "board_id": 0},
            {"ap_id": "C", "board_id": 2147483647}, {"ap_id": "D", "board_id": -1})"),
         true},
        {platform_with(R"({"ap_id": "A", "board_id": -2147483648}, {"ap_id": "B", "board_id": 5},
            {"ap_id": "C", "board_id": -2147483648})"),
         false},
        {platform_with(R"({"ap_id": "A"}, {"ap_id": "a"})"), false},
        // Alike once cut to the 30 bytes of the field.
        {platform_with(R"({"ap_id": "SB0123456789012345678901234567X"},
            {"ap_id": "sb0123456789012345678901234567"})"),
         false},
        {platform_with(R"({"ap_id": ""})"), false},
        {platform_with(R"({"type": "CPU"})"), false},
        {platform_with(R"({"ap_id": "A", "colour": 1})"), false},
        {platform_with(R"({"ap_id": "A", "power": "up"})"), false},
        {platform_with(R"([1])"), false},
        {R"({"version": 1, "attachment_points": {}})", false},
        {R"({"version": 1, "colour": []})", false},
        {R"({"attachment_points": []})", false},
        {R"({"version": 1, "domains": [{"id": 3}, {"id": 3}]})", false},
        // The tree reading ends the text at a NUL byte.
        {std::string(R"({"version": 1)") + '\0' + R"(, "domains": []})", false},
        {platform_with("") + '\0' + "rest", false},
        {"", false},
        {"[]", false},
        {"{", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_platform(c.text);
        sim::platform tree, straight;
        std::string why;
        bool tree_ok = sim::parse_platform(c.text, &tree, &why);
        bool straight_ok = sim::read_records(path(), &straight);
        EXPECT_EQ(straight_ok, c.straight);
        if (straight_ok) {
            EXPECT_TRUE(tree_ok);
            expect_same(straight, tree);
        }
        // Either way, the platform loaded is the tree reading's.
        testing::internal::CaptureStderr();
        EXPECT_EQ(tolvane_sim_load_platform(path().c_str()), tree_ok ? 0 : 10);
        std::string err = testing::internal::GetCapturedStderr();
        if (tree_ok) {
            expect_same(sim::loaded(), tree);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err, "simulated platform: " + path() + ": " + why + "\n");
        }
    }
}

// Groups of records are cut at the commas between them, never inside a text or a record,
// nor past the end of the array, whatever the texts hold.
TEST_F(SimLoad, LargeFilesAreReadInGroupsOfWholeRecords) {
    std::string aps;
    for (int i = 0; i < 40000; i++) {
        // Texts that look like the end of a record, and records with several lines.
        std::string look_alike = i % 3 == 0 ? R"(}, {\"x\": [{,\"}]\\)" : R"(}\n,\n{ })";
        aps += (i ? ",\n" : "") + std::string(R"({"ap_id": "SB)") + std::to_string(i) +
               R"(", "domain": 3, "info": ")" + look_alike + R"(", "phys_id": ")" +
               std::string(i % 97, ',') + (i % 5 == 0 ? "\"\n}" : "\"}");
    }
    const std::string tails[] = {
        "]}",
        R"(], "faults": [{"call": "rconfig_test", "status": 0}, {"call": "rconfig_help",
            "status": 0, "messages": ["}, {"]}]})",
    };
    for (const std::string &tail : tails) {
        std::string text = platform_with(aps);
        text.replace(text.size() - 2, 2, tail);
        // Past the step at which the bytes behind the reading are given back.
        ASSERT_GT(text.size(), 4u << 20);
        write_platform(text);
        sim::platform tree, straight;
        std::string why;
        ASSERT_TRUE(sim::parse_platform(text, &tree, &why)) << why;
        ASSERT_TRUE(sim::read_records(path(), &straight));
        expect_same(straight, tree);
    }
}

}  // namespace

}  // namespace sim_platform_load_test
