// SPDX-License-Identifier: Apache-2.0
// Unit tests of the records a signal sends: each run is a child of the test that sends its
// records to a socket of the test's own and then gets a signal on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "audit.h"
#include "capture.h"
#include "datagram_socket.h"

namespace audit_signal_test {

namespace {

struct child_run {
    std::vector<std::string> records;  // the messages, without the syslog header
    int exit_code = -1;                // -1 where a signal ended the child
    int signal = 0;
    std::string err;
};

// Runs steps in a child with a change-state run of SB2 and SB5 audited to log, from its
// request record on; the child ends at the end of steps, where no signal ended it first.
child_run run_child(datagram_socket &log, const std::function<void()> &steps) {
    FILE *err = std::tmpfile();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(err), STDERR_FILENO);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        unsetenv("SUDO_USER");
        // SIGQUIT's default action would leave a core.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        static char sb2[] = "SB2", sb5[] = "SB5";
        static char *operands[] = {sb2, sb5, nullptr};
        static cmd_options opts;
        opts.action = ACTION_CHANGE_STATE;
        opts.state_cmd = STATE_CONNECT;
        opts.domain_text = "eng";
        opts.confirm_mode = CONFIRM_YES;
        opts.operand_count = 2;
        opts.operands = operands;
        domainId = 3;
        static std::string nothing = log.nothing_at(), path = log.path();
        audit_log_paths(nothing.c_str(), path.c_str());
        audit_begin(&opts);
        audit_request();
        steps();
        _exit(0);
    }
    child_run run;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st))
        run.exit_code = WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        run.signal = WTERMSIG(st);
    static const std::regex header(
        R"(<[0-9]+>[A-Z][a-z][a-z] [ 1-3][0-9] [0-9:]{8} tolvane\[[0-9]+\]: )");
    for (const std::string &d : log.datagrams())
        run.records.push_back(
            std::regex_replace(d, header, "", std::regex_constants::format_first_only));
    run.err = read_fd(fileno(err));
    std::fclose(err);
    return run;
}

char sb2[] = "SB2", sb5[] = "SB5";
char *assigned[] = {sb2};
char *left_out[] = {sb5};

// What every record says of the run: the identity the suite runs under, then the request.
std::string run_facts() {
    const passwd *pw = getpwuid(getuid());
    std::string who = std::string(" user=") + (pw != nullptr ? pw->pw_name : "unknown") +
                      " uid=" + std::to_string(getuid());
    unsigned long login_uid = 0;
    if (read_login_uid(LOGIN_UID_PATH, &login_uid))
        who += " login_uid=" + std::to_string(login_uid);
    return who +
           " tty=none domain=eng domain_id=3 action=change-state command=connect flags=yes "
           "ap_ids=";
}
const std::string facts = run_facts();

// A signal ends the run by its own default action after the records: those of the
// requests that returned, one still held back (its status without the text its report
// would give), and the result naming the signal and the request in flight.
TEST(AuditSignal, ResultBeforeTheRunEndsByTheSignal) {
    struct row {
        const char *name;
        std::function<void()> steps;
        int signal;
        std::vector<std::string> after_request;
    };
    const row rows[] = {
        {"between requests",
         [] { raise(SIGTERM); },
         SIGTERM,
         {"event=result" + facts + "SB2,SB5 signal=SIGTERM exit=143"}},
        {"a request in flight",
         [] {
             audit_before_call("connect", true);
             raise(SIGINT);
         },
         SIGINT,
         {"event=result" + facts + "SB2,SB5 signal=SIGINT interrupted=connect exit=130"}},
        {"a failed request's record held back",
         [] {
             audit_before_call("assign", false);
             audit_change("assign", 1, assigned, 9);
             raise(SIGHUP);
         },
         SIGHUP,
         {"event=change" + facts + "SB2 call=assign status=9",
          "event=result" + facts + "SB2,SB5 signal=SIGHUP exit=129"}},
        {"a request returned, the next in flight",
         [] {
             audit_before_call("assign", false);
             audit_change("assign", 1, assigned, 0);
             audit_dropped(1, left_out);
             audit_before_call("connect", true);
             raise(SIGQUIT);
         },
         SIGQUIT,
         {"event=change" + facts + "SB2 call=assign status=0 status_text=success",
          "event=result" + facts +
              "SB2,SB5 dropped=SB5 signal=SIGQUIT interrupted=connect exit=131"}},
        {"after the run's own result",
         [] {
             audit_end(true, 0, 0);
             raise(SIGTERM);
         },
         SIGTERM,
         {"event=result" + facts + "SB2,SB5 status=0 status_text=success exit=0"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        datagram_socket log;
        child_run run = run_child(log, r.steps);
        EXPECT_EQ(run.signal, r.signal);
        std::vector<std::string> want = {"event=request" + facts + "SB2,SB5"};
        want.insert(want.end(), r.after_request.begin(), r.after_request.end());
        EXPECT_EQ(run.records, want);
        EXPECT_EQ(run.err, "");
    }
}

// A signal the run was started to ignore stays ignored, and sends nothing.
TEST(AuditSignal, IgnoredSignalStaysIgnored) {
    datagram_socket log;
    signal(SIGHUP, SIG_IGN);
    child_run run = run_child(log, [] {
        raise(SIGHUP);
        audit_end(true, 0, 0);
    });
    signal(SIGHUP, SIG_DFL);
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_TRUE(run.records[1].ends_with(" status=0 status_text=success exit=0")) << run.records[1];
}

// A log whose queue is full when the signal comes: the result is lost, and that is said
// once, as it would be outside a handler.
TEST(AuditSignal, LostResultIsSaidOnce) {
    datagram_socket log;
    child_run run = run_child(log, [&log] {
        log.fill();
        raise(SIGTERM);
    });
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.err,
              "tolvane: the audit record could not be written: Resource temporarily unavailable\n");
    ASSERT_FALSE(run.records.empty());
    EXPECT_TRUE(run.records[0].starts_with("event=request ")) << run.records[0];
    for (size_t i = 1; i < run.records.size(); i++)
        EXPECT_EQ(run.records[i], std::string(512, 'f'));
}

}  // namespace

}  // namespace audit_signal_test
