// SPDX-License-Identifier: Apache-2.0
// Unit tests of the listing options: suboption splitting, select parsing and the prefilter.
#include "list_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace list_options_test {

namespace {

// The tests drive the listing options from raw suboption text down to a filter that compares
// records. Most run a table of inputs through one function, capture stderr, and check the status,
// the exact messages and every output, so a rejected input also shows what it left behind.
// extract_list_suboptions splits the text, setup_filter turns the select and match values into
// field states and an optional prefilter, and set_attrval sets one field. kUnset marks an output
// nobody has written: results are compared with its text, and its address tells it from an
// allocated prefilter.
const char kUnset[] = "<unset>";

// Holds the outputs of one extract_list_suboptions call. Each pointer starts at kUnset rather than
// null, so an output that was left alone differs from one set to an empty value: "sort=" must give
// "", while "noheadings" must leave sort at kUnset.
struct suboptions {
    char *sort = const_cast<char *>(kUnset);
    char *cols = const_cast<char *>(kUnset);
    char *cols2 = const_cast<char *>(kUnset);
    char *delim = const_cast<char *>(kUnset);
    char *select = const_cast<char *>(kUnset);
    char *match = const_cast<char *>(kUnset);
    int noheadings = 0;
    int json = 0;
};

// One input with its full expected outcome. The rows name their members with designated
// initializers, which C++ requires in declaration order, so moving a member here means reordering
// the rows that use it.
struct extract_case {
    const char *text;
    int result;
    const char *err;
    // Expected values; kUnset where the caller's value must stay.
    const char *sort = kUnset;
    const char *cols = kUnset;
    const char *cols2 = kUnset;
    const char *delim = kUnset;
    const char *select = kUnset;
    const char *match = kUnset;
    int noheadings = 0;
    int json = 0;
};

// SetUp runs before each test and sets the global command name, which is why the expected messages
// in the tables begin with "tolvane: ".
class ListOptions : public ::testing::Test {
  protected:
    void SetUp() override { cmdname = "tolvane"; }
};

// The rows fix several rules. A later value replaces an earlier one, so "sort=type,sort=-type"
// gives "-type". Only the first equals sign separates, so "delim==" gives "=". A comma splits even
// inside parentheses, so "select=type(a,b)" yields "type(a" and an unknown "b)". One trailing
// comma is accepted, but an empty item between two commas is unknown.
TEST_F(ListOptions, ExtractSuboptions) {
    const extract_case cases[] = {
        {.text = "", .result = 1, .err = ""},
        {.text = "noheadings", .result = 1, .err = "", .noheadings = 1},
        {.text = "noheadings=",
         .result = 0,
         .err = "tolvane: sub-option \"noheadings\" does not take a value\n"},
        {.text = "noheadings=yes",
         .result = 0,
         .err = "tolvane: sub-option \"noheadings\" does not take a value\n"},
        {.text = "sort", .result = 0, .err = "tolvane: sub-option \"sort\" requires a value\n"},
        {.text = "sort=", .result = 1, .err = "", .sort = ""},
        {.text = "sort=type,sort=-type", .result = 1, .err = "", .sort = "-type"},
        {.text = "foo=1,cols",
         .result = 0,
         .err = "tolvane: sub-option \"foo=1\" unknown\n"
                "tolvane: sub-option \"cols\" requires a value\n"},
        {.text = "select=type(a,b)",
         .result = 0,
         .err = "tolvane: sub-option \"b)\" unknown\n",
         .select = "type(a"},
        {.text = "cols2=type,cols=ap_id", .result = 1, .err = "", .cols = "ap_id", .cols2 = "type"},
        {.text = "Cols=x,colsx=1,noheading",
         .result = 0,
         .err = "tolvane: sub-option \"Cols=x\" unknown\n"
                "tolvane: sub-option \"colsx=1\" unknown\n"
                "tolvane: sub-option \"noheading\" unknown\n"},
        {.text = "cols=a:b,cols2=c::d,delim=;,select=type(x),match=partial,noheadings,sort=-a",
         .result = 1,
         .err = "",
         .sort = "-a",
         .cols = "a:b",
         .cols2 = "c::d",
         .delim = ";",
         .select = "type(x)",
         .match = "partial",
         .noheadings = 1},
        {.text = "delim,select,match,cols2",
         .result = 0,
         .err = "tolvane: sub-option \"delim\" requires a value\n"
                "tolvane: sub-option \"select\" requires a value\n"
                "tolvane: sub-option \"match\" requires a value\n"
                "tolvane: sub-option \"cols2\" requires a value\n"},
        {.text = "delim==,sort=a=b", .result = 1, .err = "", .sort = "a=b", .delim = "="},
        {.text = "sort=a,", .result = 1, .err = "", .sort = "a"},
        {.text = "sort=a,,cols=b",
         .result = 0,
         .err = "tolvane: sub-option \"\" unknown\n",
         .sort = "a",
         .cols = "b"},
        {.text = "sort,sort=x",
         .result = 0,
         .err = "tolvane: sub-option \"sort\" requires a value\n",
         .sort = "x"},
        {.text = "json,cols=ap_id", .result = 1, .err = "", .cols = "ap_id", .json = 1},
        {.text = "json=",
         .result = 0,
         .err = "tolvane: sub-option \"json\" does not take a value\n"},
        {.text = "json=1,Json,jsonx",
         .result = 0,
         .err = "tolvane: sub-option \"json\" does not take a value\n"
                "tolvane: sub-option \"Json\" unknown\n"
                "tolvane: sub-option \"jsonx\" unknown\n"},
    };
    for (const extract_case &c : cases) {
        // The function takes a writable char pointer, so it gets a fresh copy. The copy lives
        // until the end of the iteration, which keeps results that point into it valid for the
        // checks, and c.text stays whole for the failure labels.
        std::string text = c.text;
        suboptions o;
        testing::internal::CaptureStderr();
        // Parsing goes on after an error: "sort,sort=x" returns 0 with one message and still sets
        // sort to "x". The result is therefore 0 if any item failed, and each failure has its own
        // message in input order.
        int result = extract_list_suboptions(text.data(), &o.sort, &o.cols, &o.cols2, &o.noheadings,
                                             &o.delim, &o.select, &o.match, &o.json);
        // Taking the captured text also ends the capture, so it has to happen once per iteration,
        // before the next CaptureStderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_STREQ(o.sort, c.sort) << c.text;
        EXPECT_STREQ(o.cols, c.cols) << c.text;
        EXPECT_STREQ(o.cols2, c.cols2) << c.text;
        EXPECT_STREQ(o.delim, c.delim) << c.text;
        EXPECT_STREQ(o.select, c.select) << c.text;
        EXPECT_STREQ(o.match, c.match) << c.text;
        EXPECT_EQ(o.noheadings, c.noheadings) << c.text;
        EXPECT_EQ(o.json, c.json) << c.text;
    }
}

// The counts 0 and 4 print nothing although both texts are there. The other calls each pass a
// single null among otherwise usable arguments, so every null is shown to silence the message by
// itself.
TEST_F(ListOptions, SubOptErrWritesNothingWithoutItsTexts) {
    testing::internal::CaptureStderr();
    print_sub_opt_err(0, "tolvane", "x");
    print_sub_opt_err(4, "tolvane", "x");
    print_sub_opt_err(1, nullptr, "x");
    print_sub_opt_err(1, "tolvane", nullptr);
    print_match_needs_select(nullptr, "match", "select");
    print_match_needs_select("tolvane", nullptr, "select");
    print_match_needs_select("tolvane", "match", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// One setup_filter call and its outcome. The last three members are the texts expected in the
// filter's own record; a row that omits them expects empty strings there.
struct filter_case {
    const char *select;
    const char *match;
    int status;
    // Null stands for the message that invalid_select builds from the select text. A row with a
    // null select must therefore give its message here, even an empty one, since a std::string
    // cannot be built from a null pointer.
    const char *err;
    const char *prefilter;                             // null: none
    std::vector<std::pair<const char *, int>> states;  // rows not in MATCH_NONE
    const char *log_id = "";
    const char *type = "";
    const char *ap_class = "";
};

// The message quotes the whole select text, not the term that failed: for "type(ab):physid(x)" it
// shows both terms although only the second is bad.
std::string invalid_select(const std::string &text) {
    return "tolvane: invalid value \"" + text + "\" for select suboption.\n";
}

TEST_F(ListOptions, SetupFilter) {
    // These lengths sit on both sides of the limits. The type field has 12 bytes and log_id has
    // 30, and a select value needs one of them for its NUL, so 11 and 29 characters are accepted
    // while 12 and 30 are rejected. The table keeps c_str() pointers into the strings built here,
    // so they must outlive it.
    const std::string type11(11, 't');
    const std::string type12(12, 't');
    const std::string id29(29, 'i');
    const std::string id30(30, 'i');
    const std::string sel_type11 = "type(" + type11 + ")";
    const std::string sel_type12 = "type(" + type12 + ")";
    const std::string sel_id29 = "ap_id(" + id29 + ")";
    const std::string sel_id30 = "ap_id(" + id30 + ")";
    // Class is the special key: with exact matching, the default, it becomes the prefilter
    // "class=abc" and its row stays MATCH_NONE, while with partial matching there is no prefilter
    // and the row itself is matched. In "type(ab):class(cd)" without a match type, type goes to
    // the filter and class to the prefilter. Parentheses nest, so "type(a(b)c)" selects "a(b)c",
    // and a repeated key keeps its last value.
    const std::vector<filter_case> cases = {
        {nullptr, nullptr, STATUS_OK, "", nullptr, {}},
        {"ap_id(ab)", nullptr, STATUS_OK, "", nullptr, {{"ap_id", MATCH_EXACT}}, "ab"},
        {"ap_id(ab)", "partial", STATUS_OK, "", nullptr, {{"ap_id", MATCH_PARTIAL}}, "ab"},
        {"ap_id(ab)", "exact", STATUS_OK, "", nullptr, {{"ap_id", MATCH_EXACT}}, "ab"},
        {"class(abc)", nullptr, STATUS_OK, "", "class=abc", {}},
        {"class(abc)",
         "partial",
         STATUS_OK,
         "",
         nullptr,
         {{"class", MATCH_PARTIAL}},
         "",
         "",
         "abc"},
        {"class()", nullptr, STATUS_OK, "", "class=", {}},
        {"type(a(b)c)", nullptr, STATUS_OK, "", nullptr, {{"type", MATCH_EXACT}}, "", "a(b)c"},
        {"type(a:b)", nullptr, STATUS_OK, "", nullptr, {{"type", MATCH_EXACT}}, "", "a:b"},
        {"type((a)(b))", nullptr, STATUS_OK, "", nullptr, {{"type", MATCH_EXACT}}, "", "(a)(b)"},
        {"type()", nullptr, STATUS_OK, "", nullptr, {{"type", MATCH_EXACT}}},
        {"type(ab):class(cd)",
         "partial",
         STATUS_OK,
         "",
         nullptr,
         {{"type", MATCH_PARTIAL}, {"class", MATCH_PARTIAL}},
         "",
         "ab",
         "cd"},
        {"type(ab):class(cd)",
         nullptr,
         STATUS_OK,
         "",
         "class=cd",
         {{"type", MATCH_EXACT}},
         "",
         "ab"},
        {"type(ab):type(cd)", nullptr, STATUS_OK, "", nullptr, {{"type", MATCH_EXACT}}, "", "cd"},
        {"ap_id(x):type(y):class(z)",
         "partial",
         STATUS_OK,
         "",
         nullptr,
         {{"ap_id", MATCH_PARTIAL}, {"type", MATCH_PARTIAL}, {"class", MATCH_PARTIAL}},
         "x",
         "y",
         "z"},
        {sel_type11.c_str(),
         nullptr,
         STATUS_OK,
         "",
         nullptr,
         {{"type", MATCH_EXACT}},
         "",
         type11.c_str()},
        {sel_id29.c_str(), nullptr, STATUS_OK, "", nullptr, {{"ap_id", MATCH_EXACT}}, id29.c_str()},
        // Rejected select texts; a term applied before the failure stays applied.
        {"type(ab):", nullptr, STATUS_INVALID, nullptr, nullptr, {{"type", MATCH_EXACT}}, "", "ab"},
        {"type(ab)x", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"type(ab))", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"type", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"(ab)", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"type(a(b)", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"physid(x)", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"r_state(x)", nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {"Type(ab)", "partial", STATUS_INVALID, nullptr, nullptr, {}},
        {"type(ab):physid(x)",
         nullptr,
         STATUS_INVALID,
         nullptr,
         nullptr,
         {{"type", MATCH_EXACT}},
         "",
         "ab"},
        {sel_type12.c_str(), nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        {sel_id30.c_str(), nullptr, STATUS_INVALID, nullptr, nullptr, {}},
        // The match type.
        {nullptr,
         "exact",
         STATUS_ERROR,
         "tolvane: match suboption can only be used with select suboption.\n",
         nullptr,
         {}},
        {"type(ab)",
         "Exact",
         STATUS_ERROR,
         "tolvane: invalid value \"Exact\" for match suboption.\n",
         nullptr,
         {}},
        {"type(ab)",
         "",
         STATUS_ERROR,
         "tolvane: invalid value \"\" for match suboption.\n",
         nullptr,
         {}},
    };
    for (const filter_case &c : cases) {
        std::string label =
            std::string(c.select ? c.select : "(none)") + " / " + (c.match ? c.match : "(none)");
        auto filter = std::make_unique<list_filter>();
        // Starting from the sentinel shows that setup_filter always writes this output: the rows
        // without a prefilter, failures included, expect null and would fail if kUnset were still
        // there.
        char *prefilter = const_cast<char *>(kUnset);
        testing::internal::CaptureStderr();
        int status = setup_filter(c.select, c.match, filter.get(), &prefilter);
        std::string err = testing::internal::GetCapturedStderr();
        // The owner releases the string however the iteration ends, including the early return of
        // ASSERT_NE. The sentinel is a static array and must never be freed, so it is swapped for
        // null.
        free_ptr<char> owned(prefilter != kUnset ? prefilter : nullptr);

        EXPECT_EQ(status, c.status) << label;
        EXPECT_EQ(err, c.err != nullptr ? std::string(c.err) : invalid_select(c.select)) << label;
        if (c.prefilter == nullptr) {
            EXPECT_EQ(prefilter, nullptr) << label;
        } else {
            ASSERT_NE(prefilter, nullptr) << label;
            EXPECT_STREQ(prefilter, c.prefilter) << label;
        }
        // Every row of all_fields is checked, not only the listed ones, so a state set on a wrong
        // field fails too. match_state runs parallel to all_fields: for "type(ab)" the type row
        // must hold MATCH_EXACT and all others MATCH_NONE.
        for (int i = 0; i < N_FIELDS; i++) {
            int expected = MATCH_NONE;
            for (const auto &[name, state] : c.states) {
                if (std::strcmp(name, all_fields[i].name) == 0) {
                    expected = state;
                }
            }
            EXPECT_EQ(filter->match_state[i], expected) << label << " row " << all_fields[i].name;
        }
        // A rejected text can leave values behind: "type(ab):" fails on its empty second term, yet
        // type still holds "ab".
        EXPECT_STREQ(filter->ldata.log_id, c.log_id) << label;
        EXPECT_STREQ(filter->ldata.type, c.type) << label;
        EXPECT_STREQ(filter->ldata.ap_class, c.ap_class) << label;
    }
}

// Joins setup_filter to the compare function of the field: with "ab" selected partially, "ab" and
// "abc" pass, but the shorter "a" and the later occurrence in "xab" do not.
TEST_F(ListOptions, PartialSelectLetsPrefixesPass) {
    auto filter = std::make_unique<list_filter>();
    char *prefilter = nullptr;
    ASSERT_EQ(setup_filter("ap_id(ab)", "partial", filter.get(), &prefilter), STATUS_OK);
    ASSERT_EQ(prefilter, nullptr);
    const list_field *ap_id = find_field("ap_id");
    const std::pair<const char *, bool> records[] = {
        {"ab", true}, {"abc", true}, {"a", false}, {"xab", false}};
    for (const auto &[log_id, passes] : records) {
        auto rec = std::make_unique<list_data>();
        std::strcpy(rec->log_id, log_id);
        // Zero means that the record passes. The filter's record goes first because the prefix
        // relation has a direction: "ab" selects "abc", not the reverse. Index 0 is the ap_id row.
        EXPECT_EQ(ap_id->compare(&filter->ldata, rec.get(), filter->match_state[0]) == 0, passes)
            << log_id;
    }
}

TEST_F(ListOptions, SetupFilterResetsEarlierStates) {
    auto filter = std::make_unique<list_filter>();
    // Every state gets a value other than MATCH_NONE first; otherwise a setup_filter that never
    // touched the states could pass on a new, zeroed filter.
    for (int32_t &s : filter->match_state) {
        s = MATCH_SORT;
    }
    char *prefilter = nullptr;
    ASSERT_EQ(setup_filter(nullptr, nullptr, filter.get(), &prefilter), STATUS_OK);
    for (int32_t s : filter->match_state) {
        EXPECT_EQ(s, MATCH_NONE);
    }
}

// A missing argument gives STATUS_ERROR without a message, unlike select text that cannot be
// parsed, which gives STATUS_INVALID.
TEST_F(ListOptions, ParseSelectWithoutTextOrFilter) {
    auto filter = std::make_unique<list_filter>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_select_opt(nullptr, filter.get(), MATCH_EXACT), STATUS_ERROR);
    EXPECT_EQ(parse_select_opt("type(ab)", nullptr, MATCH_EXACT), STATUS_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ListOptions, SetAttrvalRejectsWhatCannotBeSelected) {
    auto filter = std::make_unique<list_filter>();
    // Real columns such as r_state and info are refused as well as unknown names, and "Type" shows
    // that case matters.
    for (const char *name : {"physid", "r_state", "info", "null", "", "Type"}) {
        EXPECT_EQ(set_attrval(name, "x", filter.get(), MATCH_EXACT), STATUS_INVALID) << name;
    }
    // "toolongforit" has 12 characters, one more than the type field can hold with its NUL. The
    // length has to be checked before the state is written, since row 7, the type row, must still
    // be zero afterwards.
    EXPECT_EQ(set_attrval("type", "toolongforit", filter.get(), MATCH_PARTIAL), STATUS_INVALID);
    EXPECT_EQ(filter->match_state[7], 0) << "a rejected value leaves the state alone";
    // The state is stored as given: MATCH_SORT is accepted here although a match suboption yields
    // only exact or partial.
    EXPECT_EQ(set_attrval("type", "cpu", filter.get(), MATCH_SORT), STATUS_OK);
    EXPECT_EQ(filter->match_state[7], MATCH_SORT);
    EXPECT_STREQ(filter->ldata.type, "cpu");
}

}  // namespace

}  // namespace list_options_test
