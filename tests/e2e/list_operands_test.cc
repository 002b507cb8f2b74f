// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of listing with operands: kinds, pieces, reports, -a and the "::" rule.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace list_operands_test {

namespace {

// Domain 3: boards SB2 (with two components) and IO1, and XB9 whose physical ap_id is
// longer than 1023 characters.
std::string platform() {
    // "/devices/" has 9 characters, so the path has 1030 with the 1021 that follow. Being static,
    // it is built once however often platform() is called.
    static const std::string long_phys = "/devices/" + std::string(1021, 'p');
    // The raw literal is closed and opened again around long_phys, since nothing is substituted
    // inside one.
    return R"({
  "version": 1,
  "domains": [ { "id": 3, "tag": "eng", "state": 22 } ],
  "attachment_points": [
    { "ap_id": "SB2", "board_id": 2, "domain": 3, "phys_id": "/devices/pseudo/dr@0:SB2",
      "type": "CPU", "sort_order": 20 },
    { "ap_id": "SB2::cpu0", "phys_id": "/devices/pseudo/dr@0:SB2::cpu0", "type": "cpu",
      "sort_order": 21 },
    { "ap_id": "SB2::mem0", "phys_id": "/devices/pseudo/dr@0:SB2::mem0", "type": "mem",
      "sort_order": 22 },
    { "ap_id": "IO1", "board_id": 1, "domain": 3, "phys_id": "/devices/pseudo/dr@0:IO1",
      "type": "PCI", "sort_order": 10 },
    { "ap_id": "XB9", "domain": 3, "phys_id": ")" +
           long_phys + R"(", "type": "LONG", "sort_order": 30 }
  ]
})";
}

// One run of check(): the operands that go in, then the listing, the reports and the request they
// must lead to.
struct listing_case {
    const char *name;
    std::vector<std::string> operands;
    std::string out;  // ap_ids, one per line
    std::string err;
    nlohmann::json ap_ids;  // what the list request carried
    // In the cases below this is 0 without -a and 4 with it.
    int list_flags;
};

// Lists only the ap_ids, without headings, so each case shows which records were chosen.
void check(const listing_case &c, bool list_all = false) {
    tolvane_run r;
    r.args = {"-d", "3", "-s", "cols=ap_id,noheadings"};
    if (list_all)
        r.args.push_back("-a");
    r.args.push_back("-l");
    // Operands go last, each as an argument of its own, so a blank inside one reaches the tool
    // unsplit.
    for (const auto &o : c.operands)
        r.args.push_back(o);
    r.platform = platform();
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.out, c.out) << c.name;
    EXPECT_EQ(res.err, c.err) << c.name;
    EXPECT_EQ(res.status, 0) << c.name;
    auto lists = res.calls_named("rconfig_list_ext");
    // Guards lists[0] below. A failed ASSERT_EQ returns from check() alone, so the remaining cases
    // of the caller's loop still run.
    ASSERT_EQ(lists.size(), 1u) << c.name;
    EXPECT_EQ(lists[0]["ap_ids"], c.ap_ids) << c.name;
    EXPECT_EQ(lists[0]["list_flags"], c.list_flags) << c.name;
    EXPECT_EQ(res.board_lists_outstanding(), 0) << c.name;
}

// A JSON null, which the request carries when it asks for the whole domain. A braced list such as
// {"SB2"} in a case becomes an array instead.
const nlohmann::json NONE = nullptr;

TEST(ListOperands, KindsPiecesAndReports) {
    // A single ap type changes the request: {"SB2", "io1"} goes out by name, while {"I", "SB2"}
    // sends null, and the pieces are then matched against the records that came back. Rows follow
    // sort_order, IO1 (10), SB2 (20), XB9 (30), whatever the order of the operands. A piece
    // without a record is reported and the status stays 0. Two blanks enclose an empty piece,
    // reported with an empty name, while an empty operand gives none.
    const listing_case cases[] = {
        {"logical ap_ids go to the request unchanged",
         {"SB2", "io1"},
         "IO1\nSB2\n",
         "",
         {"SB2", "io1"},
         0},
        {"physical ap_id",
         {"/devices/pseudo/dr@0:IO1"},
         "IO1\n",
         "",
         {"/devices/pseudo/dr@0:IO1"},
         0},
        {"an ap type asks for every record", {"SB"}, "SB2\n", "", NONE, 0},
        {"ap type mixed with a logical ap_id", {"I", "SB2"}, "IO1\nSB2\n", "", NONE, 0},
        {"blank-separated pieces in one operand",
         {"SB", "IO1 XB9"},
         "IO1\nSB2\nXB9\n",
         "",
         NONE,
         0},
        {"unanswered pieces are reported after the listing",
         {"SB", "XY9 IO1", "QQ"},
         "IO1\nSB2\n",
         "XY9: No matching library found\nQQ: No matching library found\n",
         NONE,
         0},
        {"two blanks give an empty piece",
         {"SB", "IO1  SB2"},
         "IO1\nSB2\n",
         ": No matching library found\n",
         NONE,
         0},
        {"an empty operand gives no piece", {"SB", ""}, "SB2\n", "", NONE, 0},
        {"only the first ap type is checked for ::",
         {"SB", "IO::x"},
         "SB2\n",
         "IO::x: No matching library found\n",
         NONE,
         0},
        {"a component is named only in full",
         {"SB", "SB2::cpu0"},
         "SB2\n",
         "SB2::cpu0: No matching library found\n",
         NONE,
         0},
        // The physical ap_id of XB9 is 1030 characters; its first 1023 name nothing.
        {"a physical ap_id is compared whole",
         {"I", "/devices/" + std::string(1014, 'p')},
         "IO1\n",
         "/devices/" + std::string(1014, 'p') + ": No matching library found\n",
         NONE,
         0},
    };
    for (const auto &c : cases)
        check(c);
}

TEST(ListOperands, ListAllAddsTheComponentsBelowWhatIsNamed) {
    // Operands that are ap_ids still go out by name with -a: SB2 comes back with its two
    // components, while a component named in full brings itself alone. An ap type again turns the
    // names into null, and SB then matches SB2::cpu0 through the part before "::".
    const listing_case cases[] = {
        {"no operands", {}, "IO1\nSB2\nSB2::cpu0\nSB2::mem0\nXB9\n", "", NONE, 4},
        {"a board brings its components", {"SB2"}, "SB2\nSB2::cpu0\nSB2::mem0\n", "", {"SB2"}, 4},
        {"a component by name", {"SB2::mem0"}, "SB2::mem0\n", "", {"SB2::mem0"}, 4},
        {"an ap type matches components by their base",
         {"SB"},
         "SB2\nSB2::cpu0\nSB2::mem0\n",
         "",
         NONE,
         4},
        {"an ap type and a board", {"X", "SB2"}, "SB2\nSB2::cpu0\nSB2::mem0\nXB9\n", "", NONE, 4},
    };
    for (const auto &c : cases)
        check(c, true);
}

// With -a, a piece is answered exactly when it requests a record that came back, whole or
// by base parts; a record the selection then drops still answers it. XB has no board id,
// so "XB::c" is an ap type; the physical ap_id of XB::c cut at "::" names no record.
TEST(ListOperands, APieceIsAnsweredExactlyWhenItRequestsARecord) {
    const char *const components = R"({
  "version": 1,
  "domains": [ { "id": 3 } ],
  "attachment_points": [
    { "ap_id": "IO1", "board_id": 1, "domain": 3, "phys_id": "/devices/io1", "type": "PCI" },
    { "ap_id": "XB", "domain": 3, "phys_id": "/devices/xb", "type": "X" },
    { "ap_id": "XB::c", "phys_id": "/devices/x::c", "type": "cpu" }
  ]
})";
    // IO is an ap type, so the request covers the whole domain and the second operand is matched
    // against what came back. "/devices/x::c" cut at "::" is "/devices/x", so with -a that piece
    // lists XB::c. Then select=type(PCI) drops the record, whose type is cpu, yet no report
    // appears. In the last case IO is the first ap type and the one checked for "::", so XB::c
    // gets past that check and ends up as an unanswered piece.
    struct {
        const char *name;
        bool list_all;
        // Starts with its own comma where it is not empty, because it is appended directly to
        // "noheadings".
        std::string select;  // added to the suboptions
        std::vector<std::string> operands;
        std::string out;
        std::string err;
    } cases[] = {
        {"a physical piece lists a component by its cut physical ap_id",
         true,
         "",
         {"IO", "/devices/x"},
         "IO1\nXB::c\n",
         ""},
        {"the same record dropped by the selection",
         true,
         ",select=type(PCI)",
         {"IO", "/devices/x"},
         "IO1\n",
         ""},
        {"without -a the physical piece names nothing",
         false,
         "",
         {"IO", "/devices/x"},
         "IO1\n",
         "/devices/x: No matching library found\n"},
        {"an ap type holding :: lists nothing",
         true,
         "",
         {"IO", "XB::c"},
         "IO1\n",
         "XB::c: No matching library found\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tolvane_run r;
        r.args = {"-d", "3", "-s", "cols=ap_id,noheadings" + c.select};
        if (c.list_all)
            r.args.push_back("-a");
        r.args.push_back("-l");
        r.args.insert(r.args.end(), c.operands.begin(), c.operands.end());
        r.platform = components;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

// In the second list IO1 is a logical ap_id and is passed over, which makes SB::x the first ap
// type. The run ends with that one message, so IO::y gets no report.
TEST(ListOperands, DynamicPartInTheFirstApTypeIsRejected) {
    for (const auto &operands :
         std::vector<std::vector<std::string>>{{"SB::x"}, {"IO1", "SB::x", "IO::y"}}) {
        tolvane_run r;
        r.args = {"-d", "3", "-l"};
        for (const auto &o : operands)
            r.args.push_back(o);
        r.platform = platform();
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, "tolvane: Invalid ap_id: SB::x\n");
        EXPECT_EQ(res.status, 56);
        // The operand is refused before the state of the domain or a listing is asked for.
        EXPECT_TRUE(res.calls_named("get_domain_state").empty());
        EXPECT_TRUE(res.calls_named("rconfig_list_ext").empty());
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

// Each piece is classified once, not once for every record it is compared with.
TEST(ListOperands, EachPieceIsClassifiedOnce) {
    tolvane_run r;
    // Four pieces meet the five records of platform(), so one lookup per comparison could give
    // twenty calls where five are expected.
    r.args = {"-d", "3", "-a", "-s", "noheadings,cols=ap_id", "SB", "IO1 XY9 SB2"};
    r.platform = platform();
    run_outcome res = run_tolvane(r);
    // The option -a brings the components of SB2 in through the ap type SB. XB9 came back too, but
    // no piece asks for it.
    EXPECT_EQ(res.out, "IO1\nSB2\nSB2::cpu0\nSB2::mem0\n");
    EXPECT_EQ(res.err, "XY9: No matching library found\n");
    // Collected in call order, so the comparison below pins the sequence of the lookups as well as
    // their number.
    std::vector<nlohmann::json> lookups;
    for (const auto &call : res.calls_named("drcmd_find_board_ids"))
        lookups.push_back(call["names"]);
    // The scan for an ap type stops at SB; then one lookup per piece.
    EXPECT_EQ(lookups, (std::vector<nlohmann::json>{{"SB"}, {"SB"}, {"IO1"}, {"XY9"}, {"SB2"}}));
    EXPECT_EQ(res.board_lists_outstanding(), 0);
}

}  // namespace

}  // namespace list_operands_test
