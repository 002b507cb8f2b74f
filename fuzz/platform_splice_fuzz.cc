// SPDX-License-Identifier: Apache-2.0
// Fuzz target: a change written into the platform file as it is written, against the records
// the change means (those read, with the edits applied). The spliced text reads as those
// records, and passes the check against them; every byte outside the pieces stays, a piece
// replaces one value or adds members after a record's last one; the writer's parts join to
// the same text. The text with one piece left out passes the check only where that piece
// changed no record, and names the record it changed otherwise.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "json_syntax.h"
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

sim::reading read_text(std::string_view bytes, sim::platform *out,
                       std::vector<sim::record_span> *places, std::string *why,
                       const sim::platform *expect = nullptr) {
    return sim::read_platform(sim::padded_text(bytes), out, places, why, expect);
}

// The record a piece falls in: a value inside it, or members added before its "}".
size_t record_of(const std::vector<sim::record_span> &places, const sim::splice &p) {
    size_t r = 0;
    while (r < places.size() && places[r].end <= p.at)
        r++;
    FUZZ_CHECK(r < places.size() && places[r].begin < p.at);
    return r;
}

// The members a piece writes: the one whose value it replaces, or those it adds (a comma and
// members in the text, which read as an object once braced).
std::vector<sim::member_id> members_written(std::string_view bytes, const sim::record_span &r,
                                            const sim::splice &p) {
    std::vector<sim::member_id> out;
    if (p.length > 0) {
        std::vector<sim::member_span> spans;
        FUZZ_CHECK(sim::record_members(bytes.substr(r.begin, r.end - r.begin), &spans));
        for (const sim::member_span &s : spans) {
            if (r.begin + s.value == p.at) {
                FUZZ_CHECK(r.begin + s.value_end == p.at + p.length);
                out.push_back(s.member);
            }
        }
        FUZZ_CHECK(out.size() == 1);
        FUZZ_CHECK(nlohmann::json::accept(bytes.substr(p.at, p.length)));
        return out;
    }
    const size_t comma = p.text.find_first_not_of(" \t\r\n");
    FUZZ_CHECK(comma != std::string::npos && p.text[comma] == ',');
    const auto added = nlohmann::ordered_json::parse("{" + p.text.substr(comma + 1) + "}");
    for (const auto &item : added.items()) {
        const sim::member_id m = sim::find_member(sim::record_part::attachment_point, item.key());
        FUZZ_CHECK(m != sim::MEMBER_COUNT);
        out.push_back(m);
    }
    FUZZ_CHECK(!out.empty());
    return out;
}

// Whether the edits changed what the file says of member m of record r. A component's
// domain is its base's, whatever the component's bytes give.
bool changed(const sim::platform &before, const sim::platform &after, size_t r, sim::member_id m) {
    if (after.aps[r].dynamic && m == sim::M_DOMAIN)
        return false;
    const sim::member_value a = sim::members[m].load(&before.aps[r]);
    const sim::member_value b = sim::members[m].load(&after.aps[r]);
    return a.present != b.present || a.number != b.number;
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
    sim::platform before;
    std::vector<sim::record_span> places;
    std::string why;
    if (read_text(bytes, &before, &places, &why) != sim::reading::taken || before.aps.empty())
        return 0;
    FUZZ_CHECK(places.size() == before.aps.size());
    const sim::file_image image{bytes, &places};
    std::vector<sim::member_edit> edits;
    for (size_t i = 0; i < edit_count; i++)
        edits.push_back(edit_of(data + 1 + 3 * i, before));
    sim::platform intended;
    copy_records(before, &intended);
    sim::apply_edits(&intended, edits);

    // The change as written reads as the records meant, and passes the check against them.
    std::vector<sim::splice> pieces;
    FUZZ_CHECK(sim::plan_splices(image, edits, &pieces) && !pieces.empty());
    const std::string spliced = sim::apply_splices(bytes, pieces);
    sim::platform after, scratch;
    std::vector<sim::record_span> new_places;
    FUZZ_CHECK(read_text(spliced, &after, &new_places, &why) == sim::reading::taken);
    FUZZ_CHECK(same_records(after, intended));
    FUZZ_CHECK(read_text(spliced, &scratch, nullptr, &why, &intended) == sim::reading::taken);

    // The writer's form of the same: the changed records' new bytes between the old ones,
    // each where the new text's record lies; the other records' bytes as they were.
    const std::vector<sim::record_change> changes = sim::changed_records(image, pieces);
    std::string joined;
    for (std::string_view part : sim::file_parts(image, changes))
        joined += part;
    FUZZ_CHECK(joined == spliced);
    // And made in place of the old text, with room for its growth.
    sim::padded_text in_place;
    in_place.resize(bytes.size() + joined.size());
    bytes.copy(in_place.data(), bytes.size());
    in_place.shrink(bytes.size());
    FUZZ_CHECK(sim::splice_in_place(&in_place, places, changes) && in_place.view() == joined);
    std::vector<bool> rewritten(places.size());
    for (const sim::record_change &c : changes) {
        const sim::record_span &at = new_places[c.record];
        FUZZ_CHECK(spliced.compare(at.begin, at.end - at.begin, c.bytes) == 0);
        rewritten[c.record] = true;
    }
    for (size_t i = 0; i < places.size(); i++) {
        const sim::record_span &was = places[i], &now = new_places[i];
        if (!rewritten[i])
            FUZZ_CHECK(spliced.compare(now.begin, now.end - now.begin, bytes, was.begin,
                                       was.end - was.begin) == 0);
    }

    // Outside the pieces, the bytes are the old ones; a piece replaces one value, or adds
    // members after a record's last one.
    size_t old_at = 0, new_at = 0;
    std::vector<bool> changing(pieces.size());
    for (size_t k = 0; k < pieces.size(); k++) {
        const sim::splice &p = pieces[k];
        FUZZ_CHECK(p.at >= old_at && p.at + p.length <= bytes.size());
        const size_t same = p.at - old_at;
        FUZZ_CHECK(spliced.compare(new_at, same, bytes, old_at, same) == 0);
        FUZZ_CHECK(spliced.compare(new_at + same, p.text.size(), p.text) == 0);
        const size_t r = record_of(places, p);
        FUZZ_CHECK(p.at + p.length < places[r].end);
        for (sim::member_id m : members_written(bytes, places[r], p))
            changing[k] = changing[k] || changed(before, intended, r, m);
        old_at = p.at + p.length;
        new_at += same + p.text.size();
    }
    FUZZ_CHECK(spliced.compare(new_at, std::string::npos, bytes, old_at) == 0);

    // A text with one piece left out, a changing one where there is one: it fails the check,
    // naming the record of the piece, exactly where the piece changed a value.
    size_t drop = data[1] % pieces.size();
    for (size_t k = 0; k < pieces.size(); k++) {
        if (changing[(drop + k) % pieces.size()]) {
            drop = (drop + k) % pieces.size();
            break;
        }
    }
    std::vector<sim::splice> fewer = pieces;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(drop));
    const std::string wrong = sim::apply_splices(bytes, fewer);
    sim::platform misread, checked;
    FUZZ_CHECK(read_text(wrong, &misread, nullptr, &why) == sim::reading::taken);
    const sim::reading check = read_text(wrong, &checked, nullptr, &why, &intended);
    const size_t r = record_of(places, pieces[drop]);
    if (!changing[drop]) {
        FUZZ_CHECK(check == sim::reading::taken);
        return 0;
    }
    FUZZ_CHECK(check == sim::reading::differs);
    FUZZ_CHECK(!same_as_written(misread.aps[r], intended.aps[r]));
    FUZZ_CHECK(why.find(": attachment_points[" + std::to_string(r) + "] (") != std::string::npos);
    for (size_t i = 0; i < r; i++)
        FUZZ_CHECK(same_as_written(misread.aps[i], intended.aps[i]));
    return 0;
}
