// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the JSON listing: records and order as the text listing, the fields,
// typed values, refused suboptions, lost output, and a hostile platform file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../valid_utf8.h"
#include "fixtures.h"
#include "harness.h"

namespace list_json_test {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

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
      "condition": "ok", "info": "cpu 0-3: 1200 MHz", "status_time": 1793311980,
      "sort_order": 20 },
    { "ap_id": "SB2::cpu0", "phys_id": "/devices/pseudo/dr@0:SB2::cpu0", "class": "sbd",
      "type": "cpu", "r_state": "connected", "o_state": "configured", "condition": "ok",
      "sort_order": 21 },
    { "ap_id": "IO1", "board_id": 1, "domain": 3, "phys_id": "/devices/pseudo/dr@0:IO1",
      "class": "iob", "type": "PCI", "r_state": "disconnected", "o_state": "unconfigured",
      "condition": "unknown", "busy": true, "sort_order": 10 },
    { "ap_id": "SB4", "board_id": 4, "domain": 3, "phys_id": "/devices/pseudo/dr@0:SB4",
      "class": "sbd", "type": "MEM", "r_state": "connected", "o_state": 9,
      "condition": "failing", "info": "mem 16 GB", "status_time": -86400, "sort_order": 5 }
  ]
})";

using e2e_fixtures::FIELD_LIST;

// The eleven fields of each record, in table order, as the listing writes them in UTC.
// A state outside its words (o_state 9) is null, where the text listing writes "???".
const ordered_json SB4 = {{"ap_id", "SB4"},        {"r_state", "connected"},
                          {"o_state", nullptr},    {"condition", "failing"},
                          {"status_time", -86400}, {"status_time_p", "1969-12-31T00:00:00+00:00"},
                          {"info", "mem 16 GB"},   {"type", "MEM"},
                          {"busy", false},         {"physid", "/devices/pseudo/dr@0:SB4"},
                          {"class", "sbd"}};
// The platform gives IO1 no status_time and no info. They are listed as 0, with the epoch as its
// text, and as an empty string, not as null and not left out.
const ordered_json IO1 = {{"ap_id", "IO1"},
                          {"r_state", "disconnected"},
                          {"o_state", "unconfigured"},
                          {"condition", "unknown"},
                          {"status_time", 0},
                          {"status_time_p", "1970-01-01T00:00:00+00:00"},
                          {"info", ""},
                          {"type", "PCI"},
                          {"busy", true},
                          {"physid", "/devices/pseudo/dr@0:IO1"},
                          {"class", "iob"}};
// The same moment appears twice: status_time as a number of seconds, status_time_p as text with an
// offset.
const ordered_json SB2 = {{"ap_id", "SB2"},
                          {"r_state", "connected"},
                          {"o_state", "configured"},
                          {"condition", "ok"},
                          {"status_time", 1793311980},
                          {"status_time_p", "2026-10-29T22:13:00+00:00"},
                          {"info", "cpu 0-3: 1200 MHz"},
                          {"type", "CPU"},
                          {"busy", false},
                          {"physid", "/devices/pseudo/dr@0:SB2"},
                          {"class", "sbd"}};

// Only the named fields of a record, in the order given.
ordered_json only(const ordered_json &rec, const std::vector<std::string> &names) {
    // Starts as an object, not as the default null, so that an empty list of names would still
    // give {}. An ordered_json keeps the order of insertion, which is why the order of names shows
    // in the compared text.
    ordered_json o = ordered_json::object();
    // The call to at() throws for a name the record lacks, so a misspelt field in a case fails the
    // test instead of adding a null.
    for (const auto &name : names)
        o[name] = rec.at(name);
    return o;
}

// The document as the tool writes it: compact, one line, a newline at the end.
std::string document(const std::vector<ordered_json> &records) {
    // The explicit array() matters when there are no records: without it the member would stay
    // null and be written as null, not as [].
    ordered_json doc = {{"attachment_points", ordered_json::array()}};
    for (const auto &r : records)
        doc["attachment_points"].push_back(r);
    // Called without an indent, dump() puts no blanks or newlines between the tokens.
    return doc.dump() + "\n";
}

// Takes extra environment entries besides the arguments, for the test that sets a time zone. As in
// the text listing tests, each run through here must leave no board list outstanding.
run_outcome list(const std::vector<std::string> &args, const std::string &platform = PLATFORM,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    tolvane_run r;
    r.args = args;
    r.platform = platform;
    r.env = std::move(env);
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
    return res;
}

TEST(ListJson, FieldsOrderAndValues) {
    // In the case with repeats, cols=type::ap_id:type gives type and ap_id, and
    // cols2=busy:ap_id::status_time_p then adds busy and status_time_p, four fields in that order.
    // Without cols, cols2 narrows nothing and the records keep their eleven fields. An empty cols
    // does narrow, to no fields, so each record is {} but is still listed. The place of json among
    // the suboptions makes no difference.
    struct {
        const char *name;
        std::vector<std::string> args;
        std::string out;
        // Empty by default, so the cases that expect no reports can leave it out.
        std::string err = "";
    } cases[] = {
        {"every field in table order, sorted by ap_id",
         {"-d", "3", "-s", "json"},
         document({SB4, IO1, SB2})},
        {"-v changes no field", {"-d", "eng", "-v", "-l", "-s", "json"}, document({SB4, IO1, SB2})},
        {"-v with cols: only those",
         {"-d", "3", "-v", "-s", "json,cols=ap_id"},
         document({only(SB4, {"ap_id"}), only(IO1, {"ap_id"}), only(SB2, {"ap_id"})})},
        {"the example: cols and select",
         {"-d", "eng", "-s", "json,cols=ap_id:busy:status_time,select=type(CPU)"},
         document({only(SB2, {"ap_id", "busy", "status_time"})})},
        {"cols then cols2, each field once, empty positions skipped",
         {"-d", "3", "-s", "cols=type::ap_id:type,json,cols2=busy:ap_id::status_time_p"},
         document({only(SB4, {"type", "ap_id", "busy", "status_time_p"}),
                   only(IO1, {"type", "ap_id", "busy", "status_time_p"}),
                   only(SB2, {"type", "ap_id", "busy", "status_time_p"})})},
        {"cols2 without cols: every field",
         {"-d", "3", "-s", "json,cols2=busy"},
         document({SB4, IO1, SB2})},
        {"cols2 without cols, with -v: every field",
         {"-d", "3", "-v", "-s", "json,cols2=class:ap_id"},
         document({SB4, IO1, SB2})},
        {"cols2 adds what cols did not name",
         {"-d", "3", "-s", "json,cols2=busy:ap_id,cols=ap_id"},
         document({only(SB4, {"ap_id", "busy"}), only(IO1, {"ap_id", "busy"}),
                   only(SB2, {"ap_id", "busy"})})},
        {"cols empty: records without fields",
         {"-d", "3", "-s", "json,cols="},
         "{\"attachment_points\":[{},{},{}]}\n"},
        {"sort keys",
         {"-d", "3", "-s", "json,sort=-type:ap_id,cols=ap_id:type"},
         document({only(IO1, {"ap_id", "type"}), only(SB4, {"ap_id", "type"}),
                   only(SB2, {"ap_id", "type"})})},
        {"-a and operands with an unanswered piece",
         {"-d", "3", "-a", "-s", "json,cols=ap_id", "SB2", "XY"},
         document({only(SB2, {"ap_id"}), {{"ap_id", "SB2::cpu0"}}}),
         "XY: No matching library found\n"},
        {"partial selection by class",
         {"-d", "3", "-s", "json,select=class(s),match=partial"},
         document({SB4, SB2})},
        {"nothing selected",
         {"-d", "3", "-s", "select=type(XX),json"},
         "{\"attachment_points\":[]}\n"},
        {"a domain without attachment points, pieces reported",
         {"-d", "bare", "-s", "json", "SB", "IO XY"},
         "{\"attachment_points\":[]}\n",
         "SB: No matching library found\nIO: No matching library found\n"
         "XY: No matching library found\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_outcome res = list(c.args);
        // Compared as text and not as parsed JSON, so the order of fields, the lack of blanks and
        // the newline at the end count as well.
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.status, 0);
        // Most expected texts come from the same document() helper; this checks separately that
        // the output is one complete JSON text.
        EXPECT_TRUE(json::accept(res.out));
    }
}

// Local time with its offset, in the zone of the run.
TEST(ListJson, StatusTimeInTheLocalZone) {
    // In a POSIX TZ value a positive offset means west of UTC, so "IST-5:30" lies 5:30 ahead of
    // it. 22:13 UTC on 29 October plus 5:30 is 03:43 on the 30th. The number in status_time does
    // not move with the zone.
    run_outcome res = list({"-d", "3", "-s", "json,cols=status_time:status_time_p", "SB2"},
                           PLATFORM, {{"TZ", "IST-5:30"}});
    EXPECT_EQ(res.out,
              "{\"attachment_points\":[{\"status_time\":1793311980,"
              "\"status_time_p\":\"2026-10-30T03:43:00+05:30\"}]}\n");
    EXPECT_EQ(res.status, 0);
}

// The same operands, options and platform give the same records in the same order, the
// same reports, exit status and list request as the text listing.
TEST(ListJson, SelectsExactlyWhatTheTextListingPrints) {
    // The cases mix -a, sort and select with the kinds of operand: ap types, logical and physical
    // ap_ids, a component, and pieces such as XY that no record answers.
    struct {
        std::vector<std::string> options;
        std::string suboptions;
        std::vector<std::string> operands;
    } cases[] = {
        {{}, "", {}},
        {{"-a"}, "sort=-type", {}},
        {{"-a"}, "", {"SB", "IO1 XY"}},
        {{}, "", {"SB", "SB2::cpu0", "/devices/pseudo/dr@0:IO1"}},
        {{}, "select=ap_id(SB):class(sbd)", {}},
        {{"-a"}, "select=type(c),match=partial", {"SB2"}},
        {{}, "", {"SB4", "XY9"}},  // the platform refuses XY9: status 5 both ways
    };
    for (const auto &c : cases) {
        // The comma belongs to the suffix, so a case without suboptions does not leave an empty
        // one after "cols=ap_id".
        std::string sub = c.suboptions.empty() ? "" : "," + c.suboptions;
        std::vector<std::string> text_args = {"-d", "3"};
        text_args.insert(text_args.end(), c.options.begin(), c.options.end());
        // Copied after the shared options and before -s, so that the two command lines differ in
        // one suboption alone: noheadings against json.
        std::vector<std::string> json_args = text_args;
        text_args.insert(text_args.end(), {"-s", "noheadings,cols=ap_id" + sub});
        json_args.insert(json_args.end(), {"-s", "json,cols=ap_id" + sub});
        text_args.insert(text_args.end(), c.operands.begin(), c.operands.end());
        json_args.insert(json_args.end(), c.operands.begin(), c.operands.end());
        SCOPED_TRACE(json_args.back());

        run_outcome text = list(text_args);
        run_outcome js = list(json_args);
        std::string ids;
        // A refused run prints nothing, and parse() would throw on an empty text. For such a case
        // ids stays empty and must still equal the text output.
        if (!js.out.empty()) {
            json doc = json::parse(js.out);
            // Rebuilds what the text listing prints for a single ap_id column without headings:
            // one id per line, in record order.
            for (const auto &rec : doc.at("attachment_points"))
                ids += rec.at("ap_id").get<std::string>() + "\n";
        }
        EXPECT_EQ(ids, text.out);
        EXPECT_EQ(js.err, text.err);
        EXPECT_EQ(js.status, text.status);
        // Compares the recorded requests whole, so a JSON listing that sent other ap_ids, flags or
        // prefilter would fail here even if the records agreed.
        EXPECT_EQ(js.calls_named("rconfig_list_ext"), text.calls_named("rconfig_list_ext"));
    }
}

TEST(ListJson, RefusedSuboptionsEndTheRunBeforeTheDomainIsAsked) {
    const std::string delim = "tolvane: delim suboption cannot be used with json suboption.\n";
    const std::string noheadings =
        "tolvane: noheadings suboption cannot be used with json suboption.\n";
    const std::string no_value = "tolvane: sub-option \"json\" does not take a value\n";
    // When delim and noheadings both conflict with json, both are reported, delim first although
    // noheadings was written first. The conflict is found whether json comes before or after the
    // other suboption. "json=" carries an empty value, and that still counts as a value.
    struct {
        const char *suboptions;
        std::string err;
    } cases[] = {
        {"json,delim=|", delim},
        {"delim= ,json", delim},
        {"noheadings,json", noheadings},
        {"json,noheadings,delim=:", delim + noheadings},
        {"json=", no_value + FIELD_LIST},
        {"json=yes,cols=ap_id", no_value + FIELD_LIST},
        {"json,cols=ap_id:bogus,sort=-Type",
         "tolvane: field \"Type\" unknown\ntolvane: field \"bogus\" unknown\n" + FIELD_LIST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suboptions);
        // Domain 5 is down: a refused suboption is reported first, the field names only
        // once the domain answered.
        bool fields = std::string(c.suboptions).find("bogus") != std::string::npos;
        run_outcome res = list({"-d", fields ? "3" : "5", "-s", c.suboptions});
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, c.err);
        // On domain 5 a run that had asked for the state first would end with 38, so 56 confirms
        // the order as well as the refusal.
        EXPECT_EQ(res.status, 56);
        if (!fields) {
            EXPECT_TRUE(res.calls_named("get_domain_state").empty());
        }
    }
}

TEST(ListJson, FailuresKeepTheirStatus) {
    // The closed pipe case expects a message and status 70, so the tool has to outlive the failed
    // write: by default SIGPIPE would end the process before it could report anything.
    struct {
        const char *name;
        std::vector<std::string> args;
        // Where the output of the run goes. The two failing sinks must lead to the system's texts
        // for ENOSPC and EPIPE, both with status 70.
        sink out;
        int status;
        std::string err;
    } cases[] = {
        {"domain not running",
         {"-d", "down", "-s", "json"},
         sink::file,
         38,
         "\n tolvane: Domain must be running Vendrix.\n"},
        {"unknown ap_id",
         {"-d", "3", "-s", "json", "SB4", "XY9"},
         sink::file,
         5,
         "tolvane: no such attachment point: XY9\n"},
        {"full disk",
         {"-d", "3", "-s", "json"},
         sink::dev_full,
         70,
         "tolvane: cannot write the listing: No space left on device\n"},
        {"closed pipe",
         {"-d", "3", "-s", "json"},
         sink::closed_pipe,
         70,
         "tolvane: cannot write the listing: Broken pipe\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled in here because list() has no parameter for the sink, which is also why the check
        // for outstanding board lists is repeated below.
        tolvane_run r;
        r.args = c.args;
        r.platform = PLATFORM;
        r.out_sink = c.out;
        run_outcome res = run_tolvane(r);
        // For the two file cases this shows that a refused run writes no part of a document, not
        // even an empty array.
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

// Texts that hold everything a script would choke on, and texts that the platform cuts
// at their field's capacity in the middle of a character, so that the record holds bytes
// that are not UTF-8.
TEST(ListJson, HostilePlatformFileGivesValidJson) {
    const std::string euro = "\xE2\x82\xAC";
    // Built as a JSON value so that dump() writes the escapes. The texts are valid UTF-8 at this
    // point, as they must be, since dump() by default throws on bytes that are not. The broken
    // sequences arise later, when the texts are cut to their fields.
    json platform = {
        {"version", 1},
        {"domains", {{{"id", 3}}}},
        {"attachment_points",
         {{{"ap_id", std::string(28, 'A') + "Z" + euro},  // 30 bytes hold A..Z and E2
           {"domain", 3},
           {"board_id", 1},
           {"type", "abcdefghij" + euro},  // 12 bytes hold E2 82
           {"class", "q\"\\"},
           {"phys_id", "/dev/x\"y\\z\u0002"},
           {"info", "say \"hi\"\\ \\\\ \u0001\u001f\n\r\t\b\f\u007f| end rdr_sort_order x"}},
          {{"ap_id", "SB7"},
           {"domain", 3},
           {"board_id", 7},
           {"info", std::string(4095, 'i') + "\xC3\xA9"}}}},  // 4096 bytes hold C3
    };
    // Domain 3 is given no state in this platform, and the run must still get past the state
    // check, as the status below requires.
    run_outcome res = list({"-d", "3", "-s", "json"}, platform.dump());
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    // One line: every control character is escaped.
    ASSERT_FALSE(res.out.empty());
    // The first newline is also the last character, so the output is a single line. The
    // ASSERT_FALSE above keeps size() - 1 from wrapping.
    EXPECT_EQ(res.out.find('\n'), res.out.size() - 1);
    // The cast matters where char is signed: the bytes of a replacement character are above 0x7F
    // and would be negative there, failing the comparison. DEL, 0x7F, passes, since JSON does not
    // require it to be escaped.
    for (char c : res.out.substr(0, res.out.size() - 1))
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    // Checked on the raw bytes, independently of how the parser below treats them.
    EXPECT_TRUE(valid_utf8(res.out));

    // Declared ahead of the macro, which runs its statement in an inner block; a variable declared
    // there could not be used afterwards.
    json doc;
    ASSERT_NO_THROW(doc = json::parse(res.out)) << res.out;
    const json &recs = doc.at("attachment_points");
    // Has to be fatal, because indexing a const array past its end is undefined behaviour.
    ASSERT_EQ(recs.size(), 2u);
    // The replacement character U+FFFD in UTF-8. One of them stands for each cut sequence, whether
    // one byte of it was left, as in ap_id, or two, as in type.
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(recs[0]["ap_id"], std::string(28, 'A') + "Z" + fffd);
    EXPECT_EQ(recs[0]["type"], "abcdefghij" + fffd);  // E2 82: one maximal subpart
    EXPECT_EQ(recs[0]["class"], "q\"\\");
    EXPECT_EQ(recs[0]["physid"], "/dev/x\"y\\z\u0002");
    // The text from "rdr_sort_order" on is not listed, while the blank before it stays. Quotes,
    // backslashes and control characters come back from the parser exactly as the platform gave
    // them.
    EXPECT_EQ(recs[0]["info"], "say \"hi\"\\ \\\\ \u0001\u001f\n\r\t\b\f\u007f| end ");
    // One of the two bytes of the last character fits after 4095 others. That lone C3 becomes
    // three bytes, so the listed text is 4098 bytes long, more than the 4096 of the field.
    EXPECT_EQ(recs[1]["info"], std::string(4095, 'i') + fffd);
}

}  // namespace

}  // namespace list_json_test
