// SPDX-License-Identifier: Apache-2.0
// The run of the command: start-up, command line, dispatch, exit status.
#include "tolvane_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "command_line.h"
#include "dispatch.h"
#include "report.h"

namespace {

// Opens every closed standard descriptor on /dev/null, so that no file opened later takes
// its number, in the direction that makes its use fail: a listing to a closed standard
// output is then a failed write, not a line in some other file. 0, or the errno of the
// descriptor that could not be had.
int reserve_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower ones are open, so the lowest free number is this one.
        int got = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (got != fd) {
            int err = got < 0 ? errno : EBADF;
            if (got >= 0)
                close(got);
            return err;
        }
    }
    return 0;
}

}  // namespace

int tolvane_main(int argc, char **argv) {
    // Before anything else can open a file.
    int reserve_error = reserve_standard_descriptors();
    cmdname = argc >= 1 && argv[0] != nullptr ? tolvane::basename(argv[0]) : "tolvane";
    std::setlocale(LC_ALL, "");
    textdomain(TEXT_DOMAIN);
    if (reserve_error != 0) {
        // TRANSLATORS: the command name (tolvane), then the system's error text.
        print_message(stderr, N_("%1$s: cannot open /dev/null: %2$s\n"), cmdname,
                      std::strerror(reserve_error));
        return EXIT_INTERNAL;
    }
    // A closed pipe must not kill the run halfway through a request: its writes fail
    // instead, and the run ends with 70 unless it failed for another reason.
    std::signal(SIGPIPE, SIG_IGN);
    cmd_options opts;
    if (std::optional<run_result> failure = parse_command_line(argc, argv, &opts))
        return exit_status_of(*failure);
    return dispatch(&opts);
}
