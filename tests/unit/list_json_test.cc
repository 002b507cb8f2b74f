// SPDX-License-Identifier: Apache-2.0
// Unit tests of the JSON listing: the string escaper and the typed values of each field kind.
#include "list_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace list_json_test {

namespace {

std::string escaped(const std::string &text, terminal_escaping terminal = {false, false}) {
    std::string out(json_escaped_max(text.size()), '\0');
    char *end = json_escape(text, out.data(), terminal);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

const std::string FFFD = "\xEF\xBF\xBD";

TEST(JsonEscape, EscapesWhatJsonRequiresAndKeepsTheRest) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain ap_id SB0::cpu0", "plain ap_id SB0::cpu0"},
        {"say \"hi\" \\ back", "say \\\"hi\\\" \\\\ back"},
        {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"\x7f / '", "\x7f / '"},
        // Well-formed sequences of every length pass unchanged, the ends of the ranges too.
        {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEF\xBF\xBF \xF0\x90\x80\x80 "
         "\xF4\x8F\xBF\xBF",
         "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEF\xBF\xBF \xF0\x90\x80\x80 "
         "\xF4\x8F\xBF\xBF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// Each maximal subpart of an ill-formed sequence is one U+FFFD; the byte that breaks a
// sequence starts afresh.
TEST(JsonEscape, ReplacesEachMaximalIllFormedSubsequenceOnce) {
    struct {
        const char *name;
        std::string in;
        std::string out;
    } cases[] = {
        // The Unicode Standard's own example of the recommended practice.
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d"},
        {"lone continuation bytes", "\x80\xBF", FFFD + FFFD},
        {"overlong two bytes", "\xC0\xAF", FFFD + FFFD},
        {"overlong three bytes", "\xE0\x80\xAF", FFFD + FFFD + FFFD},
        {"surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
        {"lead bytes that start nothing", "\xF5\xFF\xC1", FFFD + FFFD + FFFD},
        {"sequence cut by the end", "x\xF0\x9F\x98", "x" + FFFD},
        {"sequence cut by ASCII",
         "\xE2\x82"
         "A",
         FFFD + "A"},
        {"sequence cut by a new lead", "\xE2\xC3\xA9", FFFD + "\xC3\xA9"},
        {"cut before a quote", "\xC3\"", FFFD + "\\\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escaped(c.in), c.out) << c.name;
}

// Whatever the bytes, the result is a JSON string that a real parser takes, and valid
// UTF-8 text goes through it unchanged.
TEST(JsonEscape, AnyBytesGiveAValidJsonString) {
    std::mt19937 gen(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 20000; i++) {
        std::string in;
        for (int n = length(gen); n > 0; n--)
            in.push_back(static_cast<char>(byte(gen)));
        std::string doc = "\"" + escaped(in) + "\"";
        ASSERT_LE(doc.size() - 2, json_escaped_max(in.size()));
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(doc)) << doc;
        // A valid input survives the round trip; dump() with strict UTF-8 checks it.
        std::string text = parsed.get<std::string>();
        bool valid = true;
        try {
            (void)nlohmann::json(in).dump();
        } catch (const nlohmann::json::exception &) {
            valid = false;
        }
        if (valid) {
            EXPECT_EQ(text, in);
        }
        // The escapes for a terminal change the bytes, never the text read back; where the
        // locale is not UTF-8 they leave nothing beyond ASCII.
        for (terminal_escaping terminal : {terminal_escaping{true, true}, {true, false}}) {
            std::string shown = escaped(in, terminal);
            ASSERT_LE(shown.size(), json_escaped_max(in.size()));
            EXPECT_EQ(nlohmann::json::parse("\"" + shown + "\"").get<std::string>(), text) << shown;
            if (!terminal.utf8) {
                EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char ch) {
                    return (ch & 0x80) == 0;
                })) << shown;
            }
        }
    }
}

// On a terminal, DEL, C1 and the characters that reorder or hide text are \u escapes; where
// the locale is not UTF-8, so is every character beyond ASCII, above U+FFFF as a pair.
TEST(JsonEscape, TerminalGetsNoCharacterThatDrivesOrReordersIt) {
    struct {
        std::string in;
        std::string utf8;   // for a terminal in a UTF-8 locale
        std::string bytes;  // for a terminal in another
    } cases[] = {
        {"a\x7f\x1b", "a\\u007f\\u001b", "a\\u007f\\u001b"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0", "\\u0080\\u009f\\u00a0"},
        {"\xE2\x80\xAE\xE2\x80\x8B\xEF\xBB\xBF\xD8\x9C", "\\u202e\\u200b\\ufeff\\u061c",
         "\\u202e\\u200b\\ufeff\\u061c"},
        {"\xE2\x80\x9B", "\xE2\x80\x9B", "\\u201b"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
        {"\xFF\"", FFFD + "\\\"", "\\ufffd\\\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(escaped(c.in, {true, true}), c.utf8) << c.in;
        EXPECT_EQ(escaped(c.in, {true, false}), c.bytes) << c.in;
    }
}

// What print_json_listing writes for records, through a memory stream.
std::string listing(std::vector<list_data> &recs, const std::vector<const char *> &names) {
    std::vector<list_data *> refs;
    for (list_data &r : recs)
        refs.push_back(&r);
    std::vector<const list_field *> fields;
    for (const char *name : names)
        fields.push_back(find_field(name));
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    print_json_listing(refs.data(), static_cast<int>(refs.size()), fields.data(),
                       static_cast<int>(fields.size()), f);
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

// Sets TZ for one test and puts the old value back.
class time_zone {
  public:
    explicit time_zone(const char *tz) {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~time_zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

// A state or condition outside its words is null: the listing stays typed.
TEST(JsonListing, EveryKindIsTyped) {
    time_zone utc("UTC0");
    list_data d{};
    std::memcpy(d.log_id, "SB0", 3);
    d.r_state = 3;
    d.o_state = 9;
    d.condition = -1;
    d.busy = 7;
    d.status_time = 1793311980;
    std::strcpy(d.info, "cpu 0-3rdr_sort_order 42");
    std::vector<list_data> recs = {d};
    EXPECT_EQ(listing(recs, {"ap_id", "r_state", "o_state", "condition", "busy", "status_time",
                             "status_time_p", "info", "class"}),
              R"({"attachment_points":[{"ap_id":"SB0","r_state":"connected","o_state":null,)"
              R"("condition":null,"busy":true,"status_time":1793311980,)"
              R"("status_time_p":"2026-10-29T22:13:00+00:00","info":"cpu 0-3","class":""}]})"
              "\n");
    recs.clear();
    EXPECT_EQ(listing(recs, {"ap_id"}), "{\"attachment_points\":[]}\n");
}

// A text that fills its field without a NUL is read to the capacity and no further.
TEST(JsonListing, TextsEndAtTheirCapacity) {
    list_data d{};
    std::memset(d.log_id, 'A', sizeof d.log_id);
    std::memset(d.type, 'T', sizeof d.type);
    d.type[11] = '\xC3';  // the first byte of a character that the capacity cut off
    std::vector<list_data> recs = {d};
    EXPECT_EQ(listing(recs, {"ap_id", "type"}), "{\"attachment_points\":[{\"ap_id\":\"" +
                                                    std::string(30, 'A') + "\",\"type\":\"" +
                                                    std::string(11, 'T') + FFFD + "\"}]}\n");
}

TEST(JsonListing, LocalTimeCarriesItsOffset) {
    struct {
        const char *tz;
        int32_t when;
        const char *text;
    } cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
        {"EST5", 0, "1969-12-31T19:00:00-05:00"},
        {"IST-5:30", 1793311980, "2026-10-30T03:43:00+05:30"},
        {"UTC0", INT32_MIN, "1901-12-13T20:45:52+00:00"},
        {"UTC0", INT32_MAX, "2038-01-19T03:14:07+00:00"},
        // An offset of minutes and seconds has no RFC 3339 form: the instant in UTC.
        {"LMT-0:19:32", 0, "1970-01-01T00:00:00+00:00"},
    };
    for (const auto &c : cases) {
        time_zone zone(c.tz);
        list_data d{};
        d.status_time = c.when;
        std::vector<list_data> recs = {d};
        EXPECT_EQ(listing(recs, {"status_time_p"}),
                  std::string(R"({"attachment_points":[{"status_time_p":")") + c.text + "\"}]}\n")
            << c.tz << " " << c.when;
    }
}

}  // namespace

}  // namespace list_json_test
