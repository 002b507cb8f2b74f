// SPDX-License-Identifier: Apache-2.0
// The walk of the reader through a platform text, for its two sources: the file and its
// arrays (record_reader.cc), and the records and the values of their members
// (record_values.cc).
#ifndef TOLVANE_SIM_RECORD_WALK_H
#define TOLVANE_SIM_RECORD_WALK_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "json_syntax.h"
#include "record_reader.h"
#include "sim_text.h"

namespace sim {

// The integers a reading has met, in one table of its own: for a member whose values must not
// repeat, met once a record. Four bytes a slot keep it near the cache.
class int_set {
  public:
    // Whether the value is new; it is kept.
    bool insert(int value) {
        if (value == empty) {
            const bool first = !has_empty_;
            has_empty_ = true;
            return first;
        }
        if (2 * (count_ + 1) > slots_.size())
            grow();
        size_t i = place(value);
        for (; slots_[i] != empty; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == value)
                return false;
        }
        slots_[i] = value;
        count_++;
        return true;
    }
    void reserve(size_t count) {
        while (2 * count > slots_.size())
            grow();
    }
    // Its place for the value brought near ahead of the insert: the values spread over it.
    void prefetch(int value) const {
        if (!slots_.empty())
            bring_near(slots_.data() + place(value));
    }

  private:
    static constexpr int empty = INT32_MIN;
    // The top bits of the value times the golden ratio: values near each other spread.
    size_t place(int value) const {
        return (static_cast<uint32_t>(value) * 0x9E3779B9u) >> (32 - bits_);
    }
    void grow() {
        std::vector<int, large_allocator<int>> old(size_t{1} << ++bits_, empty);
        old.swap(slots_);
        for (int v : old) {
            if (v == empty)
                continue;
            size_t i = place(v);
            while (slots_[i] != empty)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = v;
        }
    }
    std::vector<int, large_allocator<int>> slots_;
    int bits_ = 5;
    size_t count_ = 0;
    bool has_empty_ = false;
};

// The library's parser of every reading of the run, with room for a text of size bytes and
// some more, so that the change's new text, read after the old one, needs no room of its own.
od::parser &reading_parser(size_t size);

// A member's value as its kind takes it; a problem names the member.
class reader {
  public:
    reader(const padded_text &text, platform *out, std::vector<record_span> *places,
           const platform *expect, bool share)
        : text_(text.view()),
          out_(out),
          places_(places),
          expect_(expect),
          parser_(reading_parser(text.size())) {
        std::fill(std::begin(next_), std::end(next_), MEMBER_COUNT);
        for (int k = 0; k < MEMBER_COUNT; k++)
            keys_[k] = key_bytes(members[k].key);
        if (share)
            out_->texts.share(text_);
        if (expect_ == nullptr) {
            numbers_[M_BOARD_ID].reserve(text_.size() / 256);
            // Room for records of a hundred bytes or more, so that they seldom move.
            out_->aps.reserve(text_.size() / 100);
        }
        // A check knows how many records it reads.
        if (places_ != nullptr)
            places_->reserve(expect_ != nullptr ? expect_->aps.size() : text_.size() / 100);
    }
    reading run(std::string *why);

  private:
    bool read_file();
    bool read_array(member_id array, od::value &v);
    bool next_member(od::field &f, record_part part, member_id *m, unsigned *seen);
    bool other_member(od::field &f, record_part part, member_id *guess, member_id *m,
                      unsigned *seen);
    bool read_record(record_part part, size_t index, od::value &v);
    void *new_record(record_part part, size_t index, ap_rec **ap);
    bool store_defaults(record_part part, size_t index, void *record, unsigned seen,
                        const char *begin);
    // The token is the value's, without the blanks after it.
    [[gnu::always_inline]] inline bool read_member(record_part part, member_id m, od::value &v,
                                                   std::string_view token, void *record);
    [[gnu::always_inline]] inline bool take_value(member_id m, od::value &v, std::string_view token,
                                                  member_value *out);
    [[gnu::always_inline]] inline bool take_int(member_id m, od::value &v, const char *at,
                                                int *out);
    bool take_word(member_id m, od::value &v, std::string_view token, int *out);
    [[gnu::always_inline]] inline bool take_text(od::value &v, std::string_view token,
                                                 std::string_view *out);
    bool take_texts(member_id m, od::value &v, member_value *out);
    text_store *texts_for(record_part part) {
        return part == record_part::attachment_point && expect_ != nullptr ? &scratch_texts_
                                                                           : &out_->texts;
    }
    [[gnu::always_inline]] inline bool check_across(member_id m, const member_value &v,
                                                    const char *at);
    bool finish_ap(ap_rec *r, const char *board_at);
    bool check_domains();

    bool refuse(const char *at, const std::string &what, const std::string *named = nullptr);
    bool refuse_member(member_id m, const char *at, const std::string &what) {
        member_ = m;
        return refuse(at, what);
    }
    std::string where() const;
    bool broken(error_code e) {
        const char *at = nullptr;
        if (doc_.current_location().get(at) != simdjson::SUCCESS)
            at = text_.data() + text_.size();
        if (at >= text_.data() + text_.size())
            e = simdjson::INCOMPLETE_ARRAY_OR_OBJECT;
        return refuse(at, syntax_problem(e));
    }
    const char *at_of(od::value &v) { return v.raw_json_token().data(); }

    std::string_view text_;
    platform *out_;
    std::vector<record_span> *places_;
    const platform *expect_;
    od::parser &parser_;
    od::document doc_;
    // Where the reading is, named only for a problem: the array and the record's position in
    // it (array_ MEMBER_COUNT: the file), its ap_id once read, and the member at fault.
    member_id array_ = MEMBER_COUNT;
    size_t index_ = 0;
    bool named_ = false;
    std::string_view name_;
    member_id member_ = MEMBER_COUNT;
    std::string problem_;
    bool differs_ = false;
    bool domains_read_ = false;
    // What must not repeat, and the domains records name before the domains are read.
    // Sized for records of a few hundred bytes; it grows for smaller ones.
    ap_id_index ap_ids_{&out_->aps, expect_ != nullptr ? 0 : text_.size() / 256};
    const char *ap_id_at_ = nullptr;
    // The values of the record read that must not repeat, judged once it is read (a part has
    // one or two such members).
    struct pending_unique {
        member_id member;
        int value;
        const char *at;
    };
    pending_unique unique_[MEMBER_COUNT];
    int unique_count_ = 0;
    size_t ap_id_hash_ = 0;
    int_set numbers_[MEMBER_COUNT];
    std::unordered_set<std::string> texts_[MEMBER_COUNT];
    struct named_domain {
        int id;
        const char *at;
        std::string where;
    };
    std::vector<named_domain> named_domains_;
    // The texts of the last array of texts read, until they are stored.
    std::vector<std::string> texts_read_;
    // The attachment point being read where each is compared and let go.
    ap_rec scratch_;
    text_store scratch_texts_{true};
    // The members of each part, and the guesses of member_of.
    member_range ranges_[4] = {members_of(record_part::file), members_of(record_part::domain),
                               members_of(record_part::attachment_point),
                               members_of(record_part::fault)};
    member_id first_guess_[4] = {MEMBER_COUNT, MEMBER_COUNT, MEMBER_COUNT, MEMBER_COUNT};
    member_id next_[MEMBER_COUNT];
    key_bytes keys_[MEMBER_COUNT];
};

// The member that the key of a field of an object of the part names (*m, the one before on
// the way in); a key that is unknown, or that *seen (a bit per member of the part) has had
// before, is refused. Records mostly give their members in one order, so the member that
// followed the one before last time is tried first, on the key's bytes as written; any other
// key, and every refusal, is other_member's.
inline bool reader::next_member(od::field &f, record_part part, member_id *m, unsigned *seen) {
    const char *first = f.key().raw();
    member_id &guess = *m == MEMBER_COUNT ? first_guess_[static_cast<int>(part)] : next_[*m];
    if (guess != MEMBER_COUNT && members[guess].part == part && keys_[guess].written_at(first)) {
        const unsigned bit = 1u << (guess - ranges_[static_cast<int>(part)].first);
        if ((*seen & bit) == 0) {
            *seen |= bit;
            *m = guess;
            return true;
        }
    }
    return other_member(f, part, &guess, m, seen);
}

}  // namespace sim

#endif
