// SPDX-License-Identifier: Apache-2.0
// The board lists handed out and not yet given back.
#include "board_lists.h"

#include <cstdlib>
#include <set>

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

// A NUL-terminated vector of copies of the names; null only when out of memory.
char **make_list(const std::vector<std::string> &names) {
    auto **v = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    if (v == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); i++) {
        v[i] = dup_text(names[i]);
        if (v[i] == nullptr) {
            for (size_t j = 0; j < i; j++)
                std::free(v[j]);
            std::free(v);
            return nullptr;
        }
    }
    return v;
}

void free_list(char **v) {
    for (char **p = v; *p != nullptr; p++)
        std::free(*p);
    std::free(v);
}

}  // namespace

char **hand_out_board_list(const std::vector<std::string> &names) noexcept {
    char **v = nullptr;
    try {
        v = make_list(names);
        if (v != nullptr)
            lists().insert(v);
    } catch (...) {
        if (v != nullptr)
            free_list(v);
        return nullptr;
    }
    return v;
}

bool is_handed_out(char **list) {
    return lists().count(list) != 0;
}

void give_back_board_list(char **list) {
    lists().erase(list);
    free_list(list);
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
