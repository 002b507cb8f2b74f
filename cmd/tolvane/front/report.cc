// SPDX-License-Identifier: Apache-2.0
// Report: the one status report, the exit status of a run, lost output, message callbacks.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "drcmd.h"
#include "terminal_text.h"

namespace {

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

// The reason the first failed write of standard output gave; the stream keeps only the
// error flag, and a later flush of the emptied buffer succeeds.
int stdout_errno = 0;

// The last status reported and its text, for the audit record of the run's result.
int last_reported_status = 0;
const char *last_reported_text = nullptr;

}  // namespace

const char *reported_status_text(int status) {
    return last_reported_text != nullptr && status == last_reported_status ? last_reported_text
                                                                           : nullptr;
}

int flush_stdout() {
    int failed = std::fflush(stdout) != 0 ? errno : 0;
    if (std::ferror(stdout) == 0) {
        stdout_errno = 0;
        return 0;
    }
    // Without a failure of this flush, a write inside the stream failed before it, and
    // errno is the best that is left of its reason.
    if (stdout_errno == 0)
        stdout_errno = failed != 0 ? failed : errno;
    if (stdout_errno == 0)
        stdout_errno = EIO;
    return stdout_errno;
}

int message_output(void *, const char *text) {
    if (text != nullptr) {
        flush_stdout();
        put_terminal_text(stderr, text);
    }
    return 0;
}

int filtered_message_output(void *app_data, const char *text) {
    if (text != nullptr && std::strncmp(text, "unassign", 8) == 0)
        return 0;
    return message_output(app_data, text);
}

void pelkor_error(int status, char **errstring) {
    flush_stdout();
    free_ptr<char> detail(errstring != nullptr ? std::exchange(*errstring, nullptr) : nullptr);
    const char *text = rconfig_strerror(status);
    if (text == nullptr)
        text = _("configuration administration unknown error");
    last_reported_status = status;
    last_reported_text = text;
    if (detail != nullptr && detail.get()[0] != '\0') {
        print_frame(stderr, "%s: %s: %s\n", cmdname, text, detail.get());
    } else {
        print_frame(stderr, "%s: %s\n", cmdname, text);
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

bool output_complete() {
    if (int err = flush_stdout(); err != 0) {
        // TRANSLATORS: the command name (tolvane), then the system's error text.
        print_message(stderr, N_("%1$s: cannot write standard output: %2$s\n"), cmdname,
                      std::strerror(err));
        return false;
    }
    return std::ferror(stderr) == 0;
}

int exit_status_of(run_result result) {
    if (result.what == run_result::kind::fixed_exit)
        return result.value;
    int exit_status = result.value == 0 ? 0 : convertToDrExitCode(result.value);
    // Output that did not reach the operator makes no success of the run.
    if (!output_complete() && exit_status == 0)
        exit_status = EXIT_INTERNAL;
    return exit_status;
}
