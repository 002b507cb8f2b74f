// SPDX-License-Identifier: Apache-2.0
// Tests of the scanner of one record: the runs of plain bytes it takes a word at a time, and
// the same record whichever byte the bytes read so far end at, and whatever order of keys
// it has learnt.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record_scan.h"

namespace sim_record_scan_test {

namespace {

// One byte at a time, as a run of plain bytes is defined.
size_t plain_run(const std::string &s, bool *wide) {
    size_t i = 0;
    for (; s[i] != '"' && s[i] != '\\' && static_cast<unsigned char>(s[i]) >= 0x20; i++)
        *wide = *wide || static_cast<unsigned char>(s[i]) >= 0x80;
    return i;
}

TEST(SimRecordScan, PlainRunsEndAtTheFirstByteThatStopsThem) {
    // Every byte value, at every place of two words, behind plain bytes of either kind.
    for (const char filler : {'a', '\xc3'}) {
        for (int c = 0; c < 256; c++) {
            for (size_t at = 0; at < 16; at++) {
                std::string s(at, filler);
                s += static_cast<char>(c);
                s += std::string(20, filler) + '"';
                s.append(sim::scan_padding + 1, '\0');
                bool want_wide = false, wide = false;
                const size_t want = plain_run(s, &want_wide);
                const char *end = sim::skip_plain(s.c_str(), &wide);
                ASSERT_EQ(static_cast<size_t>(end - s.c_str()), want) << c << " at " << at;
                ASSERT_EQ(wide, want_wide) << c << " at " << at;
            }
        }
    }
}

// The bytes of a record as a reading has them: those read so far, then zeros, read on one
// piece at a time where the scanner asks.
struct partial_bytes {
    std::string whole;
    std::string have;
    size_t step;

    partial_bytes(const std::string &record, size_t first, size_t piece)
        : whole(record), have(record.size() + 1 + sim::scan_padding, '\0'), step(piece) {
        whole.copy(have.data(), first);
    }
    static bool read_past(void *source, const char *at) {
        auto *b = static_cast<partial_bytes *>(source);
        const size_t from = static_cast<size_t>(at - b->have.data());
        if (from >= b->whole.size())
            return false;
        b->whole.copy(b->have.data() + from, b->step, from);
        return true;
    }
};

struct scanned {
    const char *end = nullptr;
    sim::ap_rec rec;
    sim::text_store texts;
    std::vector<sim::member_span> spans;
};

std::unique_ptr<scanned> scan(const char *p, const sim::more_bytes *more, sim::key_order *order) {
    auto out = std::make_unique<scanned>();
    out->end = sim::scan_ap_record(p, more, order, &out->rec, &out->texts, &out->spans);
    return out;
}

bool same_spans(const std::vector<sim::member_span> &a, const std::vector<sim::member_span> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].member != b[i].member || a[i].key != b[i].key || a[i].value != b[i].value ||
            a[i].value_end != b[i].value_end) {
            return false;
        }
    }
    return true;
}

TEST(SimRecordScan, TheRecordIsTheSameWhereverTheBytesReadSoFarEnd) {
    const struct {
        std::string text;
        bool taken;
    } records[] = {
        {R"({"ap_id":"SB0","board_id":0,"domain":3,"phys_id":"/devices/pseudo/dr@0:SB0",)"
         R"("class":"sbd","type":"CPU","r_state":1,"o_state":"configured","condition":0,)"
         R"("busy":false,"status_time":1766300000,"info":"board 0: 1200 MHz","sort_order":0})",
         true},
        {R"({"ap_id": "SB1", "info": "tab\tquote\" slash\/ back\\", "domain": null,)"
         "\n  \"type\": \"na\xc3\xafve \xe2\x82\xac\", \"power\": \"on\", "
         R"("status_time": -2147483648, "r_state" :"connected" , "blacklisted":true})",
         true},
        {R"({ "ap_id" : "SB1::cpu0", "info": "caf\u00e9", "busy": true })", false},
        {R"({"ap_id":"IO3","board_id":12345678901})", false},
        {R"({"ap_id":"IO3","sort_order":1.5})", false},
        {R"({"ap_id":"IO3","info":"bad )"
         "\xc3\x28"
         R"("})",
         false},
        {std::string(R"({"ap_id":"IO3","info":"a)") + '\0' + R"(b"})", false},
        {R"({"ap_id":"IO3","ap_id":"IO4"})", false},
        {R"({"ap_id":"IO3","colour":"red"})", false},
        {R"({"ap_id":"IO3","info":"cut)", false},
    };
    // Orders learnt from a record of these keys, none, or the keys in another order.
    const std::string teachers[] = {
        "",
        records[0].text,
        R"({"sort_order":1,"info":"x","ap_id":"A","busy":true,"type":"t","domain":3})",
    };
    for (const auto &[record, taken] : records) {
        // The record in whole, scanned without a guess.
        std::string whole = record;
        whole.append(sim::scan_padding + 1, '\0');
        sim::key_order none;
        const auto want = scan(whole.c_str(), nullptr, &none);
        ASSERT_EQ(want->end != nullptr, taken) << record;
        const size_t want_end = taken ? want->end - whole.c_str() : 0;
        for (const std::string &teacher : teachers) {
            SCOPED_TRACE(record + " after " + teacher);
            sim::key_order learnt, order;
            std::string t = teacher;
            t.append(sim::scan_padding + 1, '\0');
            if (!teacher.empty())
                scan(t.c_str(), nullptr, &learnt);
            for (size_t first = 0; first <= record.size(); first++) {
                for (size_t piece : {size_t{1}, size_t{7}, record.size()}) {
                    partial_bytes bytes(record, first, piece);
                    const sim::more_bytes more = {partial_bytes::read_past, &bytes};
                    order = learnt;
                    const auto got = scan(bytes.have.c_str(), &more, &order);
                    ASSERT_EQ(got->end != nullptr, taken) << first << "/" << piece;
                    if (!taken)
                        continue;
                    ASSERT_EQ(static_cast<size_t>(got->end - bytes.have.c_str()), want_end);
                    ASSERT_TRUE(got->rec == want->rec) << first << "/" << piece;
                    ASSERT_TRUE(same_spans(got->spans, want->spans)) << first << "/" << piece;
                }
            }
        }
    }
}

}  // namespace

}  // namespace sim_record_scan_test
