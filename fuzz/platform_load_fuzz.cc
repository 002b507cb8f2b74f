// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the reader of the platform file against a second reading made here, a JSON
// tree judged as a whole by the member table's kinds, defaults and checks. The reader takes
// exactly the texts the tree reading accepts, with the same records; where it takes a text,
// each record's place and members are where the tree says, and the check of the text against
// its own records passes while the check against other records does not; where it refuses
// one, it says so in one line of printable ASCII that points into the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "json_syntax.h"
#include "rconfig.h"
#include "record_reader.h"
#include "same_records.h"

// Input: the bytes of the platform file. The run's max_len bounds its nesting too, which the
// tree reading takes on a stack of its own.

namespace {

using json = nlohmann::ordered_json;
using sim::member_id;

// The bytes as a JSON tree; false where they are no JSON text, or an object gives a key
// twice (the tree would keep one of the two without a word).
bool parse_tree(std::string_view bytes, json *tree) {
    // The tree's parser ends its input at a NUL byte, which JSON allows nowhere unescaped.
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    std::vector<std::set<std::string>> keys;  // of each object open
    bool twice = false;
    auto note = [&](int, json::parse_event_t event, json &parsed) {
        if (event == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == json::parse_event_t::object_end)
            keys.pop_back();
        else if (event == json::parse_event_t::key)
            twice = !keys.back().insert(parsed.get<std::string>()).second || twice;
        return true;
    };
    *tree = json::parse(bytes.begin(), bytes.end(), note, false);
    return !tree->is_discarded() && !twice;
}

bool int32_of(const json &v, int *out) {
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > INT32_MAX)
            return false;
    } else if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN ||
               v.get<int64_t>() > INT32_MAX) {
        return false;
    }
    *out = v.get<int>();
    return true;
}

bool word_of(member_id m, const json &v, int *out) {
    return v.is_string() && sim::word_value(m, v.get_ref<const std::string &>(), out);
}

// A member's value as the oracle keeps it: the reader's, with the texts of an array its own.
struct oracle_value {
    bool present = false;
    int number = 0;
    std::string_view text;
    std::vector<std::string> texts;
    oracle_value() = default;
    oracle_value(const sim::member_value &v) : present(v.present), number(v.number), text(v.text) {}
};

// A member's value as its kind takes it (the text a view of the tree's); false where the
// kind has no such value.
bool value_of(member_id m, const json &v, oracle_value *out) {
    out->present = true;
    switch (sim::members[m].kind) {
        case sim::member_kind::text:
            if (!v.is_string())
                return false;
            out->text = v.get_ref<const std::string &>();
            return true;
        case sim::member_kind::int32:
            return int32_of(v, &out->number);
        case sim::member_kind::boolean:
            out->number = v.is_boolean() && v.get<bool>();
            return v.is_boolean();
        case sim::member_kind::flag_or_int:
            if (v.is_boolean()) {
                out->number = v.get<bool>();
                return true;
            }
            return int32_of(v, &out->number);
        case sim::member_kind::state:
        case sim::member_kind::code:
            return word_of(m, v, &out->number) || int32_of(v, &out->number);
        case sim::member_kind::word:
            return word_of(m, v, &out->number);
        case sim::member_kind::texts:
            if (!v.is_array())
                return false;
            for (const json &t : v) {
                if (!t.is_string())
                    return false;
                out->texts.push_back(t.get<std::string>());
            }
            return true;
        case sim::member_kind::version:
        case sim::member_kind::records:
            break;
    }
    return false;
}

// The values of one record's members by id, each given one or its default; false where the
// object has a key of no member of the part, or a value its member does not take.
bool record_values(const json &obj, sim::record_part part, size_t position,
                   std::vector<oracle_value> *values) {
    if (!obj.is_object())
        return false;
    values->assign(sim::MEMBER_COUNT, {});
    for (const auto &item : obj.items()) {
        if (sim::find_member(part, item.key()) == sim::MEMBER_COUNT)
            return false;
    }
    const sim::member_range range = sim::members_of(part);
    for (int k = range.first; k < range.end; k++) {
        const member_id m = static_cast<member_id>(k);
        const sim::member &d = sim::members[m];
        const auto found = obj.find(std::string(d.key));
        const bool absent =
            found == obj.end() || ((d.checks & sim::CHECK_NULL_IS_ABSENT) != 0 && found->is_null());
        if (absent && (d.checks & sim::CHECK_REQUIRED) != 0)
            return false;
        if (absent)
            (*values)[m] = sim::default_value(m, position);
        else if (!value_of(m, *found, &(*values)[m]))
            return false;
    }
    return true;
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// An ap_id as the list request holds it: up to a NUL, in the bytes of its field; folded to
// lower case for the comparisons that ignore it.
std::string held_ap_id(std::string_view ap_id) {
    ap_id = ap_id.substr(0, ap_id.find('\0'));
    return folded(ap_id.substr(0, std::min(ap_id.size(), sizeof(list_data::log_id))));
}

// The records the tree stands for, read whole: false where it breaks a rule of the file.
bool expected_platform(const json &root, sim::platform *out) {
    using namespace sim;
    if (!root.is_object())
        return false;
    for (const auto &item : root.items()) {
        if (find_member(record_part::file, item.key()) == MEMBER_COUNT)
            return false;
    }
    int version = 0;
    if (!root.contains("version") || !int32_of(root["version"], &version) || version != 1)
        return false;
    const json none = json::array();
    const json *arrays[3] = {&none, &none, &none};
    const char *names[3] = {"domains", "attachment_points", "faults"};
    for (int a = 0; a < 3; a++) {
        if (root.contains(names[a]))
            arrays[a] = &root[names[a]];
        if (!arrays[a]->is_array())
            return false;
    }
    std::vector<oracle_value> v;
    std::set<int> ids;
    std::set<std::string> tags;
    for (size_t i = 0; i < arrays[0]->size(); i++) {
        if (!record_values((*arrays[0])[i], record_part::domain, i, &v))
            return false;
        domain_rec &d = out->domains.emplace_back();
        d.id = v[M_DOMAIN_ID].number;
        d.tag = v[M_DOMAIN_TAG].text;
        d.has_tag = v[M_DOMAIN_TAG].present;
        d.state = v[M_DOMAIN_STATE].number;
        d.permitted = v[M_DOMAIN_PERMITTED].number != 0;
        if (!ids.insert(d.id).second || (d.has_tag && !tags.insert(d.tag).second))
            return false;
    }
    std::set<std::string> held;
    std::set<int> boards;
    for (size_t i = 0; i < arrays[1]->size(); i++) {
        if (!record_values((*arrays[1])[i], record_part::attachment_point, i, &v))
            return false;
        ap_rec &r = out->aps.emplace_back();
        r.index = i;
        r.ap_id = v[M_AP_ID].text;
        const size_t sep = r.ap_id.find("::");
        r.dynamic = sep != std::string::npos;
        r.base = out->texts.keep(std::string_view(r.ap_id).substr(0, sep));
        r.phys_id = out->texts.keep(v[M_PHYS_ID].text);
        r.ap_class = out->texts.keep(v[M_CLASS].text);
        r.type = out->texts.keep(v[M_TYPE].text);
        r.info = out->texts.keep(v[M_INFO].text);
        r.r_state = v[M_R_STATE].number;
        r.o_state = v[M_O_STATE].number;
        r.condition = v[M_CONDITION].number;
        r.busy = v[M_BUSY].number;
        r.status_time = v[M_STATUS_TIME].number;
        r.sort_order = v[M_SORT_ORDER].number;
        r.domain = v[M_DOMAIN].number;
        r.has_domain = v[M_DOMAIN].present;
        r.board_id = v[M_BOARD_ID].number;
        r.is_board = v[M_BOARD_ID].present;
        r.blacklisted = v[M_BLACKLISTED].number != 0;
        r.power_on = v[M_POWER].number != 0;
        const std::string name = held_ap_id(r.ap_id);
        if (name.empty() || !held.insert(name).second)
            return false;
        if (r.is_board && (r.dynamic || !boards.insert(r.board_id).second))
            return false;
        if (r.has_domain && ids.count(r.domain) == 0)
            return false;
    }
    // A component belongs to the domain of the record its base names, case ignored; to none
    // without one.
    for (ap_rec &r : out->aps) {
        if (!r.dynamic)
            continue;
        r.has_domain = false;
        for (const ap_rec &base : out->aps) {
            if (!base.dynamic && folded(base.ap_id) == folded(r.base)) {
                r.has_domain = base.has_domain;
                r.domain = base.domain;
            }
        }
    }
    for (size_t i = 0; i < arrays[2]->size(); i++) {
        if (!record_values((*arrays[2])[i], record_part::fault, i, &v))
            return false;
        fault_rec &f = out->faults.emplace_back();
        f.call = v[M_FAULT_CALL].number;
        f.has_ap_id = v[M_FAULT_AP_ID].present;
        f.ap_id = v[M_FAULT_AP_ID].text;
        f.status = v[M_FAULT_STATUS].number;
        f.has_detail = v[M_FAULT_DETAIL].present;
        f.detail = v[M_FAULT_DETAIL].text;
        f.messages = v[M_FAULT_MESSAGES].texts;
    }
    return true;
}

// The reader's problem line: "line L, column C: the object: what", in printable ASCII, at a
// place of the text (a column one past the end of its line at most).
void check_refusal(std::string_view bytes, const std::string &why) {
    for (char c : why)
        FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    unsigned long line = 0, column = 0;
    int taken = 0;
    FUZZ_CHECK(std::sscanf(why.c_str(), "line %lu, column %lu: %n", &line, &column, &taken) == 2);
    FUZZ_CHECK(taken > 0 && why.find(": ", static_cast<size_t>(taken)) != std::string::npos);
    size_t begin = 0;
    for (unsigned long l = 1; l < line; l++) {
        begin = bytes.find('\n', begin);
        FUZZ_CHECK(begin != std::string_view::npos);
        begin++;
    }
    const size_t end = std::min(bytes.find('\n', begin), bytes.size());
    FUZZ_CHECK(line >= 1 && column >= 1 && column <= end - begin + 1);
}

// Each record's place holds the record the tree has there, its members where the tree
// gives them, in its order.
void check_places(std::string_view bytes, const json &root,
                  const std::vector<sim::record_span> &places) {
    static const json none = json::array();
    const json &records = root.contains("attachment_points") ? root["attachment_points"] : none;
    FUZZ_CHECK(places.size() == records.size());
    size_t after = 0;
    std::vector<sim::member_span> spans;
    for (size_t i = 0; i < places.size(); i++) {
        const sim::record_span &p = places[i];
        FUZZ_CHECK(after <= p.begin && p.begin < p.end && p.end <= bytes.size());
        after = p.end;
        const std::string_view record = bytes.substr(p.begin, p.end - p.begin);
        json whole;
        FUZZ_CHECK(parse_tree(record, &whole) && whole == records[i]);
        FUZZ_CHECK(sim::record_members(record, &spans));
        FUZZ_CHECK(spans.size() == records[i].size());
        size_t k = 0, end = 1;
        for (const auto &item : records[i].items()) {
            const sim::member_span &s = spans[k++];
            FUZZ_CHECK(s.member ==
                       sim::find_member(sim::record_part::attachment_point, item.key()));
            FUZZ_CHECK(end <= s.key && s.key < s.value && s.value < s.value_end &&
                       s.value_end < record.size());
            // The key, its colon and the blanks around it, as an object of one member.
            json key, value;
            const std::string key_part(record.substr(s.key, s.value - s.key));
            FUZZ_CHECK(record[s.key] == '"' && parse_tree("{" + key_part + "0}", &key));
            FUZZ_CHECK(key.size() == 1 && key.begin().key() == item.key());
            FUZZ_CHECK(parse_tree(record.substr(s.value, s.value_end - s.value), &value));
            FUZZ_CHECK(value == item.value());
            end = s.value_end;
        }
    }
}

// The check of the text against records: its own pass, and records that differ in one
// attachment point, or in their count, do not.
void check_against(const sim::padded_text &text, sim::platform *expected, size_t choice) {
    sim::platform scratch;
    std::string why;
    FUZZ_CHECK(sim::read_platform(text, &scratch, nullptr, &why, expected) == sim::reading::taken);
    FUZZ_CHECK(scratch.aps.empty() && scratch.domains == expected->domains &&
               scratch.faults == expected->faults);
    if (expected->aps.empty())
        return;
    const size_t i = choice % expected->aps.size();
    sim::ap_rec &r = expected->aps[i];
    r.sort_order ^= 1;
    sim::platform other;
    FUZZ_CHECK(sim::read_platform(text, &other, nullptr, &why, expected) == sim::reading::differs);
    FUZZ_CHECK(why.find(": attachment_points[" + std::to_string(i) + "] (") != std::string::npos);
    r.sort_order ^= 1;
    const sim::ap_rec last = expected->aps.back();
    expected->aps.pop_back();
    sim::platform fewer;
    FUZZ_CHECK(sim::read_platform(text, &fewer, nullptr, &why, expected) == sim::reading::differs);
    expected->aps.push_back(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const sim::padded_text text(bytes);
    sim::platform got, expected;
    std::vector<sim::record_span> places;
    std::string why;
    const sim::reading reading = sim::read_platform(text, &got, &places, &why);
    json tree;
    const bool accepted = parse_tree(bytes, &tree) && expected_platform(tree, &expected);
    if (accepted != (reading == sim::reading::taken))
        std::fprintf(quiet_stderr_saved(), "the reader: %s\n", why.c_str());
    FUZZ_CHECK(reading != sim::reading::differs);
    FUZZ_CHECK(accepted == (reading == sim::reading::taken));
    if (!accepted) {
        check_refusal(bytes, why);
        return 0;
    }
    FUZZ_CHECK(same_records(got, expected));
    check_places(bytes, tree, places);
    check_against(text, &expected, size);
    return 0;
}
