// SPDX-License-Identifier: Apache-2.0
// The DR command library's core below its shims: the board policy checks of a domain and
// the board lookups by name.
#ifndef TOLVANE_SIM_BOARD_POLICY_H
#define TOLVANE_SIM_BOARD_POLICY_H

#include <string>
#include <vector>

#include "records.h"

namespace sim {

#pragma GCC visibility push(hidden)  // the shared library exports only its C entry points

// The three checks of a domain's boards by id, and what each calls itself.
enum class policy { assign, unassign, activity };

constexpr outside_call policy_call(policy what) {
    constexpr outside_call calls[] = {outside_call::drcmd_check_domain_assign,
                                      outside_call::drcmd_check_domain_unassign,
                                      outside_call::drcmd_check_domain_activity};
    return calls[static_cast<int>(what)];
}

// Checks the boards of the ids for the domain; fills out with the names of those the check
// hands back (assignable, assigned to it, or connected in it). query is the activity
// check's, which must be the one query there is.
int check_ids(policy what, int domain, int id_count, char *const *ids, int query,
              std::vector<std::string> *out, char **errstring);
// Whether the operator may act on the domain; refused tells a check that answered no.
int check_permission(int domain, int *permitted, bool *refused, char **errstring);
// The names that name no blacklisted board, and a note of each left out.
int drop_blacklisted(int count, char *const *names, std::vector<std::string> *kept,
                     std::string *note);
// The ids of the boards the names name, in the format asked for.
int board_ids_of(int count, char *const *names, int id_format, std::vector<std::string> *found);

#pragma GCC visibility pop

}  // namespace sim

#endif
