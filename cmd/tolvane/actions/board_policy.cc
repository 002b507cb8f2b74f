// SPDX-License-Identifier: Apache-2.0
// Board policy: the change-state and hardware-function actions under the DR command library.
#include "board_policy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "audit.h"
#include "board_list.h"
#include "drcmd.h"
#include "operand.h"
#include "report.h"
#include "requests.h"
#include "terminal_text.h"

namespace {

// Capacity of a verbose progress line, terminator included; longer lines are cut
// silently, their line end with them.
constexpr int PROGRESS_LINE_SIZE = 32;

// The operands that the library left out of the boards it kept, for the result record: the
// kept names are the operands' own texts, each kept one matching one operand.
void record_dropped(int count, char **operands, const board_list &boards) {
    std::vector<bool> matched(static_cast<std::size_t>(std::max(boards.count, 0)), false);
    std::vector<char *> dropped;
    for (int i = 0; i < count; i++) {
        if (operands[i] == nullptr)
            continue;
        bool kept = false;
        for (int k = 0; k < boards.count && !kept; k++) {
            kept = !matched[k] && boards.names[k] != nullptr &&
                   std::strcmp(boards.names[k], operands[i]) == 0;
            if (kept)
                matched[k] = true;
        }
        if (!kept)
            dropped.push_back(operands[i]);
    }
    audit_dropped(static_cast<int>(dropped.size()), dropped.data());
}

// Keeps the names that are not blacklisted; the library's note goes to standard output,
// written out at once: the requests that follow talk on standard error.
int filter_blacklisted(int count, char **operands, board_list &boards) {
    char *note_text = nullptr;
    int status = drcmd_find_non_blacklisted_boards(count, operands, &boards.count, &boards.names,
                                                   &note_text);
    free_ptr<char> note(note_text);
    if (note) {
        put_terminal_text(stdout, note.get());
        flush_stdout();
    }
    if (status == 0)
        record_dropped(count, operands, boards);
    return status;
}

// Runs a board function on the boards the check named: one request, or one per board
// with progress lines when verbose (a plan has one line per request and no progress). The
// status of the last request, 0 with no board.
int run_board_function(int domain, const char *function, const board_list &boards,
                       confirm_callback *confirm, message_callback *message, char **errstring,
                       int flags) {
    if (boards.count <= 0)
        return STATUS_OK;
    if ((flags & FLAG_VERBOSE) == 0) {
        return request_private_func(domain, function, CALL_FLAG_BOARD_LIST, boards.count,
                                    boards.names, nullptr, confirm, message, errstring, flags);
    }
    int status = STATUS_OK;
    bool progress = !dry_run();
    for (int i = 0; i < boards.count; i++) {
        char *one[1] = {boards.names[i]};
        char line[PROGRESS_LINE_SIZE];
        std::snprintf(line, sizeof line, "%s %s\n", function, one[0]);
        if (progress)
            message_output(nullptr, line);
        status = request_private_func(domain, function, CALL_FLAG_BOARD_LIST, 1, one, nullptr,
                                      confirm, message, errstring, flags);
        if (status != 0)
            return status;
        std::snprintf(line, sizeof line, "%s %s %s\n", function, one[0], _("done"));
        if (progress)
            message_output(nullptr, line);
    }
    return status;
}

// The detail of the refusal when the lookup gave fewer ids than operands: the operands
// that are no board, found with one lookup each, so only on this path. No detail when
// every operand is a board on its own, or memory runs out (the refusal then stands bare).
void name_non_boards(int count, char **operands, char **errstring) {
    if (errstring == nullptr || *errstring != nullptr)
        return;
    size_t length = 0;
    int found = 0;
    // At most one flag per operand; the library may be asked for a thousand.
    free_ptr<bool[]> other(
        static_cast<bool *>(config_calloc_check(count, static_cast<int>(sizeof(bool)))));
    if (other == nullptr)
        return;
    for (int i = 0; i < count; i++) {
        if (operands[i] == nullptr || is_one_board(operands[i]))
            continue;
        other[i] = true;
        length += std::strlen(operands[i]) + 2;
        found++;
    }
    if (found == 0)
        return;
    free_ptr<char> names(static_cast<char *>(config_calloc_check(static_cast<int>(length), 1)));
    if (names == nullptr)
        return;
    for (int i = 0; i < count; i++) {
        if (!other[i])
            continue;
        if (names.get()[0] != '\0')
            std::strcat(names.get(), ", ");
        std::strcat(names.get(), operands[i]);
    }
    // One name or a list of them: the form follows the list, not a count, so it is no
    // plural of ngettext, whose forms follow a number's last digits in some languages.
    // The catalog texts are passed straight in, so that the compiler checks them.
    auto write = [&](char *buf, size_t size) {
        return std::snprintf(buf, size,
                             found == 1
                                 // TRANSLATORS: the one operand that is not a board.
                                 ? _("%s is not a board")
                                 // TRANSLATORS: two or more operands, joined by ", ".
                                 : _("%s are not boards"),
                             names.get());
    };
    int size = write(nullptr, 0) + 1;
    char *detail = size > 1 ? static_cast<char *>(config_calloc_check(size, 1)) : nullptr;
    if (detail == nullptr)
        return;
    write(detail, static_cast<size_t>(size));
    *errstring = detail;
}

// "assign" and "unassign": exactly one board id per operand, then the library's check of
// which boards the function applies to; for "unassign" the active ones are disconnected
// first. Permission has been checked by the caller.
int board_function(int domain, const char *function, bool unassign, int count, char **operands,
                   confirm_callback *confirm, message_callback *message, char **errstring,
                   int flags) {
    board_list ids;
    int status =
        drcmd_find_board_ids(count, operands, BOARD_ID_FORMAT, &ids.count, &ids.names, nullptr);
    if (status != 0)
        return status;
    if (ids.count != count) {
        if (ids.count < count)
            name_non_boards(count, operands, errstring);
        return STATUS_INVALID;
    }
    if (ids.count == 0)
        return STATUS_OK;

    board_list boards;
    if (!unassign) {
        status = drcmd_check_domain_assign(domainId, ids.count, ids.names, &boards.count,
                                           &boards.names, errstring);
        if (status != 0)
            return status;
        return run_board_function(domain, function, boards, confirm, message, errstring, flags);
    }

    status = drcmd_check_domain_unassign(domainId, ids.count, ids.names, &boards.count,
                                         &boards.names, errstring);
    if (status != 0)
        return status;
    board_list active;
    status = drcmd_check_domain_activity(domain, ids.count, ids.names, &active.count, &active.names,
                                         ACTIVITY_QUERY, errstring);
    if (status != 0)
        return status;
    if (active.count > 0) {
        status = request_disconnect_active(domain, active.count, active.names, confirm, message,
                                           errstring, flags);
        if (status != 0)
            return status;
    }
    return run_board_function(domain, function, boards, confirm, message, errstring, flags);
}

// A dry run asks the platform about the operands the state change would get that no assign
// brings into the domain first, with a listing request (which changes nothing): one it does
// not know ends the run as the state change itself would end it.
int check_planned_operands(int domain, int call_flag, const board_list &boards, int assigned_count,
                           char *const *assigned, char **errstring) {
    std::vector<char *> asked;
    for (int i = 0; i < boards.count; i++) {
        bool assigned_first = false;
        for (int k = 0; k < assigned_count && !assigned_first; k++) {
            assigned_first =
                boards.names[i] != nullptr && assigned[k] != nullptr &&
                rconfig_ap_id_cmp(domain, call_flag, boards.names[i], assigned[k]) == 0;
        }
        if (!assigned_first)
            asked.push_back(boards.names[i]);
    }
    if (asked.empty())
        return STATUS_OK;
    list_data *records = nullptr;
    int count = 0;
    int status = rconfig_list_ext(domain, call_flag, static_cast<int>(asked.size()), asked.data(),
                                  &records, &count, nullptr, nullptr, errstring, 0);
    free_ptr<list_data[]> owned(records);
    return status;
}

}  // namespace

int check_permission(char **errstring) {
    int permitted = 0;
    int status = drcmd_check_domain_permission(domainId, &permitted, errstring);
    if (status != 0)
        return status;
    if (permitted == 0) {
        audit_refused();
        return STATUS_NOT_PERMITTED;
    }
    return STATUS_OK;
}

int tolvane_change_state(int domain, int state_cmd, int call_flag, int count, char **operands,
                         const char *hw_options, confirm_callback *confirm,
                         message_callback *message, char **errstring, int flags, int timeout,
                         int retries) {
    int status = check_permission(errstring);
    if (status != 0)
        return status;

    board_list boards;
    if (filter_blacklisted(count, operands, boards) != 0)
        return STATUS_INVALID;
    if (boards.count <= 0)
        return STATUS_OK;

    // A dry run asks about the operands once, right before its first line of the plan.
    bool asked = !dry_run();
    if (state_cmd == STATE_CONNECT || state_cmd == STATE_CONFIGURE) {
        // Boards not yet in the domain are given to it first. A failed lookup or assign
        // does not stop the state change, whose status is the result, but it is reported
        // first: it tells why the state change then fails. Fewer ids than names is no
        // failure, since not every attachment point is a board.
        board_list ids;
        status = drcmd_find_board_ids(boards.count, boards.names, BOARD_ID_FORMAT, &ids.count,
                                      &ids.names, nullptr);
        if (status != 0)
            pelkor_error(status, nullptr);
        if (ids.count > 0) {
            board_list assign;
            status = drcmd_check_domain_assign(domainId, ids.count, ids.names, &assign.count,
                                               &assign.names, errstring);
            if (status != 0)
                return status;
            if (!asked) {
                asked = true;
                status = check_planned_operands(domain, call_flag, boards, assign.count,
                                                assign.names, errstring);
                if (status != 0)
                    return status;
            }
            if (assign.count > 0) {
                status =
                    request_private_func(domain, "assign", CALL_FLAG_BOARD_LIST, assign.count,
                                         assign.names, nullptr, confirm, message, errstring, flags);
                if (status != 0)
                    pelkor_error(status, errstring);
            }
        }
    }
    if (!asked) {
        status = check_planned_operands(domain, call_flag, boards, 0, nullptr, errstring);
        if (status != 0)
            return status;
    }

    return request_change_state(domain, state_cmd, call_flag, boards.count, boards.names,
                                hw_options, confirm, message, errstring, flags, timeout, retries);
}

int tolvane_private_func(int domain, const char *function, int call_flag, int count,
                         char **operands, const char *hw_options, confirm_callback *confirm,
                         message_callback *message, char **errstring, int flags) {
    // Every function, the board functions included, needs permission for the domain
    // before anything is looked up or requested.
    int status = check_permission(errstring);
    if (status != 0)
        return status;

    std::string_view name = function != nullptr ? function : "";
    if (name == "assign" || name == "unassign") {
        return board_function(domain, function, name == "unassign", count, operands, confirm,
                              message, errstring, flags);
    }

    board_list boards;
    status = filter_blacklisted(count, operands, boards);
    if (status != 0)
        return status;
    if (boards.count <= 0)
        return STATUS_OK;
    return request_private_func(domain, function, call_flag, boards.count, boards.names, hw_options,
                                confirm, message, errstring, flags);
}

int change_state_handoff(const cmd_options *opts, confirm_callback *confirm,
                         message_callback *message, char **errstring) {
    // A disconnect with options beginning "unassign" also unassigns the boards; the
    // disconnect then gets no options and its own "unassign" messages are hidden.
    const char *hw_options = opts->hw_options;
    bool and_unassign = opts->state_cmd == STATE_DISCONNECT && hw_options != nullptr &&
                        std::string_view(hw_options).starts_with("unassign");
    if (and_unassign) {
        hw_options = nullptr;
        message->routine = filtered_message_output;
    }

    int status = tolvane_change_state(
        domainId, opts->state_cmd, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
        hw_options, confirm, message, errstring, opts->flags, opts->timeout, opts->retry_count);
    if (!and_unassign)
        return status;

    message->routine = message_output;
    if (status != 0)
        return status;
    return tolvane_private_func(domainId, "unassign", CALL_FLAG_OPERANDS, opts->operand_count,
                                opts->operands, nullptr, confirm, message, errstring, opts->flags);
}
