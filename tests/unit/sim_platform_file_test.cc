// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated platform's file: the schema, broken files, the demo platform, locking.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "domain_services.h"
#include "drcmd.h"
#include "sim_fixture.h"

namespace sim_platform_file_test {

namespace {

using SimFile = SimTest;

// Each text is written to the platform file, then five calls run against it: all must fail, yet
// together they may print only one line on stderr. For {"version": 2} the lookup, permission,
// change and list calls return 10, get_domain_state returns -1, and the line must hold "version:
// must be 1".
TEST_F(SimFile, BrokenFilesFailEveryCallAndStayUntouched) {
    struct {
        const char *text;
        const char *problem;
    } cases[] = {
        {"{\"version\": 1,\n \"domains\": [}", "line 2, column"},
        {"", "line 1, column 1"},
        {"[]", "must hold one JSON object"},
        {R"({"domains": []})", "version: missing"},
        {R"({"version": 2})", "version: must be 1"},
        {R"({"version": 1, "colour": 1})", "unknown key \"colour\""},
        {R"({"version": 1, "domains": {}})", "domains: must be an array"},
        {R"({"version": 1, "domains": [{"tag": "x"}]})", "domains[0]: has no id"},
        {R"({"version": 1, "domains": [{"id": 3}, {"id": 3}]})", "id used twice"},
        {R"({"version": 1, "domains": [{"id": 3, "tag": "a"}, {"id": 4, "tag": "a"}]})",
         "tag used twice"},
        {R"({"version": 1, "domains": [{"id": "3"}]})", "id: must be an integer"},
        {R"({"version": 1, "domains": [{"id": 3, "permitted": 1}]})", "must be true or false"},
        {R"({"version": 1, "attachment_points": [{"type": "CPU"}]})", "has no ap_id"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "r_state": "plugged"}]})",
         "(A).r_state: unknown state word \"plugged\""},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "condition": true}]})",
         "condition: must be a state word or an integer"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "info": 5}]})",
         "info: must be a text"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "status_time": 1.5}]})",
         "status_time: must be an integer"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "sort_order": 4294967296}]})",
         "sort_order: must be an integer"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "domain": 4}]})", "no domain 4"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "board_id": 1},
            {"ap_id": "B", "board_id": 1}]})",
         "board id used twice"},
        {R"({"version": 1, "attachment_points": [{"ap_id": "A", "board_id": 1, "power": "up"}]})",
         "power: must be \"on\" or \"off\""},
        {R"({"version": 1, "faults": [{"call": "rconfig_frobnicate", "status": 1}]})",
         "no outside call \"rconfig_frobnicate\""},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "status": "DRCMD_NOPE"}]})",
         "no code DRCMD_NOPE"},
        {R"({"version": 1, "faults": [{"call": "rconfig_test"}]})", "has no status"},
        {R"({"version": 1, "faults": [{"call": "rconfig_test", "status": 1, "messages": [1]}]})",
         "messages: must be an array of texts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_platform(c.text);
        // Capturing spans all five calls, not just the first, so a problem reported again by a
        // later call would show up in err.
        testing::internal::CaptureStderr();
        int id = 0;
        EXPECT_EQ(DomainID("3", &id), 10);
        // The state is the return value itself here, so failure shows as -1 and not as the status
        // 10 of the other calls.
        EXPECT_EQ(get_domain_state(3), -1);
        int permitted = 1;
        EXPECT_EQ(drcmd_check_domain_permission(3, &permitted, &errstring), 10);
        text_vec v{"A"};
        EXPECT_EQ(rconfig_change_state(3, 3, 1, 1, v.v(), nullptr, &confirm, &message, &errstring,
                                       0, 0, 0),
                  10);
        list_data *recs = nullptr;
        int n = 0;
        EXPECT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 0),
                  10);
        std::string err = testing::internal::GetCapturedStderr();
        // Position 0 pins the prefix to the very start, so nothing may be printed before it.
        EXPECT_EQ(err.find("simulated platform: " + path() + ": "), 0u) << err;
        EXPECT_NE(err.find(c.problem), std::string::npos) << err;
        // The first newline must also be the last character, which rules out a second line. An
        // empty err would pass this check, as size() - 1 wraps round to npos; the prefix check
        // above is what catches that.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        // Compared byte by byte, because one of the calls is a change, which must not rewrite a
        // file it could not read.
        EXPECT_EQ(read_platform(), c.text);
    }
}

// No write_platform comes first, so path() names a file that does not exist. It must be reported
// and not created, unlike the file at the default place.
TEST_F(SimFile, MissingNamedFileIsAnError) {
    testing::internal::CaptureStderr();
    int id = 0;
    EXPECT_EQ(DomainID("3", &id), 10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path() + ": cannot open"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path()));
}

// With TOLVANE_PLATFORM unset, the first lookup has to create the demo file itself: under
// XDG_STATE_HOME if that is set, else under .local/state in HOME. The new file is then compared
// with the source, first as text with the times blanked out, then time by time.
TEST_F(SimFile, DemoPlatformIsCreatedAtTheDefaultPlace) {
    std::ifstream src(TOLVANE_SOURCE_DIR "/platform/sim/records/demo_platform.json",
                      std::ios::binary);
    std::ostringstream demo;
    demo << src.rdbuf();
    const char *home = std::getenv("HOME");
    // Copied into a string, since the pointer from getenv may go stale once setenv changes HOME
    // below.
    std::string saved_home = home == nullptr ? "" : home;
    unsetenv("TOLVANE_PLATFORM");
    struct {
        const char *xdg;
        std::filesystem::path where;
    } cases[] = {
        {"state", dir / "state/tolvane/platform.json"},
        {nullptr, dir / ".local/state/tolvane/platform.json"},
    };
    for (const auto &c : cases) {
        // Both rounds run in one process, so each starts from a reset and not from what the round
        // before left behind.
        tolvane_sim_reset();
        setenv("HOME", dir.c_str(), 1);
        if (c.xdg != nullptr) {
            setenv("XDG_STATE_HOME", (dir / c.xdg).c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
        // The clock may tick during the call, so the creation time is only known to lie between
        // before and after; the bounds on newest below use both.
        long long before = std::time(nullptr);
        int id = 0;
        EXPECT_EQ(DomainID("eng", &id), 0);
        long long after = std::time(nullptr);
        std::ifstream made(c.where, std::ios::binary);
        std::ostringstream text;
        text << made.rdbuf();
        // Only the times differ, each by the same amount: the newest is two days old.
        const std::regex time_value("\"status_time\": [0-9]+");
        // Comparing text and not parsed JSON also holds the created file to the layout and member
        // order of the source.
        EXPECT_EQ(std::regex_replace(text.str(), time_value, "T"),
                  std::regex_replace(demo.str(), time_value, "T"))
            << c.where;
        auto source = nlohmann::json::parse(demo.str())["attachment_points"];
        auto created = nlohmann::json::parse(text.str())["attachment_points"];
        // Must stop the test on a mismatch, because the loop indexes both arrays by the size of
        // source.
        ASSERT_EQ(created.size(), source.size());
        long long newest = 0, shift = 0;
        for (size_t i = 0; i < source.size(); i++) {
            long long was = source[i]["status_time"], now = created[i]["status_time"];
            // The first record sets the shift that the others must match: if it moved by 1000
            // seconds, a record at 500 must now be at 1500. The gaps between records therefore
            // stay as they were.
            if (i == 0)
                shift = now - was;
            EXPECT_EQ(now - was, shift) << source[i]["ap_id"];
            newest = std::max(newest, now);
        }
        EXPECT_GE(newest, before - 2 * 86400);
        EXPECT_LE(newest, after - 2 * 86400);
    }
    // The environment belongs to the process and outlives this test, so later tests would
    // otherwise see the temporary directory.
    setenv("HOME", saved_home.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
}

TEST_F(SimFile, DemoPlatformShowsTheFeatures) {
    std::ifstream src(TOLVANE_SOURCE_DIR "/platform/sim/records/demo_platform.json",
                      std::ios::binary);
    std::ostringstream demo;
    demo << src.rdbuf();
    write_platform(demo.str());
    int eng = 0, lab = 0;
    ASSERT_EQ(DomainID("eng", &eng), 0);
    ASSERT_EQ(DomainID("lab", &lab), 0);
    EXPECT_EQ(get_domain_state(eng), 22);
    EXPECT_NE(get_domain_state(lab), 22);
    list_data *recs = nullptr;
    int plain = 0, all = 0;
    // This call and the next differ only in the last argument, 0 against 4; the second must list
    // more records.
    ASSERT_EQ(rconfig_list_ext(eng, 1, 0, nullptr, &recs, &plain, nullptr, nullptr, &errstring, 0),
              0);
    // The caller owns the returned list, and the next call overwrites recs, so it is freed first.
    std::free(recs);
    ASSERT_EQ(rconfig_list_ext(eng, 1, 0, nullptr, &recs, &all, nullptr, nullptr, &errstring, 4),
              0);
    std::free(recs);
    EXPECT_GE(plain, 4);
    EXPECT_GT(all, plain);
    auto doc = nlohmann::json::parse(demo.str());
    int boards = 0, blacklisted = 0;
    for (const auto &ap : doc["attachment_points"]) {
        boards += ap.contains("board_id");
        // A record without the key counts as false, so just one record in the demo may carry a
        // true value.
        blacklisted += ap.value("blacklisted", false);
    }
    EXPECT_GE(boards, 12);
    EXPECT_EQ(blacklisted, 1);
}

// Children that change different boards of one file at once must all land.
TEST_F(SimFile, ConcurrentChangesAllLand) {
    constexpr int kids = 6;
    std::string file = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [)";
    for (int i = 0; i < kids; i++) {
        // Yields SB0 to SB5, one board for each child, so the children compete for the file but
        // never for a board.
        file += std::string(i ? "," : "") + R"({"ap_id": "SB)" + std::to_string(i) +
                R"(", "domain": 3, "r_state": "disconnected"})";
    }
    write_platform(file + "]}");
    // Done before the fork, as the children inherit the environment.
    unsetenv("TOLVANE_SIM_TRACE");
    std::vector<pid_t> pids;
    for (int i = 0; i < kids; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The fork copies the parent's memory, so the child drops any simulator state it
            // inherited before its first call.
            tolvane_sim_reset();
            std::string name = "SB" + std::to_string(i);
            // v points into name's own buffer, so name has to live and stay unchanged for as long
            // as v is used.
            char *v[] = {name.data(), nullptr};
            int bad = 0;
            // Forty rounds of two changes and one more at the end make 81 changes a child, 486 in
            // all. Every call has to succeed, even while other children hold the file.
            for (int round = 0; round < 40; round++) {
                bad += rconfig_change_state(3, 3, 1, 1, v, nullptr, &confirm, nullptr, nullptr, 0,
                                            0, 0) != 0;
                bad += rconfig_change_state(3, 4, 1, 1, v, nullptr, &confirm, nullptr, nullptr, 0,
                                            0, 0) != 0;
            }
            // Ends on command 3, so that each board should finish as connected; a last change
            // overwritten by another child would show in the final check.
            bad += rconfig_change_state(3, 3, 1, 1, v, nullptr, &confirm, nullptr, nullptr, 0, 0,
                                        0) != 0;
            // An EXPECT failing in the child would be recorded only in the child's memory, so the
            // result travels as the exit status. _exit also skips the exit handlers and buffered
            // output copied from the parent.
            _exit(bad == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    // All children must have ended before the file is read, or it might show a board halfway
    // through its rounds.
    for (pid_t pid : pids) {
        int st = -1;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        // WIFEXITED comes first because a child killed by a signal has no valid exit status.
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    auto doc = nlohmann::json::parse(read_platform());
    for (const auto &ap : doc["attachment_points"])
        EXPECT_EQ(ap["r_state"], "connected") << ap;
}

}  // namespace

}  // namespace sim_platform_file_test
