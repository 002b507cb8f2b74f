// The run of the command: start-up, command line, dispatch, exit status.
#include "tolvane_main.h"

#include <clocale>
#include <csignal>

#include "command_line.h"
#include "dispatch.h"
#include "report.h"

int tolvane_main(int argc, char **argv) {
    cmdname = argc >= 1 && argv[0] != nullptr ? tolvane::basename(argv[0]) : "tolvane";
    std::setlocale(LC_ALL, "");
    textdomain(TEXT_DOMAIN);
    // A closed pipe must not kill the run halfway through a request: its writes fail
    // instead, and the run ends with 70 unless it failed for another reason.
    std::signal(SIGPIPE, SIG_IGN);
    cmd_options opts;
    if (std::optional<run_result> failure = parse_command_line(argc, argv, &opts))
        return exit_status_of(*failure);
    return dispatch(&opts);
}
