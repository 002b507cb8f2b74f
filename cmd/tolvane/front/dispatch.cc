// SPDX-License-Identifier: Apache-2.0
// Action dispatch: the callbacks, the checks before each action, and the one action.
#include "dispatch.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "audit.h"
#include "board_policy.h"
#include "command_line.h"
#include "confirm.h"
#include "drcmd.h"
#include "gate.h"
#include "list_action.h"
#include "operand.h"
#include "report.h"
#include "requests.h"

namespace {

// What each action needs checked before anything is asked of the domain.
struct action_checks {
    int action;
    int operands_required;  // at least one operand, else the usage text and exit 12
    int ap_types_refused;   // an ap-type operand gives the usage text and exit 56
};

const action_checks checks_table[] = {
    {ACTION_CHANGE_STATE, 1, 1}, {ACTION_PRIVATE_FUNC, 1, 1}, {ACTION_TEST, 1, 1},
    {ACTION_HELP, 0, 0},         {ACTION_LIST, 0, 0},
};

const action_checks *find_checks(int action) {
    for (const action_checks &row : checks_table) {
        if (row.action == action)
            return &row;
    }
    return nullptr;
}

// The operand checks of the action: nothing when they pass, else the run's result.
bool operands_pass(const cmd_options *opts, run_result *failure) {
    const action_checks *checks = find_checks(opts->action);
    if (checks == nullptr)
        return true;
    if (checks->operands_required && opts->operand_count == 0) {
        usage();
        *failure = run_result::of_status(STATUS_ERROR);
        return false;
    }
    if (checks->ap_types_refused) {
        for (int i = 0; i < opts->operand_count; i++) {
            if (find_arg_type(opts->operands[i]) == ARG_AP_TYPE) {
                usage();
                *failure = run_result::fixed(EXIT_USAGE);
                return false;
            }
        }
    }
    return true;
}

// A failed status is reported once, here or by the action that met it.
run_result reported(int status, char **errstring) {
    if (status != STATUS_OK)
        pelkor_error(status, errstring);
    return run_result::of_status(status);
}

// The one detail text of a run; one that is left unreported is released with the run.
struct detail_text {
    char *text = nullptr;
    detail_text() = default;
    detail_text(const detail_text &) = delete;
    detail_text &operator=(const detail_text &) = delete;
    ~detail_text() { std::free(text); }
};

constexpr run_result not_running = run_result::fixed(EXIT_DOMAIN_NOT_RUNNING);

// The confirmation routine of the run, whose answers the audit hears of: a declined
// question is the operator's choice, not a failure.
confirm_routine chosen_confirm = confirm_no;

int confirm_on_record(void *app_data, const char *question) {
    int answer = chosen_confirm(app_data, question);
    audit_answer(answer);
    return answer;
}

run_result run_change_state(cmd_options *opts, confirm_callback *confirm, message_callback *message,
                            char **errstring) {
    if (!domain_gate())
        return not_running;
    return reported(change_state_handoff(opts, confirm, message, errstring), errstring);
}

run_result run_private_func(cmd_options *opts, confirm_callback *confirm, message_callback *message,
                            char **errstring) {
    if (std::strcmp(opts->hw_function, "poweron") == 0 ||
        std::strcmp(opts->hw_function, "poweroff") == 0) {
        if (!domain_gate())
            return not_running;
    }
    int status = tolvane_private_func(domainId, opts->hw_function, CALL_FLAG_OPERANDS,
                                      opts->operand_count, opts->operands, opts->hw_options,
                                      confirm, message, errstring, opts->flags);
    return reported(status, errstring);
}

run_result run_test(cmd_options *opts, message_callback *message, char **errstring) {
    int status = check_permission(errstring);
    if (status != STATUS_OK)
        return reported(status, errstring);
    if (!domain_gate())
        return not_running;
    status = request_test(domainId, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
                          opts->hw_options, message, errstring, opts->flags);
    return reported(status, errstring);
}

run_result run_help(cmd_options *opts, message_callback *message) {
    usage();
    if (!domain_gate())
        return not_running;
    int status = rconfig_help(domainId, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
                              message, opts->hw_options, opts->flags);
    // The help request hands back no detail text.
    return reported(status, nullptr);
}

run_result run_action(cmd_options *opts) {
    detail_text detail;
    char *&errstring = detail.text;
    confirm_callback confirm{nullptr, nullptr};
    message_callback message{message_output, nullptr};

    // The actions that ask the hardware for something are recorded in the system log (with
    // the -y or -n the operator gave), unless a dry run only writes its plan.
    if (opts->action == ACTION_CHANGE_STATE || opts->action == ACTION_PRIVATE_FUNC ||
        opts->action == ACTION_TEST) {
        if (opts->dry_run == 0)
            audit_begin(opts);
        set_dry_run(opts);
    }
    if (opts->action == ACTION_CHANGE_STATE || opts->action == ACTION_PRIVATE_FUNC) {
        // Questions are asked only of an operator at a terminal.
        if (opts->confirm_mode == CONFIRM_INTERACTIVE &&
            (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))) {
            opts->confirm_mode = CONFIRM_NO;
        }
        chosen_confirm = confirm_routine_of(opts->confirm_mode);
        confirm.routine = confirm_on_record;
    }

    run_result failure = run_result::of_status(STATUS_ERROR);
    if (!operands_pass(opts, &failure))
        return failure;
    // What was asked is on record before anything of it is checked or sent.
    audit_request();

    switch (opts->action) {
        case ACTION_CHANGE_STATE:
            return run_change_state(opts, &confirm, &message, &errstring);
        case ACTION_PRIVATE_FUNC:
            return run_private_func(opts, &confirm, &message, &errstring);
        case ACTION_TEST:
            return run_test(opts, &message, &errstring);
        case ACTION_HELP:
            return run_help(opts, &message);
        case ACTION_LIST:
            return list_action(opts, &errstring);
        default:
            return run_result::of_status(STATUS_ERROR);
    }
}

}  // namespace

int dispatch(cmd_options *opts) {
    run_result result = run_action(opts);
    int exit_status = exit_status_of(result);
    // A fixed exit status (the domain-state gate) comes with no status of a call or check.
    audit_end(result.what == run_result::kind::status, result.value, exit_status);
    return exit_status;
}
