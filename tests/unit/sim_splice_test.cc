// SPDX-License-Identifier: Apache-2.0
// Tests of a change written in place of the old text: records that grow and shrink in any
// mix come out as the parts of the new file would join, and a text without the room for its
// growth is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "splice.h"

namespace sim_splice_test {

namespace {

// Records of ten bytes each between a head and a tail, and where each lies.
struct ten_records {
    std::string text;
    std::vector<sim::record_span> places;
    explicit ten_records(size_t count) {
        text = "head[";
        for (size_t i = 0; i < count; i++) {
            const size_t begin = text.size();
            text += "{r" + std::to_string(i % 10) + "-------}";
            places.push_back({begin, text.size()});
            text += ",";
        }
        text += "]tail";
    }
};

TEST(SimSplice, RecordsThatGrowAndShrinkComeOutAsThePartsJoin) {
    const ten_records file(12);
    struct {
        const char *what;
        std::vector<std::pair<size_t, std::string>> changes;
    } cases[] = {
        {"one grows", {{3, "{grown by a good many bytes}"}}},
        {"one shrinks", {{3, "{}"}}},
        {"the first and the last", {{0, "{a longer first}"}, {11, "{}"}}},
        {"shrinks after growth", {{1, "{+++++++++++++++++++}"}, {2, "{}"}, {5, "{}"}}},
        {"growth after shrinking", {{1, "{}"}, {2, "{}"}, {4, "{+++++++++++++++++++++++++}"}}},
        {"by turns", {{1, "{}"}, {3, "{++++++++++++}"}, {6, "{}"}, {8, "{+++}"}, {10, "{}"}}},
        {"the same size", {{4, "{same size}"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sim::record_change> changes;
        for (const auto &[record, bytes] : c.changes)
            changes.push_back({record, bytes});
        std::string want;
        for (std::string_view part :
             sim::file_parts(sim::file_image{file.text, &file.places}, changes))
            want += part;
        sim::padded_text text;
        text.resize(file.text.size() + 100);
        file.text.copy(text.data(), file.text.size());
        text.shrink(file.text.size());
        ASSERT_TRUE(sim::splice_in_place(&text, file.places, changes));
        EXPECT_EQ(text.view(), want);
        EXPECT_EQ(text.data()[text.size()], '\0');
    }
}

TEST(SimSplice, ATextWithoutRoomForItsGrowthStaysAsItWas) {
    const ten_records file(3);
    sim::padded_text text(file.text);
    const std::vector<sim::record_change> grow = {{1, "{" + std::string(200, '+') + "}"}};
    EXPECT_FALSE(sim::splice_in_place(&text, file.places, grow));
    EXPECT_EQ(text.view(), file.text);
    // Shrinking needs no more room than it has.
    EXPECT_TRUE(sim::splice_in_place(&text, file.places, {{1, "{}"}}));
    EXPECT_EQ(text.view(), "head[{r0-------},{},{r2-------},]tail");
}

}  // namespace

}  // namespace sim_splice_test
