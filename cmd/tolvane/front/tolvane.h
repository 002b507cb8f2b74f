// SPDX-License-Identifier: Apache-2.0
// Shared types, constants and helpers of the tolvane command.
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include <libintl.h>

#include <cstdlib>
#include <memory>

#include "message.h"
#include "platform_values.h"
#include "rconfig.h"

#define _(s) gettext(s)
// Marks a text for the message catalog where it is looked up later (print_message, tables).
#define N_(s) s
// Marks a strftime format, which is looked up with dcgettext(..., LC_TIME): the catalog
// installed under LC_TIME holds only the texts so marked.
#define TIME_N_(s) s

inline constexpr const char *TEXT_DOMAIN = "ZARK_TOVRIN_CMD";

// Actions: the one action of a run.
inline constexpr int ACTION_NONE = 0;
inline constexpr int ACTION_CHANGE_STATE = 1;
inline constexpr int ACTION_TEST = 2;
inline constexpr int ACTION_LIST = 3;
inline constexpr int ACTION_PRIVATE_FUNC = 4;
inline constexpr int ACTION_HELP = 5;

// Confirmation modes.
inline constexpr int CONFIRM_INTERACTIVE = 0;
inline constexpr int CONFIRM_NO = 1;
inline constexpr int CONFIRM_YES = 2;

// Statuses the tool produces itself.
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_NOT_PERMITTED = 4;
inline constexpr int STATUS_NO_MEMORY = 8;
inline constexpr int STATUS_ERROR = 12;
inline constexpr int STATUS_INVALID = 14;

// Fixed exit statuses.
inline constexpr int EXIT_DOMAIN_NOT_RUNNING = 38;
inline constexpr int EXIT_USAGE = 56;
inline constexpr int EXIT_INTERNAL = 70;

// Operand kinds.
inline constexpr int ARG_INVALID = 0;
inline constexpr int ARG_LOGICAL_AP_ID = 1;
inline constexpr int ARG_PHYSICAL_AP_ID = 2;
inline constexpr int ARG_AP_TYPE = 3;

// Separator of the dynamic part of an ap_id.
inline constexpr const char *DYN_SEP = "::";

// The parsed command line; its strings point into argv.
struct cmd_options {
    int action = ACTION_NONE;
    int state_cmd = 0;
    char *hw_options = nullptr;
    char *hw_function = nullptr;
    int confirm_mode = CONFIRM_INTERACTIVE;
    char *listing_options = nullptr;
    int flags = 0;
    int list_all = 0;
    int domain_given = 0;
    int timeout_given = 0;
    int timeout = 0;
    int retries_given = 0;
    int retry_count = 0;
    int usage_error = 0;
    int operand_count = 0;
    char **operands = nullptr;
    const char *domain_text = nullptr;  // the -d value that domainId was resolved from
    int dry_run = 0;                    // --dry-run: the plan instead of the requests
};

// The command name that begins every error message; set once at start-up.
extern const char *cmdname;
// The resolved domain id of -d.
extern int domainId;

// Zero-filled allocation of count elements of size bytes; reports a failure and
// returns null. A request for zero elements returns a block that can be freed.
void *config_calloc_check(int count, int size);

// Owner of what the outside libraries (or config_calloc_check) hand out for free().
struct FreeDeleter {
    void operator()(void *p) const noexcept { std::free(p); }
};
template <typename T>
using free_ptr = std::unique_ptr<T, FreeDeleter>;

#endif
