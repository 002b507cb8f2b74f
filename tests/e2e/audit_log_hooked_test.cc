// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of when the records are sent, through the stall points of the hooked
// binary: a run stopped during the write-back of its first change, the assign before a
// connect, has sent the request record, and nothing more; each change record follows its
// request. A run that a signal ends there, or while it waits for the lock, still writes its
// result, naming the signal and the request in flight.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "harness.h"
#include "log_socket.h"
#include "platform_folder.h"

namespace audit_log_hooked_test {

namespace {

TEST(AuditLogHooked, RequestRecordStandsBeforeTheAssign) {
    REQUIRE_PRIVATE_DEV();
    log_dev log;
    tolvane_run r;
    r.args = {"-d", "3", "-y", "-c", "connect", "SB2"};
    r.platform = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"}]})";
    r.dev_dir = log.dir();
    r.hooked = true;
    r.env = {{"TOLVANE_SIM_TEST_STALL", "temp-written"}};
    tolvane_process p(r);
    int st = 0;
    ASSERT_EQ(waitpid(p.pid(), &st, WUNTRACED), p.pid());
    ASSERT_TRUE(WIFSTOPPED(st));

    std::vector<log_record> before = log.records();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(before[0].message.starts_with("event=request ")) << before[0].message;

    kill(p.pid(), SIGCONT);
    run_outcome res = p.wait();
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.calls_named("rconfig_change_state").size(), 1u);
    std::vector<log_record> after = log.records();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].message.starts_with("event=change ")) << after[0].message;
    EXPECT_TRUE(after[0].message.ends_with(" call=assign status=0 status_text=success"));
    EXPECT_TRUE(after[1].message.ends_with(" call=connect status=0 status_text=success"));
    EXPECT_TRUE(after[2].message.starts_with("event=result ")) << after[2].message;
    EXPECT_TRUE(after[2].message.ends_with(" status=0 status_text=success exit=0"));
}

// Domain 3: SB1 connected, SB2 free, SB3 disconnected.
const char *const SIGNAL_PLATFORM = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected", "o_state": "unconfigured"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected"}]})";

bool stopped(const tolvane_process &p) {
    int st = 0;
    return waitpid(p.pid(), &st, WUNTRACED) == p.pid() && WIFSTOPPED(st);
}

// Sends the signal to a run stopped at a stall point and lets it go on to take it.
run_outcome end_by(tolvane_process &p, int signal) {
    kill(p.pid(), signal);
    kill(p.pid(), SIGCONT);
    return p.wait();
}

// Killed before the rename or after it, the run ends by the signal (the file holds the old
// or the new state, as the platform left it), and its records are the request and a result
// that names the signal and the request whose outcome the tool cannot know.
TEST(AuditLogHooked, SignalDuringAChangeStillWritesTheResult) {
    REQUIRE_PRIVATE_DEV();
    // SIGQUIT's default action would leave a core.
    rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    struct row {
        const char *point;
        int signal;
        std::vector<std::string> args;
        std::string result_tail;  // after ap_ids=
        const char *ap_id;        // whose state the file then holds
        std::string r_state;
        nlohmann::json domain;
    };
    const row rows[] = {
        {"temp-written",
         SIGTERM,
         {"-c", "connect", "SB2"},
         "SB2 signal=SIGTERM interrupted=assign exit=143",
         "SB2",
         "disconnected",
         nullptr},
        {"replaced",
         SIGTERM,
         {"-c", "connect", "SB3"},
         "SB3 signal=SIGTERM interrupted=connect exit=143",
         "SB3",
         "connected",
         3},
        {"temp-written",
         SIGINT,
         {"-x", "poweroff", "SB3"},
         "SB3 signal=SIGINT interrupted=poweroff exit=130",
         "SB3",
         "disconnected",
         3},
        {"temp-written",
         SIGHUP,
         {"-x", "unassign", "SB1"},
         "SB1 signal=SIGHUP interrupted=disconnect exit=129",
         "SB1",
         "connected",
         3},
        {"replaced",
         SIGQUIT,
         {"-c", "disconnect", "SB1"},
         "SB1 signal=SIGQUIT interrupted=disconnect exit=131",
         "SB1",
         "disconnected",
         3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.point + (" " + r.args[1]));
        log_dev log;
        tolvane_run run;
        run.args = {"-d", "3", "-y"};
        run.args.insert(run.args.end(), r.args.begin(), r.args.end());
        run.platform = SIGNAL_PLATFORM;
        run.dev_dir = log.dir();
        run.hooked = true;
        run.env = {{"TOLVANE_SIM_TEST_STALL", r.point}};
        tolvane_process p(run);
        ASSERT_TRUE(stopped(p));
        run_outcome res = end_by(p, r.signal);
        EXPECT_EQ(res.status, 128 + r.signal);
        std::vector<log_record> records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[0].message.starts_with("event=request ")) << records[0].message;
        EXPECT_TRUE(records[1].message.starts_with("event=result ")) << records[1].message;
        EXPECT_TRUE(records[1].message.ends_with(" ap_ids=" + r.result_tail)) << records[1].message;
        EXPECT_EQ(records[1].priority, AUTHPRIV_ERR);
        nlohmann::json left = ap(res.platform_after, r.ap_id);
        EXPECT_EQ(left["r_state"], r.r_state);
        EXPECT_EQ(left["domain"], r.domain);
    }
}

// A run killed while it waits for the lock that another run holds: the assign it made
// before is on record, and so is the result with the connect it was waiting to make.
TEST(AuditLogHooked, SignalInTheLockWaitStillWritesTheResult) {
    REQUIRE_PRIVATE_DEV();
    shared_folder f;
    f.write(SIGNAL_PLATFORM);
    log_dev log;
    // B's assign renames the new file and stops there, holding the lock; A queues for it.
    tolvane_run rb = run_on_file(f.file(), {"-d", "3", "-y", "-c", "connect", "SB2"});
    rb.dev_dir = log.dir();
    rb.hooked = true;
    rb.env.emplace_back("TOLVANE_SIM_TEST_STALL", "replaced,lock-busy");
    tolvane_process b(rb);
    ASSERT_TRUE(stopped(b));
    tolvane_run ra = run_on_file(f.file(), {"-d", "3", "-y", "-c", "connect", "SB3"});
    ra.hooked = true;
    ra.env.emplace_back("TOLVANE_SIM_TEST_STALL", "lock-busy,temp-written");
    tolvane_process a(ra);
    ASSERT_TRUE(stopped(a)) << "A waits for B's lock";
    kill(a.pid(), SIGCONT);
    // B lets the lock go to A, which stops with it; B's connect then waits for it.
    kill(b.pid(), SIGCONT);
    ASSERT_TRUE(stopped(a)) << "A holds the lock";
    ASSERT_TRUE(stopped(b)) << "B waits for A's lock";

    run_outcome res_b = end_by(b, SIGTERM);
    EXPECT_EQ(res_b.status, 143);
    kill(a.pid(), SIGCONT);
    run_outcome res_a = a.wait();
    EXPECT_EQ(res_a.status, 0) << res_a.err;

    std::vector<log_record> records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].message.starts_with("event=request ")) << records[0].message;
    EXPECT_TRUE(
        records[1].message.ends_with(" ap_ids=SB2 call=assign status=0 status_text=success"))
        << records[1].message;
    EXPECT_TRUE(
        records[2].message.ends_with(" ap_ids=SB2 signal=SIGTERM interrupted=connect exit=143"))
        << records[2].message;
    const std::string after = f.read();
    EXPECT_EQ(ap(after, "SB2")["domain"], 3) << "the assign is in the file";
    EXPECT_EQ(ap(after, "SB2")["r_state"], "disconnected");
    EXPECT_EQ(ap(after, "SB3")["r_state"], "connected");
}

}  // namespace

}  // namespace audit_log_hooked_test
