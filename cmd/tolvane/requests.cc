// SPDX-License-Identifier: Apache-2.0
// Requests: the audit record before the first, or the plan of a dry run instead.
#include "requests.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "audit.h"
#include "command_line.h"

namespace {

// While this is set, a change of state or a private function is written to standard output as a
// plan line, and neither audit_request nor the configuration library is called for it.
bool dry_running = false;
// The boards that the plan has disconnected so far.
std::vector<std::string> planned_disconnects;

// A null text adds the same as an empty one, so plan_line may be handed a null keyword or ap_id.
void append_escaped(std::string &line, const char *text) {
    audit_escape(line, text != nullptr ? text : "", SIZE_MAX, false);
}

// "KEYWORD AP_ID..." with " (domain N)" for the board functions and " -o TEXT" where the
// request carries options; each text escaped, so that a line of the plan is one line.
void plan_line(const char *keyword, int count, char *const *ap_ids, int domain, bool board_function,
               const char *options) {
    std::string line;
    append_escaped(line, keyword);
    for (int i = 0; i < count; i++) {
        line += ' ';
        append_escaped(line, ap_ids[i]);
    }
    if (board_function)
        line += " (domain " + std::to_string(domain) + ")";
    // Null options leave " -o" out; empty but non-null options still write it.
    if (options != nullptr) {
        line += " -o ";
        append_escaped(line, options);
    }
    // Added after the escaping, so that this newline stays a real one and ends the line.
    line += '\n';
    // The result is not looked at here: a failed write leaves the stream's error flag set, which
    // flush_stdout checks.
    std::fputs(line.c_str(), stdout);
}

// The function must not be null, since a string_view cannot be built from a null pointer;
// request_private_func tests that first.
bool is_board_function(std::string_view function) {
    return function == "assign" || function == "unassign";
}

}  // namespace

void set_dry_run(bool on) {
    dry_running = on;
    // Cleared whichever way the mode is switched, so that no plan starts with the disconnects of
    // an earlier one.
    planned_disconnects.clear();
}

bool dry_run() {
    return dry_running;
}

int request_change_state(int domain, int state_cmd, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags, int timeout, int retries) {
    if (dry_running) {
        const char *keyword = state_keyword(state_cmd);
        plan_line(keyword != nullptr ? keyword : "?", count, ap_ids, domain, false, options);
        // Kept as copies, because request_disconnect_active compares against them in later calls,
        // when the caller's array may be gone.
        if (state_cmd == STATE_DISCONNECT) {
            for (int i = 0; i < count; i++)
                planned_disconnects.emplace_back(ap_ids[i] != nullptr ? ap_ids[i] : "");
        }
        return STATUS_OK;
    }
    audit_request();
    return rconfig_change_state(domain, state_cmd, call_flag, count, ap_ids, options, confirm,
                                message, errstring, flags, timeout, retries);
}

int request_private_func(int domain, const char *function, int call_flag, int count, char **ap_ids,
                         const char *options, confirm_callback *confirm, message_callback *message,
                         char **errstring, int flags) {
    if (dry_running) {
        bool board = function != nullptr && is_board_function(function);
        plan_line(function, count, ap_ids, domain, board, options);
        return STATUS_OK;
    }
    audit_request();
    return rconfig_private_func(domain, function, call_flag, count, ap_ids, options, confirm,
                                message, errstring, flags);
}

// Does not consult dry_running: the test is audited and run in either mode, so a caller that wants
// none must not call this.
int request_test(int domain, int call_flag, int count, char **ap_ids, const char *options,
                 message_callback *message, char **errstring, int flags) {
    audit_request();
    return rconfig_test(domain, call_flag, count, ap_ids, options, message, errstring, flags);
}

int request_disconnect_active(int domain, int count, char **boards, confirm_callback *confirm,
                              message_callback *message, char **errstring, int flags) {
    if (!dry_running) {
        return request_change_state(domain, STATE_DISCONNECT, CALL_FLAG_BOARD_LIST, count, boards,
                                    nullptr, confirm, message, errstring, flags, 0, 0);
    }
    // In a dry run nothing was really disconnected, so boards the plan has already dealt with can
    // still be among those passed in. With A planned and A and B given, only B is left and gets a
    // line.
    std::vector<char *> left;
    for (int i = 0; i < count; i++) {
        bool planned = false;
        for (const std::string &name : planned_disconnects) {
            // A null board matches nothing and stays in the list; the test also keeps it from the
            // comparison.
            if (boards[i] != nullptr &&
                rconfig_ap_id_cmp(domain, CALL_FLAG_BOARD_LIST, name.c_str(), boards[i]) == 0) {
                planned = true;
                break;
            }
        }
        if (!planned)
            left.push_back(boards[i]);
    }
    // Without this, the plan would show a disconnect that names no board.
    if (left.empty())
        return STATUS_OK;
    // Still a dry run, so this call writes the plan line and adds these boards to
    // planned_disconnects; repeating the request then adds no second line.
    return request_change_state(domain, STATE_DISCONNECT, CALL_FLAG_BOARD_LIST,
                                static_cast<int>(left.size()), left.data(), nullptr, confirm,
                                message, errstring, flags, 0, 0);
}
