// SPDX-License-Identifier: Apache-2.0
// Tests of loading the platform file: ap_ids equal under the case rule, the domains of
// components, what the reader takes and the one line it refuses a text with, the check of a
// text against the records it should hold, and where a record's members lie.
#include <cstring>

#include "domain_services.h"
#include "json_syntax.h"
#include "platform_load.h"
#include "platform_values.h"
#include "record_reader.h"
#include "sim_fixture.h"

namespace sim_platform_load_test {

namespace {

using SimLoad = SimTest;

// A platform of domains 3 and 5 with the given attachment points.
std::string platform_with(const std::string &aps) {
    return R"({"version": 1, "domains": [{"id": 3}, {"id": 5}], "attachment_points": [)" + aps +
           "]}";
}

TEST_F(SimLoad, ApIdsEqualIgnoringCaseAreRefusedNamingBoth) {
    struct {
        const char *aps;
        const char *problem;
    } cases[] = {
        {R"({"ap_id": "SB1", "board_id": 1, "domain": 3}, {"ap_id": "SB2", "board_id": 2},
            {"ap_id": "sb1", "board_id": 3, "domain": 3})",
         "line 2, column 23: attachment_points[2] (sb1).ap_id: ap_id used twice, first at "
         "attachment_points[0] (SB1)"},
        {R"({"ap_id": "SB1"}, {"ap_id": "SB1"})",
         "line 1, column 101: attachment_points[1] (SB1).ap_id: ap_id used twice, first at "
         "attachment_points[0] (SB1)"},
        {R"({"ap_id": "SB1", "domain": 3}, {"ap_id": "SB1::cpu0"}, {"ap_id": "sb1::CPU0"})",
         "line 1, column 138: attachment_points[2] (sb1::CPU0).ap_id: ap_id used twice, first at "
         "attachment_points[1] (SB1::cpu0)"},
        // Bytes that are not printable ASCII, in the names of both, as \xHH.
        {R"({"ap_id": "IO\u00dc\u0000a"}, {"ap_id": "io\u00dc"})",
         "line 1, column 113: attachment_points[1] (io\\xc3\\x9c).ap_id: ap_id used twice, first "
         "at attachment_points[0] (IO\\xc3\\x9c\\x00a)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aps);
        std::string text = platform_with(c.aps);
        write_platform(text);
        testing::internal::CaptureStderr();
        int id = 0;
        EXPECT_EQ(DomainID("3", &id), 10);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "simulated platform: " + path() + ": " + c.problem + "\n");
        EXPECT_EQ(read_platform(), text);
    }
}

TEST_F(SimLoad, ApIdsThatOnlyShareABeginningAreDistinct) {
    write_platform(platform_with(R"({"ap_id": "SB1", "domain": 3}, {"ap_id": "SB10", "domain": 3},
        {"ap_id": "SB1::cpu0"}, {"ap_id": "SB1::cpu00"})"));
    list_data *recs = nullptr;
    int n = 0;
    ASSERT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 4), 0);
    std::free(recs);
    EXPECT_EQ(n, 4);
}

// Each component takes the domain of its base, found with case ignored; one whose base is
// missing, or is itself a component, belongs to no domain.
TEST_F(SimLoad, ComponentsTakeTheDomainOfTheirBase) {
    std::string aps;
    for (int i = 0; i < 500; i++) {
        aps += (i ? "," : "") + std::string(R"({"ap_id": "SB)") + std::to_string(i) +
               R"(", "domain": )" + (i % 2 ? "5" : "3") + "}";
    }
    aps += R"(, {"ap_id": "sb7::cpu0"}, {"ap_id": "Sb8::cpu0"}, {"ap_id": "SB9999::cpu0"},
              {"ap_id": "SB7::cpu0::x"}, {"ap_id": "SB8::cpu0::core1"})";
    write_platform(platform_with(aps));
    auto listed = [&](int domain) {
        list_data *recs = nullptr;
        int n = 0;
        EXPECT_EQ(
            rconfig_list_ext(domain, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 4), 0);
        std::vector<std::string> dynamic;
        for (int i = 0; i < n; i++) {
            if (std::strstr(recs[i].log_id, "::") != nullptr)
                dynamic.emplace_back(recs[i].log_id);
        }
        std::free(recs);
        return dynamic;
    };
    // The base of SB7::cpu0::x is SB7, the text before the first "::".
    EXPECT_EQ(listed(3), (std::vector<std::string>{"Sb8::cpu0", "SB8::cpu0::core1"}));
    EXPECT_EQ(listed(5), (std::vector<std::string>{"sb7::cpu0", "SB7::cpu0::x"}));
}

sim::reading read_text(const std::string &text, sim::platform *out, std::string *why,
                       std::vector<sim::record_span> *places = nullptr,
                       const sim::platform *expect = nullptr) {
    return sim::read_platform(sim::padded_text(text), out, places, why, expect);
}

bool same_records(const sim::platform &a, const sim::platform &b) {
    return a.domains == b.domains && a.aps == b.aps && a.faults == b.faults;
}

std::string nested(size_t depth, const char *open, const char *close) {
    std::string out;
    out.reserve(depth * (std::strlen(open) + std::strlen(close)));
    for (size_t i = 0; i < depth; i++)
        out += open;
    for (size_t i = 0; i < depth; i++)
        out += close;
    return out;
}

// What the reader makes of a text: the records of another, plainer text, or one line. A
// refusal given from "line " on is the whole line; else a part of it, the rest of the line
// only of its form.
struct reading_case {
    std::string text;
    std::string taken_as;  // a text of the same records, where the text is taken
    std::string refusal;
};

// One line of printable ASCII: "line L, column C: the object: what".
void expect_one_line(const std::string &why) {
    EXPECT_TRUE(why.rfind("line ", 0) == 0 && why.find(", column ") != std::string::npos) << why;
    for (char c : why)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << why;
}

TEST(SimReader, TakesWhatTheFileMayHoldAndRefusesTheRestInOneLine) {
    const std::string deep = nested(1000000, "[", "]");
    const std::string small = small_platform;
    const reading_case cases[] = {
        {small, small, ""},
        // The members in another order, the domains after the records that name them.
        {R"({"attachment_points": [{"domain": 7, "ap_id": "A"}], "faults": [],
             "version": 1, "domains": [{"tag": "t", "id": 7}]})",
         R"({"version": 1, "domains": [{"id": 7, "tag": "t"}],
             "attachment_points": [{"ap_id": "A", "domain": 7}]})",
         ""},
        // Escapes of code points (in keys too), as the bytes they stand for.
        {platform_with(R"({"ap_\u0069d": "\u0041\u00fc", "info": "\ud83d\ude00 \"\\\/\n\t",
             "phys_id": "\u0000x"})"),
         platform_with("{\"ap_id\": \"A\xC3\xBC\", \"info\": \"\xF0\x9F\x98\x80 \\\"\\\\/\\n\\t\","
                       " \"phys_id\": \"\\u0000x\"}"),
         ""},
        {"\xEF\xBB\xBF" + small, small, ""},
        {platform_with(R"({"ap_id": "A", "status_time": -0, "busy": -0})"),
         platform_with(R"({"ap_id": "A"})"), ""},
        {"\n { \"version\" : 1 , \"attachment_points\" : [ ] } \r\n\t", R"({"version": 1})", ""},
        // Null as the member left out, where a member may be left so.
        {R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{"ap_id": "A",
             "domain": null}], "faults": [{"call": "rconfig_test", "status": 0, "ap_id": null,
             "detail": null}]})",
         R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{"ap_id": "A"}],
             "faults": [{"call": "rconfig_test", "status": 0}]})",
         ""},
        {platform_with(R"({"ap_id": "A", "board_id": -2147483648}, {"ap_id": "B", "board_id": 0},
            {"ap_id": "C", "board_id": 2147483647}, {"ap_id": "D", "board_id": -1})"),
         platform_with(R"({"ap_id": "A", "board_id": -2147483648}, {"ap_id": "B", "board_id": 0},
            {"ap_id": "C", "board_id": 2147483647}, {"ap_id": "D", "board_id": -1})"),
         ""},

        // Broken files, each at the byte that breaks it.
        {"{\"version\": 1,\n \"domains\": [}", "", "line 2, column 14: domains[0]: not valid JSON"},
        {platform_with(R"({"ap_id": "A"},)"), "", "attachment_points[1]: not valid JSON"},
        {platform_with(R"({"ap_id": "A"},,{"ap_id": "B"})"), "", "not valid JSON"},
        {platform_with(R"({"ap_id": "A"} {"ap_id": "B"})"), "", "not valid JSON"},
        {platform_with(R"({"ap_id": "A"}])"), "", "line 1, column 88: the file: not valid JSON"},
        {platform_with(std::string(R"({"ap_id": "A)") + "\t" + R"(B"})"), "",
         "line 1, column 85: the file: a control character in a text must be escaped"},
        {platform_with("{\"ap_id\": \"A\", \"info\": \"\xC3\x28\"}"), "",
         "line 1, column 97: the file: ill-formed UTF-8"},
        {platform_with(R"({"ap_id": "A", "info": "\x"})"), "",
         "line 1, column 96: attachment_points[0] (A): a text holds a broken escape"},
        {platform_with(R"({"ap_id": "A", "info": "\ud800"})"), "", "a text holds a broken escape"},
        {platform_with(R"({"ap_id": "A", "info": "open})"), "", "a text is not closed"},
        {platform_with(R"({"ap_id": "A", "busy": 1.0})"), "",
         "line 1, column 96: attachment_points[0] (A).busy: must be an integer (32 bits)"},
        {platform_with(R"({"ap_id": "A", "busy": 2147483648})"), "",
         "attachment_points[0] (A).busy: must be an integer (32 bits)"},
        {platform_with(R"({"ap_id": "A", "busy": nul})"), "", "(A).busy: must be an integer"},
        {"", "", "line 1, column 1: the file: no JSON text"},
        {"[]", "", "line 1, column 1: the file: must hold one JSON object"},
        {"{", "", "line 1, column 2: the file: unexpected end of the text"},
        // A key given twice, wherever it stands, at its second place.
        {"{\"version\": 1, \"attachment_points\": [{\"ap_id\": \"SB0\"},\n"
         " {\"ap_id\": \"SB1\", \"r_state\": \"empty\", \"o_state\": 2, \"r_state\": 1}]}",
         "", "line 2, column 53: attachment_points[1] (SB1): key \"r_state\" given twice"},
        {platform_with(R"({"ap_id": "A", "type": "IO", "type": "CPU"})"), "",
         "attachment_points[0] (A): key \"type\" given twice"},
        {R"({"version": 1, "version": 1})", "",
         "line 1, column 16: the file: key \"version\" given twice"},
        {R"({"version": 1, "versio\u006e": 1})", "", "the file: key \"version\" given twice"},
        {R"({"version": 1, "domains": [{"id": 3, "tag": "a", "tag": "b"}]})", "",
         "line 1, column 50: domains[0]: key \"tag\" given twice"},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "call": "rconfig_test",
             "status": 0}]})",
         "", "faults[0]: key \"call\" given twice"},
        // Unknown keys, of the file and of a record, shown as the file spells them.
        {R"({"version": 1, "colour": []})", "",
         "line 1, column 16: the file: unknown key \"colour\""},
        {platform_with(R"({"ap_id": "A", "col\u00f6ur": 1})"), "",
         "line 1, column 88: attachment_points[0] (A): unknown key \"col\\xc3\\xb6ur\""},
        // A NUL byte, which JSON allows only escaped, and any byte after the object.
        {std::string(R"({"version": 1,)") + '\0' + R"( "domains": []})", "",
         "line 1, column 15: the file: not valid JSON"},
        {std::string(R"({"version": 1)") + '\0' + R"(, "domains": []})", "", ", column 1"},
        {platform_with(std::string(R"({"ap_id": "A)") + '\0' + R"("})"), "",
         "a control character in a text must be escaped"},
        {platform_with("") + '\0' + "rest", "",
         "line 1, column 75: the file: text after the file's object"},
        {platform_with("") + " x", "", "line 1, column 76: the file: text after the file's object"},
        {platform_with("") + "\n{}", "",
         "line 2, column 1: the file: text after the file's object"},
        // A million brackets deep: at the top, in an unknown member of the file and of a
        // record, in the faults and in a member that takes texts.
        {deep, "", "line 1, column 1: the file: must hold one JSON object"},
        {std::string(1000000, '['), "", "line 1, column 1: the file: must hold one JSON object"},
        {R"({"version": 1, "x": )" + deep + "}", "",
         "line 1, column 16: the file: unknown key \"x\""},
        {platform_with(R"({"ap_id": "A", "x": )" + nested(1000000, R"({"y": )", "}") + "}"), "",
         "line 1, column 88: attachment_points[0] (A): unknown key \"x\""},
        {R"({"version": 1, "faults": )" + deep + "}", "",
         "line 1, column 27: faults[0]: must be an object"},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "status": 0, "messages": )" + deep +
             "}]}",
         "", "faults[0].messages: must be an array of texts"},
        {platform_with(R"({"ap_id": "A", "info": )" + deep + "}"), "",
         "attachment_points[0] (A).info: must be a text"},
        // The rules of the members.
        {platform_with(R"({"ap_id": "A", "domain": 4})"), "",
         "line 1, column 98: attachment_points[0] (A).domain: no domain 4"},
        {platform_with(R"({"ap_id": "A::b", "board_id": 1})"), "",
         "attachment_points[0] (A::b).board_id: a dynamic component is no board"},
        {platform_with(R"({"ap_id": "A", "board_id": -2147483648}, {"ap_id": "B", "board_id": 5},
            {"ap_id": "C", "board_id": -2147483648})"),
         "", "attachment_points[2] (C).board_id: board id used twice"},
        // Alike once cut to the 30 bytes of the field.
        {platform_with(R"({"ap_id": "SB0123456789012345678901234567X"},
            {"ap_id": "sb0123456789012345678901234567"})"),
         "", "ap_id used twice, first at attachment_points[0] (SB0123456789012345678901234567X)"},
        {platform_with(R"({"ap_id": ""})"), "", "attachment_points[0].ap_id: must not be empty"},
        {platform_with(R"({"ap_id": "\u0000A"})"), "", "ap_id: must not be empty"},
        {platform_with(R"({"type": "CPU"})"), "", "attachment_points[0]: has no ap_id"},
        {platform_with(R"({"ap_id": "A", "power": "up"})"), "",
         "(A).power: must be \"on\" or \"off\""},
        {platform_with(R"([1])"), "", "attachment_points[0]: must be an object"},
        {R"({"version": 1, "attachment_points": {}})", "", "attachment_points: must be an array"},
        {R"({"attachment_points": []})", "", "version: missing"},
        {R"({"version": 1, "domains": [{"id": 3}, {"id": 3}]})", "",
         "domains[1].id: domain id used twice"},
    };
    for (const reading_case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        sim::platform got;
        std::string why;
        const sim::reading r = read_text(c.text, &got, &why);
        if (c.refusal.empty()) {
            ASSERT_EQ(r, sim::reading::taken) << why;
            sim::platform plain;
            ASSERT_EQ(read_text(c.taken_as, &plain, &why), sim::reading::taken) << why;
            EXPECT_TRUE(same_records(got, plain));
            continue;
        }
        EXPECT_EQ(r, sim::reading::refused);
        expect_one_line(why);
        if (c.refusal.rfind("line ", 0) == 0)
            EXPECT_EQ(why, c.refusal);
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
}

// Records that differ from the text in one attachment point, and the attachment point named.
TEST(SimReader, ACheckNamesTheRecordThatDiffersFromTheText) {
    const sim::padded_text text(small_platform);
    sim::platform meant;
    std::string why;
    std::vector<sim::record_span> places;
    ASSERT_EQ(sim::read_platform(text, &meant, &places, &why), sim::reading::taken) << why;
    {
        sim::platform checked;
        std::vector<sim::record_span> again;
        ASSERT_EQ(sim::read_platform(text, &checked, &again, &why, &meant), sim::reading::taken)
            << why;
        // The attachment points are compared and let go; the rest is read as ever.
        EXPECT_TRUE(checked.aps.empty());
        EXPECT_EQ(checked.domains, meant.domains);
        EXPECT_EQ(checked.faults, meant.faults);
        ASSERT_EQ(again.size(), places.size());
        for (size_t i = 0; i < places.size(); i++)
            EXPECT_EQ(std::tie(again[i].begin, again[i].end),
                      std::tie(places[i].begin, places[i].end));
    }
    struct {
        size_t record;
        void (*change)(sim::ap_rec *);
        const char *problem;
    } cases[] = {
        {3, [](sim::ap_rec *r) { r->r_state = RSTATE_CONNECTED; },
         "line 10, column 5: attachment_points[3] (SB2): is not the record meant"},
        {7, [](sim::ap_rec *r) { r->info = "pci slot"; },
         "line 15, column 5: attachment_points[7] (IO6::pci0): is not the record meant"},
        {8, [](sim::ap_rec *r) { r->is_board = true; },
         "line 16, column 5: attachment_points[8] (c0): is not the record meant"},
        {0, [](sim::ap_rec *r) { r->sort_order = 0; },
         "line 4, column 5: attachment_points[0] (SB0): is not the record meant"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problem);
        const sim::ap_rec kept = meant.aps[c.record];
        c.change(&meant.aps[c.record]);
        sim::platform checked;
        EXPECT_EQ(sim::read_platform(text, &checked, nullptr, &why, &meant), sim::reading::differs);
        EXPECT_EQ(why, c.problem);
        meant.aps[c.record] = kept;
    }
}

// Each member of a record where it is written: its key's quote, its value without the
// blanks around it; escapes in keys read as the keys they stand for.
TEST(SimReader, RecordMembersLieWhereTheyAreWritten) {
    const std::string record =
        "{ \"ap_id\" : \"SB\\\"1\" ,\"busy\":true,\n\t\"domain\": null,"
        " \"status_time\": -12 , \"r_st\\u0061te\":\"connected\"\r\n}";
    struct expected_span {
        sim::member_id member;
        const char *key;
        const char *value;
    };
    const expected_span want[] = {
        {sim::M_AP_ID, "\"ap_id\"", "\"SB\\\"1\""},
        {sim::M_BUSY, "\"busy\"", "true"},
        {sim::M_DOMAIN, "\"domain\"", "null"},
        {sim::M_STATUS_TIME, "\"status_time\"", "-12"},
        {sim::M_R_STATE, "\"r_st\\u0061te\"", "\"connected\""},
    };
    std::vector<sim::member_span> spans;
    ASSERT_TRUE(sim::record_members(record, &spans));
    ASSERT_EQ(spans.size(), std::size(want));
    for (size_t i = 0; i < spans.size(); i++) {
        const sim::member_span &s = spans[i];
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(s.member, want[i].member);
        ASSERT_LT(s.key, s.value);
        ASSERT_LT(s.value, s.value_end);
        ASSERT_LE(s.value_end, record.size());
        EXPECT_EQ(record.substr(s.key, std::strlen(want[i].key)), want[i].key);
        EXPECT_EQ(record.substr(s.value, s.value_end - s.value), want[i].value);
    }
    // Bytes that are no record of attachment_points[].
    for (const char *no_record :
         {"[1]", "{}", "{\"colour\": 1}", "{\"ap_id\": \"A\", \"info\": [1]}", "{\"ap_id\": \"A\"",
          "\"ap_id\""}) {
        SCOPED_TRACE(no_record);
        EXPECT_FALSE(sim::record_members(no_record, &spans));
    }
}

// Texts that look like the end of a record, and records over several lines: each record's
// place is its own bytes, in a file of some megabytes.
TEST(SimReader, RecordsLieWhereTheTextHasThemWhateverTheirTextsHold) {
    std::string aps;
    for (int i = 0; i < 40000; i++) {
        std::string look_alike = i % 3 == 0 ? R"(}, {\"x\": [{,\"}]\\)" : R"(}\n,\n{ })";
        aps += (i ? ",\n" : "") + std::string(R"({"ap_id": "SB)") + std::to_string(i) +
               R"(", "domain": 3, "info": ")" + look_alike + R"(", "phys_id": ")" +
               std::string(i % 97, ',') + (i % 5 == 0 ? "\"\n}" : "\"}");
    }
    const std::string tails[] = {
        "]}",
        R"(], "faults": [{"call": "rconfig_test", "status": 0}, {"call": "rconfig_help",
            "status": 0, "messages": ["}, {"]}]})",
    };
    for (const std::string &tail : tails) {
        std::string text = platform_with(aps);
        text.replace(text.size() - 2, 2, tail);
        ASSERT_GT(text.size(), 4u << 20);
        sim::platform p;
        std::string why;
        std::vector<sim::record_span> places;
        ASSERT_EQ(read_text(text, &p, &why, &places), sim::reading::taken) << why;
        ASSERT_EQ(p.aps.size(), 40000u);
        ASSERT_EQ(places.size(), p.aps.size());
        EXPECT_EQ(p.faults.size(), tail.size() > 2 ? 2u : 0u);
        for (size_t i = 0; i < places.size(); i++) {
            const std::string start = R"({"ap_id": "SB)" + std::to_string(i) + "\"";
            ASSERT_EQ(text.compare(places[i].begin, start.size(), start), 0) << i;
            ASSERT_EQ(text[places[i].end - 1], '}') << i;
            ASSERT_EQ(p.aps[i].phys_id, std::string(i % 97, ',')) << i;
        }
    }
}

}  // namespace

}  // namespace sim_platform_load_test
