// SPDX-License-Identifier: Apache-2.0
// Fuzz target: a change written into the platform file as it is written, against the same
// change written into the document tree. For a file the fast reader takes, both read back
// to the same records, the spliced file is taken by the fast reader again, and every byte
// outside the replaced values and the added members stays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "same_records.h"
#include "splice.h"

// Input: one byte n, then 1 + n % 3 edits of three bytes each (the record, the member, the
// value), then the bytes of the platform file.

namespace {

// The time of the change, given rather than read, so that a finding replays alike.
constexpr int change_time = 1766300000;

// The edit the three bytes choose: a member a change sets, with a value it may take.
sim::member_edit edit_of(const uint8_t *b, const sim::platform &p) {
    sim::member_edit e = {b[0] % p.aps.size(), sim::M_R_STATE, false, 0};
    const int v = b[2];
    switch (b[1] % 5) {
        case 0:
            e.member = sim::M_R_STATE;
            e.number = v % 4;  // 3 has no word: written as a number
            break;
        case 1:
            e.member = sim::M_O_STATE;
            e.number = v % 4;
            break;
        case 2:
            e.member = sim::M_STATUS_TIME;
            e.number = change_time + v;
            break;
        case 3:
            // A domain of the file, or none.
            e.member = sim::M_DOMAIN;
            e.null = p.domains.empty() || v % 3 == 0;
            e.number = e.null ? 0 : p.domains[v % p.domains.size()].id;
            break;
        default:
            e.member = sim::M_POWER;
            e.number = v % 2;
            break;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const size_t edit_count = 1 + data[0] % 3;
    const size_t head = 1 + 3 * edit_count;
    if (size < head)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data) + head, size - head);
    sim::platform straight;
    sim::file_places places;
    if (!sim::read_records_in(bytes, &straight, &places) || straight.aps.empty())
        return 0;
    FUZZ_CHECK(places.records.size() == straight.aps.size());
    FUZZ_CHECK(places.digest == sim::digest_of(bytes));
    const sim::file_image image{bytes, &places.records};
    std::vector<sim::member_edit> edits;
    for (size_t i = 0; i < edit_count; i++)
        edits.push_back(edit_of(data + 1 + 3 * i, straight));

    // The change written into the tree, as for a file only the tree reader takes.
    sim::platform tree, tree_after;
    std::string why;
    FUZZ_CHECK(sim::parse_platform(bytes, &tree, &why));
    sim::edit_tree(&tree.doc, edits);
    const std::string dumped =
        tree.doc.dump(2, ' ', false, sim::json::error_handler_t::replace) + "\n";
    FUZZ_CHECK(sim::parse_platform(dumped, &tree_after, &why));

    // The same change as written.
    std::vector<sim::splice> pieces;
    FUZZ_CHECK(sim::plan_splices(image, edits, &pieces));
    const std::string spliced = sim::apply_splices(bytes, pieces);
    sim::platform after, judged;
    FUZZ_CHECK(sim::read_records_in(spliced, &after));
    FUZZ_CHECK(same_records(after, tree_after));
    FUZZ_CHECK(sim::parse_platform(spliced, &judged, &why));
    FUZZ_CHECK(same_records(judged, tree_after));

    // The writer's form of the same: the changed records' new bytes between the old ones,
    // each read back as the record the edits make of the one read.
    const std::vector<sim::record_change> changes = sim::changed_records(image, pieces);
    std::string joined;
    for (std::string_view part : sim::file_parts(image, changes))
        joined += part;
    FUZZ_CHECK(joined == spliced);
    sim::apply_edits(&straight, edits);
    for (const sim::record_change &c : changes) {
        sim::ap_rec fresh;
        sim::text_store texts;
        FUZZ_CHECK(sim::scan_record(c.bytes, c.record, &fresh, &texts, nullptr));
        fresh.has_domain = after.aps[c.record].has_domain;
        fresh.domain = after.aps[c.record].domain;
        FUZZ_CHECK(fresh == after.aps[c.record]);
    }
    FUZZ_CHECK(same_records(straight, after));

    // Outside the pieces, the bytes are the old ones; a piece replaces one value, or adds
    // members after a record's last one.
    size_t old_at = 0, new_at = 0;
    for (const sim::splice &p : pieces) {
        FUZZ_CHECK(p.at >= old_at && p.at + p.length <= bytes.size());
        const size_t same = p.at - old_at;
        FUZZ_CHECK(spliced.compare(new_at, same, bytes, old_at, same) == 0);
        FUZZ_CHECK(spliced.compare(new_at + same, p.text.size(), p.text) == 0);
        if (p.length > 0)
            FUZZ_CHECK(sim::json::accept(bytes.substr(p.at, p.length)));
        else
            FUZZ_CHECK(!p.text.empty() &&
                       p.text.find_first_not_of(" \t\r\n") != std::string::npos &&
                       p.text[p.text.find_first_not_of(" \t\r\n")] == ',');
        old_at = p.at + p.length;
        new_at += same + p.text.size();
    }
    FUZZ_CHECK(spliced.compare(new_at, std::string::npos, bytes, old_at) == 0);
    return 0;
}
