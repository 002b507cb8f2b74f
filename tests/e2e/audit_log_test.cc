// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the audit records in the system log: each run sees a /dev of its
// own in a private mount namespace, with a datagram socket of the test's own at /dev/log
// (or none), so that the production binary is tested as it is installed.
#include <gtest/gtest.h>
#include <pwd.h>

#include <string>
#include <utility>
#include <vector>

#include "../valid_utf8.h"
#include "fixtures.h"
#include "harness.h"
#include "log_socket.h"

namespace audit_log_test {

namespace {

using e2e_fixtures::POLICY_PLATFORM;

struct logged_run {
    run_outcome res;
    std::vector<log_record> records;
    long pid;
};

// Runs the tool with the log of the test as its /dev/log; the records it sent are read
// unless read_log is false.
logged_run run_logged(log_dev &log, std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> env = {},
                      bool read_log = true) {
    tolvane_run r;
    r.args = std::move(args);
    r.platform = POLICY_PLATFORM;
    r.env = std::move(env);
    r.dev_dir = log.dir();
    tolvane_process p(r);
    long pid = p.pid();
    run_outcome res = p.wait();
    return {res, read_log ? log.records() : std::vector<log_record>{}, pid};
}

// "user=NAME uid=N": the identity the suite runs under.
std::string who() {
    const passwd *pw = getpwuid(getuid());
    return std::string("user=") + (pw != nullptr ? pw->pw_name : "unknown") +
           " uid=" + std::to_string(getuid());
}

// The value of key in a record, up to the next blank (values without blanks only).
std::string value_of(const std::string &message, const std::string &key) {
    size_t at = message.find(" " + key + "=");
    if (at == std::string::npos)
        return "(none)";
    size_t from = at + key.size() + 2;
    return message.substr(from, message.find(' ', from) - from);
}

class AuditLog : public ::testing::Test {
  protected:
    void SetUp() override { REQUIRE_PRIVATE_DEV(); }
};

// A change that assigns the board first: the request record, then the result, both with
// the run's process id, the operator behind sudo, the options and the flags.
TEST_F(AuditLog, SuccessfulChangeHasARequestAndAResultRecord) {
    log_dev log;
    logged_run run =
        run_logged(log, {"-d", "eng", "-f", "-y", "-o", "mode=fast", "-c", "connect", "SB2"},
                   {{"SUDO_USER", "alice"}});
    EXPECT_EQ(run.res.status, 0);
    EXPECT_EQ(run.res.err, "");
    EXPECT_EQ(run.res.calls_named("rconfig_private_func").size(), 1u);
    const std::string facts = who() +
                              " sudo_user=alice tty=none domain=eng domain_id=3 "
                              "action=change-state command=connect options=mode=fast "
                              "flags=force,yes ap_ids=SB2";
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].priority, AUTHPRIV_NOTICE);
    EXPECT_EQ(run.records[0].message, "event=request " + facts);
    EXPECT_EQ(run.records[1].priority, AUTHPRIV_NOTICE);
    EXPECT_EQ(run.records[1].message,
              "event=result " + facts + " status=0 status_text=success exit=0");
    EXPECT_EQ(run.records[0].pid, run.pid);
    EXPECT_EQ(run.records[1].pid, run.pid);
}

TEST_F(AuditLog, FailedChangeHasItsResultAtLevelErr) {
    log_dev log;
    logged_run run = run_logged(log, {"-d", "3", "-n", "-c", "disconnect", "SB1"});
    EXPECT_EQ(run.res.status, 1);
    const std::string facts = who() +
                              " tty=none domain=3 domain_id=3 action=change-state "
                              "command=disconnect flags=no ap_ids=SB1";
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].priority, AUTHPRIV_NOTICE);
    EXPECT_EQ(run.records[0].message, "event=request " + facts);
    EXPECT_EQ(run.records[1].priority, AUTHPRIV_ERR);
    EXPECT_EQ(run.records[1].message,
              "event=result " + facts +
                  " status=1 status_text=\"operation not confirmed by the operator\" exit=1");
}

// What each action, command and answer mode is called in the records.
TEST_F(AuditLog, RecordsNameTheActionAndTheCommand) {
    struct row {
        std::vector<std::string> args;
        const char *facts;  // from action= to the end of the request record
        const char *outcome;
    };
    const row rows[] = {
        {{"-d", "eng", "-y", "-c", "disconnect", "-o", "unassign", "SB1"},
         "action=change-state command=disconnect+unassign options=unassign flags=yes ap_ids=SB1",
         "status=0 status_text=success exit=0"},
        {{"-d", "eng", "-y", "-x", "poweroff", "SB3"},
         "action=hardware-function command=poweroff flags=yes ap_ids=SB3",
         "status=0 status_text=success exit=0"},
        // Questions answered no, as without a terminal; the flags are what was given.
        {{"-d", "eng", "-x", "unassign", "SB1"},
         "action=hardware-function command=unassign flags=none ap_ids=SB1",
         "status=1 status_text=\"operation not confirmed by the operator\" exit=1"},
        {{"-d", "eng", "-t", "SB1", "SB3"},
         "action=test command=test flags=none ap_ids=SB1,SB3",
         "status=0 status_text=success exit=0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.facts);
        log_dev log;
        logged_run run = run_logged(log, r.args);
        const std::string facts = who() + " tty=none domain=eng domain_id=3 " + r.facts;
        ASSERT_EQ(run.records.size(), 2u);
        EXPECT_EQ(run.records[0].message, "event=request " + facts);
        EXPECT_EQ(run.records[1].message, "event=result " + facts + " " + r.outcome);
    }
}

// A run that the permission check refuses writes one record, the dry run's too.
TEST_F(AuditLog, RefusedRunHasOneRefusedRecord) {
    struct row {
        std::vector<std::string> args;
        const char *facts;
    };
    const row rows[] = {
        {{"-d", "audit", "-c", "connect", "SB2"}, "action=change-state command=connect"},
        {{"-d", "audit", "-x", "assign", "SB2"}, "action=hardware-function command=assign"},
        {{"-d", "audit", "-x", "poweron", "SB2"}, "action=hardware-function command=poweron"},
        {{"-d", "audit", "-t", "SB2"}, "action=test command=test"},
        {{"-d", "audit", "--dry-run", "-c", "connect", "SB2"},
         "action=change-state command=connect"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.facts);
        log_dev log;
        logged_run run = run_logged(log, r.args);
        EXPECT_EQ(run.res.status, 4);
        EXPECT_EQ(run.res.err,
                  "tolvane: insufficient privileges: the operator holds no "
                  "permission for domain 9 (audit)\n");
        ASSERT_EQ(run.records.size(), 1u);
        EXPECT_EQ(run.records[0].priority, AUTHPRIV_NOTICE);
        EXPECT_EQ(run.records[0].message, "event=refused " + who() +
                                              " tty=none domain=audit domain_id=9 " + r.facts +
                                              " flags=none ap_ids=SB2");
    }
}

// Runs that end before any request, for any reason but a refusal, and those that ask
// nothing of the hardware, leave the log alone.
TEST_F(AuditLog, RunsWithoutARequestWriteNothing) {
    struct row {
        std::vector<std::string> args;
        int status;
    };
    const row rows[] = {
        {{"-d", "eng", "-c", "connect"}, 12},                     // no operand
        {{"-d", "eng", "-c", "connect", "cpu"}, 56},              // an ap type
        {{"-d", "eng", "-c", "bogus", "SB2"}, 56},                // a usage error
        {{"-d", "lab", "-c", "connect", "SB2"}, 38},              // the domain does not run
        {{"-d", "eng", "-c", "connect", "SB4"}, 32},              // a board of another domain
        {{"-d", "eng", "-x", "unassign", "SB4"}, 32},             // the same, to unassign
        {{"-d", "eng", "-c", "connect", "SB5"}, 0},               // every board blacklisted
        {{"-d", "eng", "--dry-run", "-c", "connect", "SB2"}, 0},  // a dry run that passes
        {{"-d", "eng", "--dry-run", "-l"}, 56},
        {{"-d", "eng"}, 0},
        {{"-d", "eng", "-h"}, 0},
        {{"--help"}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args.back());
        log_dev log;
        logged_run run = run_logged(log, r.args);
        EXPECT_EQ(run.res.status, r.status);
        EXPECT_TRUE(run.records.empty()) << run.records.front().message;
    }
}

// Nothing an operator types makes a second line or a second record: every value stays on
// one line of valid UTF-8, and a long one is cut at 256 bytes of its escaped text,
// before an escape that would not fit.
TEST_F(AuditLog, OperandsAreEscapedAndCut) {
    const std::string x253(253, 'x');
    struct row {
        const char *name;
        std::string operand;
        std::string value;  // of ap_ids
    };
    const row rows[] = {
        {"newline", "SB2\nevent=result", "SB2\\nevent=result"},
        {"escape sequence", "SB\x1b[31m2", "SB\\x1b[31m2"},
        {"C1 control",
         "SB\xc2\x9b"
         "2",
         "SB\\xc2\\x9b2"},
        {"invalid UTF-8", "SB\xff\xc3(2", "SB\\xff\\xc3(2"},
        {"valid UTF-8",
         "SB\xc3\xa4"
         "2",
         "SB\xc3\xa4"
         "2"},
        {"quote and backslash", "S\"B\\2 x", "\"S\\\"B\\\\2 x\""},
        {"long", "SB" + std::string(300, 'y') + "9", "SB" + std::string(254, 'y') + "..."},
        {"escape at the cut",
         "S" + x253 +
             "\x1b"
             "1",
         "S" + x253 + "..."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        log_dev log;
        logged_run run = run_logged(log, {"-d", "eng", "-y", "-c", "connect", r.operand});
        EXPECT_EQ(run.res.status, 5);  // the platform knows no such attachment point
        ASSERT_EQ(run.records.size(), 2u);
        EXPECT_EQ(run.records[0].message,
                  "event=request " + who() +
                      " tty=none domain=eng domain_id=3 action=change-state command=connect "
                      "flags=yes ap_ids=" +
                      r.value);
        for (const log_record &rec : run.records)
            EXPECT_TRUE(valid_utf8(rec.message)) << rec.message;
    }
}

// Every value an operator gives at its longest: each is cut, the record stays whole.
TEST_F(AuditLog, LongValuesKeepTheRecordWithinItsLimit) {
    log_dev log;
    const std::string long_text(400, 'z');
    logged_run run = run_logged(log,
                                {"-d", "eng", "-y", "-o", long_text, "-x", long_text + "1",
                                 long_text + "1", long_text + "2"},
                                {{"SUDO_USER", long_text}});
    EXPECT_EQ(run.res.status, 2);  // the platform knows no such function
    ASSERT_EQ(run.records.size(), 2u);
    const std::string cut = std::string(256, 'z') + "...";
    for (const log_record &rec : run.records) {
        EXPECT_LE(rec.message.size(), 2048u);
        for (const char *key : {"sudo_user", "command", "options", "ap_ids"})
            EXPECT_EQ(value_of(rec.message, key), cut) << key;
    }
    EXPECT_TRUE(run.records[1].message.ends_with(
        " status=2 status_text=\"operation not supported\" exit=2"));
}

// With no log at all, or one that stopped reading and whose queue is full, a run does
// what it does with a log that reads: same output, same status, not a word about logging.
TEST_F(AuditLog, RunIsTheSameWithoutALogThatReads) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "eng", "-y", "-c", "connect", "SB2"},
        {"-d", "eng", "-n", "-c", "disconnect", "SB1"},
        {"-d", "audit", "-t", "SB2"},
    };
    for (const auto &args : commands) {
        SCOPED_TRACE(args[3]);
        log_dev reading;
        logged_run reference = run_logged(reading, args);
        ASSERT_FALSE(reference.records.empty());

        log_dev absent(false);
        log_dev stalled;
        int queued = stalled.fill();
        ASSERT_GT(queued, 0);
        for (log_dev *log : {&absent, &stalled}) {
            logged_run run = run_logged(*log, args, {}, false);
            EXPECT_EQ(run.res.status, reference.res.status);
            EXPECT_EQ(run.res.out, reference.res.out);
            EXPECT_EQ(run.res.err, reference.res.err);
            EXPECT_EQ(run.res.call_names(), reference.res.call_names());
        }
        // The full queue holds what it held: the records were dropped, not waited for.
        std::vector<std::string> left = stalled.datagrams();
        EXPECT_EQ(left.size(), static_cast<size_t>(queued));
    }
}

// At a terminal the record names it.
TEST_F(AuditLog, TerminalOfStandardInputIsNamed) {
    log_dev log;
    tolvane_run r;
    r.args = {"-d", "eng", "-c", "disconnect", "SB1"};
    r.platform = POLICY_PLATFORM;
    r.dev_dir = log.dir();
    r.pty_stderr_to_file = true;
    run_outcome res = run_tolvane_pty(r, "no\n");
    EXPECT_EQ(res.status, 1);
    std::vector<log_record> records = log.records();
    ASSERT_EQ(records.size(), 2u);
    std::string message = records[0].message;
    size_t at = message.find(" tty=/dev/pts/");
    EXPECT_NE(at, std::string::npos) << message;
}

}  // namespace

}  // namespace audit_log_test
