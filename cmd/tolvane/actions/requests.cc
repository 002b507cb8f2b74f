// SPDX-License-Identifier: Apache-2.0
// Requests: the change record after each, or the plan of a dry run instead.
#include "requests.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "audit.h"
#include "char_class.h"
#include "command_line.h"
#include "terminal_text.h"

namespace {

bool dry_running = false;
// The -T and -r the operator gave, which the plan of the state change shows.
bool timeout_given = false;
bool retries_given = false;
// The boards that the plan has disconnected so far.
std::vector<std::string> planned_disconnects;

// A text of the plan escaped as for a terminal in every stream, by the locale's character
// set as the listing reads it, so that each line of the plan is one line on a screen too.
void append_escaped(std::string &line, const char *text) {
    append_line_text(line, text != nullptr ? text : "", locale_is_utf8());
}

// What a line of the plan shows besides the keyword and the ap_ids.
struct plan_extras {
    bool board_function;  // " (domain N)"
    const int *timeout;   // " -T N", where given
    const int *retries;   // " -r N", where given
    const char *options;  // " -o TEXT", where the request carries options
};

// "KEYWORD AP_ID..." and the extras, in the order of the command line; each text escaped,
// so that a line of the plan is one line.
void plan_line(const char *keyword, int count, char *const *ap_ids, int domain,
               const plan_extras &extras) {
    std::string line;
    append_escaped(line, keyword);
    for (int i = 0; i < count; i++) {
        line += ' ';
        append_escaped(line, ap_ids[i]);
    }
    if (extras.board_function)
        line += " (domain " + std::to_string(domain) + ")";
    if (extras.timeout != nullptr)
        line += " -T " + std::to_string(*extras.timeout);
    if (extras.retries != nullptr)
        line += " -r " + std::to_string(*extras.retries);
    if (extras.options != nullptr) {
        line += " -o ";
        append_escaped(line, extras.options);
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

bool is_board_function(std::string_view function) {
    return function == "assign" || function == "unassign";
}

// A state change; the plan shows the operator's -T and -r only on the state change asked for.
int change_state(int domain, int state_cmd, int call_flag, int count, char **ap_ids,
                 const char *options, confirm_callback *confirm, message_callback *message,
                 char **errstring, int flags, int timeout, int retries, bool asked) {
    if (dry_running) {
        const char *keyword = state_keyword(state_cmd);
        plan_extras extras{false, asked && timeout_given ? &timeout : nullptr,
                           asked && retries_given ? &retries : nullptr, options};
        plan_line(keyword != nullptr ? keyword : "?", count, ap_ids, domain, extras);
        if (state_cmd == STATE_DISCONNECT) {
            for (int i = 0; i < count; i++)
                planned_disconnects.emplace_back(ap_ids[i] != nullptr ? ap_ids[i] : "");
        }
        return STATUS_OK;
    }
    audit_before_call(state_keyword(state_cmd), asked);
    int status = rconfig_change_state(domain, state_cmd, call_flag, count, ap_ids, options, confirm,
                                      message, errstring, flags, timeout, retries);
    audit_change(state_keyword(state_cmd), count, ap_ids, status);
    return status;
}

}  // namespace

void set_dry_run(const cmd_options *opts) {
    dry_running = opts->dry_run != 0;
    timeout_given = opts->timeout_given != 0;
    retries_given = opts->retries_given != 0;
    planned_disconnects.clear();
}

bool dry_run() {
    return dry_running;
}

int request_change_state(int domain, int state_cmd, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags, int timeout, int retries) {
    return change_state(domain, state_cmd, call_flag, count, ap_ids, options, confirm, message,
                        errstring, flags, timeout, retries, true);
}

int request_private_func(int domain, const char *function, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags) {
    if (dry_running) {
        bool board = function != nullptr && is_board_function(function);
        plan_line(function, count, ap_ids, domain, {board, nullptr, nullptr, options});
        return STATUS_OK;
    }
    audit_before_call(function, false);
    int status = rconfig_private_func(domain, function, call_flag, count, ap_ids, options, confirm,
                                      message, errstring, flags);
    audit_change(function, count, ap_ids, status);
    return status;
}

int request_test(int domain, int call_flag, int count, char **ap_ids, const char *options,
                 message_callback *message, char **errstring, int flags) {
    return rconfig_test(domain, call_flag, count, ap_ids, options, message, errstring, flags);
}

int request_disconnect_active(int domain, int count, char **boards, confirm_callback *confirm,
                              message_callback *message, char **errstring, int flags) {
    if (!dry_running) {
        return change_state(domain, STATE_DISCONNECT, CALL_FLAG_BOARD_LIST, count, boards, nullptr,
                            confirm, message, errstring, flags, 0, 0, false);
    }
    std::vector<char *> left;
    for (int i = 0; i < count; i++) {
        bool planned = false;
        for (const std::string &name : planned_disconnects) {
            if (boards[i] != nullptr &&
                rconfig_ap_id_cmp(domain, CALL_FLAG_BOARD_LIST, name.c_str(), boards[i]) == 0) {
                planned = true;
                break;
            }
        }
        if (!planned)
            left.push_back(boards[i]);
    }
    if (left.empty())
        return STATUS_OK;
    return change_state(domain, STATE_DISCONNECT, CALL_FLAG_BOARD_LIST,
                        static_cast<int>(left.size()), left.data(), nullptr, confirm, message,
                        errstring, flags, 0, 0, false);
}
