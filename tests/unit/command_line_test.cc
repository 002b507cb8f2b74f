// SPDX-License-Identifier: Apache-2.0
// Unit tests of the command-line module: numbers, domain texts, names and messages.
#include "command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../usage_text.h"
#include "capture.h"
#include "fake_platform.h"

namespace command_line_test {

namespace {

// A refused text must leave the output alone, which the starting 42 makes visible where a 0 could
// pass for a parsed number. Leading zeros do not switch to octal: "010" gives 10, not 8.
TEST(FindUintValue, AcceptsOnlyUnsignedDecimalNumbers) {
    struct {
        const char *text;
        int result;
        int value;  // the output; 42 is what it held before the call
    } cases[] = {
        {"0", 0, 0},
        {"7", 0, 7},
        {"007", 0, 7},
        {"010", 0, 10},
        {"2147483647", 0, INT_MAX},
        {"0002147483647", 0, INT_MAX},
        {"2147483648", 1, 42},  // beyond the int range: refused, not wrapped
        {"99999999999999999999", 1, 42},
        {"", 1, 42},
        {"+5", 1, 42},
        {"-5", 1, 42},
        {" 5", 1, 42},
        {"5 ", 1, 42},
        {"5x", 1, 42},
        {"x", 1, 42},
        {"0x10", 1, 42},
        {"1e3", 1, 42},
    };
    for (const auto &c : cases) {
        // Set afresh for every row, so that a number accepted in one row cannot be mistaken for
        // output of the next.
        int value = 42;
        EXPECT_EQ(findUintValue(c.text, &value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

// The refusals come first, on one shared variable; the valid calls at the end then show that the
// timeout and retries readers do write when the text is good.
TEST(FindUintValue, NullArgumentsFail) {
    int value = 42;
    EXPECT_EQ(findUintValue(nullptr, &value), 1);
    EXPECT_EQ(findUintValue("5", nullptr), 1);
    EXPECT_EQ(findTimeoutValue(nullptr, &value), 1);
    EXPECT_EQ(findTimeoutValue("5", nullptr), 1);
    EXPECT_EQ(findRetriesValue(nullptr, &value), 1);
    EXPECT_EQ(findRetriesValue("5", nullptr), 1);
    // Three of the failing calls had a usable output pointer, and none of them may have written
    // through it.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(findTimeoutValue("30", &value), 0);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(findRetriesValue("3", &value), 0);
    EXPECT_EQ(value, 3);
}

// No fake domains are set up here, since an empty or null argument has to fail before the platform
// matters.
TEST(FindDomainId, EmptyOrNullFailsWithoutALookup) {
    int id = 42;
    EXPECT_EQ(findDomainId(nullptr, &id), 1);
    EXPECT_EQ(findDomainId("", &id), 1);
    EXPECT_EQ(findDomainId("3", nullptr), 1);
    EXPECT_EQ(id, 42);
}

// The name is whatever follows the last slash, so "bin/" gives an empty name rather than "bin",
// and a path without a slash is returned whole.
TEST(Basename, LastPathComponent) {
    struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/opt/x/bin/tolvane", "tolvane"}, {"tolvane", "tolvane"}, {"./tv", "tv"},
        {"/tolvane", "tolvane"},           {"bin/", ""},           {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(tolvane::basename(c.path), c.name) << c.path;
    const char *p = "a/b";
    // Compares addresses, not texts: the result points into the argument and is valid just as long
    // as the argument is.
    EXPECT_EQ(tolvane::basename(p), p + 2);  // no copy
}

TEST(DuplicateMessages, NameTheOptionOrTheActions) {
    EXPECT_EQ(capture_stderr([] { print_dup_option("tolvane", 'd'); }),
              "tolvane: more than one -d option specified\n");
    EXPECT_EQ(capture_stderr([] { print_dup_action("tv"); }),
              "tv: more than one action specified (-c,-l,-t,-x)\n");
    // Both calls share one capture, so the empty result shows that neither message is written
    // without a program name.
    EXPECT_EQ(capture_stderr([] {
                  print_dup_option(nullptr, 'd');
                  print_dup_action(nullptr);
              }),
              "");
}

TEST(Usage, WritesTheSixTextsAsPlainText) {
    EXPECT_EQ(capture_stderr(usage), USAGE_TEXT);
}

}  // namespace

namespace {

// A platform of two domains for the domain lookups of -d.
class ParseCommandLine : public ::testing::Test {
  protected:
    // The parser leaves the domain it found in the global domainId, so that is cleared too;
    // otherwise a test could pass on the id of the test before it.
    void SetUp() override {
        fake_reset();
        fake().domains = {{3, "eng", DOMAIN_STATE_RUNNING}, {7, "lab", DOMAIN_STATE_RUNNING}};
        domainId = 0;
    }
    void TearDown() override { fake_reset(); }

    // Parses args (argv[0] included) into opts_; the texts live as long as the fixture.
    void parse(std::vector<std::string> args) {
        // The strings move into the fixture before any pointer to them is taken. A short string
        // may keep its characters inside the string object, so changing args_ after argv_ is built
        // would leave dangling pointers.
        args_ = std::move(args);
        argv_.clear();
        for (auto &a : args_)
            argv_.push_back(a.data());
        // As for main, argv ends in a null pointer that the count leaves out: three arguments make
        // four entries and a count of 3.
        argv_.push_back(nullptr);
        // A test may parse several times, so the options start from their defaults on each call
        // and nothing carries over.
        opts_ = cmd_options{};
        result_ = parse_command_line(static_cast<int>(args_.size()), argv_.data(), &opts_);
    }

    std::vector<std::string> args_;
    std::vector<char *> argv_;
    cmd_options opts_;
    // Empty when parsing succeeded and the run may go on; otherwise it holds how the run ends.
    std::optional<run_result> result_;
};

// With no operands the pointer is still set: it points at the null that ends argv, so a loop up to
// the null needs no special case.
TEST_F(ParseCommandLine, DomainAloneIsAListing) {
    parse({"tolvane", "-d", "3"});
    EXPECT_FALSE(result_.has_value());
    EXPECT_EQ(opts_.action, ACTION_LIST);
    EXPECT_EQ(opts_.domain_given, 1);
    EXPECT_EQ(domainId, 3);
    EXPECT_EQ(opts_.operand_count, 0);
    ASSERT_NE(opts_.operands, nullptr);
    EXPECT_EQ(opts_.operands[0], nullptr);
}

TEST_F(ParseCommandLine, ChangeStateWithEverySetting) {
    // The first keyword of "connect,configure" decides the state command, and the timeout "010" is
    // read as decimal 10.
    parse({"tolvane", "-d", "lab", "-f", "-v", "-y", "-o", "opt=1", "-c", "connect,configure", "-T",
           "010", "-r", "2", "SB4", "SB5"});
    EXPECT_EQ(domainId, 7);
    EXPECT_EQ(opts_.action, ACTION_CHANGE_STATE);
    EXPECT_EQ(opts_.state_cmd, STATE_CONNECT);
    EXPECT_EQ(opts_.flags, FLAG_FORCE | FLAG_VERBOSE);
    EXPECT_EQ(opts_.confirm_mode, CONFIRM_YES);
    EXPECT_STREQ(opts_.hw_options, "opt=1");
    EXPECT_EQ(opts_.hw_options, argv_[7]);  // points into argv
    EXPECT_EQ(opts_.timeout_given, 1);
    EXPECT_EQ(opts_.timeout, 10);
    EXPECT_EQ(opts_.retries_given, 1);
    EXPECT_EQ(opts_.retry_count, 2);
    EXPECT_EQ(opts_.usage_error, 0);
    ASSERT_EQ(opts_.operand_count, 2);
    EXPECT_STREQ(opts_.operands[0], "SB4");
    EXPECT_STREQ(opts_.operands[1], "SB5");
    EXPECT_EQ(opts_.operands[2], nullptr);
}

// The text before the first comma or equals sign selects the keyword, and its number is the row's
// place counted from 1: "disconnect=x,y=z" gives 4.
TEST_F(ParseCommandLine, StateCommandIsTheKeywordRow) {
    struct {
        const char *arg;
        int state_cmd;
    } cases[] = {
        {"insert", 1},           {"remove", 2},      {"connect", 3},    {"disconnect", 4},
        {"configure", 5},        {"unconfigure", 6}, {"remove=now", 2}, {"unconfigure,insert", 6},
        {"disconnect=x,y=z", 4},
    };
    for (const auto &c : cases) {
        parse({"tolvane", "-d", "3", "-c", c.arg, "SB4"});
        EXPECT_EQ(opts_.state_cmd, c.state_cmd) << c.arg;
    }
}

TEST_F(ParseCommandLine, OtherActions) {
    parse({"tolvane", "-d", "3", "-n", "-x", "poweron", "SB4"});
    EXPECT_EQ(opts_.action, ACTION_PRIVATE_FUNC);
    EXPECT_STREQ(opts_.hw_function, "poweron");
    EXPECT_EQ(opts_.confirm_mode, CONFIRM_NO);

    parse({"tolvane", "-a", "-s", "cols=ap_id", "-d", "eng", "-l", "cpu"});
    EXPECT_EQ(opts_.action, ACTION_LIST);
    EXPECT_EQ(opts_.list_all, 1);
    EXPECT_STREQ(opts_.listing_options, "cols=ap_id");
    EXPECT_EQ(opts_.operand_count, 1);

    // Neither -y nor -n is given, so the mode is interactive; the CONFIRM_NO of the first parse
    // must not have survived.
    parse({"tolvane", "-d", "3", "-t", "SB4"});
    EXPECT_EQ(opts_.action, ACTION_TEST);
    EXPECT_EQ(opts_.confirm_mode, CONFIRM_INTERACTIVE);

    parse({"tolvane", "-d", "3", "-h"});
    EXPECT_EQ(opts_.action, ACTION_HELP);
    EXPECT_EQ(opts_.operand_count, 0);
    EXPECT_EQ(opts_.timeout, 0);
    EXPECT_EQ(opts_.retry_count, 0);
}

TEST_F(ParseCommandLine, FindDomainIdResolvesIdsAndTags) {
    int id = 0;
    EXPECT_EQ(findDomainId("lab", &id), 0);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(findDomainId("3", &id), 0);
    EXPECT_EQ(id, 3);
    EXPECT_NE(findDomainId("nosuch", &id), 0);
    EXPECT_NE(findDomainId("4", &id), 0);
}

// The options are read in place: argv keeps its order, a long option among them included,
// and the operands are argv's own arguments after the first operand.
TEST_F(ParseCommandLine, OptionsAreReadInPlace) {
    // The first operand, SB4 at index 6, ends the options. The -v and --help behind it are
    // therefore operands: three in all, no verbose flag and no help action.
    parse({"tolvane", "-d", "3", "--dry", "-c", "connect", "SB4", "-v", "--help"});
    ASSERT_FALSE(result_.has_value());
    EXPECT_EQ(opts_.dry_run, 1);
    EXPECT_EQ(opts_.flags, 0);
    ASSERT_EQ(opts_.operand_count, 3);
    EXPECT_EQ(opts_.operands, argv_.data() + 6);
    for (std::size_t i = 0; i < args_.size(); i++)
        EXPECT_EQ(argv_[i], args_[i].data()) << i;
    EXPECT_EQ(argv_[args_.size()], nullptr);
}

// A command-line error comes back as the fixed exit status 56, after the usage text.
TEST_F(ParseCommandLine, ErrorsReturnTheUsageExitStatus) {
    // In order: no arguments, two actions, a timeout without an action, a timeout without retries,
    // and listing options with -x. ChangeStateWithEverySetting shows that -T together with -r is
    // accepted.
    const std::vector<std::vector<std::string>> cases = {
        {"tolvane"},
        {"tolvane", "-d", "3", "-l", "-l"},
        {"tolvane", "-d", "3", "-T", "5"},
        {"tolvane", "-d", "3", "-c", "connect", "-T", "5", "SB4"},
        {"tolvane", "-d", "3", "-x", "poweron", "-s", "cols=ap_id", "SB4"},
    };
    for (const auto &args : cases) {
        // Parsing itself writes the usage text, so it runs inside the capture; its result stays in
        // the fixture for the checks below.
        std::string err = capture_stderr([&] { parse(args); });
        ASSERT_TRUE(result_.has_value()) << args.size();
        EXPECT_EQ(result_->what, run_result::kind::fixed_exit);
        EXPECT_EQ(result_->value, EXIT_USAGE);
        // Searched for rather than compared whole, which leaves room for a message ahead of the
        // usage text.
        EXPECT_NE(err.find("Usage:\n"), std::string::npos) << err;
    }
}

}  // namespace

}  // namespace command_line_test
