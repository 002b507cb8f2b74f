// SPDX-License-Identifier: Apache-2.0
// The reader's values of members, as the member table's kinds and checks take them.
#include <cstdint>

#include "record_walk.h"
#include "sim_text.h"

namespace sim {

// Turns the JSON value of one member into a member_value, as its entry in the member table says,
// and stores it in the record. read_member leads: take_value picks a path by kind, through
// take_int, take_word, take_text or take_texts, then check_across compares the value with what was
// read before. Storing comes last, so a refused value never reaches the record. The reader keeps
// the values seen and the domains named from one call to the next.
bool reader::read_member(record_part part, member_id m, od::value &v, std::string_view token,
                         void *record) {
    const member &d = members[m];
    const char *at = token.data();
    member_value value;
    bool null = false;
    if ((d.checks & CHECK_NULL_IS_ABSENT) != 0 && *at == 'n') {
        if (auto e = v.is_null().get(null))
            return broken(e);
    }
    // A null skips the checks below too, so it is neither refused as empty nor counted as a
    // duplicate.
    if (null) {
        value = default_value(m, 0);
    } else {
        if (!take_value(m, v, token, &value))
            return false;
        if ((d.checks & CHECK_NOT_EMPTY) != 0 && stored_ap_id(value.text).empty())
            return refuse_member(m, at, "must not be empty");
        // From here on where() adds the name to the index, as in [3] (name); problems in members
        // before it show the index alone.
        if ((d.checks & CHECK_NAMES_RECORD) != 0)
            named_ = true, name_ = value.text;
        if (!check_across(m, value, at))
            return false;
    }
    // The attachment points of a check are let go one by one, and so are their texts.
    d.store(record, texts_for(part), value);
    return true;
}

// Reads 64 bits first, so that 2147483648 arrives whole and is refused by the range test instead
// of being cut by the cast. A fraction such as 1.5 already fails in the library's call.
bool reader::take_int(member_id m, od::value &v, const char *at, int *out) {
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

// The token must be a text with both its quotes, so callers check the type first: "ab" has size 4,
// and substr(1, 2) leaves ab.
bool reader::take_text(od::value &v, std::string_view token, std::string_view *out) {
    *out = token.substr(1, token.size() - 2);
    // Without an escape *out stays a view of the file's text; with one it becomes the unescaped
    // text, and a broken escape is refused here.
    const error_code e = escaped(*out) ? v.get_string().get(*out) : v.get_raw_json_string().error();
    return e == simdjson::SUCCESS || refuse(token.data(), syntax_problem(e));
}

bool reader::take_value(member_id m, od::value &v, std::string_view token, member_value *out) {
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
                // type() goes by the first byte alone, so a misspelt trux gets this far and fails
                // here.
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
        // read_file takes the version itself and passes arrays of records to read_array.
        case member_kind::version:
        case member_kind::records:
            break;
    }
    return true;
}

bool reader::take_texts(member_id m, od::value &v, member_value *out) {
    const char *at = at_of(v);
    texts_read_.clear();
    // The list belongs to the reader and the next call clears it, so the value must be stored
    // before another member of this kind is read.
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

bool reader::check_across(member_id m, const member_value &v, const char *at) {
    const member &d = members[m];
    if ((d.checks & (CHECK_UNIQUE | CHECK_UNIQUE_ANY_CASE | CHECK_KNOWN_DOMAIN)) == 0)
        return true;
    if (expect_ != nullptr && d.part == record_part::attachment_point)
        return true;  // the records are compared with those already checked
    if ((d.checks & CHECK_UNIQUE) != 0) {
        // The sets are kept per member, so equal values of two different members do not clash.
        // Kinds other than text compare by number.
        bool first = d.kind == member_kind::text ? texts_[m].emplace(v.text).second
                                                 : numbers_[m].insert(v.number).second;
        if (!first)
            return refuse_member(m, at, d.twice);
    }
    if ((d.checks & CHECK_UNIQUE_ANY_CASE) != 0) {
        // The platform finds records by ap_id with case ignored, and lists them as stored: two
        // that are equal so would make every request on one of them act on the other.
        // Judged once the record is read, by the one lookup that also adds it.
        ap_id_at_ = at;
        // The hash is kept for that later lookup, and the prefetch lets its slot load while
        // reading goes on.
        ap_id_hash_ = ap_id_index::hash(v.text);
        ap_ids_.prefetch(ap_id_hash_);
    }
    if ((d.checks & CHECK_KNOWN_DOMAIN) != 0) {
        // Before the domains array is reached, the number waits for check_domains. where() changes
        // with the record being read, so its answer is saved now.
        if (!domains_read_)
            named_domains_.push_back({v.number, at, where() + "." + std::string(d.key)});
        else if (find_domain(*out_, v.number) == nullptr)
            return refuse_member(m, at, "no domain " + std::to_string(v.number));
    }
    return true;
}

}  // namespace sim
