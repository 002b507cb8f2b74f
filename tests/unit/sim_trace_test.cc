// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated platform's trace: line format, callback order, odd bytes, exit event.
#include <sys/wait.h>
#include <unistd.h>

#include "domain_services.h"
#include "drcmd.h"
#include "sim_fixture.h"

namespace sim_trace_test {

namespace {

using json = nlohmann::json;

// Gives each test a fresh fixture with small_platform already written, so the board, component and
// domain values expected below (SB0, SB0::cpu0, domain 3 tagged eng) all come from that text.
class SimTrace : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        write_platform(small_platform);
    }
};

TEST_F(SimTrace, CallLinesFollowTheirCallbacks) {
    text_vec v{"SB0"};
    // State command 4 is a disconnect here. One call on SB0 yields four trace lines: the confirm
    // prompt, a message each for SB0 and SB0::cpu0, then the call's own line, written last because
    // it carries the status.
    ASSERT_EQ(
        rconfig_change_state(3, 4, 1, 1, v.v(), "opt", &confirm, &message, &errstring, 2, 30, 1),
        0);
    int n = 0;
    char **list = nullptr;
    drcmd_find_board_ids(1, v.v(), 2, &n, &list, nullptr);
    drcmd_cleanup_board_list(n, &list);
    // Four lines from the state change plus one each for the find and the cleanup make six.
    auto lines = trace();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              json::parse(R"({"callback":"confirm","prompt":"disconnect SB0","answer":1})"));
    EXPECT_EQ(lines[1], json::parse(R"({"callback":"message",
        "text":"disconnect SB0: now disconnected, unconfigured\n"})"));
    EXPECT_EQ(lines[2], json::parse(R"({"callback":"message",
        "text":"disconnect SB0::cpu0: now disconnected, unconfigured\n"})"));
    EXPECT_EQ(lines[3], json::parse(R"({"call":"rconfig_change_state","domain":3,"state_cmd":4,
        "call_flag":1,"ap_ids":["SB0"],"options":"opt","flags":2,"timeout":30,"retries":1,
        "status":0})"));
    EXPECT_EQ(lines[4], json::parse(R"({"call":"drcmd_find_board_ids","names":["SB0"],
        "id_format":2,"reserved":null,"status":0,"count":1,"result":["0"]})"));
    // The cleanup line still shows the contents of the list that the call takes back.
    EXPECT_EQ(lines[5], json::parse(R"({"call":"drcmd_cleanup_board_list","count":1,
        "list":["0"],"status":0})"));
}

TEST_F(SimTrace, ListAndFailureLines) {
    text_vec v{"SB0", "nope"};
    list_data *recs = nullptr;
    int n = 0;
    // SB0 exists, but the one unknown name fails the whole call: status 5, a count of 0, and the
    // name as detail.
    EXPECT_EQ(rconfig_list_ext(3, 1, 2, v.v(), &recs, &n, nullptr, "class=sbd", &errstring, 4), 5);
    int id = 0;
    DomainID("eng", &id);
    get_domain_state(3);
    auto lines = trace();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], json::parse(R"({"call":"rconfig_list_ext","domain":3,"call_flag":1,
        "ap_ids":["SB0","nope"],"options":null,"prefilter":"class=sbd","list_flags":4,
        "status":5,"count":0,"detail":"nope"})"));
    EXPECT_EQ(lines[1], json::parse(R"({"call":"DomainID","text":"eng","status":0,"id":3})"));
    EXPECT_EQ(lines[2], json::parse(R"({"call":"get_domain_state","domain":3,"state":22})"));
    // Keys come in the order of the call's arguments.
    std::ifstream in(dir / "trace.jsonl");
    // Parsed json objects compare equal whatever their key order, so the order has to be checked
    // on the raw text.
    std::string first;
    std::getline(in, first);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(first.rfind(R"({"call":"rconfig_list_ext","domain":3,"call_flag":1,)", 0), 0u);
}

TEST_F(SimTrace, BytesThatAreNoUtf8AreReplaced) {
    text_vec v{"SB\xff\xfe"};
    int n = 0;
    char **list = nullptr;
    drcmd_find_board_ids(1, v.v(), 2, &n, &list, nullptr);
    drcmd_cleanup_board_list(n, &list);
    auto lines = trace();
    ASSERT_EQ(lines.size(), 2u);
    // Each bad byte becomes its own U+FFFD (EF BF BD), so two bytes give two replacements and the
    // line stays parseable.
    EXPECT_EQ(lines[0]["names"][0], "SB\xef\xbf\xbd\xef\xbf\xbd");
}

TEST_F(SimTrace, ExitEventCountsListsNotGivenBack) {
    // The exit event needs a process that ends, so a child makes the call and keeps its one list.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        text_vec v{"SB0"};
        int n = 0;
        char **list = nullptr;
        drcmd_find_board_ids(1, v.v(), 2, &n, &list, nullptr);
        // std::exit runs the exit handlers, which _exit would skip.
        std::exit(0);
    }
    int st = -1;
    // Waiting first ensures that the child's last line is written before the trace is read.
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    auto lines = trace();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), json::parse(R"({"event":"exit","board_lists_outstanding":1})"));
}

TEST_F(SimTrace, NothingWithoutTheVariable) {
    unsetenv("TOLVANE_SIM_TRACE");
    // The reset follows the unsetenv so that the calls after it start without the variable.
    tolvane_sim_reset();
    int id = 0;
    DomainID("3", &id);
    // Not even an empty file may appear.
    EXPECT_FALSE(std::filesystem::exists(dir / "trace.jsonl"));
}

}  // namespace

}  // namespace sim_trace_test
