// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the records in the journal: each run sees a /run of its own in a
// private mount namespace, with a datagram socket of the test's own at the journal's
// socket (and, where a test says so, a /dev with its own /dev/log beside it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "log_socket.h"

namespace audit_journal_test {

namespace {

using e2e_fixtures::POLICY_PLATFORM;

class AuditJournal : public ::testing::Test {
  protected:
    void SetUp() override { REQUIRE_PRIVATE_DEV(); }
};

// Runs the tool with the journal of the test, and with its /dev/log where given.
run_outcome run_with(log_dev &journal, log_dev *syslog, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    tolvane_run r;
    r.args = std::move(args);
    r.platform = POLICY_PLATFORM;
    r.env = std::move(env);
    r.run_dir = journal.dir();
    if (syslog != nullptr)
        r.dev_dir = syslog->dir();
    return run_tolvane(r);
}

std::string value(const journal_fields &entry, const std::string &name) {
    std::vector<std::string> v = values_of(entry, name);
    return v.size() == 1 ? v[0] : "(" + std::to_string(v.size()) + " values)";
}

// Where the journal listens, each record goes there alone, its line the MESSAGE that
// /dev/log would have got, with the protocol's fields, an id for its kind, and a field for
// each key: TOLVANE_AP_ID once per board that the record names.
TEST_F(AuditJournal, EachRecordWithAFieldForEachKey) {
    const std::vector<std::string> args = {"-d",        "eng", "-f",      "-y",  "-o",
                                           "mode=fast", "-c",  "connect", "SB2", "SB5"};
    const std::vector<std::pair<std::string, std::string>> env = {{"SUDO_USER", "alice"}};
    log_dev reference;
    tolvane_run r;
    r.args = args;
    r.platform = POLICY_PLATFORM;
    r.env = env;
    r.dev_dir = reference.dir();
    ASSERT_EQ(run_tolvane(r).status, 0);
    std::vector<log_record> lines = reference.records();

    std::unique_ptr<log_dev> journal = journal_run();
    log_dev syslog;
    run_outcome res = run_with(*journal, &syslog, args, env);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_TRUE(syslog.datagrams().empty()) << "/dev/log got them too";
    std::vector<journal_fields> entries = journal->entries();
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(lines.size(), 4u);
    struct want_entry {
        const char *event;
        const char *priority;
        std::vector<std::string> ap_ids;
        const char *call;  // "" for none
    } want[] = {
        {"request", "5", {"SB2", "SB5"}, ""},
        {"change", "5", {"SB2"}, "assign"},
        {"change", "5", {"SB2"}, "connect"},
        {"result", "5", {"SB2", "SB5"}, ""},
    };
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(i);
        const journal_fields &e = entries[i];
        EXPECT_EQ(value(e, "MESSAGE"), lines[i].message);
        EXPECT_EQ(value(e, "PRIORITY"), want[i].priority);
        EXPECT_EQ(value(e, "SYSLOG_FACILITY"), "10");
        EXPECT_EQ(value(e, "SYSLOG_IDENTIFIER"), "tolvane");
        EXPECT_EQ(value(e, "MESSAGE_ID").size(), 32u);
        EXPECT_EQ(value(e, "TOLVANE_EVENT"), want[i].event);
        EXPECT_EQ(value(e, "TOLVANE_SUDO_USER"), "alice");
        EXPECT_EQ(value(e, "TOLVANE_DOMAIN"), "eng");
        EXPECT_EQ(value(e, "TOLVANE_DOMAIN_ID"), "3");
        EXPECT_EQ(value(e, "TOLVANE_COMMAND"), "connect");
        EXPECT_EQ(value(e, "TOLVANE_OPTIONS"), "mode=fast");
        EXPECT_EQ(value(e, "TOLVANE_FLAGS"), "force,yes");
        EXPECT_EQ(values_of(e, "TOLVANE_AP_ID"), want[i].ap_ids);
        EXPECT_EQ(values_of(e, "TOLVANE_CALL"), *want[i].call
                                                    ? std::vector<std::string>{want[i].call}
                                                    : std::vector<std::string>{});
    }
    EXPECT_EQ(value(entries[1], "MESSAGE_ID"), value(entries[2], "MESSAGE_ID"));
    EXPECT_NE(value(entries[0], "MESSAGE_ID"), value(entries[1], "MESSAGE_ID"));
    EXPECT_NE(value(entries[1], "MESSAGE_ID"), value(entries[3], "MESSAGE_ID"));
    EXPECT_EQ(value(entries[3], "TOLVANE_DROPPED"), "SB5");
    EXPECT_EQ(value(entries[3], "TOLVANE_STATUS"), "0");
    EXPECT_EQ(value(entries[3], "TOLVANE_EXIT"), "0");
}

// Refusals of every action share one id and the level warning, so that one search of the
// journal finds them all.
TEST_F(AuditJournal, RefusalsShareTheirId) {
    std::vector<std::string> ids;
    for (const char *action : {"-t", "-c"}) {
        SCOPED_TRACE(action);
        std::unique_ptr<log_dev> journal = journal_run();
        std::vector<std::string> args = {"-d", "audit", action};
        if (std::string(action) == "-c")
            args.push_back("connect");
        args.push_back("SB2");
        run_outcome res = run_with(*journal, nullptr, args);
        EXPECT_EQ(res.status, 4);
        std::vector<journal_fields> entries = journal->entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(value(entries[1], "TOLVANE_EVENT"), "refused");
        EXPECT_EQ(value(entries[1], "PRIORITY"), "4");
        EXPECT_EQ(value(entries[2], "PRIORITY"), "4");
        ids.push_back(value(entries[1], "MESSAGE_ID"));
    }
    EXPECT_EQ(ids[0], ids[1]);
}

// A board's field holds its name as typed, whatever it holds: a line end in the protocol's
// length form, a comma, a quote, bytes beyond ASCII; the line escapes them as ever.
TEST_F(AuditJournal, BoardsAreNamedAsTyped) {
    const std::string names[] = {
        "SB2\nevent=result",
        "SB6,SB8",
        "S\"B\\2 x",
        "SB\xc3\xa4"
        "2",
        "SB\x1b[31m2",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<log_dev> journal = journal_run();
        run_outcome res = run_with(*journal, nullptr, {"-d", "eng", "-y", "-c", "connect", name});
        EXPECT_EQ(res.status, 5);  // no such attachment point
        std::vector<journal_fields> entries = journal->entries();
        ASSERT_EQ(entries.size(), 3u);
        for (const journal_fields &e : entries) {
            EXPECT_EQ(values_of(e, "TOLVANE_AP_ID"), std::vector<std::string>{name});
            for (char c : value(e, "MESSAGE"))
                EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << value(e, "MESSAGE");
        }
    }
}

// A journal socket that nothing listens at (a journal that stopped), or none at all,
// leaves the records to /dev/log.
TEST_F(AuditJournal, WithoutAListeningJournalSyslogGetsThem) {
    for (bool socket_left : {true, false}) {
        SCOPED_TRACE(socket_left ? "a socket left behind" : "no socket");
        std::unique_ptr<log_dev> journal = journal_run(socket_left);
        journal->stop();
        log_dev syslog;
        run_outcome res = run_with(*journal, &syslog, {"-d", "eng", "-t", "SB1"});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "SB1: test passed\n");
        std::vector<log_record> records = syslog.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[0].message.starts_with("event=request ")) << records[0].message;
    }
}

// A journal whose queue is full: the first record it cannot take is said once on standard
// error, and the run is otherwise the same.
TEST_F(AuditJournal, FullJournalIsSaidOnce) {
    std::unique_ptr<log_dev> reading = journal_run();
    run_outcome reference =
        run_with(*reading, nullptr, {"-d", "eng", "-y", "-c", "connect", "SB2"});
    std::unique_ptr<log_dev> full = journal_run();
    int queued = full->fill();
    ASSERT_GT(queued, 0);
    run_outcome res = run_with(*full, nullptr, {"-d", "eng", "-y", "-c", "connect", "SB2"});
    EXPECT_EQ(res.status, reference.status);
    EXPECT_EQ(res.out, reference.out);
    EXPECT_EQ(res.err,
              "tolvane: the audit record could not be written: Resource temporarily "
              "unavailable\n" +
                  reference.err);
    EXPECT_EQ(full->datagrams().size(), static_cast<size_t>(queued));
}

}  // namespace

}  // namespace audit_journal_test
