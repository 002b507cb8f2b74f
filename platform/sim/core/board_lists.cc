// SPDX-License-Identifier: Apache-2.0
// The board lists handed out and not yet given back.
#include "board_lists.h"

#include <cstdlib>
#include <set>

#include "drcmd.h"
#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

// On the heap and never destroyed, so that the exit event can still count them after
// static destructors ran.
std::set<char **> *g_lists = nullptr;

std::set<char **> &lists() {
    if (g_lists == nullptr)
        g_lists = new std::set<char **>;
    return *g_lists;
}

void free_list(char **v) {
    for (char **p = v; *p != nullptr; p++)
        std::free(*p);
    std::free(v);
}

// A counted vector of copies of the names; null only when out of memory.
char **make_list(const std::vector<std::string> &names) noexcept {
    auto **v = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    for (size_t i = 0; v != nullptr && i < names.size(); i++) {
        v[i] = dup_text(names[i]);
        if (v[i] == nullptr) {
            free_list(v);
            return nullptr;
        }
    }
    try {
        if (v != nullptr)
            lists().insert(v);
    } catch (...) {
        free_list(v);
        return nullptr;
    }
    return v;
}

}  // namespace

int hand_out(int status, const std::vector<std::string> &names, int *count, char ***list) {
    if (count == nullptr || list == nullptr)
        return status != 0 ? status : DRCMD_PARAM_INVALID;
    *count = 0;
    *list = make_list(status == 0 ? names : std::vector<std::string>{});
    if (*list == nullptr)
        return ST_NO_MEMORY;
    *count = status == 0 ? static_cast<int>(names.size()) : 0;
    return status;
}

int take_back(char ***list, std::optional<std::vector<std::string>> *names) {
    if (list == nullptr || *list == nullptr)
        return 0;
    char **v = *list;
    if (lists().count(v) == 0)
        return DRCMD_PARAM_INVALID;
    if (names != nullptr)
        names->emplace();
    for (char **p = v; names != nullptr && *p != nullptr; p++)
        (*names)->emplace_back(*p);
    lists().erase(v);
    free_list(v);
    *list = nullptr;
    return 0;
}

int board_lists_outstanding() {
    return g_lists == nullptr ? 0 : static_cast<int>(g_lists->size());
}

void forget_board_lists() {
    if (g_lists == nullptr)
        return;
    for (char **v : *g_lists)
        free_list(v);
    g_lists->clear();
}

}  // namespace sim
