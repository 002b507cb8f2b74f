// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the command line: repeated options, validation order and its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace front_command_line_test {

namespace {

// Each run in this file uses this platform. Its one domain has the id 3 and the tag "eng", so "-d
// 3" and "-d eng" name the same domain, and SB4 is its one attachment point. A change to the
// fixture can break the tests that expect status 0.
const char *const PLATFORM = e2e_fixtures::ONE_BOARD_PLATFORM;

// Kept as a std::string so that the cases can join it with + to the messages before or after it.
const std::string USAGE = USAGE_TEXT;
// It begins with a line end of its own, which is part of the comparison. The cases expect it after
// the usage text, while the messages about repeated options stand before it.
const std::string TIMEOUT_LINE = "\n tolvane: timeout set without retries\n";

// Runs the tool without setting argv0 and checks after the run that no board list is outstanding.
// The tests that set argv0 fill in a tolvane_run themselves and so do without that check. It has
// to be an EXPECT: a fatal ASSERT cannot be used in a function that returns a value.
run_outcome run(const std::vector<std::string> &args) {
    tolvane_run r;
    r.args = args;
    r.platform = PLATFORM;
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
    return res;
}

// One refused command line. Status, standard output and the permitted calls are the same for all
// cases, so a row holds just what differs.
struct usage_case {
    const char *name;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error
};

// Every case ends with exit status 56, nothing on standard output and no request of the
// domain: the only outside calls are domain lookups.
void expect_usage_cases(const std::vector<usage_case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.out, "");
        // The whole text is compared, so an extra message, a missing one or two in the wrong order
        // fails the case.
        EXPECT_EQ(res.err, c.err);
        // The loop also passes when there are no calls, as a command line without -d may leave
        // none. The number of lookups is left open.
        for (const auto &name : res.call_names())
            EXPECT_EQ(name, "DomainID");
    }
}

// Each repeat adds one line, and the usage text follows once after the last. -n and -y count as
// one option, and the message names the letter that came second. -h counts as an action although
// the message does not list it. With -t, -x and -l together the first action stands and the other
// two are reported, hence two equal lines. A -d whose value was refused does not count as given,
// so a later -d 3 is no repeat.
TEST(FrontCommandLine, RepeatedOptionsAndActions) {
    expect_usage_cases({
        {"second accepted -d names d",
         {"-d", "3", "-d", "eng", "-l"},
         "tolvane: more than one -d option specified\n" + USAGE},
        {"refused first -d is no repeat", {"-d", "nosuch", "-d", "3", "-l"}, USAGE},
        {"-n then -y names y",
         {"-d", "3", "-n", "-y", "-c", "connect", "SB4"},
         "tolvane: more than one -y option specified\n" + USAGE},
        {"-y twice",
         {"-d", "3", "-y", "-y", "-x", "poweron", "SB4"},
         "tolvane: more than one -y option specified\n" + USAGE},
        {"-l then -h",
         {"-d", "3", "-l", "-h"},
         "tolvane: more than one action specified (-c,-l,-t,-x)\n" + USAGE},
        {"-c twice",
         {"-d", "3", "-c", "connect", "-c", "configure", "SB4"},
         "tolvane: more than one action specified (-c,-l,-t,-x)\n" + USAGE},
        {"-a -f -o -s -v twice",
         {"-d", "3", "-a", "-a", "-s", "x", "-s", "y", "-v", "-v", "-l"},
         "tolvane: more than one -a option specified\n"
         "tolvane: more than one -s option specified\n"
         "tolvane: more than one -v option specified\n" +
             USAGE},
        {"-f and -o twice",
         {"-d", "3", "-f", "-f", "-o", "a", "-o", "b", "-x", "f", "SB4"},
         "tolvane: more than one -f option specified\n"
         "tolvane: more than one -o option specified\n" +
             USAGE},
        {"messages in command-line order",
         {"-v", "-v", "-d", "3", "-t", "-d", "3", "-x", "f", "-l", "SB4"},
         "tolvane: more than one -v option specified\n"
         "tolvane: more than one -d option specified\n"
         "tolvane: more than one action specified (-c,-l,-t,-x)\n"
         "tolvane: more than one action specified (-c,-l,-t,-x)\n" +
             USAGE},
        {"repeated -T and -r",
         {"-d", "3", "-c", "connect", "-T", "5", "-T", "6", "-r", "1", "-r", "2", "SB4"},
         "tolvane: more than one -T option specified\n"
         "tolvane: more than one -r option specified\n" +
             USAGE},
    });
}

// The rows for -T also give -r 1, since without retries the timeout line would follow the usage
// text and hide what is tested. 2147483648 is one more than the largest 32-bit int, 2147483647.
// The word after -r is its value even when it begins with a hyphen, so -1 is refused as a number
// and not as an unknown option.
TEST(FrontCommandLine, RefusedValuesPrintOnlyTheUsageText) {
    expect_usage_cases({
        {"no -d", {"-l"}, USAGE},
        {"empty -d", {"-d", "", "-l"}, USAGE},
        {"unknown domain", {"-d", "nosuch", "-l"}, USAGE},
        {"-c keyword unknown", {"-d", "3", "-c", "bogus", "SB4"}, USAGE},
        {"-c keyword in another case", {"-d", "3", "-c", "Connect", "SB4"}, USAGE},
        {"-c empty", {"-d", "3", "-c", "", "SB4"}, USAGE},
        {"-c empty first suboption", {"-d", "3", "-c", ",connect", "SB4"}, USAGE},
        {"-T with a sign", {"-d", "3", "-c", "connect", "-T", "+5", "-r", "1", "SB4"}, USAGE},
        {"-T with a blank", {"-d", "3", "-c", "connect", "-T", " 5", "-r", "1", "SB4"}, USAGE},
        {"-T with a letter", {"-d", "3", "-c", "connect", "-T", "5s", "-r", "1", "SB4"}, USAGE},
        {"-T empty", {"-d", "3", "-c", "connect", "-T", "", "-r", "1", "SB4"}, USAGE},
        {"-T beyond int",
         {"-d", "3", "-c", "connect", "-T", "2147483648", "-r", "1", "SB4"},
         USAGE},
        {"-r negative", {"-d", "3", "-c", "connect", "-r", "-1", "SB4"}, USAGE},
        {"-a with -c", {"-d", "3", "-a", "-c", "connect", "SB4"}, USAGE},
        {"-s with -x", {"-d", "3", "-s", "cols=ap_id", "-x", "poweron", "SB4"}, USAGE},
        {"-a with -t", {"-d", "3", "-a", "-t", "SB4"}, USAGE},
        {"-s with -h", {"-d", "3", "-s", "cols=ap_id", "-h"}, USAGE},
    });
}

// The timeout line needs -c, a -T and no usable retry count: -r missing, 0 or refused. A missing
// -d or a repeated option does not suppress it. With another action, or with none, -T and -r are
// themselves the mistake and the usage text stands alone, even where -r is missing too.
TEST(FrontCommandLine, TimeoutAndRetries) {
    expect_usage_cases({
        {"-T without -r", {"-d", "3", "-c", "connect", "-T", "30", "SB4"}, USAGE + TIMEOUT_LINE},
        {"-T with -r 0",
         {"-d", "3", "-c", "connect", "-T", "30", "-r", "0", "SB4"},
         USAGE + TIMEOUT_LINE},
        {"-T with a refused -r",
         {"-d", "3", "-c", "connect", "-T", "30", "-r", "x", "SB4"},
         USAGE + TIMEOUT_LINE},
        {"-T without -d", {"-c", "connect", "-T", "30", "SB4"}, USAGE + TIMEOUT_LINE},
        {"repeat message, then the timeout line",
         {"-d", "3", "-d", "3", "-c", "connect", "-T", "30", "SB4"},
         "tolvane: more than one -d option specified\n" + USAGE + TIMEOUT_LINE},
        {"-T and -r with -l", {"-d", "3", "-T", "30", "-r", "2", "-l"}, USAGE},
        {"-T and -r with -x", {"-d", "3", "-T", "30", "-r", "2", "-x", "poweron", "SB4"}, USAGE},
        {"-T and -r with -t", {"-d", "3", "-T", "30", "-r", "2", "-t", "SB4"}, USAGE},
        {"-T and -r with -h", {"-d", "3", "-T", "30", "-r", "2", "-h"}, USAGE},
        {"-T and -r without an action", {"-d", "3", "-T", "30", "-r", "2"}, USAGE},
        {"-r alone with -l", {"-d", "3", "-r", "2", "-l"}, USAGE},
        {"-T without -c wins over the timeout line", {"-d", "3", "-T", "30", "-t", "SB4"}, USAGE},
    });
}

// The counterpart of the refused "-T 30 -r 0": a zero is refused for the retries but not for the
// timeout, and it reaches the request as 0.
TEST(FrontCommandLine, ZeroTimeoutWithRetriesIsAccepted) {
    run_outcome res = run({"-d", "3", "-y", "-c", "connect", "-T", "0", "-r", "3", "SB4"});
    EXPECT_EQ(res.err.find("Usage:"), std::string::npos) << res.err;
    EXPECT_EQ(res.status, 0);
    auto change = res.calls_named("rconfig_change_state");
    // Fatal, because the lines below read the first element, which an empty list does not have.
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0]["state_cmd"], 3);
    EXPECT_EQ(change[0]["timeout"], 0);
    EXPECT_EQ(change[0]["retries"], 3);
}

TEST(FrontCommandLine, ParserDiagnosticsComeBeforeTheUsageText) {
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"-d", "3", "-q", "-l"}, {"-l", "-d"}}) {
        run_outcome res = run(args);
        EXPECT_EQ(res.status, 56);
        // Strictly greater, so that some diagnostic must stand before the usage text. It is fatal
        // because the subtraction below is unsigned: with a shorter text it would wrap around and
        // substr would throw.
        ASSERT_GT(res.err.size(), USAGE.size());
        // The parser's own wording; only its place is the program's.
        EXPECT_EQ(res.err.substr(res.err.size() - USAGE.size()), USAGE);
        // find gives the first match, so this fails if the usage text was printed twice or began
        // earlier.
        EXPECT_EQ(res.err.find("Usage:"), res.err.size() - USAGE.size());
    }
}

// A repeated -d is used because its message begins with the command name. The usage text is
// expected to be the same under each name.
TEST(FrontCommandLine, CommandNameIsTheLastComponentOfArgv0) {
    for (const auto &[argv0, name] : std::vector<std::pair<std::string, std::string>>{
             {"/opt/x/bin/tolvane", "tolvane"}, {"tv", "tv"}, {"./bin/cfg", "cfg"}}) {
        tolvane_run r;
        r.args = {"-d", "3", "-d", "3"};
        r.platform = PLATFORM;
        r.argv0 = argv0;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, name + ": more than one -d option specified\n" + USAGE);
    }
}

// The parser's own diagnostics begin with the command name too, not with the path.
TEST(FrontCommandLine, ParserDiagnosticsBeginWithTheCommandName) {
    for (const auto &[args, letter] : std::vector<std::pair<std::vector<std::string>, char>>{
             {{"-d", "3", "-Z", "-l"}, 'Z'}, {{"-l", "-d"}, 'd'}}) {
        tolvane_run r;
        r.args = args;
        r.platform = PLATFORM;
        r.argv0 = "/opt/x/bin/tolvane";
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.status, 56);
        std::string first = res.err.substr(0, res.err.find('\n'));
        EXPECT_TRUE(first.starts_with("tolvane: ")) << first;
        // Just the quoted letter is looked for, which leaves the rest of the parser's wording
        // open.
        EXPECT_NE(first.find(std::string("'") + letter + "'"), std::string::npos) << first;
        // All that follows the first line must be the usage text, so the diagnostic is exactly one
        // line.
        EXPECT_EQ(res.err.substr(first.size() + 1), USAGE);
    }
}

TEST(FrontCommandLine, OptionsEndAtTheFirstOperand) {
    // -h takes any operands and hands them on unchanged: what follows the first operand
    // or "--" is an operand, not an option.
    struct {
        std::vector<std::string> args;
        std::vector<std::string> operands;
        // 2 when -v was read as an option, 0 when it came after the first operand or "--" and was
        // handed on as an operand.
        int flags;
    } cases[] = {
        {{"-d", "3", "-h", "SB4", "-v"}, {"SB4", "-v"}, 0},
        {{"-d", "3", "-h", "--", "-v"}, {"-v"}, 0},
        {{"-v", "-d", "eng", "-h", "cpu", "SB4"}, {"cpu", "SB4"}, 2},
    };
    for (const auto &c : cases) {
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 0) << res.err;
        auto help = res.calls_named("rconfig_help");
        ASSERT_EQ(help.size(), 1u);
        // The row with "-d eng" expects 3 as well: the request carries the number of the domain,
        // not its tag.
        EXPECT_EQ(help[0]["domain"], 3);
        EXPECT_EQ(help[0]["ap_ids"], nlohmann::json(c.operands));
        EXPECT_EQ(help[0]["flags"], c.flags);
    }
}

// A "--" that is an option's value is that value; a second "--", a lone "-" and what
// follows them or the first operand are operands, long options included.
TEST(FrontCommandLine, HyphensAmongTheOperands) {
    struct {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> operands;
        // A json value, so that one field can hold either the string given to -o or, from nullptr,
        // the JSON null expected when there is no -o.
        nlohmann::json hw_options;
        int flags;
    } cases[] = {
        {"-- as the value of -o", {"-o", "--", "-d", "3", "-v", "-h", "SB4"}, {"SB4"}, "--", 2},
        {"a second --", {"-d", "3", "-h", "--", "--", "-v"}, {"--", "-v"}, nullptr, 0},
        {"a lone -", {"-d", "3", "-h", "-", "-v", "--help"}, {"-", "-v", "--help"}, nullptr, 0},
        {"-- after an operand",
         {"-d", "3", "-h", "SB4", "--", "--dry-run"},
         {"SB4", "--", "--dry-run"},
         nullptr,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 0) << res.err;
        auto help = res.calls_named("rconfig_help");
        ASSERT_EQ(help.size(), 1u);
        EXPECT_EQ(help[0]["ap_ids"], nlohmann::json(c.operands));
        EXPECT_EQ(help[0]["options"], c.hw_options);
        EXPECT_EQ(help[0]["flags"], c.flags);
    }
}

// The full text expected for a missing value, in the wording of GNU getopt: missing_value('d')
// ends its first line with -- 'd' and goes on with the usage text. It holds for runs whose command
// name is tolvane.
std::string missing_value(char letter) {
    return std::string("tolvane: option requires an argument -- '") + letter + "'\n" + USAGE;
}

std::string invalid_option(char letter) {
    return std::string("tolvane: invalid option -- '") + letter + "'\n" + USAGE;
}

// The parser's diagnostics in full: every letter that takes a value, given none, and the
// characters that mark the option string's syntax, which are no options.
TEST(FrontCommandLine, ParserDiagnosticsInFull) {
    // In "-vs" the v takes no value, so the s is reached and finds none. In "-qd 3" the parser
    // goes on after the unknown q, and d takes the 3, so there is one diagnostic and not two.
    expect_usage_cases({
        {"-d without its value", {"-d"}, missing_value('d')},
        {"-c", {"-d", "3", "-c"}, missing_value('c')},
        {"-o", {"-d", "3", "-o"}, missing_value('o')},
        {"-r", {"-d", "3", "-c", "connect", "-r"}, missing_value('r')},
        {"-s", {"-d", "3", "-s"}, missing_value('s')},
        {"-T", {"-d", "3", "-c", "connect", "-T"}, missing_value('T')},
        {"-x", {"-d", "3", "-x"}, missing_value('x')},
        {"last of a cluster", {"-d", "3", "-vs"}, missing_value('s')},
        {"value after an unknown letter", {"-qd", "3"}, invalid_option('q')},
        {"'?'", {"-d", "3", "-?"}, invalid_option('?')},
        {"'-' in a cluster", {"-d", "3", "-a-"}, invalid_option('-')},
        {"'W' takes no word", {"-d", "3", "-W", "dry-run"}, invalid_option('W')},
    });
}

}  // namespace

namespace {

// With neither an action nor -T or -r, the tool sends one list request, as the actions tested
// above would not. The output is searched for SB4 alone, so the layout of the listing may change
// without breaking this test.
TEST(FrontCommandLine, DomainAloneIsAListing) {
    run_outcome res = run({"-d", "3"});
    EXPECT_EQ(res.status, 0) << res.err;
    auto list = res.calls_named("rconfig_list_ext");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["domain"], 3);
    EXPECT_NE(res.out.find("SB4"), std::string::npos);
}

}  // namespace

}  // namespace front_command_line_test
