// SPDX-License-Identifier: Apache-2.0
// The one reader of the platform file, on the JSON library's forward-only API: the member
// table says which members exist, their kinds and checks; every value is read once, in the
// order of the text, and nothing recurses.
#include "record_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "record_walk.h"
#include "sim_text.h"

namespace sim {

namespace {

// Its index is as large as the text: made anew for each reading, its first touch would cost
// about as much as the reading itself.
std::unique_ptr<od::parser> g_parser;

}  // namespace

od::parser &reading_parser(size_t size) {
    if (g_parser == nullptr)
        g_parser = std::make_unique<od::parser>();
    if (g_parser->capacity() < size) {
        const size_t room = size + size / 16 + 4096;
        if (g_parser->allocate(room < size ? size : room) != simdjson::SUCCESS)
            throw std::bad_alloc();
    }
    return *g_parser;
}

void forget_reading_memory() {
    g_parser.reset();
}

std::string reader::where() const {
    if (array_ == MEMBER_COUNT)
        return member_ == MEMBER_COUNT ? "the file" : std::string(members[member_].key);
    std::string out = std::string(members[array_].key) + "[" + std::to_string(index_) + "]";
    if (named_)
        out += " (" + shown_text(name_) + ")";
    if (member_ != MEMBER_COUNT)
        out += "." + std::string(members[member_].key);
    return out;
}

bool reader::refuse(const char *at, const std::string &what, const std::string *named) {
    size_t line = 1, column = 1;
    for (const char *p = text_.data(); p < at && p < text_.data() + text_.size(); p++) {
        column++;
        if (*p == '\n') {
            line++;
            column = 1;
        }
    }
    problem_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
               (named != nullptr ? *named : where()) + ": " + what;
    return false;
}

reading reader::run(std::string *why) {
    bool ok = read_file();
    if (ok && !differs_)
        ok = check_domains();
    if (!ok) {
        *why = problem_;
        return differs_ ? reading::differs : reading::refused;
    }
    if (expect_ == nullptr)
        settle_component_domains(out_, ap_ids_);
    return reading::taken;
}

bool reader::read_file() {
    // A byte-order mark stays in the text, and the reading begins after it.
    const size_t skip = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    simdjson::padded_string_view view(text_.data() + skip, text_.size() - skip,
                                      text_.size() - skip + padded_text::PADDING);
    // The library's first stage, and its check of the brackets at the start and the end of
    // the text, give no place: it is looked for.
    od::json_type type;
    od::object root;
    error_code e = parser_.iterate(view).get(doc_);
    if (e == simdjson::EMPTY || e == simdjson::CAPACITY || e == simdjson::MEMALLOC)
        return refuse(text_.data() + skip, syntax_problem(e));
    if (e == simdjson::SUCCESS && (e = doc_.type().get(type)) == simdjson::SUCCESS) {
        if (type != od::json_type::object)
            return refuse(text_.data() + skip, "must hold one JSON object");
        e = doc_.get_object().get(root);
    }
    if (e != simdjson::SUCCESS) {
        const size_t at = first_bad_byte(text_.substr(skip), &e);
        return refuse(text_.data() + skip + at, syntax_problem(e));
    }
    unsigned seen = 0;
    member_id m = MEMBER_COUNT;
    bool version = false;
    for (auto item : root) {
        if (auto e = item.error())
            return broken(e);
        od::field &f = item.value_unsafe();
        if (!next_member(f, record_part::file, &m, &seen))
            return false;
        od::value &v = f.value();
        if (members[m].kind == member_kind::records) {
            if (!read_array(m, v))
                return false;
            continue;
        }
        int64_t number = 0;
        const char *at = at_of(v);
        if (v.get_int64().get(number) != simdjson::SUCCESS || number != 1)
            return refuse_member(m, at, "must be 1");
        version = true;
    }
    // Nothing may follow the object: no second text, no NUL and what the NUL would hide.
    const char *after = nullptr;
    if (doc_.current_location().get(after) == simdjson::SUCCESS)
        return refuse(after, syntax_problem(simdjson::TRAILING_CONTENT));
    if (!version)
        return refuse_member(M_VERSION, text_.data() + text_.size(), "missing");
    return true;
}

bool reader::read_array(member_id array, od::value &v) {
    const member &a = members[array];
    const char *at = at_of(v);
    od::json_type type;
    od::array arr;
    if (auto e = v.type().get(type))
        return broken(e);
    if (type != od::json_type::array)
        return refuse_member(array, at, "must be an array");
    if (auto e = v.get_array().get(arr))
        return broken(e);
    if (a.elements == record_part::domain)
        domains_read_ = true;
    size_t index = 0;
    for (auto element : arr) {
        od::value record;
        if (auto e = std::move(element).get(record))
            return broken(e);
        array_ = array;
        index_ = index;
        named_ = false;
        if (!read_record(a.elements, index, record))
            return false;
        index++;
    }
    array_ = MEMBER_COUNT;
    if (expect_ != nullptr && a.elements == record_part::attachment_point &&
        index != expect_->aps.size()) {
        differs_ = true;
        return refuse(at, "holds " + std::to_string(index) + " records, not " +
                              std::to_string(expect_->aps.size()));
    }
    return true;
}

bool reader::other_member(od::field &f, record_part part, member_id *guess, member_id *m,
                          unsigned *seen) {
    const char *first = f.key().raw();
    // Unescaped once only: that uses the key up.
    std::string_view key;
    if (auto e = key_of(f, &key))
        return refuse(first - 1, syntax_problem(e));
    *guess = find_member(part, key);
    if (*guess == MEMBER_COUNT)
        return refuse(first - 1, "unknown key \"" + shown_text(key) + "\"");
    *m = *guess;
    const unsigned bit = 1u << (*m - ranges_[static_cast<int>(part)].first);
    if ((*seen & bit) != 0)
        return refuse(first - 1, text_f(tr("key \"%s\" given twice"), shown_text(key).c_str()));
    *seen |= bit;
    return true;
}

// The domains that records named before the domains were read.
bool reader::check_domains() {
    for (const named_domain &n : named_domains_) {
        if (find_domain(*out_, n.id) == nullptr) {
            // The record, named as it was while it was read.
            return refuse(n.at, "no domain " + std::to_string(n.id), &n.where);
        }
    }
    return true;
}

namespace {

reading read_text(const padded_text &text, platform *out, std::vector<record_span> *places,
                  std::string *why, const platform *expect, bool share) {
    std::vector<record_span> own;
    if (places == nullptr && expect != nullptr)
        places = &own;
    try {
        reader r(text, out, places, expect, share);
        return r.run(why);
    } catch (const std::bad_alloc &) {
        // A file too large for memory is as unusable as a broken one, and is said to be.
        *why = "out of memory while loading";
        return reading::refused;
    }
}

}  // namespace

reading read_platform(const padded_text &text, platform *out, std::vector<record_span> *places,
                      std::string *why, const platform *expect) {
    return read_text(text, out, places, why, expect, false);
}

reading read_platform_sharing(const padded_text &text, platform *out,
                              std::vector<record_span> *places, std::string *why) {
    return read_text(text, out, places, why, nullptr, true);
}

}  // namespace sim
