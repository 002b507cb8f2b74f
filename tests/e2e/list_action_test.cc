// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the list action: settings, suboptions, the list request and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace list_action_test {

namespace {

// Domain 3 runs with three boards and one component; 5 is down; 7 runs with nothing on it.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [
    { "id": 3, "tag": "eng", "state": 22 },
    { "id": 5, "tag": "down", "state": 10 },
    { "id": 7, "tag": "bare", "state": 22 }
  ],
  "attachment_points": [
    { "ap_id": "SB2", "board_id": 2, "domain": 3, "phys_id": "/devices/pseudo/dr@0:SB2",
      "class": "sbd", "type": "CPU", "r_state": "connected", "o_state": "configured",
      "condition": "ok", "info": "cpu 0-3: 1200 MHz", "sort_order": 20 },
    { "ap_id": "SB2::cpu0", "phys_id": "/devices/pseudo/dr@0:SB2::cpu0", "class": "sbd",
      "type": "cpu", "r_state": "connected", "o_state": "configured", "condition": "ok",
      "sort_order": 21 },
    { "ap_id": "IO1", "board_id": 1, "domain": 3, "phys_id": "/devices/pseudo/dr@0:IO1",
      "class": "iob", "type": "PCI", "r_state": "disconnected", "o_state": "unconfigured",
      "condition": "unknown", "busy": true, "sort_order": 10 },
    { "ap_id": "SB4", "board_id": 4, "domain": 3, "phys_id": "/devices/pseudo/dr@0:SB4",
      "class": "sbd", "type": "MEM", "r_state": "connected", "o_state": "unconfigured",
      "condition": "failing", "info": "mem 16 GB", "sort_order": 5 }
  ]
})";

using e2e_fixtures::FIELD_LIST;

// Columns left-justified to their widths and joined by delim, trailing blanks removed.
std::string row(const std::vector<std::pair<std::string, int>> &cols,
                const std::string &delim = " ") {
    // Column i starts after the widths of the cells before it plus i delimiters: with widths 30,
    // 12, 12, 12 and a blank between them, Condition begins at offset 70, as in HEADING.
    std::string line;
    for (size_t i = 0; i < cols.size(); i++) {
        if (i > 0)
            line += delim;
        line += cols[i].first;
        // A cell longer than its width is kept whole and pushes the later columns right. This test
        // has to guard the subtraction below, which is done in size_t and would wrap to a huge
        // count for such a cell.
        if (cols[i].first.size() < static_cast<size_t>(cols[i].second)) {
            line.append(cols[i].second - cols[i].first.size(), ' ');
        }
    }
    // With a blank delimiter this also removes empty cells at the end, so a row without its last
    // cell equals a row where that cell is empty. With "|" the cut stops at the last delimiter.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// Written out as a literal, unlike the rows below, so the blanks between the columns are checked
// against text that row() did not build.
const std::string HEADING =
    "Ap_Id                          Type         Receptacle   Occupant     Condition\n";
// The default listing is expected as SB4, IO1, SB2. That is ascending sort_order in PLATFORM (5,
// 10, 20), not alphabetical order, which would put IO1 first.
const std::string SB4 =
    row({{"SB4", 30}, {"MEM", 12}, {"connected", 12}, {"unconfigured", 12}, {"failing", 10}});
const std::string IO1 =
    row({{"IO1", 30}, {"PCI", 12}, {"disconnected", 12}, {"unconfigured", 12}, {"unknown", 10}});
const std::string SB2 =
    row({{"SB2", 30}, {"CPU", 12}, {"connected", 12}, {"configured", 12}, {"ok", 10}});

// Each test in this file runs the tool through here, so the check for outstanding board lists also
// covers refused and failing runs. EXPECT_EQ does not return on failure, so the caller still gets
// the outcome to examine.
run_outcome list(std::vector<std::string> args, const std::string &platform = PLATFORM) {
    tolvane_run r;
    r.args = std::move(args);
    r.platform = platform;
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
    return res;
}

// The option -d takes the id 3 or its tag "eng". Both runs must send the same request for domain 3
// and print the same text, so -l changes nothing here.
TEST(ListAction, DefaultListingWithOrWithoutDashL) {
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"-d", "3"}, {"-d", "eng", "-l"}}) {
        run_outcome res = list(args);
        EXPECT_EQ(res.out, HEADING + SB4 + IO1 + SB2);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        auto lists = res.calls_named("rconfig_list_ext");
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0]["domain"], 3);
        EXPECT_EQ(lists[0]["call_flag"], 1);
        // No operands, -o or select were given, and the request carries null for each of them, not
        // an empty list or an empty text.
        EXPECT_TRUE(lists[0]["ap_ids"].is_null());
        EXPECT_TRUE(lists[0]["options"].is_null());
        EXPECT_TRUE(lists[0]["prefilter"].is_null());
        EXPECT_EQ(lists[0]["list_flags"], 0);
        // Both searches must run over this one copy, because their iterators are compared below.
        // If the state query were missing, gate would be the end iterator, which is not less than
        // request, and the test would fail as well. The ASSERT_EQ above has already shown that the
        // request is there.
        auto names = res.call_names();
        auto gate = std::find(names.begin(), names.end(), "get_domain_state");
        auto request = std::find(names.begin(), names.end(), "rconfig_list_ext");
        EXPECT_LT(gate, request);
    }
}

// The -o text is handed to the request unchanged, while the -s text shapes the output: the rows
// are those of the default listing without HEADING.
TEST(ListAction, HardwareOptionsGoToTheRequest) {
    run_outcome res = list({"-d", "3", "-o", "fast", "-s", "noheadings"});
    EXPECT_EQ(res.out, SB4 + IO1 + SB2);
    auto lists = res.calls_named("rconfig_list_ext");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["options"], "fast");
}

// The second line of a verbose record. No attachment point in PLATFORM has a status_time, so the
// date is the epoch, whose 12 characters fill their column exactly. The padding of the last column
// to 1054 is removed again by row().
std::string verbose_line2(const std::string &type, const std::string &busy,
                          const std::string &phys) {
    return row({{"Jan  1  1970", 12}, {type, 12}, {busy, 8}, {phys, 1054}});
}

TEST(ListAction, VerboseGivesTwoHeadingLinesAndTwoLinesPerRecord) {
    run_outcome res = list({"-d", "3", "-v"});
    std::string heading1 = row({{"Ap_Id", 30},
                                {"Receptacle", 12},
                                {"Occupant", 12},
                                {"Condition", 10},
                                {"Information", 40}});
    std::string heading2 = row({{"When", 12}, {"Type", 12}, {"Busy", 8}, {"Phys_Id", 1054}});
    // Pins the helper to a literal for this line, so that a wrong width in row() cannot stand on
    // both sides of the comparison below and cancel out.
    EXPECT_EQ(heading2, "When         Type         Busy     Phys_Id\n");
    // With -v the type moves to the second line and the first line gains Information. IO1 has no
    // info, so its first line ends at the condition and its row is given four cells.
    EXPECT_EQ(res.out,
              heading1 + heading2 +
                  row({{"SB4", 30},
                       {"connected", 12},
                       {"unconfigured", 12},
                       {"failing", 10},
                       {"mem 16 GB", 40}}) +
                  verbose_line2("MEM", "n", "/devices/pseudo/dr@0:SB4") +
                  row({{"IO1", 30}, {"disconnected", 12}, {"unconfigured", 12}, {"unknown", 10}}) +
                  verbose_line2("PCI", "y", "/devices/pseudo/dr@0:IO1") +
                  row({{"SB2", 30},
                       {"connected", 12},
                       {"configured", 12},
                       {"ok", 10},
                       {"cpu 0-3: 1200 MHz", 40}}) +
                  verbose_line2("CPU", "n", "/devices/pseudo/dr@0:SB2"));
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
}

// The cols suboption replaces the columns of the first line and its heading. The second line and
// its heading stay as -v sets them, so the type is printed twice per record here.
TEST(ListAction, VerboseWithOnlyColsKeepsTheVerboseSecondLine) {
    run_outcome res = list({"-d", "3", "-v", "-s", "cols=ap_id:type"});
    EXPECT_EQ(res.out, row({{"Ap_Id", 30}, {"Type", 12}}) +
                           "When         Type         Busy     Phys_Id\n" +
                           row({{"SB4", 30}, {"MEM", 12}}) +
                           verbose_line2("MEM", "n", "/devices/pseudo/dr@0:SB4") +
                           row({{"IO1", 30}, {"PCI", 12}}) +
                           verbose_line2("PCI", "y", "/devices/pseudo/dr@0:IO1") +
                           row({{"SB2", 30}, {"CPU", 12}}) +
                           verbose_line2("CPU", "n", "/devices/pseudo/dr@0:SB2"));
    EXPECT_EQ(res.status, 0);
}

TEST(ListAction, EverySuboption) {
    // When sort is repeated the last one counts: sort=type,sort=-type gives PCI, MEM, CPU, hence
    // IO1, SB4, SB2. Without match=partial a select value must equal the whole field, so type(M)
    // keeps nothing and still ends with 0; with it, type(M) keeps SB4. Two selected fields must
    // both hold: class(sbd) alone would also keep SB4. With an empty delim the padding alone
    // separates columns, so "n" starts at offset 30.
    struct {
        const char *suboptions;
        // Holds its own text, because many of the expected outputs are built at run time; a
        // pointer into such a temporary would dangle.
        std::string out;
    } cases[] = {
        {"noheadings", SB4 + IO1 + SB2},
        {"cols=ap_id:type,delim=|",
         row({{"Ap_Id", 30}, {"Type", 12}}, "|") + row({{"SB4", 30}, {"MEM", 12}}, "|") +
             row({{"IO1", 30}, {"PCI", 12}}, "|") + row({{"SB2", 30}, {"CPU", 12}}, "|")},
        {"sort=-type,cols=ap_id,noheadings", "IO1\nSB4\nSB2\n"},
        {"sort=type,sort=-type,cols=ap_id,noheadings", "IO1\nSB4\nSB2\n"},
        {"cols=ap_id,cols2=busy:class,noheadings",
         "SB4\nn        sbd\nIO1\ny        iob\nSB2\nn        sbd\n"},
        {"cols=ap_id:busy,noheadings,delim=", row({{"SB4", 30}, {"n", 8}}, "") +
                                                  row({{"IO1", 30}, {"y", 8}}, "") +
                                                  row({{"SB2", 30}, {"n", 8}}, "")},
        {"cols=ap_id:busy,delim=::,noheadings", row({{"SB4", 30}, {"n", 8}}, "::") +
                                                    row({{"IO1", 30}, {"y", 8}}, "::") +
                                                    row({{"SB2", 30}, {"n", 8}}, "::")},
        {"select=type(MEM),cols=ap_id,noheadings", "SB4\n"},
        {"select=type(M),cols=ap_id,noheadings", ""},
        {"select=type(M),match=partial,cols=ap_id,noheadings", "SB4\n"},
        {"select=ap_id(SB),match=partial,cols=ap_id,noheadings", "SB4\nSB2\n"},
        {"select=class(s),match=partial,cols=ap_id,noheadings", "SB4\nSB2\n"},
        {"select=class(iob),cols=ap_id:class,noheadings", row({{"IO1", 30}, {"iob", 12}})},
        {"select=type(CPU):class(sbd),cols=ap_id,noheadings", "SB2\n"},
    };
    // The suboption text is added to each message, since a failure's source position is the same
    // for all cases.
    for (const auto &c : cases) {
        run_outcome res = list({"-d", "3", "-s", c.suboptions});
        EXPECT_EQ(res.out, c.out) << c.suboptions;
        EXPECT_EQ(res.err, "") << c.suboptions;
        EXPECT_EQ(res.status, 0) << c.suboptions;
    }
}

// An exact select on class also travels with the request, as "class=sbd". With match=partial the
// value need not be a whole class name, and the prefilter stays null. Both runs print the same two
// boards, so the recorded request is what tells them apart.
TEST(ListAction, ExactClassSelectionBecomesThePrefilter) {
    run_outcome res = list({"-d", "3", "-s", "select=class(sbd),cols=ap_id,noheadings"});
    EXPECT_EQ(res.out, "SB4\nSB2\n");
    auto lists = res.calls_named("rconfig_list_ext");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["prefilter"], "class=sbd");

    res = list({"-d", "3", "-s", "select=class(sb),match=partial,cols=ap_id,noheadings"});
    EXPECT_EQ(res.out, "SB4\nSB2\n");
    // Fetched again, because the earlier list describes the first run.
    lists = res.calls_named("rconfig_list_ext");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0]["prefilter"].is_null());
}

TEST(ListAction, SortKeysWithReverseAndEmptyPositions) {
    // The types sort as CPU, MEM, PCI, so type gives SB2, SB4, IO1 and -type the reverse. The
    // empty position in "type::-ap_id" is skipped, and ap_id decides nothing there because the
    // types all differ. Sorting by physid gives the order of sort_order (5, 10, 20), not of the
    // path texts, and -ap_id gives its reverse, which is also the order of the boards in PLATFORM.
    struct {
        const char *sort;
        const char *out;
    } cases[] = {
        {"sort=type::-ap_id", "SB2\nSB4\nIO1\n"},
        {"sort=-type:ap_id", "IO1\nSB4\nSB2\n"},
        {"sort=", "SB2\nIO1\nSB4\n"},  // no keys: the order the request returned
        {"sort=-ap_id", "SB2\nIO1\nSB4\n"},
        {"sort=physid", "SB4\nIO1\nSB2\n"},
    };
    for (const auto &c : cases) {
        run_outcome res = list({"-d", "3", "-s", std::string(c.sort) + ",cols=ap_id,noheadings"});
        EXPECT_EQ(res.out, c.out) << c.sort;
        EXPECT_EQ(res.status, 0) << c.sort;
    }
}

// The reports come in the order sort, cols, cols2, one line per bad name, with the field list once
// at the end. Case counts: "type" is a field, "Type" is not.
TEST(ListAction, UnknownFieldNamesAreAllReportedAndNothingIsListed) {
    run_outcome res = list({"-d", "3", "-s", "sort=ap_id:-Type,cols=ap_id:bogus,cols2=info:null"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err,
              "tolvane: field \"Type\" unknown\n"
              "tolvane: field \"bogus\" unknown\n"
              "tolvane: field \"null\" unknown\n" +
                  FIELD_LIST);
    EXPECT_EQ(res.status, 56);

    // A lone "-" is a key with an empty name and is refused, unlike the empty positions in "sort="
    // and "type::-ap_id", which are skipped.
    res = list({"-d", "3", "-s", "sort=-"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "tolvane: field \"\" unknown\n" + FIELD_LIST);
    EXPECT_EQ(res.status, 56);
}

TEST(ListAction, RejectedListingOptionsEndTheRunBeforeTheDomainIsAsked) {
    // Domain 5 is not running, so a state query made first would end those runs with 38 instead of
    // 56. The first case shows that one run reports several faults. A misused suboption brings the
    // field list along; a bad select value or a match without select gives one line alone. "cols"
    // without "=" lacks a value, whereas "cols=" has an empty one and is accepted further down.
    struct {
        const char *domain;
        const char *suboptions;
        std::string err;
    } cases[] = {
        {"3", "foo=1,cols",
         "tolvane: sub-option \"foo=1\" unknown\n"
         "tolvane: sub-option \"cols\" requires a value\n" +
             FIELD_LIST},
        {"5", "noheadings=yes",
         "tolvane: sub-option \"noheadings\" does not take a value\n" + FIELD_LIST},
        {"5", "select=type(ab)x", "tolvane: invalid value \"type(ab)x\" for select suboption.\n"},
        {"5", "match=exact", "tolvane: match suboption can only be used with select suboption.\n"},
    };
    for (const auto &c : cases) {
        run_outcome res = list({"-d", c.domain, "-s", c.suboptions});
        EXPECT_EQ(res.out, "") << c.suboptions;
        EXPECT_EQ(res.err, c.err) << c.suboptions;
        EXPECT_EQ(res.status, 56) << c.suboptions;
        EXPECT_TRUE(res.calls_named("get_domain_state").empty()) << c.suboptions;
        EXPECT_TRUE(res.calls_named("rconfig_list_ext").empty()) << c.suboptions;
    }
}

// The options are well formed here, so the run gets as far as the state query, where state 10 is
// refused and the 22 of domain 3 would pass. The message starts with a newline and a blank, and
// both are compared. The operands are not reported, since nothing was listed.
TEST(ListAction, DomainNotRunningEndsWith38BeforeAnyRequest) {
    run_outcome res = list({"-d", "down", "-a", "-s", "select=type(CPU),cols=ap_id", "SB", "SB2"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "\n tolvane: Domain must be running Vendrix.\n");
    EXPECT_EQ(res.status, 38);
    EXPECT_EQ(res.calls_named("get_domain_state").size(), 1u);
    EXPECT_TRUE(res.calls_named("rconfig_list_ext").empty());
}

TEST(ListAction, FailingListRequestIsReportedWithTheMappedStatus) {
    const std::string base = PLATFORM;
    auto with_fault = [&](const std::string &fault) {
        std::string p = base;
        // The last "}" closes the top object, so the new member lands after the attachment_points
        // array, and its leading comma separates the two. Because p is a copy, faults do not pile
        // up from case to case.
        p.insert(p.rfind('}'), R"(, "faults": [)" + fault + "]");
        return p;
    };
    // Status 10 becomes the exit status itself, with the detail after a colon; 14 becomes 70, and
    // without a detail the colon is gone too. The last case injects no fault: both operands are
    // logical ap_ids sent by name, and since XY9 is refused, SB4 is not listed either.
    struct {
        std::string platform;
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {with_fault(R"({"call":"rconfig_list_ext","status":10,"detail":"link down"})"),
         {"-d", "3"},
         "tolvane: domain not reachable: link down\n",
         10},
        {with_fault(R"({"call":"rconfig_list_ext","status":14})"),
         {"-d", "3", "-v"},
         "tolvane: invalid request\n",
         70},
        {base, {"-d", "3", "-l", "SB4", "XY9"}, "tolvane: no such attachment point: XY9\n", 5},
    };
    for (const auto &c : cases) {
        run_outcome res = list(c.args, c.platform);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.status, c.status);
        // A failed request is not repeated.
        EXPECT_EQ(res.calls_named("rconfig_list_ext").size(), 1u);
    }
}

// A domain with no attachment points lists like a selection that kept nothing.
TEST(ListAction, EmptyListingPrintsHeadingsAndReportsEveryPiece) {
    run_outcome res = list({"-d", "bare"});
    EXPECT_EQ(res.out, HEADING);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);

    // The blank splits "IO XY" into two pieces, so three reports appear, in operand order.
    // Unanswered pieces leave the exit status at 0.
    res = list({"-d", "bare", "-v", "SB", "IO XY"});
    EXPECT_EQ(res.out, row({{"Ap_Id", 30},
                            {"Receptacle", 12},
                            {"Occupant", 12},
                            {"Condition", 10},
                            {"Information", 40}}) +
                           "When         Type         Busy     Phys_Id\n");
    EXPECT_EQ(res.err,
              "SB: No matching library found\n"
              "IO: No matching library found\n"
              "XY: No matching library found\n");
    EXPECT_EQ(res.status, 0);

    // With no records and no headings the output is entirely empty, without even a newline.
    res = list({"-d", "bare", "-s", "noheadings"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
}

TEST(ListAction, NoColumnsPrintNothingButStillReport) {
    // An empty cols prints neither headings nor blank lines. SB is an ap type, so the request asks
    // for the whole domain and XY9 is matched against what came back: it is reported and the
    // status stays 0, where "SB4 XY9" above ends with 5. SB counts as answered although no row
    // shows it.
    run_outcome res = list({"-d", "3", "-s", "cols=", "SB", "XY9"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "XY9: No matching library found\n");
    EXPECT_EQ(res.status, 0);
}

}  // namespace

}  // namespace list_action_test
