// SPDX-License-Identifier: Apache-2.0
// Unit tests of the audit record: the escaping of a value and the limits of a record.
#include "audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audit_test {

namespace {

// A record keeps printable ASCII only.
TEST(AuditEscape, EveryValueStaysOnOneLine) {
    const escape_policy record = escape_policy::record;
    struct {
        std::string text;
        bool quote;
        escape_policy policy;
        std::string out;
    } cases[] = {
        {"SB2", true, record, "SB2"},
        {"a\nb\tc\rd", true, record, "a\\x0ab\\x09c\\x0dd"},
        {std::string("nul\0del\x7f", 8), true, record, "nul\\x00del\\x7f"},
        {"\x1b[1m", true, record, "\\x1b[1m"},
        {"q\"b\\", true, record, "q\\\"b\\\\"},
        // Non-ASCII blanks, separators and format characters, as every byte beyond ASCII.
        {"a\xc2\xa0"
         "b\xe3\x80\x80"
         "c",
         true, record, "a\\xc2\\xa0b\\xe3\\x80\\x80c"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xae"
         "c",
         true, record, "a\\xe2\\x80\\xa8b\\xe2\\x80\\xaec"},
        {"\xc3\xa4", true, record, "\\xc3\\xa4"},
        {"\xff"
         "a",
         true, record, "\\xffa"},
        // In a list, NUL separates the items and a comma inside one is escaped.
        {std::string("SB6,SB8\0SB9", 11), true, escape_policy::record_list, "SB6\\x2cSB8,SB9"},
        {"SB6,SB8", true, record, "SB6,SB8"},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_FALSE(audit_escape(out, c.text, 256, c.quote, c.policy));
        EXPECT_EQ(out, c.out) << c.text;
    }
}

// A cut never splits an escape or a character, and says so with "...".
TEST(AuditEscape, CutAtTheLimitBeforeWhatDoesNotFit) {
    struct {
        std::string text;
        std::string out;
    } cases[] = {
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(257, 'a'), std::string(256, 'a') + "..."},
        {std::string(252, 'a') + "\n", std::string(252, 'a') + "\\x0a"},
        {std::string(253, 'a') + "\n", std::string(253, 'a') + "..."},
        {std::string(249, 'a') + "\xe2\x82", std::string(249, 'a') + "\\xe2..."},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(audit_escape(out, c.text, 256, true), c.out.ends_with("..."));
        EXPECT_EQ(out, c.out);
    }
}

struct record_fixture {
    std::vector<std::string> texts;
    std::vector<char *> operands;
    cmd_options opts;
    audit_identity who{"root", 0, nullptr, "none"};

    explicit record_fixture(std::vector<std::string> ops) : texts(std::move(ops)) {
        for (std::string &t : texts)
            operands.push_back(t.data());
        operands.push_back(nullptr);
        opts.action = ACTION_CHANGE_STATE;
        opts.state_cmd = STATE_CONNECT;
        opts.domain_text = "eng";
        opts.operand_count = static_cast<int>(texts.size());
        opts.operands = operands.data();
    }
};

TEST(AuditRecord, PairsInTheirOrderWithOptionalOnesOnlyWhenGiven) {
    domainId = 3;
    record_fixture f({"SB2", "SB3"});
    EXPECT_EQ(audit_record(AUDIT_REQUEST, &f.opts, CONFIRM_INTERACTIVE, f.who, nullptr, nullptr),
              "event=request user=root uid=0 tty=none domain=eng domain_id=3 "
              "action=change-state command=connect flags=none ap_ids=SB2,SB3");

    f.opts.state_cmd = STATE_DISCONNECT;
    f.opts.hw_options = const_cast<char *>("unassign now");
    f.opts.flags = FLAG_FORCE | FLAG_VERBOSE;
    f.who.sudo_user = "";
    audit_outcome outcome{true, 5, "no such attachment point", true, 5};
    EXPECT_EQ(audit_record(AUDIT_RESULT, &f.opts, CONFIRM_NO, f.who, nullptr, &outcome),
              "event=result user=root uid=0 sudo_user=\"\" tty=none domain=eng domain_id=3 "
              "action=change-state command=disconnect+unassign options=\"unassign now\" "
              "flags=force,no ap_ids=SB2,SB3 status=5 status_text=\"no such attachment point\" "
              "exit=5");

    // A change record: the ap_ids of its request and the call, its status and no exit.
    char *carried[] = {f.operands[1]};
    audit_call call{"disconnect", 1, carried};
    audit_outcome changed{true, 0, "success", false, 0};
    EXPECT_EQ(audit_record(AUDIT_CHANGE, &f.opts, CONFIRM_NO, f.who, &call, &changed),
              "event=change user=root uid=0 sudo_user=\"\" tty=none domain=eng domain_id=3 "
              "action=change-state command=disconnect+unassign options=\"unassign now\" "
              "flags=force,no ap_ids=SB3 call=disconnect status=0 status_text=success");

    // A result without a status: the domain-state gate checks none.
    audit_outcome gated{false, 0, nullptr, true, 38};
    EXPECT_TRUE(audit_record(AUDIT_RESULT, &f.opts, CONFIRM_NO, f.who, nullptr, &gated)
                    .ends_with(" flags=force,no ap_ids=SB2,SB3 exit=38"));
}

// Where every value is long, the longest give way until the record fits, and none is lost.
TEST(AuditRecord, WholeRecordStaysWithinItsLimit) {
    domainId = 3;
    const std::string long_text(400, 'v');
    record_fixture f({long_text, long_text});
    f.opts.action = ACTION_PRIVATE_FUNC;
    f.opts.hw_function = const_cast<char *>(long_text.c_str());
    f.opts.hw_options = const_cast<char *>(long_text.c_str());
    f.opts.domain_text = long_text.c_str();
    f.who = {long_text.c_str(), 4294967294UL, long_text.c_str(), long_text.c_str()};
    audit_outcome outcome{true, -1, long_text.c_str(), true, 70};
    std::string record = audit_record(AUDIT_RESULT, &f.opts, CONFIRM_YES, f.who, nullptr, &outcome);
    EXPECT_LE(record.size(), AUDIT_RECORD_MAX);
    EXPECT_GT(record.size(), AUDIT_RECORD_MAX - 64);
    EXPECT_TRUE(record.starts_with("event=result user=vvv")) << record;
    EXPECT_TRUE(record.ends_with(" exit=70")) << record;
    // Each of the eight long values is cut.
    int cuts = 0;
    for (size_t at = record.find("..."); at != std::string::npos; at = record.find("...", at + 3))
        cuts++;
    EXPECT_EQ(cuts, 8) << record;
    size_t at = 0;
    for (const char *key :
         {"user=", " uid=4294967294 ", " sudo_user=", " tty=", " domain=", " domain_id=3 ",
          " action=hardware-function ", " command=", " options=", " flags=yes ",
          " ap_ids=", " status=-1 ", " status_text=", " exit=70"}) {
        size_t next = record.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " in " << record;
        at = next;
    }
}

}  // namespace

}  // namespace audit_test
