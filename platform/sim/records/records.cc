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
constexpr state_word call_words[] = {
    {"rconfig_list_ext", 0},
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
    {nullptr, 0},
};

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

constexpr const char *unknown_state = "unknown state word \"%s\"";

// The record and the type of a field, from the pointer to it.
template <typename>
struct field_of;
template <typename R, typename T>
struct field_of<T R::*> {
    using record = R;
    using type = T;
};

// A member's value kept in the field F of its record, and read back.
template <auto F>
void store_field(void *record, text_store *texts, const member_value &v) {
    using T = typename field_of<decltype(F)>::type;
    auto *r = static_cast<typename field_of<decltype(F)>::record *>(record);
    if constexpr (std::is_same_v<T, int>)
        r->*F = v.number;
    else if constexpr (std::is_same_v<T, bool>)
        r->*F = v.number != 0;
    else if constexpr (std::is_same_v<T, std::string>)
        (r->*F).assign(v.text);
    else if constexpr (std::is_same_v<T, std::string_view>)
        r->*F = texts->keep(v.text);
    else
        r->*F = v.texts;
}
template <auto F>
member_value load_field(const void *record) {
    using T = typename field_of<decltype(F)>::type;
    const auto *r = static_cast<const typename field_of<decltype(F)>::record *>(record);
    member_value v;
    v.present = true;
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, bool>)
        v.number = r->*F;
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        v.text = r->*F;
    else
        v.texts = r->*F;
    return v;
}
// The same for a member that may be left out, with whether it was given in the field P.
template <auto F, auto P>
void store_given(void *record, text_store *texts, const member_value &v) {
    store_field<F>(record, texts, v);
    static_cast<typename field_of<decltype(P)>::record *>(record)->*P = v.present;
}
template <auto F, auto P>
member_value load_given(const void *record) {
    member_value v = load_field<F>(record);
    v.present = static_cast<const typename field_of<decltype(P)>::record *>(record)->*P;
    return v;
}

// The ap_id, and what it tells: whether the record is a dynamic component, and its base.
void store_ap_id(void *record, text_store *texts, const member_value &v) {
    auto *r = static_cast<ap_rec *>(record);
    r->ap_id.assign(v.text);
    size_t sep = r->ap_id.find("::");
    r->dynamic = sep != std::string::npos;
    r->base = texts->keep(std::string_view(r->ap_id).substr(0, sep));
}

// The row fields of a member kept in F (and whether given, in P).
#define FIELD(F) .store = store_field<F>, .load = load_field<F>
#define GIVEN(F, P) .store = store_given<F, P>, .load = load_given<F, P>

using enum record_part;
using enum member_kind;

}  // namespace

constinit const member members[MEMBER_COUNT] = {
    {.part = file, .key = "version", .kind = version, .checks = CHECK_REQUIRED},
    {.part = file, .key = "domains", .kind = records, .elements = domain},
    {.part = file, .key = "attachment_points", .kind = records, .elements = attachment_point},
    {.part = file, .key = "faults", .kind = records, .elements = fault},

    {.part = domain,
     .key = "id",
     .kind = int32,
     .checks = CHECK_REQUIRED | CHECK_UNIQUE,
     .twice = "domain id used twice",
     FIELD(&domain_rec::id)},
    {.part = domain,
     .key = "tag",
     .kind = text,
     .checks = CHECK_UNIQUE,
     .twice = "domain tag used twice",
     GIVEN(&domain_rec::tag, &domain_rec::has_tag)},
    {.part = domain,
     .key = "state",
     .kind = int32,
     .default_value = DOMAIN_STATE_RUNNING,
     FIELD(&domain_rec::state)},
    {.part = domain,
     .key = "permitted",
     .kind = boolean,
     .default_value = 1,
     FIELD(&domain_rec::permitted)},

    {.part = attachment_point,
     .key = "ap_id",
     .kind = text,
     .checks = CHECK_REQUIRED | CHECK_NOT_EMPTY | CHECK_NAMES_RECORD | CHECK_UNIQUE_ANY_CASE,
     .store = store_ap_id,
     .load = load_field<&ap_rec::ap_id>},
    {.part = attachment_point, .key = "phys_id", .kind = text, FIELD(&ap_rec::phys_id)},
    {.part = attachment_point, .key = "class", .kind = text, FIELD(&ap_rec::ap_class)},
    {.part = attachment_point, .key = "type", .kind = text, FIELD(&ap_rec::type)},
    {.part = attachment_point, .key = "info", .kind = text, FIELD(&ap_rec::info)},
    {.part = attachment_point,
     .key = "r_state",
     .kind = state,
     .default_value = RSTATE_EMPTY,
     .words = r_state_words,
     .unknown_word = unknown_state,
     FIELD(&ap_rec::r_state)},
    {.part = attachment_point,
     .key = "o_state",
     .kind = state,
     .default_value = OSTATE_UNCONFIGURED,
     .words = o_state_words,
     .unknown_word = unknown_state,
     FIELD(&ap_rec::o_state)},
    {.part = attachment_point,
     .key = "condition",
     .kind = state,
     .default_value = COND_UNKNOWN,
     .words = condition_words,
     .unknown_word = unknown_state,
     FIELD(&ap_rec::condition)},
    {.part = attachment_point, .key = "busy", .kind = flag_or_int, FIELD(&ap_rec::busy)},
    {.part = attachment_point, .key = "status_time", .kind = int32, FIELD(&ap_rec::status_time)},
    {.part = attachment_point,
     .key = "sort_order",
     .kind = int32,
     .checks = CHECK_DEFAULT_POSITION,
     FIELD(&ap_rec::sort_order)},
    {.part = attachment_point,
     .key = "domain",
     .kind = int32,
     .checks = CHECK_NULL_IS_ABSENT | CHECK_KNOWN_DOMAIN,
     GIVEN(&ap_rec::domain, &ap_rec::has_domain)},
    {.part = attachment_point,
     .key = "board_id",
     .kind = int32,
     .checks = CHECK_NOT_ON_COMPONENT | CHECK_UNIQUE,
     .twice = "board id used twice",
     GIVEN(&ap_rec::board_id, &ap_rec::is_board)},
    {.part = attachment_point, .key = "blacklisted", .kind = boolean, FIELD(&ap_rec::blacklisted)},
    {.part = attachment_point,
     .key = "power",
     .kind = word,
     .default_value = 1,
     .words = power_words,
     .unknown_word = "must be \"on\" or \"off\"",
     FIELD(&ap_rec::power_on)},

    {.part = fault,
     .key = "call",
     .kind = word,
     .checks = CHECK_REQUIRED,
     .words = call_words,
     .unknown_word = "no outside call \"%s\"",
     FIELD(&fault_rec::call)},
    {.part = fault,
     .key = "ap_id",
     .kind = text,
     .checks = CHECK_NULL_IS_ABSENT,
     GIVEN(&fault_rec::ap_id, &fault_rec::has_ap_id)},
    {.part = fault,
     .key = "status",
     .kind = code,
     .checks = CHECK_REQUIRED,
     .words = drcmd_code_words,
     .unknown_word = "no code %s",
     FIELD(&fault_rec::status)},
    {.part = fault,
     .key = "detail",
     .kind = text,
     .checks = CHECK_NULL_IS_ABSENT,
     GIVEN(&fault_rec::detail, &fault_rec::has_detail)},
    {.part = fault, .key = "messages", .kind = texts, FIELD(&fault_rec::messages)},
};

#undef FIELD
#undef GIVEN

member_range members_of(record_part part) {
    // The members of a part stand together in the table.
    int first = 0;
    while (first < MEMBER_COUNT && members[first].part != part)
        first++;
    int end = first;
    while (end < MEMBER_COUNT && members[end].part == part)
        end++;
    return {first, end};
}

member_id find_member(record_part part, std::string_view key) {
    static const member_range ranges[] = {
        members_of(record_part::file), members_of(record_part::domain),
        members_of(record_part::attachment_point), members_of(record_part::fault)};
    const member_range &r = ranges[static_cast<int>(part)];
    for (int m = r.first; m < r.end; m++) {
        if (key == members[m].key)
            return static_cast<member_id>(m);
    }
    return MEMBER_COUNT;
}

bool word_value(member_id m, std::string_view word, int *value) {
    for (const state_word *w = members[m].words; w != nullptr && w->word != nullptr; w++) {
        if (word == w->word) {
            *value = w->value;
            return true;
        }
    }
    return false;
}

const char *value_word(member_id m, int value) {
    for (const state_word *w = members[m].words; w != nullptr && w->word != nullptr; w++) {
        if (w->value == value)
            return w->word;
    }
    return nullptr;
}

const char *state_text(member_id m, int value) {
    const char *w = value_word(m, value);
    return w != nullptr ? w : "unknown";
}

member_value default_value(member_id m, size_t position) {
    member_value v;
    v.number = (members[m].checks & CHECK_DEFAULT_POSITION) != 0 ? static_cast<int>(position)
                                                                 : members[m].default_value;
    return v;
}

const char *call_name(outside_call call) {
    return call_words[static_cast<int>(call)].word;
}

std::string_view text_store::keep(std::string_view s) {
    constexpr size_t block = 64 << 10;
    if (s.empty())
        return std::string_view("", 0);  // never a null pointer, which memcpy may not take
    if (borrow_)
        return s;
    if (s.size() > room_ - used_) {
        // A long text gets a block of its own size, so that little room is left unused.
        size_t size = std::max(block, s.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        used_ = 0;
        room_ = size;
    }
    char *at = blocks_.back().get() + used_;
    std::memcpy(at, s.data(), s.size());
    used_ += s.size();
    return {at, s.size()};
}

std::string_view stored_ap_id(std::string_view ap_id) {
    constexpr size_t capacity = sizeof(list_data::log_id);
    return ap_id.substr(0, std::min(ap_id.find('\0'), capacity));
}

}  // namespace sim
