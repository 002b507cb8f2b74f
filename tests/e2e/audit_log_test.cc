// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the audit records in the system log: each run sees a /dev of its
// own in a private mount namespace, with a datagram socket of the test's own at /dev/log
// (or none), so that the production binary is tested as it is installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "../valid_utf8.h"
#include "fixtures.h"
#include "harness.h"
#include "log_socket.h"
#include "platform_folder.h"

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

// A record as a test expects it: its level and its message.
struct want_record {
    int priority;
    std::string message;
};

void expect_records(const logged_run &run, const std::vector<want_record> &want) {
    ASSERT_EQ(run.records.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.records[i].priority, want[i].priority);
        EXPECT_EQ(run.records[i].message, want[i].message);
        EXPECT_EQ(run.records[i].pid, run.pid);
    }
}

constexpr int NOTICE = AUTHPRIV_NOTICE, WARNING = AUTHPRIV_WARNING, ERR = AUTHPRIV_ERR;
const std::string OK = " status=0 status_text=success";

// A connect that assigns its free board first and leaves out a blacklisted one: the request
// names the operands as typed, each change record the boards its request carried.
TEST_F(AuditLog, ConnectWithAutomaticAssignRecordsEachRequest) {
    log_dev log;
    logged_run run =
        run_logged(log, {"-d", "eng", "-f", "-y", "-o", "mode=fast", "-c", "connect", "SB2", "SB5"},
                   {{"SUDO_USER", "alice"}});
    EXPECT_EQ(run.res.status, 0);
    EXPECT_EQ(run.res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(run.res.err, "");
    const std::string facts = who() +
                              " sudo_user=alice tty=none domain=eng domain_id=3 "
                              "action=change-state command=connect options=mode=fast "
                              "flags=force,yes ap_ids=";
    expect_records(run,
                   {
                       {NOTICE, "event=request " + facts + "SB2,SB5"},
                       {NOTICE, "event=change " + facts + "SB2 call=assign" + OK},
                       {NOTICE, "event=change " + facts + "SB2 call=connect" + OK},
                       {NOTICE, "event=result " + facts + "SB2,SB5 dropped=SB5" + OK + " exit=0"},
                   });
}

// Each way a run can end after its request record, and what each record then holds.
TEST_F(AuditLog, EveryAttemptHasARequestAndAResult) {
    const std::string not_confirmed =
        " answer=no status=1 status_text=\"operation not confirmed by the operator\"";
    struct row {
        const char *name;
        std::vector<std::string> args;
        const char *facts;               // from domain= to the end of the request record
        std::vector<want_record> after;  // the records after the request, facts before
                                         // each one's own part
    };
    const row rows[] = {
        {"an unassign disconnects the board first",
         {"-d", "eng", "-y", "-x", "unassign", "SB1"},
         "domain=eng domain_id=3 action=hardware-function command=unassign flags=yes ap_ids=SB1",
         {{NOTICE, " call=disconnect" + OK},
          {NOTICE, " call=unassign" + OK},
          {NOTICE, OK + " exit=0"}}},
        {"a disconnect with -o unassign",
         {"-d", "eng", "-y", "-c", "disconnect", "-o", "unassign", "SB1"},
         "domain=eng domain_id=3 action=change-state command=disconnect+unassign "
         "options=unassign flags=yes ap_ids=SB1",
         {{NOTICE, " call=disconnect" + OK},
          {NOTICE, " call=unassign" + OK},
          {NOTICE, OK + " exit=0"}}},
        {"a failed request",
         {"-d", "3", "-n", "-c", "disconnect", "SB1"},
         "domain=3 domain_id=3 action=change-state command=disconnect flags=no ap_ids=SB1",
         {{NOTICE, " call=disconnect" + not_confirmed}, {NOTICE, not_confirmed + " exit=1"}}},
        {"a board of another domain, refused by board policy",
         {"-d", "eng", "-c", "connect", "SB4"},
         "domain=eng domain_id=3 action=change-state command=connect flags=none ap_ids=SB4",
         {{ERR,
           " status=1003 status_text=\"configuration administration unknown error\" exit=32"}}},
        {"a domain that does not run: no status",
         {"-d", "lab", "-c", "connect", "SB2"},
         "domain=lab domain_id=7 action=change-state command=connect flags=none ap_ids=SB2",
         {{ERR, " domain_state=18 exit=38"}}},
        {"every operand blacklisted: nothing sent",
         {"-d", "eng", "-c", "connect", "SB5"},
         "domain=eng domain_id=3 action=change-state command=connect flags=none ap_ids=SB5",
         {{NOTICE, " dropped=SB5" + OK + " exit=0"}}},
        {"a test changes nothing",
         {"-d", "eng", "-t", "SB1", "SB3"},
         "domain=eng domain_id=3 action=test command=test flags=none ap_ids=SB1,SB3",
         {{NOTICE, OK + " exit=0"}}},
        {"poweroff",
         {"-d", "eng", "-y", "-x", "poweroff", "SB3"},
         "domain=eng domain_id=3 action=hardware-function command=poweroff flags=yes ap_ids=SB3",
         {{NOTICE, " call=poweroff" + OK}, {NOTICE, OK + " exit=0"}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        log_dev log;
        logged_run run = run_logged(log, r.args);
        const std::string facts = who() + " tty=none " + r.facts;
        std::vector<want_record> want = {{NOTICE, "event=request " + facts}};
        for (size_t i = 0; i < r.after.size(); i++) {
            bool result = i + 1 == r.after.size();
            std::string head = result ? "event=result " + facts : "event=change " + facts;
            want.push_back({r.after[i].priority, head + r.after[i].message});
        }
        expect_records(run, want);
    }
}

// A run that the permission check refuses: request, refused, result.
TEST_F(AuditLog, RefusedRunIsOnRecord) {
    struct row {
        std::vector<std::string> args;
        const char *facts;
    };
    const row rows[] = {
        {{"-d", "audit", "-c", "connect", "SB2"}, "action=change-state command=connect"},
        {{"-d", "audit", "-x", "assign", "SB2"}, "action=hardware-function command=assign"},
        {{"-d", "audit", "-x", "poweron", "SB2"}, "action=hardware-function command=poweron"},
        {{"-d", "audit", "-t", "SB2"}, "action=test command=test"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.facts);
        log_dev log;
        logged_run run = run_logged(log, r.args);
        EXPECT_EQ(run.res.status, 4);
        EXPECT_EQ(run.res.err,
                  "tolvane: insufficient privileges: the operator holds no "
                  "permission for domain 9 (audit)\n");
        const std::string facts =
            who() + " tty=none domain=audit domain_id=9 " + r.facts + " flags=none ap_ids=SB2";
        expect_records(run, {
                                {NOTICE, "event=request " + facts},
                                {WARNING, "event=refused " + facts},
                                {WARNING, "event=result " + facts +
                                              " status=4 status_text=\"insufficient privileges\" "
                                              "exit=4"},
                            });
    }
}

// Usage errors, dry runs (refused ones too) and runs that ask nothing of the hardware leave
// the log alone.
TEST_F(AuditLog, UsageErrorsAndDryRunsWriteNothing) {
    struct row {
        std::vector<std::string> args;
        int status;
    };
    const row rows[] = {
        {{"-d", "eng", "-c", "connect"}, 12},         // no operand: the usage text
        {{"-d", "eng", "-c", "connect", "cpu"}, 56},  // an ap type
        {{"-d", "eng", "-c", "bogus", "SB2"}, 56},    // a usage error
        {{"-d", "eng", "--dry-run", "-c", "connect", "SB2"}, 0},
        {{"-d", "eng", "--dry-run", "-c", "connect", "SB99"}, 5},
        {{"-d", "audit", "--dry-run", "-c", "connect", "SB2"}, 4},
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

// Nothing an operator types makes a second line, a second field or a second ap_id: a value
// keeps printable ASCII only, every other byte as \xHH, a comma inside an ap_id too, and a
// long value is cut at 256 bytes of its escaped text, before an escape that would not fit.
TEST_F(AuditLog, OperandsAreEscapedAndCut) {
    const std::string x253(253, 'x');
    struct row {
        const char *name;
        std::string operand;
        std::string value;  // of ap_ids
    };
    const row rows[] = {
        {"newline", "SB2\nevent=result", "SB2\\x0aevent=result"},
        {"escape sequence", "SB\x1b[31m2", "SB\\x1b[31m2"},
        {"C1 control",
         "SB\xc2\x9b"
         "2",
         "SB\\xc2\\x9b2"},
        {"invalid UTF-8", "SB\xff\xc3(2", "SB\\xff\\xc3(2"},
        {"valid UTF-8",
         "SB\xc3\xa4"
         "2",
         "SB\\xc3\\xa42"},
        {"no-break space", "SB2\xc2\xa0status=0", "SB2\\xc2\\xa0status=0"},
        {"line separator", "SB2\xe2\x80\xa8result", "SB2\\xe2\\x80\\xa8result"},
        {"comma", "SB6,SB8", "SB6\\x2cSB8"},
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
        const std::string facts = who() +
                                  " tty=none domain=eng domain_id=3 action=change-state "
                                  "command=connect flags=yes ap_ids=" +
                                  r.value;
        ASSERT_EQ(run.records.size(), 3u);
        EXPECT_EQ(run.records[0].message, "event=request " + facts);
        EXPECT_EQ(run.records[1].message,
                  "event=change " + facts +
                      " call=connect status=5 status_text=\"no such attachment point\"");
        for (const log_record &rec : run.records) {
            for (char c : rec.message)
                EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << rec.message;
        }
    }
}

// Only root's SUDO_USER is one that sudo set: another user's is left out.
TEST_F(AuditLog, SudoUserOnlyWhereTheRealUserIsRoot) {
    constexpr uid_t nobody = 65534;
    log_dev log;
    ASSERT_EQ(chmod(log.dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod((log.dir() + "/log").c_str(), 0666), 0);
    shared_folder f;
    f.write(POLICY_PLATFORM);
    ASSERT_EQ(chmod(f.dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(f.file().c_str(), 0644), 0);
    tolvane_run r = run_on_file(f.file(), {"-d", "eng", "-t", "SB1"});
    r.env.push_back({"SUDO_USER", "root"});
    r.dev_dir = log.dir();
    r.as = run_identity{nobody, nobody, {nobody}};
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.status, 0) << res.err;
    std::vector<log_record> records = log.records();
    ASSERT_EQ(records.size(), 2u);
    const passwd *pw = getpwuid(nobody);
    const std::string name = pw != nullptr ? pw->pw_name : "unknown";
    EXPECT_EQ(records[0].message, "event=request user=" + name +
                                      " uid=65534 tty=none domain=eng domain_id=3 action=test "
                                      "command=test flags=none ap_ids=SB1");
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
    ASSERT_EQ(run.records.size(), 3u);
    const std::string cut = std::string(256, 'z') + "...";
    for (const log_record &rec : run.records) {
        EXPECT_LE(rec.message.size(), 2048u);
        for (const char *key : {"sudo_user", "command", "options", "ap_ids"})
            EXPECT_EQ(value_of(rec.message, key), cut) << key;
    }
    EXPECT_TRUE(run.records[2].message.ends_with(
        " status=2 status_text=\"operation not supported\" exit=2"));
}

// With no log at all a run does what it does with a log that reads: same output, same
// status, not a word about logging. A log that stopped reading, whose queue is full, is
// waited for a moment, and the first record it cannot take is said once on standard error;
// the rest of the run is the same.
TEST_F(AuditLog, RunIsTheSameWithoutALogThatReads) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "eng", "-y", "-c", "connect", "SB2"},
        {"-d", "eng", "-n", "-c", "disconnect", "SB1"},
        {"-d", "audit", "-t", "SB2"},
    };
    const std::string lost =
        "tolvane: the audit record could not be written: Resource temporarily unavailable\n";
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
            EXPECT_EQ(run.res.err, (log == &stalled ? lost : "") + reference.res.err);
            EXPECT_EQ(run.res.call_names(), reference.res.call_names());
        }
        // The full queue holds what it held: the records were dropped, not queued.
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
    ASSERT_EQ(records.size(), 3u);
    std::string message = records[0].message;
    size_t at = message.find(" tty=/dev/pts/");
    EXPECT_NE(at, std::string::npos) << message;
    // The operator's no is a choice, on record as such, not a failure.
    for (size_t i = 1; i < 3; i++) {
        EXPECT_EQ(records[i].priority, AUTHPRIV_NOTICE);
        EXPECT_NE(records[i].message.find(" answer=no status=1 "), std::string::npos)
            << records[i].message;
    }
}

// -T and -r are on record where they were given: in the request, and in the change record
// of the state change that carries them, not in that of the assign before it.
TEST_F(AuditLog, TimeoutAndRetriesOfTheStateChange) {
    log_dev log;
    logged_run run =
        run_logged(log, {"-d", "eng", "-y", "-c", "connect", "-T", "30", "-r", "2", "SB2"});
    EXPECT_EQ(run.res.status, 0);
    const std::string facts = who() +
                              " tty=none domain=eng domain_id=3 action=change-state "
                              "command=connect flags=yes";
    expect_records(run, {
                            {NOTICE, "event=request " + facts + " timeout=30 retries=2 ap_ids=SB2"},
                            {NOTICE, "event=change " + facts + " ap_ids=SB2 call=assign" + OK},
                            {NOTICE, "event=change " + facts +
                                         " timeout=30 retries=2 ap_ids=SB2 call=connect" + OK},
                            {NOTICE, "event=result " + facts + " ap_ids=SB2" + OK + " exit=0"},
                        });
}

// After a login (su -, a console), every record names the user who logged in.
TEST_F(AuditLog, UserOfTheLoginIsNamed) {
    if (!login_uid_settable())
        GTEST_SKIP() << "this kernel keeps no login user id that a test can set";
    log_dev log;
    tolvane_run r;
    r.args = {"-d", "eng", "-t", "SB1"};
    r.platform = POLICY_PLATFORM;
    r.dev_dir = log.dir();
    r.login_uid = 1000;
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.status, 0);
    std::vector<log_record> records = log.records();
    ASSERT_EQ(records.size(), 2u);
    for (const log_record &rec : records)
        EXPECT_TRUE(rec.message.find(who() + " login_uid=1000 tty=none ") != std::string::npos)
            << rec.message;
}

}  // namespace

}  // namespace audit_log_test
