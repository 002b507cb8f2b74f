// Action dispatch: callbacks, confirmation, the checks before each action, the test and
// help actions, the one status report and the exit status.
#include "dispatch.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "board_policy.h"
#include "command_line.h"
#include "domain_services.h"
#include "drcmd.h"
#include "list_action.h"
#include "operand.h"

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

// Confirmation routine of each confirmation mode, indexed by the mode.
int (*const confirm_routines[])(void *, const char *) = {
    confirm_interactive,  // CONFIRM_INTERACTIVE
    confirm_no,           // CONFIRM_NO
    confirm_yes,          // CONFIRM_YES
};

// DR command library codes and their exit statuses, in the order they are tried.
struct drcmd_exit {
    const int *code;
    int exit_status;
};

const drcmd_exit drcmd_exit_codes[] = {
    {&DRCMD_PARAM_INVALID, 11},
    {&DRCMD_PERMISSION_INVALID, 31},
    {&DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN, 32},
    {&DRCMD_UNABLE_TO_GET_PERMISSIONS, 33},
    {&DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO, 34},
    {&DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST, 35},
    {&DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST, 36},
    {&DRCMD_GET_BLACKLIST_FAILED, 37},
};

// Longest response word kept from the locale.
constexpr size_t WORD_MAX = 128;

// Copies at most WORD_MAX characters of word into buf (WORD_MAX + 1 long). A locale
// with an empty word (glibc's C locale has one) takes the catalog text instead, so
// the prompt always names two words and a translation can supply them.
void copy_response_word(char *buf, const char *word, const char *fallback) {
    std::string_view w(word != nullptr ? word : "");
    if (w.empty())
        w = fallback;
    w = w.substr(0, WORD_MAX);
    std::memcpy(buf, w.data(), w.size());
    buf[w.size()] = '\0';
}

}  // namespace

int confirm_yes(void *, const char *) {
    return 1;
}

int confirm_no(void *, const char *) {
    return 0;
}

int confirm_interactive(void *, const char *question) {
    static char yeschr[WORD_MAX + 1];
    static char nochr[WORD_MAX + 1];
    static int inited = 0;

    if (!inited) {
        copy_response_word(yeschr, nl_langinfo(YESSTR), _("yes"));
        copy_response_word(nochr, nl_langinfo(NOSTR), _("no"));
        inited = 1;
    }
    for (;;) {
        std::fprintf(stderr, "%s (%s/%s)? ", question, yeschr, nochr);
        std::fflush(stderr);
        int answer = yesno(yeschr, nochr);
        if (answer != -1)
            return answer;
    }
}

int yesno(const char *yes_word, const char *no_word) {
    char line[128];
    size_t len = 0;
    for (;;) {
        int c = std::getchar();
        if (c == EOF || c == '\n' || c == '\0')
            break;
        // The rest of an overlong line is read and dropped.
        if (len < sizeof line - 1)
            line[len++] = static_cast<char>(c);
    }
    line[len] = '\0';
    if (len == 0)
        return 0;

    // A non-empty beginning of a word stands for it; no is tried first.
    std::string_view answer(line, len);
    if (std::string_view(no_word).starts_with(answer))
        return 0;
    if (std::string_view(yes_word).starts_with(answer))
        return 1;
    return -1;
}

int message_output(void *, const char *text) {
    if (text != nullptr)
        std::fputs(text, stderr);
    return 0;
}

int filtered_message_output(void *app_data, const char *text) {
    if (text != nullptr && std::strncmp(text, "unassign", 8) == 0)
        return 0;
    return message_output(app_data, text);
}

void pelkor_error(int status, char **errstring) {
    free_ptr<char> detail(errstring != nullptr ? std::exchange(*errstring, nullptr) : nullptr);
    const char *text = rconfig_strerror(status);
    if (text == nullptr)
        text = _("configuration administration unknown error");
    if (detail != nullptr && detail.get()[0] != '\0') {
        std::fprintf(stderr, "%s: %s: %s\n", cmdname, text, detail.get());
    } else {
        std::fprintf(stderr, "%s: %s\n", cmdname, text);
    }
}

int convertToDrExitCode(int status) {
    // Unsigned, so that a negative status is never passed through.
    if (static_cast<unsigned>(status) <= 13)
        return status;
    for (const drcmd_exit &row : drcmd_exit_codes) {
        if (status == *row.code)
            return row.exit_status;
    }
    return EXIT_INTERNAL;
}

void domain_gate() {
    if (get_domain_state(domainId) == DOMAIN_STATE_RUNNING)
        return;
    std::fprintf(stderr, "\n %s: %s\n", cmdname, _("Domain must be running Vendrix."));
    std::exit(EXIT_DOMAIN_NOT_RUNNING);
}

bool output_complete() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        int err = errno;
        const char *format = _("%1$s: cannot write standard output: %2$s\n");
        std::fprintf(stderr, format, cmdname, std::strerror(err));
        return false;
    }
    return std::ferror(stderr) == 0;
}

void exit_with_status(int status) {
    int exit_status = status == 0 ? 0 : status == 2 ? 2 : convertToDrExitCode(status);
    // Output that did not reach the operator makes no success of the run.
    if (!output_complete() && exit_status == 0)
        exit_status = EXIT_INTERNAL;
    std::exit(exit_status);
}

void dispatch(cmd_options *opts) {
    int status = STATUS_ERROR;
    char *errstring = nullptr;
    confirm_callback confirm{nullptr, nullptr};
    message_callback message{nullptr, nullptr};
    int permitted = 0;

    if (opts->action == ACTION_CHANGE_STATE || opts->action == ACTION_PRIVATE_FUNC) {
        // Questions are asked only of an operator at a terminal.
        if (opts->confirm_mode == CONFIRM_INTERACTIVE) {
            if (!isatty(STDIN_FILENO)) {
                opts->confirm_mode = CONFIRM_NO;
            } else if (!isatty(STDERR_FILENO)) {
                opts->confirm_mode = CONFIRM_NO;
            }
        }
        confirm.routine = confirm_routines[opts->confirm_mode];
    }
    message.routine = message_output;

    if (const action_checks *checks = find_checks(opts->action)) {
        if (checks->operands_required && opts->operand_count == 0) {
            usage();
            exit_with_status(status);
        }
        if (checks->ap_types_refused) {
            for (int i = 0; i < opts->operand_count; i++) {
                if (find_arg_type(opts->operands[i]) == ARG_AP_TYPE) {
                    usage();
                    std::exit(EXIT_USAGE);
                }
            }
        }
    }

    switch (opts->action) {
        case ACTION_CHANGE_STATE:
            domain_gate();
            status = change_state_handoff(opts, &confirm, &message, &errstring);
            if (status != STATUS_OK)
                pelkor_error(status, &errstring);
            break;
        case ACTION_PRIVATE_FUNC:
            if (std::strcmp(opts->hw_function, "poweron") == 0 ||
                std::strcmp(opts->hw_function, "poweroff") == 0) {
                domain_gate();
            }
            status = tolvane_private_func(domainId, opts->hw_function, CALL_FLAG_OPERANDS,
                                          opts->operand_count, opts->operands, opts->hw_options,
                                          &confirm, &message, &errstring, opts->flags);
            if (status != STATUS_OK)
                pelkor_error(status, &errstring);
            break;
        case ACTION_TEST:
            status = drcmd_check_domain_permission(domainId, &permitted, &errstring);
            if (status != STATUS_OK) {
                pelkor_error(status, &errstring);
                break;
            }
            if (!permitted) {
                status = STATUS_NOT_PERMITTED;
                pelkor_error(status, &errstring);
                break;
            }
            domain_gate();
            status = rconfig_test(domainId, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
                                  opts->hw_options, &message, &errstring, opts->flags);
            if (status != STATUS_OK)
                pelkor_error(status, &errstring);
            break;
        case ACTION_HELP:
            usage();
            domain_gate();
            status = rconfig_help(domainId, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
                                  &message, opts->hw_options, opts->flags);
            // The help request hands back no detail text.
            if (status != STATUS_OK)
                pelkor_error(status, nullptr);
            break;
        case ACTION_LIST:
            // Exits by itself unless the list request failed; that status is reported.
            status = list_action(opts, &errstring);
            break;
        default:
            break;
    }
    exit_with_status(status);
}
