// SPDX-License-Identifier: Apache-2.0
// Unit tests of the listing engine's routines on records held in memory.
#include "list_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ctype_locale.h"
#include "fake_platform.h"
#include "list_action.h"
#include "list_stages.h"
#include "time_catalog.h"

namespace list_engine_test {

namespace {

// Each test names just the members it cares about, in declaration order as designated initializers
// require. The defaults for r_state, o_state and condition (3, 5 and 1) are the values that
// default_line expects to print as "connected", "configured" and "ok", so changing one breaks the
// default-column tests.
struct rec_spec {
    std::string log = "";
    std::string phys = "";
    std::string cls = "";
    std::string type = "";
    int r_state = 3;
    int o_state = 5;
    int condition = 1;
    int busy = 0;
    int status_time = 0;
    std::string info = "";
    int sort_order = 0;
};

// Texts are cut to the field's capacity, so a field can be filled without a NUL.
template <size_t N>
void put_text(char (&field)[N], const std::string &text) {
    // No terminator is written here. A shorter text ends in a NUL only because make_record zeroes
    // the whole record first; a text of N or more characters leaves the field with none, which the
    // field-filling cases depend on.
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

list_data make_record(const rec_spec &s) {
    list_data d{};
    put_text(d.log_id, s.log);
    put_text(d.phys_id, s.phys);
    put_text(d.ap_class, s.cls);
    put_text(d.type, s.type);
    put_text(d.info, s.info);
    d.r_state = s.r_state;
    d.o_state = s.o_state;
    d.condition = s.condition;
    d.busy = s.busy;
    d.status_time = s.status_time;
    d.sort_order = s.sort_order;
    return d;
}

// Gives a filter that restricts nothing. Tests then tighten single rows of match_state and put the
// wanted value in ldata.
list_filter open_filter() {
    list_filter f{};
    for (auto &m : f.match_state)
        m = MATCH_NONE;
    return f;
}

// The columns left-justified to their widths, joined by delim, trailing blanks removed.
std::string cells(const std::vector<std::pair<std::string, int>> &cols, const char *delim = " ") {
    std::string line;
    for (size_t i = 0; i < cols.size(); i++) {
        if (i > 0)
            line += delim;
        line += cols[i].first;
        // The size is cast so that the comparison is between ints. The unsigned subtraction below
        // runs only when the text is shorter than its width, so it cannot wrap; a wider text is
        // kept whole.
        if (static_cast<int>(cols[i].first.size()) < cols[i].second) {
            line.append(cols[i].second - cols[i].first.size(), ' ');
        }
    }
    // Blanks are trimmed across the whole line, including those of a blank delimiter. For {"SB1",
    // 30} and {"def", 40} the result is SB1, 27 blanks of padding, one delimiter blank, def and
    // the newline.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// A memory stream standing in for standard output.
struct mem_out {
    // buf and len must be declared before f: members are initialized in declaration order, and
    // open_memstream keeps the addresses of both and writes to them later.
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ~mem_out() {
        // The stream is closed before the buffer is freed, because fclose may still flush into the
        // buffer and move it. The buffer that open_memstream allocates belongs to the caller,
        // hence the free.
        std::fclose(f);
        std::free(buf);
    }
    std::string text() {
        // buf and len are brought up to date only by a flush or a close, so reading them without
        // this could miss the latest output.
        std::fflush(f);
        return std::string(buf, len);
    }
};

// Writable operand texts, as argv would hold them.
struct operands {
    // store owns the characters and ptrs points into them, so an instance has to outlive every use
    // of argv(). A copied instance would still point into the store of the one it was copied from.
    std::vector<std::vector<char>> store;
    std::vector<char *> ptrs;
    explicit operands(const std::vector<std::string> &texts) {
        for (const auto &t : texts)
            store.emplace_back(t.c_str(), t.c_str() + t.size() + 1);
        for (auto &s : store)
            ptrs.push_back(s.data());
    }
    int count() const { return static_cast<int>(ptrs.size()); }
    // With no operands this is a null pointer beside a count of 0, so run({}) also exercises the
    // engine without any argument array.
    char **argv() { return ptrs.empty() ? nullptr : ptrs.data(); }
};

// Copies the text with its NUL into memory that may be changed. The parsing routines take a plain
// char *, and a string literal must not be written to.
std::vector<char> writable(const char *text) {
    return std::vector<char>(text, text + std::strlen(text) + 1);
}

// Operand classification and the list action ask the platform: a small domain of
// their own, with no boards, so that every operand is classified by its text.
class ListEngine : public ::testing::Test {
  protected:
    // The reset comes first so that the domain set up after it survives. domainId has to name the
    // domain in the fake's list, here 3, and cmdname is the prefix expected in the error messages,
    // as in "tolvane: field ...".
    void SetUp() override {
        fake_reset();
        fake().domains = {{3, "", DOMAIN_STATE_RUNNING}};
        cmdname = "tolvane";
        domainId = 3;
    }
    void TearDown() override { fake_reset(); }
};

using CountFields = ListEngine;
TEST_F(CountFields, PositionsOfSpecificationsAndOperands) {
    // The count is the number of separators plus one, so neighbouring and trailing separators add
    // empty positions: "SB0  " has two blanks and gives 3. Null and empty texts are the exception
    // and give 0, not 1.
    struct {
        const char *text;
        char sep;
        int positions;
    } cases[] = {
        {nullptr, ':', 0},       {"", ':', 0},
        {"ap_id", ':', 1},       {"ap_id:type", ':', 2},
        {"ap_id::type", ':', 3}, {":", ':', 2},
        {"SB0 SB1", ' ', 2},     {"SB0  ", ' ', 3},
        {"a:b c", ' ', 2},       {"ap_id:type", ' ', 1},
    };
    for (const auto &c : cases) {
        // Streaming a null char * is undefined, so the null case gets a printable label.
        EXPECT_EQ(count_fields(c.text, c.sep), c.positions) << (c.text ? c.text : "(null)");
    }
}

using GetField = ListEngine;
// A null result means either an empty position or the end, so a caller cannot use it to stop and
// has to go by the number of positions, as count_fields gives it. After the last name the cursor
// itself becomes null, and further calls stay harmless.
TEST_F(GetField, TakesOnePositionAtATimeAndStopsAtTheEnd) {
    auto spec = writable("ap_id::type");
    char *cursor = spec.data();
    EXPECT_STREQ(get_field(&cursor), "ap_id");
    EXPECT_EQ(get_field(&cursor), nullptr);  // the empty middle position
    EXPECT_STREQ(get_field(&cursor), "type");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(get_field(&cursor), nullptr);

    auto trailing = writable("busy:");
    cursor = trailing.data();
    EXPECT_STREQ(get_field(&cursor), "busy");
    // The trailing separator leaves one empty position. Reading it returns null and must not move
    // the cursor, so repeated calls cannot run past the end of the text.
    char *at_end = cursor;
    EXPECT_EQ(get_field(&cursor), nullptr);
    EXPECT_EQ(cursor, at_end);
}

using ProcessSortFields = ListEngine;
TEST_F(ProcessSortFields, ReverseKeysEmptyPositionsAndUnknownNames) {
    // Five positions: a reversed known name, an empty one, a lone "-", a reversed unknown name and
    // a plain known one. The empty position quietly becomes null_field, while "-" counts as a
    // reversed key with an empty name and is reported.
    auto spec = writable("-type::-:-nosuch:ap_id");
    sort_key keys[5];
    testing::internal::CaptureStderr();
    int result = process_sort_fields(5, keys, spec.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: field \"\" unknown\ntolvane: field \"nosuch\" unknown\n");
    // Two names are unknown and the result is still 1, so it is a flag and not a count of errors.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(keys[0].field, find_field("type"));
    EXPECT_EQ(keys[0].reverse, 1);
    EXPECT_EQ(keys[1].field, &null_field);
    EXPECT_EQ(keys[1].reverse, 0);
    EXPECT_EQ(keys[2].field, &null_field);
    EXPECT_EQ(keys[2].reverse, 1);
    EXPECT_EQ(keys[3].field, &null_field);
    // An unknown name still fills its slot, with null_field and with the reverse mark that was
    // parsed, so no key is left unset in the uninitialized array.
    EXPECT_EQ(keys[3].reverse, 1);
    EXPECT_EQ(keys[4].field, find_field("ap_id"));
    EXPECT_EQ(keys[4].reverse, 0);
}

using ProcessFields = ListEngine;
TEST_F(ProcessFields, SecondLineFillsTheColumnsAndShortLinesGetNullFields) {
    auto line1 = writable("ap_id:busy");
    // "Type" is the heading of the column and "type" its name. Names are matched with their case,
    // so the third position is unknown.
    auto line2 = writable("type:info:Type");
    print_column cols[3] = {};
    testing::internal::CaptureStderr();
    // The third argument chooses which line's field is filled in each column: 0 for line1_field, 1
    // for line2_field. This first line has two names for three columns, so the last column is
    // given null_field instead of being left null.
    EXPECT_EQ(process_fields(3, cols, 0, line1.data()), 0);
    EXPECT_EQ(process_fields(3, cols, 1, line2.data()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tolvane: field \"Type\" unknown\n");
    EXPECT_EQ(cols[0].line1_field, find_field("ap_id"));
    EXPECT_EQ(cols[0].line2_field, find_field("type"));
    EXPECT_EQ(cols[1].line1_field, find_field("busy"));
    EXPECT_EQ(cols[2].line1_field, &null_field);
    EXPECT_EQ(cols[2].line2_field, &null_field);
}

using OutWasReq = ListEngine;
TEST_F(OutWasReq, PieceKindsAgainstWholeAndStrippedApIds) {
    // "/devices/" has 9 characters, so the lengths are 9 + 1021 = 1030 and 9 + 1045 = 1054. They
    // lie on the far side of 1023 characters, where a comparison limited to that length would
    // wrongly accept the cut-off piece in the cases below.
    const std::string long_phys = "/devices/" + std::string(1021, 'p');  // 1030 characters
    const std::string full_phys = "/devices/" + std::string(1045, 'q');  // fills the field
    const std::string full_log(30, 'L');                                 // no NUL in the field
    // strip makes the record's ids count only up to "::", so SB0::cpu0 is compared as SB0. Logical
    // and physical pieces need the whole id, while an ap type needs only a prefix. An ap type
    // without strip refuses a dynamic record even though its text begins with the piece.
    struct {
        const char *name;
        std::string piece;
        int kind;
        std::string log;
        std::string phys;
        int strip;
        int flag;
    } cases[] = {
        {"logical, same", "SB0", ARG_LOGICAL_AP_ID, "SB0", "", 0, 1},
        {"logical, dynamic record", "SB0", ARG_LOGICAL_AP_ID, "SB0::cpu0", "", 0, 0},
        {"logical, dynamic record stripped", "SB0", ARG_LOGICAL_AP_ID, "SB0::cpu0", "", 1, 1},
        {"logical, log_id filling its field", full_log, ARG_LOGICAL_AP_ID, full_log, "", 0, 1},
        {"physical, exact", "/devices/a:SB0", ARG_PHYSICAL_AP_ID, "SB0", "/devices/a:SB0", 0, 1},
        {"physical, longer record", "/devices/a:SB", ARG_PHYSICAL_AP_ID, "SB0", "/devices/a:SB0", 0,
         0},
        {"physical, stripped", "/devices/a:SB0", ARG_PHYSICAL_AP_ID, "SB0::cpu0",
         "/devices/a:SB0::cpu0", 1, 1},
        {"physical, first 1023 characters of a longer one", long_phys.substr(0, 1023),
         ARG_PHYSICAL_AP_ID, "SB0", long_phys, 0, 0},
        {"physical, longer than 1023 characters", long_phys, ARG_PHYSICAL_AP_ID, "SB0", long_phys,
         0, 1},
        {"physical, filling its field", full_phys, ARG_PHYSICAL_AP_ID, "SB0", full_phys, 0, 1},
        {"ap type, prefix", "SB", ARG_AP_TYPE, "SB0", "", 0, 1},
        {"ap type, other prefix", "IO", ARG_AP_TYPE, "SB0", "", 0, 0},
        {"ap type, dynamic record", "SB", ARG_AP_TYPE, "SB0::cpu0", "", 0, 0},
        {"ap type, dynamic record stripped", "SB", ARG_AP_TYPE, "SB0::cpu0", "", 1, 1},
        {"invalid", "SB0", ARG_INVALID, "SB0", "SB0", 0, 0},
    };
    for (const auto &c : cases) {
        list_data d = make_record({.log = c.log, .phys = c.phys});
        std::string piece = c.piece;
        list_entry pieces[1] = {};
        pieces[0].item.piece = piece.data();
        pieces[0].kind = c.kind;
        list_entry record = {};
        record.item.record = &d;
        out_was_req(&record, pieces, 1, c.strip);
        EXPECT_EQ(record.flag, c.flag) << c.name;
    }
}

TEST_F(OutWasReq, NoPiecesRequestEveryRecordAndTheFirstMatchDecides) {
    list_data d = make_record({.log = "SB0", .phys = "/devices/a:SB0"});
    list_entry record = {};
    record.item.record = &d;
    // With no pieces nothing was asked for by name, so every record is requested. The null array
    // must not be read when the count is 0.
    out_was_req(&record, nullptr, 0, 0);
    EXPECT_EQ(record.flag, 1);

    char other[] = "IO";
    char type[] = "SB";
    list_entry pieces[2] = {};
    pieces[0].item.piece = other;
    pieces[0].kind = ARG_AP_TYPE;
    pieces[1].item.piece = type;
    pieces[1].kind = ARG_AP_TYPE;
    // The call above left the flag at 1. It is cleared so that the second result comes from the
    // pieces: "IO" does not match, and the search has to go on to "SB".
    record.flag = 0;
    out_was_req(&record, pieces, 2, 0);
    EXPECT_EQ(record.flag, 1);
}

using ArgGotResp = ListEngine;
// A piece is answered exactly when it requests a record, in either pass of out_was_req.
TEST_F(ArgGotResp, AnsweredExactlyWhenThePieceRequestsARecord) {
    std::vector<list_data> recs = {
        make_record({.log = "IO1", .phys = "/devices/b:IO1"}),
        make_record({.log = "SB0::cpu0", .phys = "/devices/a:SB0::cpu0"})};
    list_entry entries[2] = {};
    for (int i = 0; i < 2; i++)
        entries[i].item.record = &recs[i];
    // Without list_all only the unstripped comparison counts, so "SB" finds nothing: its one
    // candidate is dynamic. With list_all the stripped pass compares SB0 as well and answers it.
    // "SB0::cp" fails both passes, the first because the record is dynamic and the second because
    // SB0 is shorter than the piece. Logical ids match in any case of letters.
    struct {
        const char *piece;
        int kind;
        int list_all;
        int flag;
    } cases[] = {
        {"SB", ARG_AP_TYPE, 0, 0},
        {"SB", ARG_AP_TYPE, 1, 1},
        {"IO", ARG_AP_TYPE, 0, 1},
        {"SB0::cp", ARG_AP_TYPE, 1, 0},  // begins a log_id, but requests nothing
        {"SB0::cpu0", ARG_LOGICAL_AP_ID, 0, 1},
        {"sb0::CPU0", ARG_LOGICAL_AP_ID, 0, 1},
        {"SB0", ARG_LOGICAL_AP_ID, 0, 0},
        {"SB0", ARG_LOGICAL_AP_ID, 1, 1},  // the component by its base part
        {"/devices/a:SB0::cpu0", ARG_PHYSICAL_AP_ID, 0, 1},
        {"/devices/a:SB0", ARG_PHYSICAL_AP_ID, 0, 0},
        {"/devices/a:SB0", ARG_PHYSICAL_AP_ID, 1, 1},
        {"/devices/a:SB", ARG_PHYSICAL_AP_ID, 1, 0},
        {"IO1", ARG_INVALID, 1, 0},
    };
    for (const auto &c : cases) {
        std::string text = c.piece;
        list_entry piece = {};
        piece.item.piece = text.data();
        piece.kind = c.kind;
        arg_got_resp(&piece, entries, 2, c.list_all);
        EXPECT_EQ(piece.flag, c.flag) << c.piece << " list_all " << c.list_all;
        // Cleared so that an answer from the first call cannot pass for one from the second, which
        // gets a count of 0 and may not look at the entries.
        piece.flag = 0;
        arg_got_resp(&piece, entries, 0, c.list_all);
        EXPECT_EQ(piece.flag, 0) << c.piece << " without records";
    }
}

using DoPostFilter = ListEngine;
TEST_F(DoPostFilter, RejectedRecordsLoseTheirFlagAndAreNotCounted) {
    list_data cpu = make_record({.log = "SB0", .type = "CPU"});
    list_data cpux = make_record({.log = "SB1", .type = "CPUX"});
    list_filter filter = open_filter();
    std::strcpy(filter.ldata.type, "CPU");
    // The index is the position of a row in the field table, so it must follow if rows are added
    // or moved ahead of "type". The wanted text goes in the matching member of filter.ldata.
    filter.match_state[7] = MATCH_EXACT;  // the "type" row
    int nsel = 0;
    list_entry a = {}, b = {}, unrequested = {};
    a.item.record = &cpu;
    b.item.record = &cpux;
    // Uses the record that passes the filter, so only its cleared flag keeps this entry from being
    // counted.
    unrequested.item.record = &cpu;
    a.flag = b.flag = 1;
    do_post_filter(&a, &filter, &nsel);
    do_post_filter(&b, &filter, &nsel);
    do_post_filter(&unrequested, &filter, &nsel);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(b.flag, 0);
    EXPECT_EQ(unrequested.flag, 0);
    // nsel is added to and never reset by the filter: one of three entries is counted here, and
    // the partial match of CPUX below brings it to 2.
    EXPECT_EQ(nsel, 1);

    filter.match_state[7] = MATCH_PARTIAL;
    b.flag = 1;
    do_post_filter(&b, &filter, &nsel);
    EXPECT_EQ(b.flag, 1);
    EXPECT_EQ(nsel, 2);
}

using PrintFields = ListEngine;
TEST_F(PrintFields, HeadingsValuesDelimitersAndTrailingBlanks) {
    list_data d = make_record({.log = "SB0", .type = "CPU", .busy = 1, .info = "abc"});
    // Each line pads by the width of its own field, and null_field has width 0. On the second line
    // y therefore follows 40 columns of info and two delimiters, at offset 42, or at offset 40
    // when the delimiter is empty.
    print_column cols[3] = {
        {find_field("ap_id"), find_field("info")},
        {find_field("type"), &null_field},
        {&null_field, find_field("busy")},
    };
    mem_out out;
    ASSERT_EQ(print_fields(3, cols, 1, 0, " ", nullptr, out.f), STATUS_OK);
    ASSERT_EQ(print_fields(3, cols, 1, 1, " ", nullptr, out.f), STATUS_OK);
    // The last column is empty, yet its delimiter stays: only trailing blanks are removed, so a
    // "|" at the end of a line is kept.
    ASSERT_EQ(print_fields(3, cols, 0, 0, "|", &d, out.f), STATUS_OK);
    ASSERT_EQ(print_fields(3, cols, 0, 1, " ", &d, out.f), STATUS_OK);
    ASSERT_EQ(print_fields(3, cols, 0, 1, "", &d, out.f), STATUS_OK);
    EXPECT_EQ(out.text(),
              "Ap_Id                          Type\n"
              "Information                               Busy\n"
              "SB0                           |CPU         |\n"
              "abc                                       y\n"
              "abc                                     y\n");
}

TEST_F(PrintFields, LineOfBlanksIsEmptyAndLongTextsFit) {
    const std::string info(4096, 'i');
    const std::string phys = "/devices/" + std::string(1045, 'q');
    list_data d = make_record({.log = "SB0", .phys = phys, .info = info});
    print_column blank[2] = {{&null_field, nullptr}, {find_field("type"), nullptr}};
    print_column wide[3] = {{find_field("info"), nullptr},
                            {find_field("physid"), nullptr},
                            {find_field("info"), nullptr}};
    mem_out out;
    ASSERT_EQ(print_fields(2, blank, 0, 0, " ", &d, out.f), STATUS_OK);
    // The line is 4096 + 2 + 1054 + 2 + 4096 = 9250 characters long. The room for a line must
    // allow for texts far beyond the column widths, and for texts that fill their fields without a
    // NUL.
    ASSERT_EQ(print_fields(3, wide, 0, 0, "--", &d, out.f), STATUS_OK);
    EXPECT_EQ(out.text(), "\n" + info + "--" + phys + "--" + info + "\n");
}

// Runs the whole engine, from parsing the specifications to the report of unanswered pieces, and
// keeps what it wrote for the test to compare. recs and filter persist between runs in one test,
// so a second run sees whatever the first did to them.
class DoConfigList : public ListEngine {
  protected:
    std::vector<list_data> recs;
    list_filter filter = open_filter();
    std::string out, err;
    int result = -1;

    void run(std::vector<std::string> args, const char *sort, const char *cols, const char *cols2,
             int noheadings = 0, const char *delim = " ", int list_all = 0) {
        operands ops(args);
        // These copies are declared outside the conditions so that they live until the engine
        // returns. A null specification is passed on as null, which differs from an empty one.
        std::vector<char> s, c1, c2;
        if (sort)
            s = writable(sort);
        if (cols)
            c1 = writable(cols);
        if (cols2)
            c2 = writable(cols2);
        mem_out stream;
        testing::internal::CaptureStderr();
        result = do_config_list_stream(
            ops.count(), ops.argv(), recs.empty() ? nullptr : recs.data(),
            static_cast<int>(recs.size()), sort ? s.data() : nullptr, cols ? c1.data() : nullptr,
            cols2 ? c2.data() : nullptr, noheadings, delim, &filter, list_all, stream.f);
        err = testing::internal::GetCapturedStderr();
        out = stream.text();
        // Checked after every run, error returns included: the engine must not leave its sort list
        // set once a listing is over.
        EXPECT_EQ(engine_sort_list(), nullptr);
    }
};

const char *const DEFAULT_COLS = "ap_id:type:r_state:o_state:condition";
const std::string DEFAULT_HEADING =
    "Ap_Id                          Type         Receptacle   "
    "Occupant     Condition\n";

std::string default_line(const std::string &ap_id, const std::string &type) {
    // The widths 30, 12, 12, 12 and 10 are those of the default columns and must agree with
    // DEFAULT_HEADING.
    return cells({{ap_id, 30}, {type, 12}, {"connected", 12}, {"configured", 12}, {"ok", 10}});
}

TEST_F(DoConfigList, DefaultColumnsSortedBySortOrder) {
    // The ap_id key orders by sort_order and not by the text: 10, 20, 30 puts IO1 between SB0 and
    // SB2.
    recs = {make_record({.log = "SB2", .type = "CPU", .sort_order = 30}),
            make_record({.log = "SB0", .type = "CPU", .sort_order = 10}),
            make_record({.log = "IO1", .type = "PCI", .sort_order = 20})};
    run({}, "ap_id", DEFAULT_COLS, nullptr);
    EXPECT_EQ(result, STATUS_OK);
    EXPECT_EQ(out, DEFAULT_HEADING + default_line("SB0", "CPU") + default_line("IO1", "PCI") +
                       default_line("SB2", "CPU"));
    EXPECT_EQ(err, "");
}

TEST_F(DoConfigList, ReversedTextKeyEmptyMiddleKeyAndArrayOrderWithoutKeys) {
    recs = {make_record({.log = "A", .type = "mem", .sort_order = 2}),
            make_record({.log = "B", .type = "cpu", .sort_order = 3}),
            make_record({.log = "C", .type = "mem", .sort_order = 1}),
            make_record({.log = "D", .type = "io", .sort_order = 0})};
    // Descending types give mem, io, cpu. The empty middle key finds every pair equal, and ap_id
    // then settles the two mem records by sort_order, C (1) before A (2).
    run({}, "-type::ap_id", "ap_id", nullptr, 1);
    EXPECT_EQ(out, "C\nA\nD\nB\n");
    // An empty specification means no keys. The array order coming back also shows that the
    // previous run did not rearrange the records.
    run({}, "", "ap_id", nullptr, 1);
    EXPECT_EQ(out, "A\nB\nC\nD\n");
}

// Every sort gives the order that qsort gives with ldata_compare, ties in array order,
// also at the ends of the integers' range, reversed, and with two keys.
TEST_F(DoConfigList, SortsByIntegersInTheComparatorsOrder) {
    // Both extremes of int are present, where comparing by subtraction would overflow, and
    // repeated values force ties.
    const int values[] = {INT32_MIN, -1, 0, 1, INT32_MAX, 0, -1, INT32_MAX, 7, INT32_MIN};
    for (int i = 0; i < 10; i++) {
        // 7 and 10 share no factor, so (i * 7) % 10 visits every index once and gives sort_order
        // the same values in another order; i = 3, for example, takes values[1]. Busy repeats 0,
        // 1, 2, so there are many ties for a second key to settle.
        recs.push_back(make_record({.log = "R" + std::to_string(i),
                                    .r_state = values[i],
                                    .busy = i % 3,
                                    .status_time = values[9 - i],
                                    .sort_order = values[(i * 7) % 10]}));
    }
    // physid is empty and condition is 1 in every record, so those keys decide nothing and the
    // neighbouring keys or the array order must.
    for (const char *sort : {"ap_id", "-ap_id", "r_state", "-r_state:busy", "busy:-status_time",
                             "-busy::physid", "condition:r_state", "busy:r_state:ap_id"}) {
        SCOPED_TRACE(sort);
        std::vector<char> keys = writable(sort);
        // Three is the largest number of positions in the specifications above; a longer one needs
        // a larger array.
        sort_key parsed[3];
        int n = count_fields(sort, ':');
        ASSERT_EQ(process_sort_fields(n, parsed, keys.data()), 0);
        run({}, sort, "ap_id", nullptr, 1);
        // The expected order: a stable sort by the fields' own compare routines.
        std::vector<list_data *> order;
        for (auto &r : recs)
            order.push_back(&r);
        std::string expected;
        std::stable_sort(order.begin(), order.end(), [&](list_data *a, list_data *b) {
            for (int k = 0; k < n; k++) {
                int c = parsed[k].field->compare(a, b, MATCH_SORT);
                // Reversing swaps the sense of each comparison and does not turn the finished
                // order round, so records that tie stay in array order under a reversed key too.
                if (c != 0)
                    return parsed[k].reverse != 0 ? c > 0 : c < 0;
            }
            return false;
        });
        for (list_data *r : order)
            expected += std::string(r->log_id) + "\n";
        EXPECT_EQ(out, expected);
    }
}

TEST_F(DoConfigList, UnknownNamesAreAllReportedBeforeOneFieldListAndNothingIsPrinted) {
    recs = {make_record({.log = "SB0"})};
    // The operand XY9 goes unreported because the bad names end the request before any matching.
    // Sort keys are checked first, then the first and second column lines, and parsing goes on
    // after an error so that all three names are shown.
    run({"XY9"}, "ap_id:-sortx", "colx:type", "info:coly");
    EXPECT_EQ(result, STATUS_ERROR);
    EXPECT_EQ(out, "");
    testing::internal::CaptureStderr();
    // The expected list is taken from usage_field itself, so the test needs no change when fields
    // are added.
    usage_field();
    std::string field_list = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "tolvane: field \"sortx\" unknown\n"
              "tolvane: field \"colx\" unknown\n"
              "tolvane: field \"coly\" unknown\n" +
                  field_list);
}

TEST_F(DoConfigList, PiecesAreSplitAtBlanksAndUnansweredOnesReportedAfterTheListing) {
    recs = {make_record({.log = "SB0", .type = "CPU", .sort_order = 1}),
            make_record({.log = "IO1", .type = "PCI", .sort_order = 2})};
    // The operands give 2, 0, 3 and 1 pieces. Two of the six are answered, and the other four are
    // reported in the order they were given. Unanswered pieces leave the result at STATUS_OK.
    run({"SB0 XY9", "", "IO1  ", "QQ7"}, "ap_id", "ap_id", nullptr, 1);
    EXPECT_EQ(result, STATUS_OK);
    EXPECT_EQ(out, "SB0\nIO1\n");
    // "IO1  " gives IO1 and two empty pieces; the empty operand gives none.
    EXPECT_EQ(err,
              "XY9: No matching library found\n"
              ": No matching library found\n"
              ": No matching library found\n"
              "QQ7: No matching library found\n");
}

TEST_F(DoConfigList, RequestedRecordFailingTheFilterIsNotPrintedButAnswersItsPiece) {
    recs = {make_record({.log = "SB0", .type = "CPU"}), make_record({.log = "SB1", .type = "MEM"})};
    std::strcpy(filter.ldata.type, "MEM");
    filter.match_state[7] = MATCH_EXACT;
    // SB0 is requested and then dropped by the filter. Its piece still counts as answered, because
    // a piece is matched against the records and not against what is printed.
    run({"SB0 SB1"}, "ap_id", "ap_id", nullptr, 1);
    EXPECT_EQ(out, "SB1\n");
    EXPECT_EQ(err, "");

    std::strcpy(filter.ldata.type, "NONE");
    // No record passes, but the headings appear and the result is success all the same.
    run({}, "ap_id", "ap_id:type", nullptr);
    EXPECT_EQ(out, "Ap_Id                          Type\n");
    EXPECT_EQ(result, STATUS_OK);
}

TEST_F(DoConfigList, ListAllRequestsDynamicRecordsBelowTheirBase) {
    recs = {make_record({.log = "SB0", .sort_order = 1}),
            make_record({.log = "SB0::cpu0", .sort_order = 2}),
            make_record({.log = "SB1::cpu0", .sort_order = 3})};
    // Without list_all, the dynamic records are left out although their ids begin with SB.
    run({"SB"}, "ap_id", "ap_id", nullptr, 1);
    EXPECT_EQ(out, "SB0\n");
    run({"SB"}, "ap_id", "ap_id", nullptr, 1, " ", 1);
    EXPECT_EQ(out, "SB0\nSB0::cpu0\nSB1::cpu0\n");
    // A full logical id with list_all takes the base and its components, but not SB1::cpu0, whose
    // base is another one.
    run({"SB0"}, "ap_id", "ap_id", nullptr, 1, " ", 1);
    EXPECT_EQ(out, "SB0\nSB0::cpu0\n");
    EXPECT_EQ(err, "");
}

// A successful request with no records still prints the headings and reports every piece.
TEST_F(DoConfigList, EmptyRecordArrayPrintsHeadingsAndReportsEveryPiece) {
    recs.clear();
    // An empty recs reaches the engine as a null array with a count of 0. Headings of both lines
    // are still expected.
    run({"cpu SB0"}, "ap_id", "ap_id:type", "info");
    EXPECT_EQ(result, STATUS_OK);
    EXPECT_EQ(out, "Ap_Id                          Type\nInformation\n");
    EXPECT_EQ(err, "cpu: No matching library found\nSB0: No matching library found\n");
    run({}, "ap_id", "ap_id", nullptr, 1);
    EXPECT_EQ(result, STATUS_OK);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(DoConfigList, NoColumnsPrintNothingButTheReportIsMade) {
    recs = {make_record({.log = "SB0"})};
    // The empty column specification gives no columns at all, so neither headings nor blank lines
    // are printed although headings are on.
    run({"SB0 XY9"}, "ap_id", "", nullptr);
    EXPECT_EQ(result, STATUS_OK);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "XY9: No matching library found\n");
}

TEST_F(DoConfigList, SecondLineWithMorePositionsGivesTheFirstLineEmptyColumns) {
    recs = {make_record({.log = "SB0", .type = "CPU", .busy = 0})};
    // The column count is that of the longer line, 3, so the first line gets two empty columns and
    // ends in "||". On the second line class is empty, and trimming leaves the delimiter before
    // it.
    run({}, "ap_id", "ap_id", "type:busy:class", 1, "|");
    EXPECT_EQ(out, "SB0                           ||\nCPU         |n       |\n");
}

// The records are worked on in place: printing info hides its marked part in the caller's array.
TEST_F(DoConfigList, RecordsAreUsedInPlace) {
    // The text from "rdr_sort_order=" onward is the part hidden from the listing.
    recs = {make_record({.log = "SB0", .info = "abcrdr_sort_order=5", .sort_order = 2}),
            make_record({.log = "SB1", .info = "def", .sort_order = 1})};
    run({}, "ap_id", "ap_id:info", nullptr, 1);
    EXPECT_EQ(out, cells({{"SB1", 30}, {"def", 40}}) + cells({{"SB0", 30}, {"abc", 40}}));
    // SB0 printed second but is still at index 0: the engine shortens the text in the caller's
    // record and leaves the array's order alone.
    EXPECT_STREQ(recs[0].info, "abc");
    EXPECT_STREQ(recs[0].log_id, "SB0");
}

// A translated time of any width is padded in display columns where the locale is UTF-8
// (in bytes elsewhere), with the default delimiter and with one of the caller's own; one
// wider than the column widens it, never cut.
TEST_F(DoConfigList, TranslatedTimesArePaddedInTheColumnsTheyTake) {
    const time_t now = 1765000000;  // December 2025
    // Fixes the time that ages are judged by, so that the record stamped with now counts as recent
    // and the 1971 one as old; the two get different formats.
    print_time_set_now(now);
    const std::string umlauts = "\xC3\x84\xC3\x96";  // ÄÖ: 2 columns of 4 bytes
    std::string wide;
    for (int i = 0; i < 10; i++)
        wide += "\xC3\xA4";  // ä
    // The status_time column is 12 wide. In UTF-8, 7 columns leave 5 blanks before the delimiter;
    // in the C locale, 9 bytes leave 3. The old time exceeds 12 by either count and gets no
    // padding.
    struct {
        const char *ctype;
        const char *delim;
        std::string expected;
    } const cases[] = {
        {"C.UTF-8", " ",
         "When         Ap_Id\n2025 " + umlauts + "      SB0\n1971 " + wide + " SB1\n"},
        {"C.UTF-8", "|",
         "When        |Ap_Id\n2025 " + umlauts + "     |SB0\n1971 " + wide + "|SB1\n"},
        {"C", "|", "When        |Ap_Id\n2025 " + umlauts + "   |SB0\n1971 " + wide + "|SB1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ctype) + " [" + c.delim + "]");
        // The recent time takes 7 columns of 9 bytes, the old one 15 of 25.
        time_catalog::scoped_time_catalog catalog("%Y " + wide, "%Y " + umlauts, c.ctype);
        // Skipping leaves the test at once, so the remaining cases are not tried either.
        if (!catalog.ok())
            GTEST_SKIP() << "no C.UTF-8 locale";
        recs = {make_record({.log = "SB0", .status_time = static_cast<int>(now)}),
                make_record({.log = "SB1", .status_time = 34560000})};  // February 1971
        run({}, "", "status_time:ap_id", nullptr, 0, c.delim);
        EXPECT_EQ(result, STATUS_OK);
        EXPECT_EQ(out, c.expected);
    }
}

// One cell as put_cell makes it: escaped only where the stream is a terminal, then padded
// to its width in the units the listing counts, never cut; in place or from apart.
TEST(PutCell, EscapesAtATerminalAndPadsInTheListingsUnits) {
    SKIP_WITHOUT_CTYPE_LOCALE("C.UTF-8");
    struct {
        const char *name;
        bool utf8_locale;  // LC_CTYPE C.UTF-8, else C
        // The first inner flag is escaping.on. The other two are set in exactly the rows that run
        // under C.UTF-8, so they have to agree with utf8_locale.
        cell_output output;
        // Padding is worked out after escaping: a three-byte CJK character of 2 columns and "\x07"
        // written as 4 characters make 6, so a width of 8 adds two blanks. Where a digit follows a
        // hex escape the literal is split, since the escape would otherwise take the digit in.
        std::string text;
        int width;
        std::string cell;
    } const cases[] = {
        {"bytes: padded", false, {{false, false}, false}, "SB0", 6, "SB0   "},
        {"bytes: wider than the width, not cut",
         false,
         {{false, false}, false},
         "abcdefgh",
         4,
         "abcdefgh"},
        {"bytes: width 0 pads nothing", false, {{false, false}, false}, "ab ", 0, "ab "},
        {"bytes: a pipe gets control characters as they are",
         false,
         {{false, false}, false},
         "a\x1b",
         4,
         "a\x1b  "},
        {"bytes: a UTF-8 text counted in bytes",
         false,
         {{false, false}, false},
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9",
         10,
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9  "},
        {"terminal: escape widens the cell",
         false,
         {{true, false}, false},
         "a\x1b[2Jb",
         12,
         "a\\x1b[2Jb   "},
        {"terminal: newline and tab", false, {{true, false}, false}, "a\tb\n", 8, "a\\tb\\n  "},
        {"terminal, C locale: bytes it does not print",
         false,
         {{true, false}, false},
         "\xC3\xA4",
         10,
         "\\xc3\\xa4  "},
        {"terminal: an escape wider than the width",
         false,
         {{true, false}, false},
         "\x01\x02",
         4,
         "\\x01\\x02"},
        {"columns: ASCII padded in bytes", true, {{false, true}, true}, "SB0", 5, "SB0  "},
        {"columns: accented Latin",
         true,
         {{false, true}, true},
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9",
         7,
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9  "},
        {"columns: CJK takes two each",
         true,
         {{false, true}, true},
         "\xE6\x97\xA5\xE6\x9C\xAC",
         6,
         "\xE6\x97\xA5\xE6\x9C\xAC  "},
        {"columns: a combining accent takes none",
         true,
         {{false, true}, true},
         "e\xCC\x81",
         4,
         "e\xCC\x81   "},
        {"columns: wider than the width, not cut",
         true,
         {{false, true}, true},
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         4,
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"UTF-8 terminal: escape, then columns",
         true,
         {{true, true}, true},
         "\xE6\x97\xA5\x07",
         8,
         "\xE6\x97\xA5\\x07  "},
        {"UTF-8 terminal: a character cut at the capacity",
         true,
         {{true, true}, true},
         "ab\xC3",
         8,
         "ab\\xc3  "},
        {"UTF-8 terminal: a format character",
         true,
         {{true, true}, true},
         "SB\xE2\x80\xAE"
         "1",
         17,
         "SB\\xe2\\x80\\xae1  "},
        {"UTF-8 terminal: printable text kept",
         true,
         {{true, true}, true},
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9",
         6,
         "Gr\xC3\xB6\xC3\x9F\xC3\xA9 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ctype_locale locale(c.utf8_locale ? "C.UTF-8" : "C");
        ASSERT_TRUE(locale.ok());
        // Holds no NUL, so put_cell has to keep to the length it is given.
        std::vector<char> apart(c.text.begin(), c.text.end());
        std::vector<char> line(256, '#');
        // The returned count is in bytes even where the width is in columns, as the next line
        // needs it to cut out the cell.
        size_t n = put_cell({apart.data(), apart.size()}, c.width, c.output, line.data());
        EXPECT_EQ(std::string(line.data(), n), c.cell);
        EXPECT_EQ(line[n], '#');  // nothing written beyond the cell
        // An escape turns one byte into as many as four, which in place would overwrite text not
        // yet read. Source and target are therefore the same only where nothing is escaped.
        if (!c.output.escaping.on) {
            std::vector<char> in_place(c.text.begin(), c.text.end());
            // Adds room for the padding after the text. The text's length must then come from
            // c.text, as the vector's own size is now 256.
            in_place.resize(256, '#');
            n = put_cell({in_place.data(), c.text.size()}, c.width, c.output, in_place.data());
            EXPECT_EQ(std::string(in_place.data(), n), c.cell) << "in place";
        }
    }
}

using ListActionOutput = ListEngine;
TEST_F(ListActionOutput, ListingThatCannotBeWrittenIsNoSuccess) {
    // The statement runs in a child process, so sending stdout to /dev/full leaves the test's own
    // output alone. Every write there fails with "No space left on device", possibly not before
    // the buffered text is flushed. The child passes on result.value only for a fixed exit that
    // exit_status_of leaves unchanged, and the anchored pattern allows no other message.
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/full", "w", stdout) == nullptr)
                std::exit(2);
            cmd_options opts;
            opts.action = ACTION_LIST;
            char *errstring = nullptr;
            run_result result = list_action(&opts, &errstring);
            // A fixed exit status, which the report passes through unmapped.
            bool fixed = result.what == run_result::kind::fixed_exit;
            std::exit(fixed && exit_status_of(result) == result.value ? result.value : 1);
        },
        testing::ExitedWithCode(EXIT_INTERNAL),
        "^tolvane: cannot write the listing: No space left on device\n$");
}

}  // namespace

}  // namespace list_engine_test
