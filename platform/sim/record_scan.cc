// SPDX-License-Identifier: Apache-2.0
// The one scanner of an attachment point's record, and the checks across records.
#include "record_scan.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace sim {

namespace {

const member_range &ap_members() {
    static const member_range range = members_of(record_part::attachment_point);
    return range;
}

unsigned bit(member_id m) {
    return 1u << (m - ap_members().first);
}

// The member a key names, or MEMBER_COUNT (an unknown key, or one with escapes).
member_id key_member(const char *raw) {
    static const size_t longest = [] {
        size_t n = 0;
        for (int k = ap_members().first; k < ap_members().end; k++)
            n = std::max(n, members[k].key.size());
        return n;
    }();
    // The parser's padding holds the bytes after a short key at the end of the input.
    const char *quote = static_cast<const char *>(std::memchr(raw, '"', longest + 1));
    if (quote == nullptr)
        return MEMBER_COUNT;
    return find_member(record_part::attachment_point,
                       std::string_view(raw, static_cast<size_t>(quote - raw)));
}

// A text as the tree reader gives it, valid while the input is parsed; escapes of code
// points are left to the tree reader.
bool text(od::value v, std::string_view *out) {
    std::string_view raw = v.raw_json_token();
    if (raw.empty() || raw[0] != '"')
        return false;
    size_t close = raw.find_last_of('"');
    if (close == 0)
        return false;
    *out = raw.substr(1, close - 1);
    if (out->find('\\') == std::string_view::npos)
        return true;
    if (out->find("\\u") != std::string_view::npos)
        return false;
    return v.get_string().get(*out) == simdjson::SUCCESS;
}

bool int32(od::value v, int *out) {
    int64_t x = 0;
    if (v.get_int64().get(x) != simdjson::SUCCESS || x < INT32_MIN || x > INT32_MAX)
        return false;
    *out = static_cast<int>(x);
    return true;
}

bool boolean(od::value v, int *out) {
    bool b = false;
    if (v.get_bool().get(b) != simdjson::SUCCESS)
        return false;
    *out = b ? 1 : 0;
    return true;
}

od::json_type type_of(od::value v) {
    od::json_type t = od::json_type::object;
    if (v.type().get(t) != simdjson::SUCCESS)
        return od::json_type::object;
    return t;
}

// One of the member's words, as a JSON string.
bool word(od::value v, member_id m, int *out) {
    std::string_view w;
    return text(v, &w) && word_value(m, w, out);
}

// A value of the member's kind; false for anything the tree reader must judge.
bool value_of_kind(const member &d, od::value v, member_value *out) {
    switch (d.kind) {
        case member_kind::text:
            return text(v, &out->text) &&
                   !((d.checks & CHECK_NOT_EMPTY) != 0 && stored_ap_id(out->text).empty());
        case member_kind::int32:
            return int32(v, &out->number);
        case member_kind::boolean:
            return boolean(v, &out->number);
        case member_kind::state:
            return type_of(v) == od::json_type::number
                       ? int32(v, &out->number)
                       : word(v, static_cast<member_id>(&d - members), &out->number);
        case member_kind::flag_or_int:
            return type_of(v) == od::json_type::boolean ? boolean(v, &out->number)
                                                        : int32(v, &out->number);
        case member_kind::word:
            return word(v, static_cast<member_id>(&d - members), &out->number);
        default:
            return false;  // no kind of an attachment point's member
    }
}

}  // namespace

bool ap_reader::read(od::object obj, const char *base, std::vector<member_span> *spans) {
    for (auto field_result : obj) {
        od::field field;
        if (std::move(field_result).get(field) != simdjson::SUCCESS)
            return false;
        const char *key = field.key().raw();
        member_id m = key_member(key);
        if (m == MEMBER_COUNT || (seen_ & bit(m)) != 0)
            return false;
        seen_ |= bit(m);
        // A scalar's token runs on over the blanks after it.
        std::string_view token = field.value().raw_json_token();
        size_t len = token.size();
        while (len > 0 && is_json_blank(static_cast<unsigned char>(token[len - 1])))
            len--;
        end_ = token.data() + len;
        if (spans != nullptr) {
            size_t at = static_cast<size_t>(token.data() - base);
            spans->push_back({m, static_cast<size_t>(key - base) - 1, at, at + len});
        }
        if (!take_member(m, field.value()))
            return false;
    }
    return end_ != nullptr && finish();
}

// The value of one member, as the member's kind takes it, stored into the record.
bool ap_reader::take_member(member_id m, od::value v) {
    const member &d = members[m];
    if ((d.checks & CHECK_NULL_IS_ABSENT) != 0 && type_of(v) == od::json_type::null) {
        bool null = false;
        if (v.is_null().get(null) != simdjson::SUCCESS || !null)
            return false;
        store_member(r_, texts_, m, default_value(m, r_->index));
        return true;
    }
    member_value out;
    out.present = true;
    if (!value_of_kind(d, v, &out))
        return false;
    present_ |= bit(m);
    store_member(r_, texts_, m, out);
    return true;
}

// The members the record left out take their defaults; the checks that need all of them.
bool ap_reader::finish() {
    for (int k = ap_members().first; k < ap_members().end; k++) {
        const member_id m = static_cast<member_id>(k);
        const unsigned checks = members[m].checks;
        if ((seen_ & bit(m)) == 0) {
            if ((checks & CHECK_REQUIRED) != 0)
                return false;
            store_member(r_, texts_, m, default_value(m, r_->index));
        } else if ((checks & CHECK_NOT_ON_COMPONENT) != 0 && (present_ & bit(m)) != 0 &&
                   r_->dynamic) {
            return false;
        }
    }
    return true;
}

bool scan_record(std::string_view record, size_t index, ap_rec *r, text_store *texts,
                 std::vector<member_span> *spans) noexcept {
    try {
        if (spans != nullptr)
            spans->clear();
        std::string padded(record);
        padded.resize(record.size() + simdjson::SIMDJSON_PADDING);
        od::parser parser;
        od::document doc;
        od::object obj;
        if (parser.iterate(padded.data(), record.size(), padded.size()).get(doc) !=
                simdjson::SUCCESS ||
            doc.get_object().get(obj) != simdjson::SUCCESS) {
            return false;
        }
        r->index = index;
        ap_reader reader(r, texts);
        if (!reader.read(obj, padded.data(), spans))
            return false;
        // Nothing after the object, and nothing but blanks before its "}".
        size_t end = static_cast<size_t>(reader.end() - padded.data());
        while (end < record.size() && is_json_blank(static_cast<unsigned char>(record[end])))
            end++;
        return doc.current_location().error() != simdjson::SUCCESS && end + 1 == record.size() &&
               record[0] == '{' && record[end] == '}';
    } catch (...) {
        return false;
    }
}

bool cross_checks(platform *p) {
    std::unordered_set<int> domains;
    for (const domain_rec &d : p->domains)
        domains.insert(d.id);
    ap_id_index by_ap_id(p->aps.size());
    for (int k = ap_members().first; k < ap_members().end; k++) {
        const member &d = members[k];
        std::unordered_set<int> numbers;
        std::unordered_set<std::string_view> texts;
        for (const ap_rec &r : p->aps) {
            if ((d.checks & CHECK_UNIQUE_ANY_CASE) != 0) {
                // The only such member is the ap_id, which the index is of.
                if (by_ap_id.add(&r) != nullptr)
                    return false;
                continue;
            }
            if ((d.checks & (CHECK_UNIQUE | CHECK_KNOWN_DOMAIN)) == 0)
                break;
            const member_value v = d.load(&r);
            if (!v.present)
                continue;
            if ((d.checks & CHECK_KNOWN_DOMAIN) != 0 && domains.count(v.number) == 0)
                return false;
            bool first = d.kind == member_kind::text ? texts.insert(v.text).second
                                                     : numbers.insert(v.number).second;
            if ((d.checks & CHECK_UNIQUE) != 0 && !first)
                return false;
        }
    }
    settle_component_domains(p, by_ap_id);
    return true;
}

file_digest digest_of(std::string_view bytes) {
    return digest_of(std::vector<std::string_view>{bytes});
}

file_digest digest_of(const std::vector<std::string_view> &parts) {
    XXH3_state_t *state = XXH3_createState();
    if (state == nullptr)
        throw std::bad_alloc();
    XXH3_128bits_reset(state);
    file_digest d;
    for (std::string_view part : parts) {
        XXH3_128bits_update(state, part.data(), part.size());
        d.size += part.size();
    }
    XXH128_hash_t h = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    d.low = h.low64;
    d.high = h.high64;
    return d;
}

}  // namespace sim
