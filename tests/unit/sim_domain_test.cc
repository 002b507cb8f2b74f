// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated platform's domain services and of loading the platform file.
#include "domain_services.h"
#include "sim_fixture.h"

namespace sim_domain_test {

namespace {

const char *const two_domains = R"({"version": 1, "domains": [
    {"id": 3, "tag": "eng"}, {"id": 7, "tag": "lab", "state": 18}]})";

using SimDomain = SimTest;

TEST_F(SimDomain, ResolvesIdsAndTags) {
    write_platform(two_domains);
    struct {
        const char *text;
        int status;
        int id;
    } cases[] = {{"3", 0, 3},  {"eng", 0, 3},  {"lab", 0, 7}, {"7", 0, 7},
                 {"5", 1, -1}, {"ENG", 1, -1}, {"", 1, -1},   {"03x", 1, -1}};
    for (const auto &c : cases) {
        int id = -1;
        EXPECT_EQ(DomainID(c.text, &id), c.status) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
    EXPECT_EQ(get_domain_state(3), 22);
    EXPECT_EQ(get_domain_state(7), 18);
    EXPECT_EQ(get_domain_state(4), -1);
}

}  // namespace

}  // namespace sim_domain_test
