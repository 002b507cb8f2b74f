// Tests of loading the platform file: ap_ids equal under the case rule, the domains of
// components, and the same records whichever way the file is read.
#include <cstring>

#include "domain_services.h"
#include "sim_fixture.h"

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

}  // namespace
