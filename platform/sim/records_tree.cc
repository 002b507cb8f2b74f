// SPDX-License-Identifier: Apache-2.0
// The tree reader of the platform file, the judge of every file: the text parsed into a
// document tree, whose members are checked against the member table into records, with
// the problem named where the file is refused; and the writer of changes into that tree.
#include <cstdint>
#include <cstdio>
#include <set>
#include <unordered_set>
#include <vector>

#include "readers.h"
#include "sim_text.h"
#include "splice.h"

namespace sim {

namespace {

struct schema_error {
    std::string text;
};

[[noreturn]] void refuse(const std::string &where, const std::string &what) {
    throw schema_error{where + ": " + what};
}

// A problem of one member of the record at where.
[[noreturn]] void refuse_member(const std::string &where, std::string_view key,
                                const std::string &what) {
    refuse(where + "." + std::string(key), what);
}

// A problem text with the word put in for its %s, byte for byte (a word may hold a NUL).
std::string with_word(const char *format, const std::string &word) {
    std::string_view f(format);
    size_t at = f.find("%s");
    if (at == std::string_view::npos)
        return std::string(f);
    return std::string(f.substr(0, at)) + word + std::string(f.substr(at + 2));
}

// A record's name as a problem shows it: a control character (a NUL, an escape that would
// drive the terminal) as the JSON escape that gives it.
std::string shown_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

// One object or array open in a reading, the keys or elements it has had, and the ap_id it
// gave (for a record's name).
struct json_frame {
    bool array;
    size_t count = 0;
    std::vector<std::string> keys;
    bool ap_id_next = false;
    std::string ap_id;
};

// A reading of the events of a parse, without a tree, that refuses an object giving a key
// twice (a tree would keep one of the two without a word).
class twice_check {
  public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(number_integer_t) { return value(); }
    bool number_unsigned(number_unsigned_t) { return value(); }
    bool number_float(number_float_t, const string_t &) { return value(); }
    bool binary(binary_t &) { return value(); }
    bool string(string_t &text) {
        if (!frames_.empty() && frames_.back().ap_id_next)
            frames_.back().ap_id = text;
        return value();
    }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(string_t &key) {
        json_frame &f = frames_.back();
        f.ap_id_next = key == members[M_AP_ID].key;
        f.keys.push_back(key);
        return true;
    }
    bool end_object() {
        refuse_twice();
        return close();
    }
    bool end_array() { return close(); }
    // The tree's own parse names the problems of syntax.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) {
        return false;
    }

  private:
    bool value() {
        if (!frames_.empty()) {
            frames_.back().ap_id_next = false;
            if (frames_.back().array)
                frames_.back().count++;
        }
        return true;
    }
    bool open(bool array) {
        frames_.push_back({array, 0, {}, false, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return value();
    }
    // Where the innermost object stands, as a problem names it: "the file", a member of
    // the file, an element by its position, a member of that.
    std::string where() const {
        std::string out = frames_.size() == 1 ? "the file" : "";
        for (size_t i = 0; i + 1 < frames_.size(); i++) {
            const json_frame &f = frames_[i];
            if (f.array)
                out += "[" + std::to_string(f.count) + "]";
            else
                out += (i == 0 ? "" : ".") + f.keys.back();
        }
        return out;
    }
    // The first key of the closing object that an earlier one repeats, if any.
    const std::string *repeated() const {
        const std::vector<std::string> &keys = frames_.back().keys;
        if (keys.size() <= 32) {
            for (size_t i = 1; i < keys.size(); i++) {
                for (size_t j = 0; j < i; j++) {
                    if (keys[j] == keys[i])
                        return &keys[i];
                }
            }
            return nullptr;
        }
        std::unordered_set<std::string_view> seen;
        for (const std::string &k : keys) {
            if (!seen.insert(k).second)
                return &k;
        }
        return nullptr;
    }
    // Refuses the closing object if it repeats a key, with the record's name for an
    // attachment point.
    void refuse_twice() const {
        const std::string *key = repeated();
        if (key == nullptr)
            return;
        std::string at = where();
        const json_frame &f = frames_.back();
        if (frames_.size() == 3 && !frames_[0].array &&
            frames_[0].keys.back() == members[M_ATTACHMENT_POINTS].key && !f.ap_id.empty()) {
            at += " (" + shown_name(f.ap_id) + ")";
        }
        // TRANSLATORS: the key of the JSON object, as the platform file spells it.
        refuse(at, text_f(tr("key \"%s\" given twice"), key->c_str()));
    }

    std::vector<json_frame> frames_;
};

void only_known_keys(const json &obj, const std::string &where, record_part part) {
    for (const auto &item : obj.items()) {
        if (find_member(part, item.key()) == MEMBER_COUNT)
            refuse(where, "unknown key \"" + item.key() + "\"");
    }
}

bool is_int32(const json &v) {
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= INT32_MAX;
    if (v.is_number_integer()) {
        int64_t x = v.get<int64_t>();
        return x >= INT32_MIN && x <= INT32_MAX;
    }
    return false;
}

int take_int(const json &v, const std::string &where, std::string_view key) {
    if (!is_int32(v))
        refuse_member(where, key, "must be an integer (32 bits)");
    return v.get<int>();
}

int take_word(const json &v, member_id m, const std::string &where) {
    const std::string &w = v.get_ref<const std::string &>();
    int value = 0;
    if (!word_value(m, w, &value))
        refuse_member(where, members[m].key, with_word(members[m].unknown_word, w));
    return value;
}

// The value of a member the record gives, as the member's kind takes it.
member_value take_value(const json &v, member_id m, const std::string &where) {
    const member &d = members[m];
    member_value out;
    out.present = true;
    switch (d.kind) {
        case member_kind::text:
            if (!v.is_string())
                refuse_member(where, d.key, "must be a text");
            out.text = v.get_ref<const std::string &>();
            break;
        case member_kind::int32:
            out.number = take_int(v, where, d.key);
            break;
        case member_kind::boolean:
            if (!v.is_boolean())
                refuse_member(where, d.key, "must be true or false");
            out.number = v.get<bool>() ? 1 : 0;
            break;
        case member_kind::state:
            if (is_int32(v)) {
                out.number = v.get<int>();
            } else if (v.is_string()) {
                out.number = take_word(v, m, where);
            } else {
                refuse_member(where, d.key, "must be a state word or an integer");
            }
            break;
        case member_kind::flag_or_int:
            out.number = v.is_boolean() ? (v.get<bool>() ? 1 : 0) : take_int(v, where, d.key);
            break;
        case member_kind::word:
            if (!v.is_string())
                refuse_member(where, d.key, "must be a text");
            out.number = take_word(v, m, where);
            break;
        case member_kind::code:
            out.number = v.is_string() ? take_word(v, m, where) : take_int(v, where, d.key);
            break;
        case member_kind::texts:
            if (!v.is_array())
                refuse_member(where, d.key, "must be an array of texts");
            for (const json &t : v) {
                if (!t.is_string())
                    refuse_member(where, d.key, "must be an array of texts");
                out.texts.push_back(t.get<std::string>());
            }
            break;
        case member_kind::version:
        case member_kind::records:
            break;
    }
    return out;
}

// The values given before, for the members that must not repeat one.
struct given_values {
    std::set<int> numbers[MEMBER_COUNT];
    std::set<std::string> texts[MEMBER_COUNT];
};

// Checks a member's value against what the records before it and the file hold.
void check_across(const platform &p, const ap_id_index &ap_ids, given_values *given, member_id m,
                  const member_value &v, const std::string &where, std::string_view array) {
    const member &d = members[m];
    if ((d.checks & CHECK_UNIQUE) != 0) {
        bool first = d.kind == member_kind::text ? given->texts[m].emplace(v.text).second
                                                 : given->numbers[m].insert(v.number).second;
        if (!first)
            refuse_member(where, d.key, d.twice);
    }
    if ((d.checks & CHECK_UNIQUE_ANY_CASE) != 0) {
        // The platform finds records by ap_id with case ignored, and lists them as stored: two
        // that are equal so would make every request on one of them act on the other.
        if (const ap_rec *same = ap_ids.stored_alike(v.text)) {
            refuse_member(where, d.key,
                          std::string(d.key) + " used twice, first at " + std::string(array) + "[" +
                              std::to_string(same->index) + "] (" + shown_name(same->ap_id) + ")");
        }
    }
    if ((d.checks & CHECK_KNOWN_DOMAIN) != 0 && find_domain(p, v.number) == nullptr)
        refuse_member(where, d.key, "no domain " + std::to_string(v.number));
}

// Reads the records of one array member of the file, each member as the table says.
void read_array(const json &root, member_id array, platform *p) {
    const member &a = members[array];
    auto found = root.find(a.key.data());
    if (found == root.end())
        return;
    if (!found->is_array())
        refuse(std::string(a.key), "must be an array");
    const json &arr = *found;
    const record_part part = a.elements;
    const member_range range = members_of(part);
    given_values given;
    ap_id_index ap_ids(part == record_part::attachment_point ? arr.size() : 0);
    for (size_t i = 0; i < arr.size(); i++) {
        std::string where = std::string(a.key) + "[" + std::to_string(i) + "]";
        const json &obj = arr[i];
        if (!obj.is_object())
            refuse(where, "must be an object");
        only_known_keys(obj, where, part);
        domain_rec *domain = part == record_part::domain ? &p->domains.emplace_back() : nullptr;
        ap_rec *ap = part == record_part::attachment_point ? &p->aps.emplace_back() : nullptr;
        fault_rec *fault = part == record_part::fault ? &p->faults.emplace_back() : nullptr;
        if (ap != nullptr)
            ap->index = i;
        for (int k = range.first; k < range.end; k++) {
            const member_id m = static_cast<member_id>(k);
            const member &d = members[m];
            auto it = obj.find(d.key.data());
            bool present =
                it != obj.end() && !((d.checks & CHECK_NULL_IS_ABSENT) != 0 && it->is_null());
            member_value v;
            if (!present) {
                if ((d.checks & CHECK_REQUIRED) != 0)
                    refuse(where, "has no " + std::string(d.key));
                v = default_value(m, i);
            } else {
                if ((d.checks & CHECK_NOT_ON_COMPONENT) != 0 && ap != nullptr && ap->dynamic)
                    refuse_member(where, d.key, "a dynamic component is no board");
                v = take_value(*it, m, where);
                if ((d.checks & CHECK_NOT_EMPTY) != 0 && stored_ap_id(v.text).empty())
                    refuse_member(where, d.key, "must not be empty");
                if ((d.checks & CHECK_NAMES_RECORD) != 0)
                    where += " (" + shown_name(v.text) + ")";
                check_across(*p, ap_ids, &given, m, v, where, a.key);
            }
            if (domain != nullptr)
                store_member(domain, m, v);
            else if (ap != nullptr)
                store_member(ap, &p->texts, m, v);
            else
                store_member(fault, m, v);
        }
        if (ap != nullptr)
            ap_ids.add(ap);
    }
    // A dynamic component belongs to the domain of its base record.
    if (part == record_part::attachment_point)
        settle_component_domains(p, ap_ids);
}

// nlohmann's texts start with "[json.exception.parse_error.101] "; the rest names the place.
std::string parse_problem(const std::exception &e) {
    std::string w = e.what();
    size_t close = w.find("] ");
    if (w.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
        w = w.substr(close + 2);
    return w;
}

}  // namespace

bool parse_json(std::string_view text, json *out, std::string *why) {
    try {
        *out = json::parse(text.begin(), text.end());
        // The tree keeps one of a key given twice: the events of a second reading tell.
        twice_check check;
        json::sax_parse(text.begin(), text.end(), &check);
    } catch (const json::exception &e) {
        // Not only syntax errors: a number too large for a double is out_of_range.
        *why = parse_problem(e);
        return false;
    } catch (const schema_error &e) {
        *why = e.text;
        return false;
    }
    return true;
}

bool parse_platform(std::string_view text, platform *out, std::string *why) {
    return parse_json(text, &out->doc, why) && check_platform(out->doc, out, why);
}

bool check_platform(const json &root, platform *out, std::string *why) {
    try {
        if (!root.is_object())
            refuse("the file", "must hold one JSON object");
        only_known_keys(root, "the file", record_part::file);
        const member_range range = members_of(record_part::file);
        for (int k = range.first; k < range.end; k++) {
            const member &d = members[k];
            const std::string key(d.key);
            if (d.kind == member_kind::records) {
                read_array(root, static_cast<member_id>(k), out);
                continue;
            }
            // The version: the one member of the file that is no array of records.
            auto it = root.find(key);
            if (it == root.end()) {
                if ((d.checks & CHECK_REQUIRED) != 0)
                    refuse(key, "missing");
                continue;
            }
            if (!it->is_number_integer() || it->get<int64_t>() != 1)
                refuse(key, "must be 1");
        }
    } catch (const schema_error &e) {
        *why = e.text;
        return false;
    }
    return true;
}

void edit_tree(json *doc, const std::vector<member_edit> &edits) {
    json &aps = (*doc)[members[M_ATTACHMENT_POINTS].key.data()];
    for (const member_edit &e : edits) {
        json &value = aps[e.record][members[e.member].key.data()];
        const char *word = value_word(e.member, e.number);
        if (e.null)
            value = nullptr;
        else if (word != nullptr)
            value = word;  // a state or word member takes its word
        else
            value = e.number;
    }
}

}  // namespace sim
