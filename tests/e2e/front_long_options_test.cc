// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the long options: --help and --version answer before anything else,
// any other long option is a usage error, and a value or an operand is never one.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace front_long_options_test {

namespace {

const char *const PLATFORM = e2e_fixtures::ONE_BOARD_PLATFORM;

// A platform file that the platform refuses with a message as soon as it reads it.
const char *const BROKEN_PLATFORM = "{ not a platform";

const std::string USAGE = USAGE_TEXT;
// The version and platform of the build (compile definitions of every target), then
// copyright and licence.
const std::string VERSION = std::string("tolvane ") + TOLVANE_VERSION + "\nbuilt for the " +
                            (TOLVANE_SYSTEM_PLATFORM ? "system" : "simulated") +
                            " platform\n"
                            "Copyright 2026 the tolvane authors\n"
                            "License: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n";
// The synopsis, every option with its argument, the listing suboptions, the field names
// of the field table, the manual page and the package maintainer's address.
const std::string HELP =
    USAGE +
    "Manage the attachment points of one domain of a partitioned server.\n"
    "\n"
    "Options:\n"
    " -a                       list also the components below the boards\n"
    " -c function              change the state: insert, remove, connect,\n"
    "                            disconnect, configure or unconfigure\n"
    " -d domain_id|domain_tag  the domain to act on: its number or its tag\n"
    " -f                       force: act also on a busy attachment point\n"
    " -h                       write the platform's help for the operands\n"
    " -l                       list attachment points (the default action)\n"
    " -n                       answer every question with no\n"
    " -o hardware_options      options handed to the platform unchanged\n"
    " -r retry_count           the retry count of a state change\n"
    " -s listing_options       listing suboptions, separated by commas\n"
    " -T timeout               the timeout of a state change (needs -r)\n"
    " -t                       test attachment points\n"
    " -v                       verbose: progress of changes, two lines per\n"
    "                            attachment point in a listing\n"
    " -x hardware_function     run a hardware function, such as assign,\n"
    "                            unassign, poweron or poweroff\n"
    " -y                       answer every question with yes\n"
    "     --dry-run            with -c or -x: run every check, then write the\n"
    "                            requests on standard output instead of sending\n"
    "                            them; the plan cannot know what the platform\n"
    "                            itself will refuse\n"
    "     --help               display this help and exit\n"
    "     --version            output version information and exit\n"
    "\n"
    "Listing suboptions (-s):\n"
    " cols=field[:...]         the columns of the first line\n"
    " cols2=field[:...]        the columns of a second line\n"
    " sort=[-]field[:...]      the sort keys; a leading - reverses one\n"
    " delim=text               the text between columns (default: one blank)\n"
    " noheadings               write no heading lines\n"
    " select=name(value)[:...] list only what matches; name: ap_id, type, "
    "class\n"
    " match=exact|partial      how select compares (default: exact)\n"
    " json                     write one JSON document instead of columns\n"
    "\n"
    "Fields of cols, cols2 and sort:\n"
    " ap_id, r_state, o_state, condition, status_time, status_time_p, info, "
    "type,\n"
    " busy, physid, class\n"
    "\n"
    "The exit statuses and examples are in tolvane(8).\n"
    "Report bugs to: tolvane@example.org\n";

std::string unrecognized(const std::string &word) {
    return "tolvane: unrecognized option '" + word + "'\n" + USAGE;
}

// --help and --version need no -d, read no platform file (the broken one would be
// reported) and call nothing, whatever else the command line holds.
TEST(FrontLongOptions, HelpAndVersionAnswerAtOnce) {
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, HELP},
        {{"--version"}, VERSION},
        {{"-d", "3", "-y", "--help", "-c", "connect", "SB4"}, HELP},
        {{"-d", "3", "-d", "4", "-q", "--version", "-x"}, VERSION},
        {{"--json", "-T", "5", "--help"}, HELP},
        {{"-v", "--version", "--help"}, VERSION},  // the first of the two answers
        {{"--help", "--version"}, HELP},
        {{"-d3", "-vs", "cols=x", "--help"}, HELP},  // values attached or taken
        {{"--dry-run", "--dry-run", "--help"}, HELP},
        // Abbreviations, as getopt_long takes them.
        {{"--he"}, HELP},
        {{"--h", "-d", "3"}, HELP},
        {{"--vers"}, VERSION},
        {{"--v", "--help"}, VERSION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        tolvane_run r;
        r.args = c.args;
        r.platform = BROKEN_PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        EXPECT_TRUE(res.calls().empty());
    }
}

// A word that is neither a long option nor the start of one, among the options, is named
// alone, before any other message and without a domain lookup.
TEST(FrontLongOptions, OtherLongOptionsAreUsageErrors) {
    struct {
        std::vector<std::string> args;
        std::string word;
    } cases[] = {
        {{"--json"}, "--json"},     {{"-d", "3", "-d", "3", "--helpme", "-q"}, "--helpme"},
        {{"--help=x"}, "--help=x"}, {{"-d", "3", "--version=1", "-l"}, "--version=1"},
        {{"--HELP"}, "--HELP"},     {{"---", "--json"}, "---"},
        {{"--dryrun"}, "--dryrun"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        tolvane_run r;
        r.args = c.args;
        r.platform = BROKEN_PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, unrecognized(c.word));
        EXPECT_EQ(res.status, 56);
        EXPECT_TRUE(res.calls().empty());
    }
}

// The value of an option, whatever it looks like, and everything after "--" or the first
// operand, is what it was before: the command runs as without the long options.
TEST(FrontLongOptions, ValuesAndOperandsAreNoLongOptions) {
    struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"domain named --help", {"-d", "--help"}, 56, "", USAGE},
        {"domain attached", {"-d--version", "-l"}, 56, "", USAGE},
        {"listing options",
         {"-d", "3", "-vs", "--help"},
         56,
         "",
         "tolvane: sub-option \"--help\" unknown\n"
         "tolvane: print or sort fields must be one of: ap_id, r_state, o_state, condition, "
         "status_time, status_time_p, info, type, busy, physid, class\n"},
        {"hardware options",
         {"-o", "--json", "-d", "3", "-s", "cols=ap_id,noheadings"},
         0,
         "SB4\n",
         ""},
        {"after --",
         {"-d", "3", "-s", "cols=ap_id,noheadings", "--", "--help"},
         0,
         "",
         "--help: No matching library found\n"},
        {"after an operand",
         {"-d", "3", "-s", "cols=ap_id,noheadings", "SB", "--version"},
         0,
         "SB4\n",
         "--version: No matching library found\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tolvane_run r;
        r.args = c.args;
        r.platform = PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.status, c.status);
    }
}

// An abbreviated --dry-run is a dry run, and counts as given once more.
TEST(FrontLongOptions, DryRunTakesAbbreviations) {
    tolvane_run r;
    r.args = {"-d", "3", "--dry", "-c", "connect", "SB4"};
    r.platform = PLATFORM;
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "connect SB4\n");
    EXPECT_TRUE(res.calls_named("rconfig_change_state").empty());

    r.args = {"-d", "3", "--d", "--dry-run", "-c", "connect", "SB4"};
    res = run_tolvane(r);
    EXPECT_EQ(res.status, 56);
    EXPECT_EQ(res.err, "tolvane: --dry-run given more than once\n" + USAGE);
}

// Every start of a name, down to its first letter, is that long option: no two names begin
// alike.
TEST(FrontLongOptions, EveryStartOfANameIsTheOption) {
    for (const auto &[name, out] :
         std::vector<std::pair<std::string, std::string>>{{"help", HELP}, {"version", VERSION}}) {
        for (std::size_t n = 1; n <= name.size(); n++) {
            SCOPED_TRACE(name.substr(0, n));
            tolvane_run r;
            r.args = {"--" + name.substr(0, n)};
            run_outcome res = run_tolvane(r);
            EXPECT_EQ(res.out, out);
            EXPECT_EQ(res.status, 0);
        }
    }
    const std::string dry_run = "dry-run";
    for (std::size_t n = 1; n <= dry_run.size(); n++) {
        SCOPED_TRACE(dry_run.substr(0, n));
        tolvane_run r;
        r.args = {"-d", "3", "--" + dry_run.substr(0, n), "-c", "connect", "SB4"};
        r.platform = PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, "connect SB4\n");
        EXPECT_EQ(res.status, 0);
        EXPECT_TRUE(res.calls_named("rconfig_change_state").empty());
    }
}

// A long option given a value, whole or abbreviated, and the empty name, which begins every
// long option, are refused as given, as an unknown one is.
TEST(FrontLongOptions, ValuesAndTheEmptyNameAreRefused) {
    for (const char *word : {"--dry-run=x", "--dry=", "--he=", "--vers=1", "--=", "--=help"}) {
        SCOPED_TRACE(word);
        tolvane_run r;
        r.args = {"-d", "3", word, "-c", "connect", "SB4"};
        r.platform = PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, unrecognized(word));
        EXPECT_EQ(res.status, 56);
        EXPECT_TRUE(res.calls().empty());
    }
}

// The long options are judged before the letters: a repeated --dry-run is reported before
// any message of a letter, and a refused long option is the only message.
TEST(FrontLongOptions, LongOptionsAreJudgedFirst) {
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-d", "3", "-d", "3", "-q", "--dry-run", "--dry", "-c", "connect", "SB4"},
         "tolvane: --dry-run given more than once\n"
         "tolvane: more than one -d option specified\n"
         "tolvane: invalid option -- 'q'\n" +
             USAGE},
        {{"-d", "3", "-d", "3", "--dry-run", "--dry-run", "-q", "--json"}, unrecognized("--json")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        tolvane_run r;
        r.args = c.args;
        r.platform = PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.status, 56);
    }
}

// A help or version text that did not reach its reader is no success.
TEST(FrontLongOptions, LostOutputIsNoSuccess) {
    for (const char *word : {"--help", "--version"}) {
        for (sink k : {sink::dev_full, sink::closed_pipe}) {
            tolvane_run r;
            r.args = {word};
            r.out_sink = k;
            run_outcome res = run_tolvane(r);
            EXPECT_EQ(res.status, 70) << word;
            EXPECT_EQ(res.err,
                      std::string("tolvane: cannot write standard output: ") +
                          (k == sink::dev_full ? "No space left on device" : "Broken pipe") + "\n")
                << word;
        }
    }
}

}  // namespace

}  // namespace front_long_options_test
