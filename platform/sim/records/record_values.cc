// SPDX-License-Identifier: Apache-2.0
// The reader's records of the arrays, and the values of their members as the member table's
// kinds and checks take them: one record after another, the hot loop of every reading.
#include <bit>
#include <cstdint>

#include "record_walk.h"
#include "sim_text.h"

namespace sim {

inline bool reader::read_member(record_part part, member_id m, od::value &v, std::string_view token,
                                void *record) {
    const member &d = members[m];
    const char *at = token.data();
    member_value value;
    bool null = false;
    if ((d.checks & CHECK_NULL_IS_ABSENT) != 0 && *at == 'n') {
        if (auto e = v.is_null().get(null))
            return broken(e);
    }
    if (null) {
        value = default_value(m, 0);
    } else {
        if (!take_value(m, v, token, &value))
            return false;
        // Stored, it holds nothing when it is empty or begins with a NUL.
        if ((d.checks & CHECK_NOT_EMPTY) != 0 && (value.text.empty() || value.text[0] == '\0'))
            return refuse_member(m, at, "must not be empty");
        if ((d.checks & CHECK_NAMES_RECORD) != 0)
            named_ = true, name_ = value.text;
        if (!check_across(m, value, at))
            return false;
    }
    // The attachment points of a check are let go one by one, and so are their texts.
    d.store(record, texts_for(part), value);
    return true;
}

inline bool reader::take_int(member_id m, od::value &v, const char *at, int *out) {
    int64_t x = 0;
    if (v.get_int64().get(x) != simdjson::SUCCESS || x < INT32_MIN || x > INT32_MAX)
        return refuse_member(m, at, "must be an integer (32 bits)");
    *out = static_cast<int>(x);
    return true;
}

bool reader::take_word(member_id m, od::value &v, std::string_view token, int *out) {
    const char *at = token.data();
    std::string_view word;
    if (!take_text(v, token, &word))
        return false;
    if (word_value(m, word, out))
        return true;
    std::string problem = members[m].unknown_word;
    if (size_t s = problem.find("%s"); s != std::string::npos)
        problem.replace(s, 2, shown_text(word));
    return refuse_member(m, at, problem);
}

inline bool reader::take_text(od::value &v, std::string_view token, std::string_view *out) {
    *out = token.substr(1, token.size() - 2);
    const error_code e = escaped(*out) ? v.get_string().get(*out) : v.get_raw_json_string().error();
    return e == simdjson::SUCCESS || refuse(token.data(), syntax_problem(e));
}

inline bool reader::take_value(member_id m, od::value &v, std::string_view token,
                               member_value *out) {
    const member &d = members[m];
    const char *at = token.data();
    od::json_type type;
    if (auto e = v.type().get(type))
        return broken(e);
    out->present = true;
    using enum od::json_type;
    switch (d.kind) {
        case member_kind::text:
            if (type != string)
                return refuse_member(m, at, "must be a text");
            return take_text(v, token, &out->text);
        case member_kind::int32:
            return take_int(m, v, at, &out->number);
        case member_kind::boolean:
        case member_kind::flag_or_int:
            if (type == boolean) {
                bool b = false;
                if (auto e = v.get_bool().get(b))
                    return broken(e);
                out->number = b ? 1 : 0;
                return true;
            }
            if (d.kind == member_kind::boolean)
                return refuse_member(m, at, "must be true or false");
            return take_int(m, v, at, &out->number);
        case member_kind::state: {
            if (type == string)
                return take_word(m, v, token, &out->number);
            int64_t x = 0;
            if (type != number || v.get_int64().get(x) || x < INT32_MIN || x > INT32_MAX)
                return refuse_member(m, at, "must be a state word or an integer");
            out->number = static_cast<int>(x);
            return true;
        }
        case member_kind::word:
            if (type != string)
                return refuse_member(m, at, "must be a text");
            return take_word(m, v, token, &out->number);
        case member_kind::code:
            return type == string ? take_word(m, v, token, &out->number)
                                  : take_int(m, v, at, &out->number);
        case member_kind::texts:
            return take_texts(m, v, out);
        case member_kind::version:
        case member_kind::records:
            break;
    }
    return true;
}

bool reader::take_texts(member_id m, od::value &v, member_value *out) {
    const char *at = at_of(v);
    texts_read_.clear();
    out->texts = &texts_read_;
    od::array arr;
    if (v.type().value_unsafe() != od::json_type::array || v.get_array().get(arr))
        return refuse_member(m, at, "must be an array of texts");
    for (auto element : arr) {
        od::value t;
        if (auto e = std::move(element).get(t))
            return broken(e);
        std::string_view text;
        od::json_type type;
        if (auto e = t.type().get(type))
            return broken(e);
        if (type != od::json_type::string)
            return refuse_member(m, at, "must be an array of texts");
        if (!take_text(t, token_of(t), &text))
            return false;
        texts_read_.emplace_back(text);
    }
    return true;
}

inline bool reader::check_across(member_id m, const member_value &v, const char *at) {
    const member &d = members[m];
    if ((d.checks & (CHECK_UNIQUE | CHECK_UNIQUE_ANY_CASE | CHECK_KNOWN_DOMAIN)) == 0)
        return true;
    if (expect_ != nullptr && d.part == record_part::attachment_point)
        return true;  // the records are compared with those already checked
    if ((d.checks & CHECK_UNIQUE) != 0 && d.kind == member_kind::text &&
        !texts_[m].emplace(v.text).second)
        return refuse_member(m, at, d.twice);
    if ((d.checks & CHECK_UNIQUE) != 0 && d.kind != member_kind::text) {
        // Judged once the record is read, its table's place asked for now.
        numbers_[m].prefetch(v.number);
        unique_[unique_count_++] = {m, v.number, at};
    }
    if ((d.checks & CHECK_UNIQUE_ANY_CASE) != 0) {
        // The platform finds records by ap_id with case ignored, and lists them as stored: two
        // that are equal so would make every request on one of them act on the other.
        // Judged once the record is read, by the one lookup that also adds it.
        ap_id_at_ = at;
        ap_id_hash_ = ap_id_index::hash(v.text);
        ap_ids_.prefetch(ap_id_hash_);
    }
    if ((d.checks & CHECK_KNOWN_DOMAIN) != 0) {
        if (!domains_read_)
            named_domains_.push_back({v.number, at, where() + "." + std::string(d.key)});
        else if (find_domain(*out_, v.number) == nullptr)
            return refuse_member(m, at, "no domain " + std::to_string(v.number));
    }
    return true;
}

// The record of the part that the reading fills: an attachment point of a check is read
// into the one that is compared and let go.
void *reader::new_record(record_part part, size_t index, ap_rec **ap) {
    if (part == record_part::domain)
        return &out_->domains.emplace_back();
    if (part == record_part::fault)
        return &out_->faults.emplace_back();
    // Every field of the one compared is written anew by the record's members or their
    // defaults.
    *ap = expect_ != nullptr ? &scratch_ : &out_->aps.emplace_back();
    (*ap)->index = index;
    return *ap;
}

// The members the record left out (seen has a bit for each it gave) take their defaults.
bool reader::store_defaults(record_part part, size_t index, void *record, unsigned seen,
                            const char *begin) {
    const member_range range = ranges_[static_cast<int>(part)];
    const unsigned all = (1u << (range.end - range.first)) - 1;
    for (unsigned left = all & ~seen; left != 0; left &= left - 1) {
        const member_id m = static_cast<member_id>(range.first + std::countr_zero(left));
        if ((members[m].checks & CHECK_REQUIRED) != 0)
            return refuse(begin, "has no " + std::string(members[m].key));
        members[m].store(record, texts_for(part), default_value(m, index));
    }
    return true;
}

bool reader::read_record(record_part part, size_t index, od::value &v) {
    const char *begin = at_of(v);
    od::json_type type;
    od::object obj;
    if (auto e = v.type().get(type))
        return broken(e);
    if (type != od::json_type::object)
        return refuse(begin, "must be an object");
    if (auto e = v.get_object().get(obj))
        return broken(e);
    ap_rec *ap = nullptr;
    void *record = new_record(part, index, &ap);
    unsigned seen = 0;
    member_id m = MEMBER_COUNT;
    const char *end = begin + 1;
    const char *board_at = nullptr;
    for (auto item : obj) {
        if (auto e = item.error())
            return broken(e);
        od::field &f = item.value_unsafe();
        if (!next_member(f, part, &m, &seen))
            return false;
        od::value &value = f.value();
        const std::string_view token = token_of(value);
        if (m == M_BOARD_ID)
            board_at = token.data();
        if (!read_member(part, m, value, token, record))
            return false;
        end = token.data() + token.size();
    }
    const int pending = unique_count_;
    unique_count_ = 0;
    for (int k = 0; k < pending; k++) {
        const pending_unique &u = unique_[k];
        if (!numbers_[u.member].insert(u.value))
            return refuse_member(u.member, u.at, members[u.member].twice);
    }
    if (!store_defaults(part, index, record, seen, begin))
        return false;
    if (ap == nullptr)
        return true;
    while (*end != '}')
        end++;
    if (places_ != nullptr)
        places_->push_back({static_cast<size_t>(begin - text_.data()),
                            static_cast<size_t>(end + 1 - text_.data())});
    return finish_ap(ap, board_at);
}

// An attachment point read whole: a component is no board, and the check compares it.
bool reader::finish_ap(ap_rec *r, const char *board_at) {
    if (r->dynamic && r->is_board)
        return refuse_member(M_BOARD_ID, board_at, "a dynamic component is no board");
    if (expect_ == nullptr) {
        const ap_rec *same = ap_ids_.add(r->index, ap_id_hash_);
        if (same == nullptr)
            return true;
        return refuse_member(M_AP_ID, ap_id_at_,
                             "ap_id used twice, first at attachment_points[" +
                                 std::to_string(same->index) + "] (" + shown_text(same->ap_id) +
                                 ")");
    }
    if (r->index < expect_->aps.size()) {
        const ap_rec &meant = expect_->aps[r->index];
        if (r->dynamic) {
            // A component's domain is that of its board, whatever its own bytes say.
            r->has_domain = meant.has_domain;
            r->domain = meant.domain;
        }
        if (*r == meant)
            return true;
    }
    differs_ = true;
    return refuse(text_.data() + places_->back().begin, "is not the record meant");
}

}  // namespace sim
