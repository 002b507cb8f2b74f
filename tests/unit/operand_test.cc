// Unit tests of operand classification and of the dynamic part of ap_ids.
#include "operand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GetDyn, FindsTheFirstSeparator) {
    char text[] = "sb4::cpu0::x";
    EXPECT_EQ(get_dyn(text), text + 3);
    const char *ctext = "sb4::cpu0";
    EXPECT_EQ(get_dyn(ctext), ctext + 3);
    const char *lead = "::x";
    EXPECT_EQ(get_dyn(lead), lead);
    EXPECT_EQ(get_dyn("sb4:cpu0"), nullptr);
    EXPECT_EQ(get_dyn(""), nullptr);
    EXPECT_EQ(get_dyn(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(get_dyn(static_cast<char *>(nullptr)), nullptr);
}

TEST(RemoveDyn, CutsAtTheFirstSeparator) {
    struct {
        const char *text;
        const char *cut;
    } cases[] = {
        {"sb4::cpu0", "sb4"}, {"sb4::cpu0::x", "sb4"}, {"::x", ""},
        {"sb4", "sb4"},       {"c0:t0", "c0:t0"},      {"", ""},
    };
    for (const auto &c : cases) {
        std::string copy = c.text;
        remove_dyn(copy.data());
        EXPECT_STREQ(copy.c_str(), c.cut) << c.text;
    }
    remove_dyn(nullptr);  // accepted, changes nothing
}

}  // namespace
