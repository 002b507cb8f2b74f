// SPDX-License-Identifier: Apache-2.0
// The records of the platform (domains, attachment points, faults) and the one table of the
// platform file's members that the reader and the writer walk.
#ifndef TOLVANE_SIM_RECORDS_H
#define TOLVANE_SIM_RECORDS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "padded_text.h"

namespace sim {

// --- the member table ---

// Where a member stands: in the file's outer object, or in a record of one of its arrays.
enum class record_part { file, domain, attachment_point, fault };

// What a member's value is in the file.
enum class member_kind {
    version,      // the integer 1
    records,      // an array of records of the member's element part
    text,         // a JSON string
    int32,        // an integer that fits 32 bits
    boolean,      // true or false
    state,        // one of the member's words, or an int32 stored as it is
    flag_or_int,  // true or false (stored as 1 or 0), or an int32
    word,         // one of the member's words, as a JSON string
    code,         // the name of a code (one of the member's words), or an int32
    texts,        // an array of JSON strings
};

// What a member must be beyond its kind; bits of member::checks.
enum : unsigned {
    CHECK_REQUIRED = 1u << 0,          // a record without it is refused
    CHECK_NOT_EMPTY = 1u << 1,         // an ap_id that must hold something before any NUL
    CHECK_NULL_IS_ABSENT = 1u << 2,    // null is taken as the member left out
    CHECK_UNIQUE = 1u << 3,            // no two records of the part have the same value
    CHECK_UNIQUE_ANY_CASE = 1u << 4,   // likewise, with ASCII case ignored
    CHECK_KNOWN_DOMAIN = 1u << 5,      // the id of a domain of the file
    CHECK_NOT_ON_COMPONENT = 1u << 6,  // a record whose ap_id holds "::" has none
    CHECK_DEFAULT_POSITION = 1u << 7,  // left out, it is the record's position in its array
    CHECK_NAMES_RECORD = 1u << 8,      // the record's name, given with each later problem
};

// A word a member may be given as, and the value it stands for.
struct state_word {
    const char *word;
    int value;
};

// A member's value as the reader takes it: left out (present false), or the number, text or
// texts of its kind.
// A value is read for every member of every record, so it owns nothing: texts point into the
// reading, or into the record they are loaded from.
struct member_value {
    bool present = false;
    int number = 0;
    std::string_view text;
    const std::vector<std::string> *texts = nullptr;
};

class text_store;
// Keeps a value in the member's field of a record of its part, and reads it back.
using store_routine = void(void *record, text_store *texts, const member_value &v);
using load_routine = member_value(const void *record);

struct member {
    record_part part;
    std::string_view key;  // a literal, so also a C text
    member_kind kind;
    int default_value = 0;  // of a member left out (a text's default is empty)
    unsigned checks = 0;
    const state_word *words = nullptr;         // state, word and code kinds; ends with a null word
    const char *unknown_word = nullptr;        // the problem of a word not among them; %s: the word
    const char *twice = nullptr;               // the problem of a CHECK_UNIQUE value given before
    record_part elements = record_part::file;  // records kind: the part of its records
    store_routine *store = nullptr;            // the members of records
    load_routine *load = nullptr;
};

// Every member, the members of a part together.
enum member_id {
    M_VERSION,
    M_DOMAINS,
    M_ATTACHMENT_POINTS,
    M_FAULTS,
    M_DOMAIN_ID,
    M_DOMAIN_TAG,
    M_DOMAIN_STATE,
    M_DOMAIN_PERMITTED,
    M_AP_ID,
    M_PHYS_ID,
    M_CLASS,
    M_TYPE,
    M_INFO,
    M_R_STATE,
    M_O_STATE,
    M_CONDITION,
    M_BUSY,
    M_STATUS_TIME,
    M_SORT_ORDER,
    M_DOMAIN,
    M_BOARD_ID,
    M_BLACKLISTED,
    M_POWER,
    M_FAULT_CALL,
    M_FAULT_AP_ID,
    M_FAULT_STATUS,
    M_FAULT_DETAIL,
    M_FAULT_MESSAGES,
    MEMBER_COUNT
};

extern const member members[MEMBER_COUNT];

// The members of a part: [first, end).
struct member_range {
    int first;
    int end;
};
member_range members_of(record_part part);
// The member of the part with exactly that key, or MEMBER_COUNT.
member_id find_member(record_part part, std::string_view key);
// The value of one of a member's words; false when it has no such word.
bool word_value(member_id m, std::string_view word, int *value);
// The word of a member's value, or null when no word stands for it.
const char *value_word(member_id m, int value);
// The word of a state as a message gives it; "unknown" for an int that no word stands for.
const char *state_text(member_id m, int value);

// The value of a member left out of the record at position.
member_value default_value(member_id m, size_t position);

// The outside calls a fault may name, which are also the names their trace lines give.
enum class outside_call {
    rconfig_list_ext,
    rconfig_change_state,
    rconfig_private_func,
    rconfig_test,
    rconfig_help,
    rconfig_ap_id_cmp,
    drcmd_check_domain_permission,
    drcmd_find_non_blacklisted_boards,
    drcmd_find_board_ids,
    drcmd_check_domain_assign,
    drcmd_check_domain_unassign,
    drcmd_check_domain_activity,
    DomainID,
    get_domain_state,
};
const char *call_name(outside_call call);

// --- the records ---

// Whether s is a view of bytes of text (an empty one is of none).
inline bool viewed_in(std::string_view text, std::string_view s) {
    return !s.empty() && s.data() >= text.data() &&
           s.data() + s.size() <= text.data() + text.size();
}

// The texts of the records, each kept once in blocks that never move: a record holds views
// of them, sized by the texts themselves.
class text_store {
  public:
    // A store that borrows hands back the texts it is given: for a record compared and let
    // go while the texts it was read from stand.
    explicit text_store(bool borrow = false) : borrow_(borrow) {}
    std::string_view keep(std::string_view s);
    // A text inside shared is kept as the view it is: the platform's texts are views of the
    // file's bytes, which it keeps for the run, but for those a reading unescaped.
    void share(std::string_view shared) { shared_ = shared; }
    std::string_view shared() const { return shared_; }
    bool is_shared(std::string_view s) const { return viewed_in(shared_, s); }
    // Kept in the store's own blocks, shared or not.
    std::string_view keep_own(std::string_view s);

  private:
    struct release {
        void operator()(char *p) const { std::free(p); }
    };
    bool borrow_;
    std::string_view shared_;
    std::vector<std::unique_ptr<char, release>> blocks_;
    size_t used_ = 0;  // of the last block
    size_t room_ = 0;
};

// The values are those the readers store from the member table, defaults included.
struct domain_rec {
    int id = 0;
    std::string tag;
    bool has_tag = false;
    int state = 0;
    bool permitted = false;
    bool operator==(const domain_rec &) const = default;
};

struct ap_rec {
    size_t index = 0;  // position in attachment_points[], for writing changes back
    std::string ap_id;
    // Kept in the platform's text store; never a null pointer, which memcpy may not take.
    std::string_view phys_id = "", ap_class = "", type = "", info = "";
    std::string_view base = "";  // ap_id before the first "::", likewise
    int r_state = 0, o_state = 0, condition = 0, busy = 0, status_time = 0, sort_order = 0;
    int domain = 0;  // owning domain; for a dynamic record, that of its base record
    int board_id = 0;
    bool dynamic = false;  // ap_id holds "::"
    bool has_domain = false, is_board = false, blacklisted = false, power_on = false;
    bool operator==(const ap_rec &) const = default;
};

// The fields of an attachment point that view texts of the platform's store.
inline constexpr std::string_view ap_rec::*ap_texts[] = {&ap_rec::phys_id, &ap_rec::ap_class,
                                                         &ap_rec::type, &ap_rec::info};

struct fault_rec {
    int call = 0;  // an outside_call
    bool has_ap_id = false;
    std::string ap_id;
    int status = 0;
    bool has_detail = false;
    std::string detail;
    std::vector<std::string> messages;
    bool operator==(const fault_rec &) const = default;
};

// As large as the file, so on large pages; a record may move while the records are read.
using ap_records = std::vector<ap_rec, large_allocator<ap_rec>>;

struct platform {
    text_store texts;
    std::vector<domain_rec> domains;
    ap_records aps;
    std::vector<fault_rec> faults;
};

// One member of an attachment point set to a new value by a change.
struct member_edit {
    size_t record;  // the attachment point's position
    member_id member;
    bool null;  // the member given as null (a CHECK_NULL_IS_ABSENT member taken away)
    int number;
};
// Writes the edits into the records; a board's components take its domain.
void apply_edits(platform *p, const std::vector<member_edit> &edits);

// An ap_id as a record of the list request stores it: up to a NUL, cut to its field.
std::string_view stored_ap_id(std::string_view ap_id);

// The records by ap_id under the platform's case rule, in one table sized at the start; it
// keeps their positions, so that the records may move while it is filled.
class ap_id_index {
  public:
    ap_id_index(const ap_records *records, size_t expected);
    // The hash of an ap_id under the case rule, and the table's room for it brought near
    // ahead of its use: the table is too large for the cache, and each use is at random.
    static size_t hash(std::string_view ap_id);
    void prefetch(size_t hash) const { bring_near(slots_.data() + (hash & mask_)); }
    // Adds the record at that position, whose ap_id has that hash; returns the one already
    // there whose ap_id is alike once stored, else null (the rule of CHECK_UNIQUE_ANY_CASE).
    const ap_rec *add(size_t position, size_t hash);
    // The record of exactly this ap_id (of that hash), with case ignored.
    const ap_rec *find(std::string_view ap_id, size_t hash) const;
    const ap_rec *find(std::string_view ap_id) const { return find(ap_id, hash(ap_id)); }

  private:
    static constexpr uint32_t none = UINT32_MAX;
    // With the low half of its ap_id's hash, so that a probe compares ap_ids only where those
    // are equal; small, for the table is as large as the records.
    struct slot {
        uint32_t hash;
        uint32_t position;
    };
    const ap_records *records_;
    std::vector<slot, large_allocator<slot>> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};
// Gives every dynamic component the domain of its base record (none without one).
void settle_component_domains(platform *p, const ap_id_index &by_ap_id);

// --- lookups ---

const domain_rec *find_domain(const platform &p, int id);
// A domain by its id (a text of digits) or by its tag (any other text).
const domain_rec *find_domain_named(const platform &p, std::string_view text);
inline bool in_domain(const ap_rec &r, int domain) {
    return r.has_domain && r.domain == domain;
}
// A board by name (any domain) or by board id.
const ap_rec *find_board(const platform &p, std::string_view name);
const ap_rec *find_board_id(const platform &p, int board_id);
// Indices of the records of the domain that an operand names (ap_id or exact phys_id).
std::vector<size_t> records_named(const platform &p, int domain, std::string_view name);
// The call's first fault whose ap_id (if any) is among the names.
const fault_rec *find_fault(const platform &p, outside_call call,
                            const std::vector<std::string_view> &names);

}  // namespace sim

#endif
