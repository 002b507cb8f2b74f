// SPDX-License-Identifier: Apache-2.0
// Runs the built tolvane binary against a platform file and collects what it did.
#ifndef TOLVANE_E2E_HARNESS_H
#define TOLVANE_E2E_HARNESS_H

#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../usage_text.h"  // USAGE_TEXT, for the tests of the command line's failures

// Where the child's standard output or standard error goes.
enum class sink {
    file,         // a file the harness reads back into run_outcome
    dev_full,     // /dev/full: every write fails with ENOSPC
    closed_pipe,  // a pipe whose reading end is closed: every write fails with EPIPE
    closed,       // no descriptor at all: the program starts with it closed
    as_stdout,    // standard error only: the same open file as standard output (2>&1)
};

// The identity a run takes before the binary starts (the suite must run as root to give it).
struct run_identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;  // supplementary groups
};

struct tolvane_run {
    std::vector<std::string> args;                         // arguments after argv[0]
    std::string platform;                                  // platform file contents; empty: no file
    std::optional<std::string> stdin_text;                 // standard input; none: /dev/null
    bool stdin_closed = false;                             // start with standard input closed
    std::vector<std::pair<std::string, std::string>> env;  // extra or overriding variables
    std::optional<std::string> argv0;                      // default: the binary's path
    bool platform_readonly = false;                        // make the platform file unreadable
    bool pty_stderr_to_file = false;  // run_tolvane_pty: standard error to a file, not the terminal
    bool pty_stdout = false;          // run_tolvane_pty: standard output on the terminal, too
    sink out_sink = sink::file;       // run_tolvane, tolvane_process
    sink err_sink = sink::file;       // run_tolvane, tolvane_process
    // The variant of the binary with the test hooks (TOLVANE_SIM_TEST_STALL and the like).
    bool hooked = false;
    std::vector<std::string> wrap;   // a command the binary runs under, such as strace
    std::optional<run_identity> as;  // run_tolvane, tolvane_process: another user's run
    // A folder the run sees as /dev: the binary starts in a private mount namespace with
    // the folder bound over /dev, the real /dev/null and /dev/pts bound into it (needs root).
    // The journal's socket is covered there, unless run_dir gives one.
    std::optional<std::string> dev_dir;
    // A folder the run sees as /run, whose systemd/journal/socket is the journal's: the
    // binary starts in a private mount namespace with the folder bound over /run (needs
    // root). /dev/log is covered there, unless dev_dir gives one.
    std::optional<std::string> run_dir;
    // The user id of the login the run descends from, written to /proc/self/loginuid before
    // the binary starts (needs root and the kernel's audit; see login_uid_settable).
    std::optional<unsigned long> login_uid;
};

struct run_outcome {
    std::string out;
    std::string err;
    int status = -1;                    // exit status, or 128 + signal
    std::vector<nlohmann::json> trace;  // every line of the trace
    std::string platform_after;         // the platform file after the run
    std::string pty_screen;             // run_tolvane_pty with pty_stderr_to_file: the terminal

    // Trace lines that are outside calls ("call" key), in order.
    std::vector<nlohmann::json> calls() const;
    // Names of the outside calls, in order.
    std::vector<std::string> call_names() const;
    // Calls with this name, in order.
    std::vector<nlohmann::json> calls_named(const std::string &name) const;
    // Callback lines ("callback" key), in order.
    std::vector<nlohmann::json> callbacks() const;
    // board_lists_outstanding of the exit event, or -1 without one.
    int board_lists_outstanding() const;
};

// Runs the binary with standard input from stdin_text (or /dev/null).
// With TOLVANE_E2E_WRAPPER set in the environment of the tests (a command and its
// arguments, separated by blanks, such as a valgrind command line), the binary is run
// through that command; argv0 is then not honoured.
run_outcome run_tolvane(const tolvane_run &r);

// A run started in the background, in a scratch folder of its own, for tests that run
// several at once or stop one on the way. The destructor kills a child not waited for.
class tolvane_process {
  public:
    explicit tolvane_process(const tolvane_run &r);
    ~tolvane_process();
    tolvane_process(const tolvane_process &) = delete;
    tolvane_process &operator=(const tolvane_process &) = delete;

    int pid() const;
    // Waits for the child (after a stop reported by waitpid, too) and collects the run.
    run_outcome wait();

  private:
    struct impl;
    std::unique_ptr<impl> p_;
};

// Runs the binary with standard input and standard error on a pseudo-terminal (echo
// off) and standard output to a file (with pty_stdout: on the terminal, and out stays
// empty); input is written to the terminal as it is. err holds what the program wrote
// on the terminal (with pty_stderr_to_file: what it wrote on standard error; the
// terminal's output is then in pty_screen).
run_outcome run_tolvane_pty(const tolvane_run &r, const std::string &input);

// No run of the tool reaches the machine's system log: each starts in a mount namespace of
// its own (a run with dev_dir or run_dir in one with that /dev or /run), where /dev/log and
// the journal's socket refuse every record.
// Root makes the namespace; another user makes it in a user namespace of its own that maps
// only its own user and group, so that the run keeps its identity. Where the system allows
// neither, the runs are not kept from the log: system_log_unsealed says why ("" when they
// are). seal_system_log does the same for a child about to start the tool in some other
// way (false when that failed); it is quickest after system_log_unsealed ran once.
std::string system_log_unsealed();
bool seal_system_log();
// What a run with dev_dir does before it starts the tool, for a child of a test's own:
// enters a mount namespace of its own with that folder as /dev (false when that failed).
bool enter_dev_dir(const std::string &dir);
// The same with a folder of its own as /run, /dev/log covered; enter_log_dirs with either or
// both (neither: as seal_system_log).
bool enter_run_dir(const std::string &dir);
bool enter_log_dirs(const std::string *dev_dir, const std::string *run_dir);
// Whether a child can be given the user id of a login (see tolvane_run::login_uid).
bool login_uid_settable();

// Whether the tests of the languages must run (TOLVANE_REQUIRE_LOCALE_TESTS=1, as in CI): a
// missing locale or catalog then fails a test instead of skipping it.
bool locale_tests_required();
// Why the locale cannot be used here, or "" where it can.
std::string missing_locale(const char *name);

// The binaries under test. The suite is built once and drives the tool of any build: with
// TOLVANE_E2E_BINARY set in the environment of the tests it runs that binary, and the
// hooked variant is then only the one TOLVANE_E2E_HOOKED_BINARY names (none when unset or
// empty: a run that asks for it is refused), so that no run of another build's tool strays
// into this one's; without it, both are this build's. TOLVANE_E2E_SYSTEM_PLATFORM=1 says
// that the binary is built for the system platform (default: as this build is).
const char *tolvane_binary();
const char *tolvane_hooked_binary();  // nullptr: none
bool tolvane_system_platform();
// The tests name them as they did when they were this build's compile definitions.
#define TOLVANE_BINARY (tolvane_binary())
#undef TOLVANE_SYSTEM_PLATFORM
#define TOLVANE_SYSTEM_PLATFORM (tolvane_system_platform())

#endif
