// SPDX-License-Identifier: Apache-2.0
// Tests of a change written in place of the old text: records that grow and shrink in any
// mix come out as the parts of the new file would join, a text without the room for its
// growth is left as it was, and the texts the records share with the file follow its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_values.h"
#include "record_reader.h"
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

// Records that view their texts in the file's bytes view the same texts once the change is
// written, in place or in new room, whatever moved before them.
TEST(SimSplice, TextsSharedWithTheFileFollowTheirBytes) {
    std::string aps;
    for (int i = 0; i < 12; i++) {
        aps += std::string(i ? ", " : "") + R"({"ap_id": "SB)" + std::to_string(i) +
               R"(", "r_state": 1, "phys_id": "/devices/sb)" + std::to_string(i) +
               R"(", "info": "board \u0023)" + std::to_string(i) + R"(", "type": "CPU"})";
    }
    const std::string file = R"({"version": 1, "attachment_points": [)" + aps + "]}";
    // Growing, shrinking and adding members, the first record and the last among them.
    const std::vector<sim::member_edit> edits = {
        {0, sim::M_R_STATE, false, RSTATE_CONNECTED},
        {3, sim::M_R_STATE, false, 2},
        {3, sim::M_BUSY, false, 1},
        {7, sim::M_O_STATE, false, OSTATE_CONFIGURED},
        {11, sim::M_CONDITION, false, 3},
    };
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "in place" : "in new room");
        sim::padded_text text;
        text.resize(file.size() + (room ? 4096 : 0));
        file.copy(text.data(), file.size());
        text.shrink(file.size());
        sim::platform p;
        std::vector<sim::record_span> places;
        std::string why;
        ASSERT_EQ(sim::read_platform_sharing(text, &p, &places, &why), sim::reading::taken) << why;
        ASSERT_TRUE(p.texts.is_shared(p.aps[5].phys_id));
        std::vector<sim::splice> pieces;
        const sim::file_image image{text.view(), &places};
        ASSERT_TRUE(sim::plan_splices(image, edits, &pieces));
        const std::vector<sim::record_change> changes = sim::changed_records(image, pieces);
        sim::apply_edits(&p, edits);
        sim::own_changed_texts(&p, changes);
        const std::string_view was = text.view();
        const bool in_place = sim::splice_in_place(&text, places, changes);
        EXPECT_EQ(in_place, room);
        if (!in_place) {
            std::string joined;
            for (std::string_view part : sim::file_parts(image, changes))
                joined += part;
            text = sim::padded_text(joined);
        }
        sim::move_shared_texts(&p, was, text, places, changes);
        sim::platform fresh;
        ASSERT_EQ(sim::read_platform(text, &fresh, nullptr, &why), sim::reading::taken) << why;
        ASSERT_EQ(fresh.aps.size(), p.aps.size());
        for (size_t i = 0; i < p.aps.size(); i++) {
            EXPECT_EQ(p.aps[i], fresh.aps[i]) << i;
            EXPECT_EQ(p.aps[i].info, "board #" + std::to_string(i));
        }
        EXPECT_TRUE(p.texts.is_shared(p.aps[5].phys_id));
        EXPECT_FALSE(p.texts.is_shared(p.aps[3].phys_id));
    }
}

}  // namespace

}  // namespace sim_splice_test
