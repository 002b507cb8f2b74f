// SPDX-License-Identifier: Apache-2.0
// The one scanner of an attachment point's record, and the checks across records.
//
// A record is a flat object of scalars, so it is scanned in the file's own memory, the runs
// of plain bytes a word at a time: keys found through the member table (or guessed from the
// records before), each value taken as its member's kind says, texts checked to be UTF-8. Whatever
// the tree reader might judge otherwise (an escape of a code point, a number with a fraction, a key
// given twice, anything broken) ends the scan, and the file is left to the tree reader.
#include "record_scan.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace sim {

namespace {

// The members of an attachment point stand together in the table, from the ap_id on.
constexpr int first_ap_member = M_AP_ID;
constexpr int end_ap_member = M_FAULT_CALL;

unsigned bit(member_id m) {
    return 1u << (m - first_ap_member);
}

// The keys of an attachment point's members, filled from the table once: the member of a
// key by the key's length and first byte, which tell the members apart; each key's bytes,
// to check a key found; and each key as it stands before its value, quoted and with its
// colon, to check a guess of the key (size 0: too long to guess).
struct key_table {
    static constexpr size_t longest = 15;
    member_id by[longest + 1][128];
    word_pair bare[MEMBER_COUNT] = {};
    word_pair quoted[MEMBER_COUNT + 1] = {};
    size_t quoted_size[MEMBER_COUNT + 1] = {};
    key_table() {
        for (auto &row : by) {
            for (member_id &m : row)
                m = MEMBER_COUNT;
        }
        for (int k = first_ap_member; k < end_ap_member; k++) {
            const std::string_view key = members[k].key;
            by[key.size()][static_cast<unsigned char>(key[0])] = static_cast<member_id>(k);
            char bytes[32] = {};
            key.copy(bytes, key.size());
            bare[k] = load_pair(bytes);
            const std::string as_given = '"' + std::string(key) + "\":";
            if (as_given.size() <= 16) {
                as_given.copy(bytes, as_given.size());
                quoted[k] = load_pair(bytes);
                quoted_size[k] = as_given.size();
            }
        }
    }
    // The member of the key of n bytes at p; the bytes up to p + 16 are read.
    member_id find(const char *p, size_t n) const {
        if (n == 0 || n > longest || static_cast<unsigned char>(p[0]) >= 128)
            return MEMBER_COUNT;
        // Compared as two words: the keys are short, and a loop over their bytes costs more.
        const member_id m = by[n][static_cast<unsigned char>(p[0])];
        if (m == MEMBER_COUNT || (load_pair(p) & first_bytes_mask(n)) != bare[m])
            return MEMBER_COUNT;
        return m;
    }
    // Whether the bytes at p are the key of m (MEMBER_COUNT: none) as given before its
    // value; the bytes up to p + 16 are read.
    bool given_at(const char *p, member_id m) const {
        const size_t n = quoted_size[m];
        return n != 0 && (load_pair(p) & first_bytes_mask(n)) == quoted[m];
    }
};

// Made before any reading, so that a lookup never asks whether it has been made yet.
const key_table the_keys;

// A cursor over bytes that end in a NUL byte, which more (when given) may read on past.
class scanner {
  public:
    scanner(const char *p, const more_bytes *more) : p_(p), more_(more) {}
    const char *at() const { return p_; }

    unsigned char peek() {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == 0 && more_ != nullptr) {
            more_->read_past(more_->source, p_);
            c = static_cast<unsigned char>(*p_);
        }
        return c;
    }
    void skip_blanks() {
        while (is_json_blank(peek()))
            p_++;
    }
    bool take(char c) {
        if (peek() != static_cast<unsigned char>(c))
            return false;
        p_++;
        return true;
    }
    bool literal(std::string_view word) {
        for (char c : word) {
            if (!take(c))
                return false;
        }
        return true;
    }
    // Past the key of m and its colon, where the bytes here are those as given.
    bool take_key(member_id m) {
        if (!the_keys.given_at(p_, m))
            return false;
        p_ += the_keys.quoted_size[m];
        return true;
    }
    member_id key();
    bool text(std::string_view *out);
    bool number(int *out);

  private:
    bool decode(std::string_view raw, std::string_view *out);

    const char *p_;
    const more_bytes *more_;
    std::string decoded_;  // the last text that had escapes, as it reads
};

// A key without escapes (none of the table's has any), and its member or MEMBER_COUNT.
member_id scanner::key() {
    if (!take('"'))
        return MEMBER_COUNT;
    const char *start = p_;
    bool wide = false;
    for (;;) {
        p_ = skip_plain(p_, &wide);
        const unsigned char c = peek();  // at a NUL, reads on
        if (c == '"')
            break;
        if (c == '\\' || c < 0x20)
            return MEMBER_COUNT;
    }
    const size_t n = static_cast<size_t>(p_ - start);
    p_++;
    return the_keys.find(start, n);
}

// A JSON text as the tree reader gives it: control characters refused, the escapes but a
// code point's decoded, UTF-8 checked. The view lasts until the next text.
bool scanner::text(std::string_view *out) {
    if (!take('"'))
        return false;
    const char *start = p_;
    bool wide = false, escaped = false;
    for (;;) {
        p_ = skip_plain(p_, &wide);
        unsigned char c = peek();  // at a NUL, reads on
        if (c == '"')
            break;
        if (c == '\\') {
            escaped = true;
            p_++;
            c = peek();
            if (c == 0 || std::strchr("\"\\/bfnrt", c) == nullptr)
                return false;  // a code point's escape is the tree reader's
            p_++;
        } else if (c < 0x20) {
            return false;  // a NUL at the end of the input too
        }
    }
    std::string_view raw(start, static_cast<size_t>(p_ - start));
    p_++;
    if (wide && !simdjson::validate_utf8(raw.data(), raw.size()))
        return false;
    if (!escaped) {
        *out = raw;
        return true;
    }
    return decode(raw, out);
}

bool scanner::decode(std::string_view raw, std::string_view *out) {
    decoded_.clear();
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '\\') {
            switch (raw[++i]) {
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    c = raw[i];  // " \ /
                    break;
            }
        }
        decoded_ += c;
    }
    *out = decoded_;
    return true;
}

// A JSON number that is an integer of 32 bits; a fraction or an exponent is the tree
// reader's to judge.
bool scanner::number(int *out) {
    const bool negative = take('-');
    unsigned char c = peek();
    if (c < '0' || c > '9')
        return false;
    long long v = 0;
    if (c == '0') {
        p_++;
        c = peek();
    } else {
        // A digit is never the NUL at which the bytes read on: the digits are taken as they
        // lie, and only the byte after them is peeked at.
        int digits = 0;
        do {
            const char *q = p_;
            for (; *q >= '0' && *q <= '9'; q++) {
                if (++digits > 10)
                    return false;
                v = v * 10 + (*q - '0');
            }
            p_ = q;
            c = peek();
        } while (c >= '0' && c <= '9');
    }
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E')
        return false;
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// One of the member's words, as a JSON text.
bool take_word(scanner &s, member_id m, int *out) {
    std::string_view w;
    return s.text(&w) && word_value(m, w, out);
}

bool take_boolean(scanner &s, int *out) {
    if (s.peek() == 't' && s.literal("true")) {
        *out = 1;
        return true;
    }
    *out = 0;
    return s.literal("false");
}

// A value of the member's kind into *out; false for anything the tree reader must judge.
bool value_of_kind(scanner &s, member_id m, member_value *out) {
    const member &d = members[m];
    const unsigned char c = s.peek();
    switch (d.kind) {
        case member_kind::text:
            return s.text(&out->text) &&
                   !((d.checks & CHECK_NOT_EMPTY) != 0 && stored_ap_id(out->text).empty());
        case member_kind::int32:
            return s.number(&out->number);
        case member_kind::boolean:
            return take_boolean(s, &out->number);
        case member_kind::state:
            return c == '"' ? take_word(s, m, &out->number) : s.number(&out->number);
        case member_kind::flag_or_int:
            return c == 't' || c == 'f' ? take_boolean(s, &out->number) : s.number(&out->number);
        case member_kind::word:
            return take_word(s, m, &out->number);
        default:
            return false;  // no kind of an attachment point's member
    }
}

// The members the record left out take their defaults; the checks that need all of them.
bool finish(ap_rec *r, text_store *texts, unsigned seen, unsigned present) {
    for (int k = first_ap_member; k < end_ap_member; k++) {
        const member_id m = static_cast<member_id>(k);
        const unsigned checks = members[m].checks;
        if ((seen & bit(m)) == 0) {
            if ((checks & CHECK_REQUIRED) != 0)
                return false;
            store_member(r, texts, m, default_value(m, r->index));
        } else if ((checks & CHECK_NOT_ON_COMPONENT) != 0 && (present & bit(m)) != 0 &&
                   r->dynamic) {
            return false;
        }
    }
    return true;
}

// One member's value, stored into the record: null for a member that takes it as left out.
bool take_member(scanner &s, member_id m, ap_rec *r, text_store *texts, unsigned *present) {
    if ((members[m].checks & CHECK_NULL_IS_ABSENT) != 0 && s.peek() == 'n') {
        if (!s.literal("null"))
            return false;
        store_member(r, texts, m, default_value(m, r->index));
        return true;
    }
    member_value v;
    v.present = true;
    if (!value_of_kind(s, m, &v))
        return false;
    *present |= bit(m);
    store_member(r, texts, m, v);
    return true;
}

}  // namespace

const char *scan_ap_record(const char *p, const more_bytes *more, key_order *order, ap_rec *r,
                           text_store *texts, std::vector<member_span> *spans) {
    scanner s(p, more);
    if (!s.take('{'))
        return nullptr;
    unsigned seen = 0, present = 0;
    member_id last = MEMBER_COUNT;
    do {
        s.skip_blanks();
        const char *key = s.at();
        // The guess, where it holds, takes the bytes the key and the colon would be read from.
        member_id m = order->after[last];
        if (!s.take_key(m)) {
            m = s.key();
            if (m == MEMBER_COUNT)
                return nullptr;
            s.skip_blanks();
            if (!s.take(':'))
                return nullptr;
            order->after[last] = m;
        }
        if ((seen & bit(m)) != 0)
            return nullptr;
        seen |= bit(m);
        last = m;
        s.skip_blanks();
        const char *value = s.at();
        if (!take_member(s, m, r, texts, &present))
            return nullptr;
        if (spans != nullptr) {
            spans->push_back({m, static_cast<size_t>(key - p), static_cast<size_t>(value - p),
                              static_cast<size_t>(s.at() - p)});
        }
        s.skip_blanks();
    } while (s.take(','));
    if (!s.take('}') || !finish(r, texts, seen, present))
        return nullptr;
    return s.at();
}

bool scan_record(std::string_view record, size_t index, ap_rec *r, text_store *texts,
                 std::vector<member_span> *spans) noexcept {
    try {
        if (spans != nullptr)
            spans->clear();
        // The copy ends in the NUL byte that ends the scan, and the padding the scan may read.
        std::string bytes(record);
        bytes.append(scan_padding, '\0');
        r->index = index;
        key_order order;
        const char *end = scan_ap_record(bytes.c_str(), nullptr, &order, r, texts, spans);
        return end == bytes.c_str() + record.size();
    } catch (...) {
        return false;
    }
}

bool cross_checks(platform *p) {
    std::vector<int> domains;
    for (const domain_rec &d : p->domains)
        domains.push_back(d.id);
    std::sort(domains.begin(), domains.end());
    // The members that a check spans records for, each with the values seen so far; one pass
    // over the records serves them all, since each pass over a large file's records costs
    // more in memory traffic than the checks themselves.
    struct checked {
        const member *d;
        std::vector<int> numbers;
        std::unordered_set<std::string_view> texts;
    };
    std::vector<checked> spans;
    bool any_case = false;
    for (int k = first_ap_member; k < end_ap_member; k++) {
        const member &d = members[k];
        // The only member unique with case ignored is the ap_id, which the index is of.
        any_case = any_case || (d.checks & CHECK_UNIQUE_ANY_CASE) != 0;
        if ((d.checks & (CHECK_UNIQUE | CHECK_KNOWN_DOMAIN)) != 0)
            spans.push_back({&d, {}, {}});
    }
    for (checked &c : spans) {
        if ((c.d->checks & CHECK_UNIQUE) != 0 && c.d->kind != member_kind::text)
            c.numbers.reserve(p->aps.size());
    }
    ap_id_index by_ap_id(p->aps.size());
    for (const ap_rec &r : p->aps) {
        if (any_case && by_ap_id.add(&r) != nullptr)
            return false;
        for (checked &c : spans) {
            const member_value v = c.d->load(&r);
            if (!v.present)
                continue;
            if ((c.d->checks & CHECK_KNOWN_DOMAIN) != 0 &&
                !std::binary_search(domains.begin(), domains.end(), v.number)) {
                return false;
            }
            if ((c.d->checks & CHECK_UNIQUE) == 0)
                continue;
            if (c.d->kind != member_kind::text)
                c.numbers.push_back(v.number);
            else if (!c.texts.insert(v.text).second)
                return false;
        }
    }
    for (checked &c : spans) {
        std::sort(c.numbers.begin(), c.numbers.end());
        if (std::adjacent_find(c.numbers.begin(), c.numbers.end()) != c.numbers.end())
            return false;
    }
    settle_component_domains(p, by_ap_id);
    return true;
}

}  // namespace sim
