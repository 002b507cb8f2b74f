// SPDX-License-Identifier: Apache-2.0
// Operand classification: the kind of an operand text, and the dynamic part of an ap_id.
#include "operand.h"

#include <cstring>
#include <string_view>

#include "board_list.h"
#include "drcmd.h"

namespace {

// A base part this long or longer is no operand.
constexpr size_t BASE_MAX = 1024;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Whether the DR command library knows the whole operand as exactly one board.
bool is_one_board(const char *ap_id) {
    char *const names[] = {const_cast<char *>(ap_id)};
    board_list ids;
    // The status is not consulted: a failed lookup hands out no ids.
    (void)drcmd_find_board_ids(1, names, BOARD_ID_FORMAT, &ids.count, &ids.names, nullptr);
    return ids.count == 1;
}

int find_arg_type(const char *ap_id) {
    if (ap_id == nullptr || *ap_id == '\0')
        return ARG_INVALID;

    std::string_view text(ap_id);
    std::string_view base = text.substr(0, text.find(DYN_SEP));
    if (base.size() >= BASE_MAX)
        return ARG_INVALID;

    if (is_one_board(ap_id))
        return ARG_LOGICAL_AP_ID;
    if (text.size() > 8 && text.starts_with("/devices"))
        return ARG_PHYSICAL_AP_ID;
    if (text.size() > 4 && text.starts_with("/dev"))
        return ARG_PHYSICAL_AP_ID;
    if (base.find(':') != std::string_view::npos)
        return ARG_LOGICAL_AP_ID;
    // The first character is not examined: a leading digit alone decides nothing.
    for (size_t i = 1; i < base.size(); i++) {
        if (is_digit(base[i]))
            return ARG_LOGICAL_AP_ID;
    }
    return ARG_AP_TYPE;
}

char *get_dyn(char *text) {
    return text != nullptr ? std::strstr(text, DYN_SEP) : nullptr;
}

const char *get_dyn(const char *text) {
    return text != nullptr ? std::strstr(text, DYN_SEP) : nullptr;
}

void remove_dyn(char *text) {
    if (char *sep = get_dyn(text))
        *sep = '\0';
}
