// SPDX-License-Identifier: Apache-2.0
// The member table of the platform file, the records' stores and lookups.
#include "records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "domain_services.h"
#include "platform_values.h"
#include "rconfig.h"
#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

// The reader and the lookups know the end of a word list by its null word, not by its value, since
// 0 may also be a real value (as for "off" below). A new word must go before that last row.
constexpr state_word r_state_words[] = {{"empty", RSTATE_EMPTY},
                                        {"disconnected", RSTATE_DISCONNECTED},
                                        {"connected", RSTATE_CONNECTED},
                                        {nullptr, 0}};
constexpr state_word o_state_words[] = {
    {"unconfigured", OSTATE_UNCONFIGURED}, {"configured", OSTATE_CONFIGURED}, {nullptr, 0}};
constexpr state_word condition_words[] = {{"unknown", COND_UNKNOWN},   {"ok", COND_OK},
                                          {"failing", COND_FAILING},   {"failed", COND_FAILED},
                                          {"unusable", COND_UNUSABLE}, {nullptr, 0}};
constexpr state_word power_words[] = {{"on", 1}, {"off", 0}, {nullptr, 0}};

// In the order of outside_call, whose values they stand for.
constexpr state_word call_words[] = {{"rconfig_list_ext", 0},
                                     {"rconfig_change_state", 1},
                                     {"rconfig_private_func", 2},
                                     {"rconfig_test", 3},
                                     {"rconfig_help", 4},
                                     {"rconfig_ap_id_cmp", 5},
                                     {"drcmd_check_domain_permission", 6},
                                     {"drcmd_find_non_blacklisted_boards", 7},
                                     {"drcmd_find_board_ids", 8},
                                     {"drcmd_check_domain_assign", 9},
                                     {"drcmd_check_domain_unassign", 10},
                                     {"drcmd_check_domain_activity", 11},
                                     {"DomainID", 12},
                                     {"get_domain_state", 13},
                                     {nullptr, 0}};

// The status row has kind code, so the file may give one of these words or a plain 32-bit integer,
// which take_int passes on without looking here. A word that is not listed is refused.
constexpr state_word drcmd_code_words[] = {
    {"DRCMD_PARAM_INVALID", DRCMD_CODE_PARAM_INVALID},
    {"DRCMD_PERMISSION_INVALID", DRCMD_CODE_PERMISSION_INVALID},
    {"DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN", DRCMD_CODE_BOARD_ASSIGNED_TO_ANOTHER_DMN},
    {"DRCMD_UNABLE_TO_GET_PERMISSIONS", DRCMD_CODE_UNABLE_TO_GET_PERMISSIONS},
    {"DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO", DRCMD_CODE_UNABLE_TO_GET_DOMAIN_BOARD_INFO},
    {"DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST", DRCMD_CODE_UNABLE_TO_GET_ACTIVE_BOARD_LIST},
    {"DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST", DRCMD_CODE_UNABLE_TO_GET_ASSIGNED_BOARD_LIST},
    {"DRCMD_GET_BLACKLIST_FAILED", DRCMD_CODE_GET_BLACKLIST_FAILED},
    {nullptr, 0},
};

// take_word replaces the first "%s" with the word found, made printable by shown_text; a problem
// without "%s" is shown as it stands.
constexpr const char *unknown_state = "unknown state word \"%s\"";

// The record and the type of a field, from the pointer to it.
template <typename>
struct field_of;
// Matches a pointer to a data member and splits it: &ap_rec::busy gives ap_rec as record and the
// type of busy as type. So a row names only the field, and the casts and conversions follow from
// it.
template <typename R, typename T>
struct field_of<T R::*> {
    using record = R;
    using type = T;
};

// A member's value kept in the field F of its record, and read back.
template <auto F>
void store_field(void *record, text_store *texts, const member_value &v) {
    using T = typename field_of<decltype(F)>::type;
    // The cast cannot be checked: F must belong to the record type that new_record makes for the
    // row's part, or the store writes into the wrong object.
    auto *r = static_cast<typename field_of<decltype(F)>::record *>(record);
    // The type of the field decides here, not the member's kind. A std::string gets its own copy,
    // while a string_view depends on what the store keeps. Whatever is left is a list of texts,
    // emptied when the value brings no list, so that nothing of an earlier value stays.
    if constexpr (std::is_same_v<T, int>)
        r->*F = v.number;
    else if constexpr (std::is_same_v<T, bool>)
        r->*F = v.number != 0;
    else if constexpr (std::is_same_v<T, std::string>)
        (r->*F).assign(v.text);
    else if constexpr (std::is_same_v<T, std::string_view>)
        r->*F = texts->keep(v.text);
    else if (v.texts != nullptr)
        r->*F = *v.texts;
    else
        (r->*F).clear();
}
template <auto F>
member_value load_field(const void *record) {
    using T = typename field_of<decltype(F)>::type;
    const auto *r = static_cast<const typename field_of<decltype(F)>::record *>(record);
    // For a text or a list the value only refers to the record's own field, so it must be used
    // before the record changes or goes away.
    member_value v;
    v.present = true;
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, bool>)
        v.number = r->*F;
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        v.text = r->*F;
    else
        v.texts = &(r->*F);
    return v;
}
// The same for a member that may be left out, with whether it was given in the field P.
template <auto F, auto P>
void store_given(void *record, text_store *texts, const member_value &v) {
    // The field is written even when the member was left out, so it then holds the row's default
    // and not an old value; only P tells a default from the same value given in the file.
    store_field<F>(record, texts, v);
    static_cast<typename field_of<decltype(P)>::record *>(record)->*P = v.present;
}
template <auto F, auto P>
member_value load_given(const void *record) {
    member_value v = load_field<F>(record);
    // load_field reports every member as present, so this must come after it.
    v.present = static_cast<const typename field_of<decltype(P)>::record *>(record)->*P;
    return v;
}

// The ap_id, and what it tells: whether the record is a dynamic component, and its base.
void store_ap_id(void *record, text_store *texts, const member_value &v) {
    auto *r = static_cast<ap_rec *>(record);
    r->ap_id.assign(v.text);
    // The first "::" splits the name: "c0::dsk::x" is dynamic with base "c0". Without one, sep is
    // npos, substr takes everything, and the base equals the ap_id.
    size_t sep = r->ap_id.find("::");
    r->dynamic = sep != std::string::npos;
    // Taken from the record's string, not from v.text: a store that borrows returns this very
    // view, which then holds only until r->ap_id is next assigned.
    r->base = texts->keep(std::string_view(r->ap_id).substr(0, sep));
}

// How a row keeps its member's value: in the field F (and whether given, in P).
struct access {
    store_routine *store;
    load_routine *load;
};
template <auto F>
constexpr access in = {store_field<F>, load_field<F>};
template <auto F, auto P>
constexpr access given = {store_given<F, P>, load_given<F, P>};

// A row of the table: its part, key and kind, how its value is kept, its checks and the
// problem of a CHECK_UNIQUE value given twice; then what the kind needs.
struct row : member {
    constexpr row(record_part p, std::string_view k, member_kind t, access a = {}, unsigned c = 0,
                  const char *twice_problem = nullptr)
        : member{.part = p, .key = k, .kind = t, .checks = c, .twice = twice_problem} {
        // Rows without an access, the version and the arrays of the file part, leave both pointers
        // null. read_member and store_defaults call store without a test, so every row of a record
        // part must name its access.
        store = a.store;
        load = a.load;
    }
    constexpr row words_of(const state_word *w, const char *unknown, int fallback = 0) {
        words = w;
        unknown_word = unknown;
        // This also overwrites the default, with 0 if none is passed; a fallback() placed before
        // words_of() in a row would be lost.
        default_value = fallback;
        return *this;
    }
    constexpr row fallback(int v) {
        // A number even for a boolean row: store_field makes any value but 0 true in a bool field.
        default_value = v;
        return *this;
    }
    constexpr row of(record_part part) {
        elements = part;
        return *this;
    }
};

using enum member_kind;
constexpr record_part ap = record_part::attachment_point;
constexpr record_part domain = record_part::domain;
constexpr record_part fault = record_part::fault;
constexpr record_part file = record_part::file;

}  // namespace

// Indexed by member_id, so the rows must stand in the order of that enum. Within a part, a row's
// distance from the first is its bit in the reader's seen mask: the 15 rows of an attachment point
// give the mask 0x7fff, and a part must stay below 32 rows for the shift in store_defaults.
// constinit has the table ready before any code of the program's start can read it.
constinit const member members[MEMBER_COUNT] = {
    row(file, "version", version, {}, CHECK_REQUIRED),
    row(file, "domains", records).of(domain),
    row(file, "attachment_points", records).of(ap),
    row(file, "faults", records).of(fault),

    row(domain, "id", int32, in<&domain_rec::id>, CHECK_REQUIRED | CHECK_UNIQUE,
        "domain id used twice"),
    row(domain, "tag", text, given<&domain_rec::tag, &domain_rec::has_tag>, CHECK_UNIQUE,
        "domain tag used twice"),
    row(domain, "state", int32, in<&domain_rec::state>).fallback(DOMAIN_STATE_RUNNING),
    row(domain, "permitted", boolean, in<&domain_rec::permitted>).fallback(1),

    row(ap, "ap_id", text, {store_ap_id, load_field<&ap_rec::ap_id>},
        CHECK_REQUIRED | CHECK_NOT_EMPTY | CHECK_NAMES_RECORD | CHECK_UNIQUE_ANY_CASE),
    row(ap, "phys_id", text, in<&ap_rec::phys_id>),
    row(ap, "class", text, in<&ap_rec::ap_class>),
    row(ap, "type", text, in<&ap_rec::type>),
    row(ap, "info", text, in<&ap_rec::info>),
    row(ap, "r_state", state, in<&ap_rec::r_state>)
        .words_of(r_state_words, unknown_state, RSTATE_EMPTY),
    row(ap, "o_state", state, in<&ap_rec::o_state>)
        .words_of(o_state_words, unknown_state, OSTATE_UNCONFIGURED),
    row(ap, "condition", state, in<&ap_rec::condition>)
        .words_of(condition_words, unknown_state, COND_UNKNOWN),
    row(ap, "busy", flag_or_int, in<&ap_rec::busy>),
    row(ap, "status_time", int32, in<&ap_rec::status_time>),
    row(ap, "sort_order", int32, in<&ap_rec::sort_order>, CHECK_DEFAULT_POSITION),
    row(ap, "domain", int32, given<&ap_rec::domain, &ap_rec::has_domain>,
        CHECK_NULL_IS_ABSENT | CHECK_KNOWN_DOMAIN),
    row(ap, "board_id", int32, given<&ap_rec::board_id, &ap_rec::is_board>,
        CHECK_NOT_ON_COMPONENT | CHECK_UNIQUE, "board id used twice"),
    row(ap, "blacklisted", boolean, in<&ap_rec::blacklisted>),
    row(ap, "power", word, in<&ap_rec::power_on>)
        .words_of(power_words, "must be \"on\" or \"off\"", 1),

    row(fault, "call", word, in<&fault_rec::call>, CHECK_REQUIRED)
        .words_of(call_words, "no outside call \"%s\""),
    row(fault, "ap_id", text, given<&fault_rec::ap_id, &fault_rec::has_ap_id>,
        CHECK_NULL_IS_ABSENT),
    row(fault, "status", code, in<&fault_rec::status>, CHECK_REQUIRED)
        .words_of(drcmd_code_words, "no code %s"),
    row(fault, "detail", text, given<&fault_rec::detail, &fault_rec::has_detail>,
        CHECK_NULL_IS_ABSENT),
    row(fault, "messages", texts, in<&fault_rec::messages>),
};

member_range members_of(record_part part) {
    // The members of a part stand together in the table.
    int first = 0;
    // By the order of the table, the file part is 0 to 4, domains 4 to 8, attachment points 8 to
    // 23 and faults 23 to 28, the end not included. A row placed away from the others of its part
    // would be missed; a part without rows gives an empty range at MEMBER_COUNT.
    while (first < MEMBER_COUNT && members[first].part != part)
        first++;
    int end = first;
    while (end < MEMBER_COUNT && members[end].part == part)
        end++;
    return {first, end};
}

member_id find_member(record_part part, std::string_view key) {
    // Worked out once, at the first call. The list is indexed by the value of record_part, so it
    // must keep the order of that enum.
    static const member_range ranges[] = {
        members_of(record_part::file), members_of(record_part::domain),
        members_of(record_part::attachment_point), members_of(record_part::fault)};
    const member_range &r = ranges[static_cast<int>(part)];
    // Searching only the part's own rows keeps equal keys apart: "ap_id" is one member in an
    // attachment point and another in a fault.
    for (int m = r.first; m < r.end; m++) {
        if (key == members[m].key)
            return static_cast<member_id>(m);
    }
    // MEMBER_COUNT stands for an unknown key and is past the table's end, so callers must test for
    // it before indexing members.
    return MEMBER_COUNT;
}

bool word_value(member_id m, std::string_view word, int *value) {
    // A member without a word list has null words and ends the loop at once.
    for (const state_word *w = members[m].words; w != nullptr && w->word != nullptr; w++) {
        // The whole word must match, case included: "OK" is not "ok".
        if (word == w->word) {
            *value = w->value;
            return true;
        }
    }
    // *value is left as it was.
    return false;
}

const char *value_word(member_id m, int value) {
    for (const state_word *w = members[m].words; w != nullptr && w->word != nullptr; w++) {
        if (w->value == value)
            return w->word;
    }
    // Reached for a number without a word, which a state member may hold because the file can give
    // any 32-bit integer for it.
    return nullptr;
}

const char *state_text(member_id m, int value) {
    const char *w = value_word(m, value);
    // "unknown" is also the word of COND_UNKNOWN, so a caller that must tell the two apart needs
    // value_word and its null.
    return w != nullptr ? w : "unknown";
}

member_value default_value(member_id m, size_t position) {
    member_value v;
    // Of all the rows only sort_order takes its position: the third record, at index 2, gets 2
    // when it gives none. The others ignore position, which is why read_member can pass 0 for a
    // null.
    v.number = (members[m].checks & CHECK_DEFAULT_POSITION) != 0 ? static_cast<int>(position)
                                                                 : members[m].default_value;
    return v;
}

const char *call_name(outside_call call) {
    // Indexes the list instead of searching it, so call must be a value from 0 to 13 and each word
    // must stay at the place of its value.
    return call_words[static_cast<int>(call)].word;
}

std::string_view text_store::keep(std::string_view s) {
    if (s.empty())
        return std::string_view("", 0);  // never a null pointer, which memcpy may not take
    // Returned without a copy, so the view lasts only as long as the bytes the caller passed or
    // the shared text.
    if (borrow_ || is_shared(s))
        return s;
    return keep_own(s);
}

std::string_view text_store::keep_own(std::string_view s) {
    constexpr size_t block = 64 << 10;
    if (s.empty())
        return std::string_view("", 0);
    // A text is never split: with 536 bytes left, one of 600 starts a new block and the rest of
    // the old one stays unused. used_ never exceeds room_, so the subtraction cannot wrap.
    if (s.size() > room_ - used_) {
        // A long text gets a block of its own size, so that little room is left unused; the
        // blocks of a large file are large pages.
        size_t size = std::max(blocks_.size() < 16 ? block : 2 * large_page, s.size());
        // Growing blocks_ moves only the pointers, not the bytes, so views handed out earlier stay
        // valid. large_room takes size by pointer, so room_ must be set from it after this call.
        blocks_.emplace_back(static_cast<char *>(large_room(&size)));
        used_ = 0;
        room_ = size;
    }
    char *at = blocks_.back().get() + used_;
    std::memcpy(at, s.data(), s.size());
    used_ += s.size();
    // No NUL is added after the bytes, so the view's length must go with it wherever it is used.
    return {at, s.size()};
}

std::string_view stored_ap_id(std::string_view ap_id) {
    constexpr size_t capacity = sizeof(list_data::log_id);
    // Cuts at the first NUL or at the size of log_id, whichever comes first: "ab", a NUL and "cd"
    // give "ab". Without a NUL, find returns npos and the capacity decides; substr stops at the
    // end of a shorter text. The result is a view of the argument.
    return ap_id.substr(0, std::min(ap_id.find('\0'), capacity));
}

}  // namespace sim
