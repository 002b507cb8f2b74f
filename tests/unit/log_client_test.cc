// SPDX-License-Identifier: Apache-2.0
// Unit tests of the log client: the two forms of a record, the choice of the log, and the
// wait for a full queue within the run's budget.
#include "log_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../journal_protocol.h"
#include "datagram_socket.h"

namespace log_client_test {

namespace {

using clock_type = std::chrono::steady_clock;

long elapsed_ms(clock_type::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

log_entry sample_entry() {
    log_entry e;
    e.level = LOG_WARNING;
    e.message_id = "0123456789abcdef0123456789abcdef";
    e.message = "event=refused user=root";
    e.fields = {{"TOLVANE_EVENT", "refused"},
                {"TOLVANE_AP_ID", "SB2"},
                {"TOLVANE_AP_ID", "S\nB=3"},
                {"TOLVANE_AP_ID", ""}};
    return e;
}

// The syslog form: priority of authpriv and the level, the time as syslog(3) writes it (the
// tests run with TZ=UTC), the identity and the process id.
TEST(LogClient, SyslogDatagramAsSyslogSendsIt) {
    log_entry e = sample_entry();
    EXPECT_EQ(syslog_datagram(e, 1767225600 + 3 * 86400 + 3723, 4242),
              "<84>Jan  4 01:02:03 tolvane[4242]: event=refused user=root");
    EXPECT_EQ(syslog_datagram(e, 1767225600 + 300 * 86400, 7),
              "<84>Oct 28 00:00:00 tolvane[7]: event=refused user=root");
}

// The journal's form: the protocol's own fields first, then the record's; a value with a
// line end in the length form, which gives it back whole.
TEST(LogClient, JournalDatagramInTheNativeProtocol) {
    std::string d = journal_datagram(sample_entry());
    EXPECT_TRUE(
        d.starts_with("MESSAGE=event=refused user=root\nPRIORITY=4\nSYSLOG_FACILITY=10\n"
                      "SYSLOG_IDENTIFIER=tolvane\n"
                      "MESSAGE_ID=0123456789abcdef0123456789abcdef\n"
                      "TOLVANE_EVENT=refused\nTOLVANE_AP_ID=SB2\n"
                      "TOLVANE_AP_ID\n\x05\0\0\0\0\0\0\0S\nB=3\nTOLVANE_AP_ID=\n"))
        << d;
    journal_fields fields = parse_journal(d);
    EXPECT_EQ(values_of(fields, "TOLVANE_AP_ID"), (std::vector<std::string>{"SB2", "S\nB=3", ""}));
    EXPECT_EQ(fields.size(), 9u);
}

// The journal where its socket listens, else the syslog socket, else none; a socket file
// that nothing listens at any more (a daemon that died), or a file that is no socket, is
// no log.
TEST(LogClient, JournalElseSyslogElseNone) {
    datagram_socket journal, syslog, dead;
    dead.close_socket();
    std::string plain = syslog.nothing_at();
    std::ofstream(plain) << "not a socket";
    struct row {
        const char *name;
        std::string journal_path, syslog_path;
        log_destination want;
    } rows[] = {
        {"both", journal.path(), syslog.path(), log_destination::journal},
        {"journal only", journal.path(), dead.nothing_at(), log_destination::journal},
        {"journal gone", dead.path(), syslog.path(), log_destination::syslog},
        {"journal path a plain file", plain, syslog.path(), log_destination::syslog},
        {"no journal", journal.nothing_at(), syslog.path(), log_destination::syslog},
        {"neither", dead.path(), plain, log_destination::none},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(log_connect(r.journal_path.c_str(), r.syslog_path.c_str(), 100), r.want);
        EXPECT_EQ(log_connected(), r.want);
        log_entry e = sample_entry();
        std::string bytes = log_bytes(e);
        EXPECT_EQ(log_send(bytes.data(), bytes.size()), 0);
        std::vector<std::string> at_journal = journal.datagrams();
        std::vector<std::string> at_syslog = syslog.datagrams();
        EXPECT_EQ(at_journal.size(), r.want == log_destination::journal ? 1u : 0u);
        EXPECT_EQ(at_syslog.size(), r.want == log_destination::syslog ? 1u : 0u);
        if (r.want == log_destination::journal) {
            EXPECT_EQ(at_journal[0], journal_datagram(e));
        } else if (r.want == log_destination::syslog) {
            EXPECT_TRUE(at_syslog[0].starts_with("<84>")) << at_syslog[0];
        }
        EXPECT_EQ(bytes.empty(), r.want == log_destination::none);
    }
}

// A full queue is waited for while the budget lasts, in all for the run: then a record is
// lost with EAGAIN, and the next one does not wait again. Room made while it waits lets the
// record through.
TEST(LogClient, FullQueueIsWaitedForWithinTheBudget) {
    datagram_socket log;
    int queued = log.fill();
    ASSERT_GT(queued, 0);
    ASSERT_EQ(log_connect(log.nothing_at().c_str(), log.path().c_str(), 60),
              log_destination::syslog);
    const std::string bytes = "<85>Jan  1 00:00:00 tolvane[1]: event=request";
    auto start = clock_type::now();
    errno = EBADF;
    EXPECT_EQ(log_send(bytes.data(), bytes.size()), EAGAIN);
    EXPECT_EQ(errno, EBADF) << "errno is kept";
    long waited = elapsed_ms(start);
    EXPECT_GE(waited, 55);
    EXPECT_LT(waited, 5000);
    start = clock_type::now();
    EXPECT_EQ(log_send(bytes.data(), bytes.size()), EAGAIN);
    EXPECT_LT(elapsed_ms(start), 55) << "the budget is spent";

    // A budget far longer than the reader takes to make room.
    ASSERT_EQ(log_connect(log.nothing_at().c_str(), log.path().c_str(), 20000),
              log_destination::syslog);
    std::thread reader([&log, queued] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        log.datagrams(queued);
    });
    start = clock_type::now();
    EXPECT_EQ(log_send(bytes.data(), bytes.size()), 0);
    EXPECT_LT(elapsed_ms(start), 20000);
    reader.join();
    EXPECT_EQ(log.datagrams(), std::vector<std::string>{bytes});
}

}  // namespace

}  // namespace log_client_test
