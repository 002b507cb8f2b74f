// SPDX-License-Identifier: Apache-2.0
// End-to-end tests with hostile input: overlong, format-like, non-UTF-8 and degenerate
// operands and option values, huge listing options, records that fill every field, extreme
// integers and a very large domain. Each run must end with the exact output and status.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace rel_hostile_input_test {

namespace {

using nlohmann::json;

// Domain 3 runs; SB1 is a disconnected board of it.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "type": "CPU", "r_state": "disconnected"}
  ]
})";

const std::string USAGE = USAGE_TEXT;
// A listing prints this even when no attachment point matches, so cases with only unanswered
// operands still expect it on standard output with status 0.
const std::string HEADING =
    "Ap_Id                          Type         Receptacle   Occupant     Condition\n";
// The record sets neither o_state nor condition; the listing shows those as "unconfigured" and
// "unknown".
const std::string SB1 =
    "SB1                            CPU          disconnected unconfigured unknown\n";

// The detail is the operand in full, whatever its length or bytes, so a shortened or reformatted
// operand fails the comparison.
std::string no_such(const std::string &detail) {
    return "tolvane: no such attachment point: " + detail + "\n";
}

// The detail of a hardware function the library does not know, after the status text.
std::string unknown_function(const std::string &function) {
    return "hardware function \"" + function +
           "\" is unknown; the functions are assign, unassign, poweron and poweroff\n";
}

// One such line is expected on standard error for each piece of an operand that matches nothing,
// an empty piece included. It does not change the exit status of the listing.
std::string unanswered(const std::string &piece) {
    return piece + ": No matching library found\n";
}

std::string invalid_select(const std::string &select) {
    return "tolvane: invalid value \"" + select + "\" for select suboption.\n";
}

// One command line with its exact result. The name is an owned string because some tests build it
// from the action and the operand.
struct hostile_case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// The board-list check sits here so that it also covers tests that call this directly. It is an
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
run_outcome run(const std::vector<std::string> &args, const std::string &platform = PLATFORM) {
    tolvane_run r;
    r.args = args;
    r.platform = platform;
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0) << "every board list goes back";
    return res;
}

// Runs each case; none of them changes the platform file.
void expect_cases(const std::vector<hostile_case> &cases, const std::string &platform = PLATFORM) {
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.name);
        run_outcome res = run(c.args, platform);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, c.err);
        // The comparison is of raw text, so even a rewrite of the file with equal content but
        // another layout would fail.
        EXPECT_EQ(res.platform_after, platform);
    }
}

// This and the next constant stand on either side of the length limit for an ap type: 1023
// characters are still read as one, 1024 are not.
const std::string LONG_1023(1023, 'a');
const std::string LONG_1024(1024, 'a');
const std::string LONG_100K(100000, 'a');
// The conversions must come back literally in the messages. If the program used such a text as a
// format, it would read arguments that were never passed, and %n would even store through one.
const std::string FORMATS = "%n%s%x%p%*s%ls";
// None of these bytes forms a valid sequence: 0xff and 0xfe do not occur in UTF-8, 0x80 continues
// nothing and 0xc3 lacks its second byte. They must be echoed byte for byte.
const std::string NOT_UTF8 = "\xff\xfe\x80\xc3";

// Operands the classification sees as ap types, and those it passes on as ap_ids (or as
// invalid texts) for the library to judge.
TEST(HostileInput, ListingOperands) {
    // The limit counts the part before "::", so 1023 characters followed by "::" and 100,000 more
    // are still an ap type and are refused with 56, not 5. Each blank separates two pieces: three
    // blanks give four empty ones, and 1000 blanks before "SB" give 1000 empty ones and "SB". That
    // operand has 1002 characters and so stays below the limit, which 100,000 blanks exceed.
    expect_cases({
        {"1023 characters: an ap type that answers nothing",
         {"-d", "3", "-l", LONG_1023},
         0,
         HEADING,
         unanswered(LONG_1023)},
        {"1024 characters: invalid, the library has no such ap_id",
         {"-d", "3", "-l", LONG_1024},
         5,
         "",
         no_such(LONG_1024)},
        {"100,000 characters", {"-d", "3", "-l", LONG_100K}, 5, "", no_such(LONG_100K)},
        {"a base of 1023 with a long dynamic part is still an ap type with \"::\"",
         {"-d", "3", "-l", LONG_1023 + "::" + LONG_100K},
         56,
         "",
         "tolvane: Invalid ap_id: " + LONG_1023 + "::" + LONG_100K + "\n"},
        {"printf conversions as an ap type",
         {"-d", "3", "-l", FORMATS},
         0,
         HEADING,
         unanswered(FORMATS)},
        {"printf conversions in an ap_id",
         {"-d", "3", "-l", "SB1" + FORMATS},
         5,
         "",
         no_such("SB1" + FORMATS)},
        {"bytes that are not UTF-8", {"-d", "3", "-l", NOT_UTF8}, 0, HEADING, unanswered(NOT_UTF8)},
        {"not UTF-8 in an ap_id",
         {"-d", "3", "-l", "SB1" + NOT_UTF8},
         5,
         "",
         no_such("SB1" + NOT_UTF8)},
        {"blanks only: four empty pieces",
         {"-d", "3", "-l", "   "},
         0,
         HEADING,
         unanswered("") + unanswered("") + unanswered("") + unanswered("")},
        {"\"::\" only", {"-d", "3", "-l", "::"}, 56, "", "tolvane: Invalid ap_id: ::\n"},
        {"an ap type of 1000 blanks and a prefix",
         {"-d", "3", "-l", std::string(1000, ' ') + "SB"},
         0,
         HEADING + SB1,
         [] {
             std::string e;
             // One message for each empty piece before "SB"; the last piece matches SB1, so it
             // adds a row to the output and no message.
             for (int i = 0; i < 1000; i++)
                 e += unanswered("");
             return e;
         }()},
        {"100,000 blanks: invalid, the library has no such ap_id",
         {"-d", "3", "-l", std::string(100000, ' ')},
         5,
         "",
         no_such(std::string(100000, ' '))},
    });
}

// -c, -x and -t refuse an ap type before any request and hand everything else to the
// library, which names the operand it does not know.
TEST(HostileInput, OperandsOfChangesFunctionsAndTests) {
    // These end in 56 with the usage text for each action, even where a listing would accept them.
    const std::vector<std::string> ap_types = {LONG_1023, FORMATS, NOT_UTF8, "   ", "::"};
    // The two long texts get here by their length, the other three because they begin with SB1,
    // the last of them with a dynamic part after "::".
    const std::vector<std::string> passed_on = {LONG_1024, LONG_100K, "SB1" + FORMATS,
                                                "SB1" + NOT_UTF8, "SB1::" + FORMATS};
    // The last word of each entry names the action, both in the trace and in the choice of the
    // expected message below. Five actions with ten operands each make 50 runs.
    const std::vector<std::vector<std::string>> actions = {{"-y", "-c", "connect"},
                                                           {"-y", "-c", "unconfigure"},
                                                           {"-y", "-x", "poweron"},
                                                           {"-y", "-x", "unassign"},
                                                           {"-t"}};
    std::vector<hostile_case> cases;
    for (const auto &action : actions) {
        std::vector<std::string> args = {"-d", "3"};
        args.insert(args.end(), action.begin(), action.end());
        for (const std::string &op : ap_types) {
            // A copy for each operand, so that each run gets exactly one and the shared start of
            // the command line stays as it is.
            std::vector<std::string> a = args;
            a.push_back(op);
            // The operand is cut to eight characters for the trace only; the command line gets it
            // whole.
            cases.push_back({action.back() + " ap type " + op.substr(0, 8), a, 56, "", USAGE});
        }
        for (const std::string &op : passed_on) {
            std::vector<std::string> a = args;
            a.push_back(op);
            // Only unassign differs: for LONG_1024 it exits with 70 and "is not a board", where
            // connect, unconfigure, poweron and -t exit with 5 and "no such attachment point".
            bool board_function = action.back() == "unassign";
            // The board functions need one board id per operand: status 14, exit 70.
            cases.push_back(
                {action.back() + " ap_id " + op.substr(0, 8), a, board_function ? 70 : 5, "",
                 board_function ? "tolvane: invalid request: " + op + " is not a board\n"
                                : no_such(op)});
        }
    }
    expect_cases(cases);
}

// Numbers too large for their type must be refused, not wrapped. 4294967299 is 2^32 + 3, so cut to
// 32 bits it would name the running domain 3; a timeout of 2^32 would become 0.
TEST(HostileInput, OptionValues) {
    // The two option errors differ in their text. A bad timeout with good retries gives the usage
    // text alone, while bad retries after a good timeout leave the timeout without its partner,
    // which adds a second message after the usage text.
    expect_cases({
        {"domain of printf conversions", {"-d", FORMATS, "-l"}, 56, "", USAGE},
        {"domain of 100,000 digits", {"-d", std::string(100000, '3'), "-l"}, 56, "", USAGE},
        {"domain not UTF-8", {"-d", NOT_UTF8}, 56, "", USAGE},
        {"domain id beyond 32 bits", {"-d", "4294967299"}, 56, "", USAGE},
        {"function of printf conversions",
         {"-d", "3", "-x", FORMATS, "SB1"},
         2,
         "",
         "tolvane: operation not supported: " + unknown_function(FORMATS)},
        {"function of 100,000 characters",
         {"-d", "3", "-x", LONG_100K, "SB1"},
         2,
         "",
         "tolvane: operation not supported: " + unknown_function(LONG_100K)},
        {"hardware options of 100,000 characters and conversions",
         {"-d", "3", "-o", FORMATS + LONG_100K, "-l"},
         0,
         HEADING + SB1,
         ""},
        {"timeout of 2^32",
         {"-d", "3", "-c", "connect", "-T", "4294967296", "-r", "1", "SB1"},
         56,
         "",
         USAGE},
        {"retries of 2^64 leave the timeout without retries",
         {"-d", "3", "-c", "connect", "-T", "1", "-r", "18446744073709551616", "SB1"},
         56,
         "",
         USAGE + "\n tolvane: timeout set without retries\n"},
        {"retries of 2^31", {"-d", "3", "-c", "connect", "-r", "2147483648", "SB1"}, 56, "", USAGE},
        {"timeout of 40 digits",
         {"-d", "3", "-c", "connect", "-T", std::string(40, '9'), "-r", "1", "SB1"},
         56,
         "",
         USAGE},
    });
}

// The largest values that fit reach the state-change request unchanged.
TEST(HostileInput, LargestTimeoutAndRetriesReachTheRequest) {
    // The retries are INT_MAX behind 14 leading zeros, 24 characters in all, so the value must be
    // judged and not the number of digits. This calls run directly because it has to look at the
    // recorded request.
    run_outcome res = run(
        {"-d", "3", "-c", "connect", "-T", "2147483647", "-r", "000000000000002147483647", "SB1"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    auto change = res.calls_named("rconfig_change_state");
    // Fatal, because the next lines read the first element.
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0]["timeout"], INT_MAX);
    EXPECT_EQ(change[0]["retries"], INT_MAX);
}

TEST(HostileInput, ListingOptions) {
    // 9999 repeated sort suboptions and a final cols make 10,000. The output has only the Ap_Id
    // column, which shows that the last suboption was still read and that repeating one is no
    // error.
    std::string accepted;
    for (int i = 0; i < 9999; i++)
        accepted += "sort=ap_id,";
    accepted += "cols=ap_id";
    std::string unknown;
    std::string unknown_err;
    for (int i = 0; i < 10000; i++) {
        // The comma goes before each entry but the first, since a trailing one would add an empty
        // suboption. Each entry has its own error line; the list of field names follows once,
        // after all of them.
        unknown += i == 0 ? "%n" : ",%n";
        unknown_err += "tolvane: sub-option \"%n\" unknown\n";
    }
    const std::string field_list =
        "tolvane: print or sort fields must be one of: ap_id, r_state, o_state, condition, "
        "status_time, status_time_p, info, type, busy, physid, class\n";
    // SB1 has the type CPU, so it passes all 10,000 equal terms and is listed once.
    std::string terms = "type(CPU)";
    for (int i = 0; i < 9999; i++)
        terms += ":type(CPU)";
    // The parentheses balance, 10,001 opened and as many closed, yet the value is refused: nesting
    // is not part of the select syntax. The depth must lead to the ordinary error and not exhaust
    // the stack.
    const std::string deep = "type(" + std::string(10000, '(') + std::string(10000, ')') + ")";
    // 10,001 parentheses are opened and none is closed.
    const std::string unbalanced = "type(" + std::string(10000, '(');
    // The first closing parenthesis ends the term, and the other 9999 have nothing to close.
    const std::string closed_early = "type(" + std::string(10000, ')');
    std::string columns = "ap_id";
    std::string delims;
    // 9999 colons after "ap_id" make 10,000 columns, all empty but the first. An empty column
    // prints nothing itself, so each adds just the delimiter before it, here a literal "%n". The
    // expected lines are therefore the first column filled to 30 characters, then 9999 delimiters.
    for (int i = 0; i < 9999; i++) {
        columns += ":";
        delims += "%n";
    }
    expect_cases({
        {"10,000 accepted suboptions", {"-d", "3", "-s", accepted}, 0, "Ap_Id\nSB1\n", ""},
        {"10,000 unknown suboptions of conversions",
         {"-d", "3", "-s", unknown},
         56,
         "",
         unknown_err + field_list},
        {"10,000 select terms", {"-d", "3", "-s", "select=" + terms}, 0, HEADING + SB1, ""},
        {"select nested 10,000 parentheses deep",
         {"-d", "3", "-s", "select=" + deep},
         56,
         "",
         invalid_select(deep)},
        {"select with 10,000 unclosed parentheses",
         {"-d", "3", "-s", "select=" + unbalanced},
         56,
         "",
         invalid_select(unbalanced)},
        {"select closed 10,000 times",
         {"-d", "3", "-s", "select=" + closed_early},
         56,
         "",
         invalid_select(closed_early)},
        {"10,000 empty columns after the first",
         {"-d", "3", "-s", "cols=" + columns + ",delim=%n"},
         0,
         "Ap_Id" + std::string(25, ' ') + delims + "\nSB1" + std::string(27, ' ') + delims + "\n",
         ""},
    });
}

// Columns left-justified to their widths, joined by one blank, trailing blanks removed.
std::string row(const std::vector<std::pair<std::string, int>> &cols) {
    std::string line;
    for (size_t i = 0; i < cols.size(); i++) {
        if (i > 0)
            line += " ";
        line += cols[i].first;
        // The width is a minimum: a longer text is kept whole, as with the 4096 characters of info
        // in a column of 40. The test is needed because the subtraction is unsigned and would wrap
        // to a huge count for such a text.
        if (cols[i].first.size() < static_cast<size_t>(cols[i].second))
            line.append(cols[i].second - cols[i].first.size(), ' ');
    }
    // Removes the padding of the last column, and that of earlier ones if the columns after them
    // are empty.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// Every text field filled to its capacity (no NUL inside the record), the hidden marker at
// the very end of info and cut by the capacity, and texts longer than their fields.
TEST(HostileRecords, FieldsFilledToCapacity) {
    // The last character differs from the run before it, so a prefix of 29 is a real prefix and a
    // loss of the 30th character shows.
    const std::string ap_id = "SB" + std::string(27, 'x') + "9";                // 30
    const std::string phys = "/devices/" + std::string(1045, 'p');              // 1054
    const std::string cls = "classclass12";                                     // 12
    const std::string type = "typetypetype";                                    // 12
    // The final "j" marks the last byte of the field, so output that stops one byte early fails.
    const std::string info = std::string(4095, 'i') + "j";                      // 4096
    // The marker has 14 characters, so it ends at 4095, fits completely and is hidden: only the
    // 4081 "k" are printed.
    const std::string info_marked = std::string(4081, 'k') + "rdr_sort_order";  // 4095
    // 4090 + 14 is 4104, so the capacity leaves only "rdr_so" of the marker. That is no longer the
    // marker and is printed as ordinary text.
    const std::string info_cut = std::string(4090, 'm') + "rdr_sort_order";     // cut at 4096
    json p = json::parse(PLATFORM);
    // Class and type get a tail that does not fit their fields and must not show up in the output.
    // The caller does the same for phys_id where it wants to.
    auto add = [&](const std::string &id, const std::string &ph, const std::string &in, int order) {
        p["attachment_points"].push_back({{"ap_id", id},
                                          {"domain", 3},
                                          {"phys_id", ph},
                                          {"class", cls + "overflow"},
                                          {"type", type + "overflow"},
                                          {"info", in},
                                          {"sort_order", order}});
    };
    // Drops SB1 of the common platform, so that the listing holds just the three records added
    // next.
    p["attachment_points"].clear();
    add(ap_id, phys + "overflow", info, 1);
    add("SB2", "/devices/sb2", info_marked, 2);
    add("SB3", "/devices/sb3", info_cut, 3);
    const std::string platform = p.dump();

    // The widths equal the field capacities except for Information, whose column of 40 is far
    // narrower than its 4096 characters; the text then runs past the column uncut.
    std::vector<std::pair<std::string, int>> heading = {
        {"Ap_Id", 30}, {"Phys_Id", 1054}, {"Class", 12}, {"Type", 12}, {"Information", 40}};
    std::string expected = row(heading);
    expected += row({{ap_id, 30}, {phys, 1054}, {cls, 12}, {type, 12}, {info, 40}});
    expected += row(
        {{"SB2", 30}, {"/devices/sb2", 1054}, {cls, 12}, {type, 12}, {std::string(4081, 'k'), 40}});
    // 4090 "m" and the six characters left of the marker.
    expected += row({{"SB3", 30},
                     {"/devices/sb3", 1054},
                     {cls, 12},
                     {type, 12},
                     {info_cut.substr(0, 4096), 40}});
    // Sorting by info in reverse gives m, k, i and so SB3, SB2 and the long ap_id. The eleven
    // characters "typetypetyp" select the twelve-character type only with match=partial; without
    // it nothing matches, and the heading stands alone with status 0.
    expect_cases(
        {{"every text field at its capacity",
          {"-d", "3", "-s", "cols=ap_id:physid:class:type:info"},
          0,
          expected,
          ""},
         // The ap_id of 30 characters is found by its first 29, and by all of it.
         {"selected by a prefix of 29",
          {"-d", "3", "-s",
           "cols=ap_id,noheadings,match=partial,select=ap_id(" + ap_id.substr(0, 29) + ")"},
          0,
          ap_id + "\n",
          ""},
         // Sorting and selecting read the full fields, never past them.
         {"sorted by full texts",
          {"-d", "3", "-s", "cols=ap_id,noheadings,sort=-info:type:class"},
          0,
          "SB3\nSB2\n" + ap_id + "\n",
          ""},
         {"a full type selected by its first 11",
          {"-d", "3", "-s",
           "cols=ap_id,noheadings,select=type(typetypetyp):ap_id(SB2),match=partial"},
          0,
          "SB2\n",
          ""},
         {"a full type is not its first 11",
          {"-d", "3", "-s", "cols=ap_id,select=type(typetypetyp)"},
          0,
          "Ap_Id\n",
          ""},
         {"named whole",
          {"-d", "3", "-s", "cols=class:type", ap_id},
          0,
          "Class        Type\n" + cls + " " + type + "\n",
          ""}},
        platform);
}

// States, conditions and busy at both ends of 32 bits print as "???" (busy as "y"), sort
// without overflow, and times at the 32-bit limits print in both forms.
TEST(HostileRecords, ExtremeIntegers) {
    // The values are chosen so that a comparison by subtraction would go wrong: INT_MIN minus 1
    // does not fit and would typically wrap to INT_MAX, placing MIN after ONE.
    json p = json::parse(PLATFORM);
    // The file order MAX, MIN, ONE is neither of the two orders expected below, so records printed
    // unsorted fail each case.
    p["attachment_points"] = json::array({
        {{"ap_id", "MAX"},
         {"domain", 3},
         {"r_state", INT_MAX},
         {"o_state", INT_MIN},
         {"condition", INT_MAX},
         {"busy", INT_MIN},
         {"status_time", INT_MAX},
         {"sort_order", INT_MAX}},
        {{"ap_id", "MIN"},
         {"domain", 3},
         {"r_state", INT_MIN},
         {"o_state", INT_MAX},
         {"condition", INT_MIN},
         {"busy", INT_MAX},
         {"status_time", INT_MIN},
         {"sort_order", INT_MIN}},
        {{"ap_id", "ONE"},
         {"domain", 3},
         {"r_state", 1},
         {"o_state", 5},
         {"condition", 1},
         {"status_time", 1},
         {"sort_order", 1}},
    });
    const std::string platform = p.dump();
    const std::string cols = "cols=ap_id:r_state:o_state:condition:busy:status_time:status_time_p";
    // Keeps the column widths in one place for the three records; they must match the order of the
    // fields in cols.
    auto line = [](const char *id, const char *r, const char *o, const char *c, const char *busy,
                   const char *when, const char *when_p) {
        return row({{id, 30}, {r, 12}, {o, 12}, {c, 10}, {busy, 8}, {when, 12}, {when_p, 14}});
    };
    // INT_MAX seconds after 1970 is 03:14:07 on January 19, 2038, and INT_MIN is 20:45:52 on
    // December 13, 1901. Both hold in UTC, so the run must not use another time zone.
    const std::string max = line("MAX", "???", "???", "???", "y", "Jan 19  2038", "20380119031407");
    const std::string min = line("MIN", "???", "???", "???", "y", "Dec 13  1901", "19011213204552");
    const std::string one =
        line("ONE", "empty", "configured", "ok", "n", "Jan  1  1970", "19700101000001");
    const std::string sorted = min + one + max;
    const std::string reversed = max + one + min;
    // MAX has the smallest o_state and busy, and MIN the largest, against their other fields.
    // Hence -o_state gives the sorted order and busy the reversed one, with ONE, which sets no
    // busy, in between. The reverse sort by ap_id gives MAX, ONE, MIN: it follows sort_order, as
    // by text ONE would come first.
    expect_cases(
        {
            {"by sort_order", {"-d", "3", "-s", cols + ",noheadings"}, 0, sorted, ""},
            {"by sort_order reversed",
             {"-d", "3", "-s", cols + ",noheadings,sort=-ap_id"},
             0,
             reversed,
             ""},
            {"by every integer field",
             {"-d", "3", "-s", cols + ",noheadings,sort=r_state:busy"},
             0,
             sorted,
             ""},
            {"by o_state and condition",
             {"-d", "3", "-s", cols + ",noheadings,sort=-o_state:condition"},
             0,
             sorted,
             ""},
            {"by time", {"-d", "3", "-s", cols + ",noheadings,sort=status_time_p"}, 0, sorted, ""},
            {"by busy", {"-d", "3", "-s", cols + ",noheadings,sort=busy:ap_id"}, 0, reversed, ""},
        },
        platform);
}

// A domain of 100,000 records lists, sorts and selects in one run.
TEST(HostileRecords, HundredThousandRecords) {
    constexpr int n = 100000;
    // The text is put together by hand, and the run must leave exactly this text in the file.
    std::string platform = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [)";
    std::vector<std::string> ids;
    for (int i = 0; i < n; i++) {
        char id[16];
        // Six digits with leading zeros give each id seven characters, so the padding below is the
        // same for each line.
        std::snprintf(id, sizeof id, "R%06d", i);
        ids.emplace_back(id);
        // sort_order falls from 100000 for the first record to 1 for the last, without duplicates,
        // so the expected order is fully determined. Even numbers are CPU and odd ones MEM.
        platform += std::string(i ? "," : "") + R"({"ap_id":")" + id + R"(","domain":3,"type":")" +
                    (i % 2 ? "MEM" : "CPU") + R"(","sort_order":)" + std::to_string(n - i) + "}";
    }
    platform += "]}";
    // Sorted by sort_order, which runs against the file's order.
    std::string all = "Ap_Id" + std::string(26, ' ') + "Type\n";
    std::string mem;
    // Counting down follows the rising sort_order: the first line is R099999, of type MEM, with
    // sort_order 1.
    for (int i = n - 1; i >= 0; i--) {
        // 24 blanks fill the seven characters to the column width of 30 and add the separator; the
        // 26 in the heading do the same for "Ap_Id".
        std::string line = ids[i] + std::string(24, ' ') + (i % 2 ? "MEM" : "CPU") + "\n";
        all += line;
        // Collects the 50,000 MEM lines in the same order, without a heading because that case
        // asks for none.
        if (i % 2)
            mem += line;
    }
    // The named record is the last one in the file, so the lookup by name has to get through the
    // whole domain to reach it.
    expect_cases({{"all of them", {"-d", "3", "-s", "cols=ap_id:type"}, 0, all, ""},
                  {"half of them selected",
                   {"-d", "3", "-s", "cols=ap_id:type,noheadings,select=type(MEM)"},
                   0,
                   mem,
                   ""},
                  {"the last one named",
                   {"-d", "3", "-s", "cols=ap_id:type,noheadings", ids[n - 1]},
                   0,
                   ids[n - 1] + std::string(24, ' ') + "MEM\n",
                   ""}},
                 platform);
}

}  // namespace

}  // namespace rel_hostile_input_test
