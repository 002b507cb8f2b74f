// SPDX-License-Identifier: Apache-2.0
// Unit tests of operand classification and of the dynamic part of ap_ids.
#include "operand.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "drcmd.h"
#include "fake_platform.h"

namespace operand_test {

namespace {

// The result points into the argument at the first "::", so the separator itself belongs to the
// dynamic part: "sb4::cpu0::x" gives offset 3 and the later "::" is passed over. Null comes back
// both for text without a separator, the empty text included, and for a null argument.
TEST(GetDyn, FindsTheFirstSeparator) {
    char text[] = "sb4::cpu0::x";
    EXPECT_EQ(get_dyn(text), text + 3);
    const char *ctext = "sb4::cpu0";
    EXPECT_EQ(get_dyn(ctext), ctext + 3);
    const char *lead = "::x";
    EXPECT_EQ(get_dyn(lead), lead);
    // A single colon is not a separator.
    EXPECT_EQ(get_dyn("sb4:cpu0"), nullptr);
    EXPECT_EQ(get_dyn(""), nullptr);
    // A bare nullptr carries no character type, so the casts choose the pointer form that is
    // called; null is checked for the const and the mutable one.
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
        // The cut is made in place, so it needs writable memory rather than a literal. The string
        // object does not learn of the shortening, which is why c_str() is compared and not the
        // string.
        std::string copy = c.text;
        remove_dyn(copy.data());
        EXPECT_STREQ(copy.c_str(), c.cut) << c.text;
    }
    remove_dyn(nullptr);  // accepted, changes nothing
}

}  // namespace

namespace {

// Boards SB4, pci and ioa; the fake library counts the lookups.
class FindArgType : public ::testing::Test {
  protected:
    // The fake is shared by the whole program, so it is reset before and after each test;
    // otherwise lookups counted here would leak into the next one.
    void SetUp() override {
        fake_reset();
        fake().boards = {"SB4", "pci", "ioa"};
    }
    void TearDown() override { fake_reset(); }

    int lookups() const { return fake().board_lookups; }
};

// A digit counts only before the separator: "sb4::cpu0" is logical, while "cpu::x9" stays an ap
// type. Length is also measured there, so 1023 characters followed by "::" and 3000 more still
// pass.
TEST_F(FindArgType, RulesInOrder) {
    struct {
        std::string text;
        int kind;
    } cases[] = {
        {"cpu", ARG_AP_TYPE},
        {"c0", ARG_LOGICAL_AP_ID},
        {"4x", ARG_AP_TYPE},
        {"7", ARG_AP_TYPE},
        {"c0:t0", ARG_LOGICAL_AP_ID},
        {"sb4::cpu0", ARG_LOGICAL_AP_ID},
        {"cpu::x", ARG_AP_TYPE},
        {"cpu::x9", ARG_AP_TYPE},
        {"::x", ARG_AP_TYPE},
        {"::", ARG_AP_TYPE},
        {"/devices/x", ARG_PHYSICAL_AP_ID},
        {"/devices", ARG_PHYSICAL_AP_ID},
        {"/devfoo", ARG_PHYSICAL_AP_ID},
        {"/dev", ARG_AP_TYPE},
        {"/de", ARG_AP_TYPE},
        {"/Devices/x", ARG_AP_TYPE},
        {"a b1", ARG_LOGICAL_AP_ID},
        {"pci", ARG_LOGICAL_AP_ID},  // a board, though it reads like an ap type
        {"PCI", ARG_LOGICAL_AP_ID},  // the library's names ignore case
        {"ioa", ARG_LOGICAL_AP_ID},
        {"ioa::x", ARG_AP_TYPE},  // the lookup names the whole text, which is no board
        {std::string(1023, 'a'), ARG_AP_TYPE},
        {std::string(1023, 'a') + "::" + std::string(3000, '1'), ARG_AP_TYPE},
        {std::string(1022, 'a') + "1", ARG_LOGICAL_AP_ID},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(find_arg_type(c.text.c_str()), c.kind) << c.text.substr(0, 40);
    }
    // One lookup is made for each text, even for the paths, and each list the library handed out
    // was given back.
    EXPECT_EQ(lookups(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(fake().board_lists_outstanding, 0);
}

TEST_F(FindArgType, NullEmptyAndOverlongAreInvalidWithoutALookup) {
    EXPECT_EQ(find_arg_type(nullptr), ARG_INVALID);
    EXPECT_EQ(find_arg_type(""), ARG_INVALID);
    EXPECT_EQ(find_arg_type(std::string(1024, 'a').c_str()), ARG_INVALID);
    EXPECT_EQ(find_arg_type((std::string(1024, '1') + "::x").c_str()), ARG_INVALID);
    EXPECT_EQ(lookups(), 0);
}

// "pci" is a board here, so reading it as an ap type shows that a failed lookup counts as no match
// and not as an error.
TEST_F(FindArgType, FailedLookupLeavesItToTheOtherRules) {
    fake().failing_board = "pci";
    fake().failing_status = DRCMD_PARAM_INVALID;
    EXPECT_EQ(find_arg_type("pci"), ARG_AP_TYPE);
    EXPECT_EQ(find_arg_type("SB4"), ARG_LOGICAL_AP_ID);
    EXPECT_EQ(lookups(), 2);
    EXPECT_EQ(fake().board_lists_outstanding, 0);
}

}  // namespace

}  // namespace operand_test
