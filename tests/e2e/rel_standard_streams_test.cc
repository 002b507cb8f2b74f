// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the standard streams: runs started with standard input, output or
// error closed write into no other file, and where standard output and standard error
// share one file, everything stands in it in the order it happened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace rel_standard_streams_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char *const PLATFORM = e2e_fixtures::DISCONNECTED_AND_BLACKLISTED_PLATFORM;

using e2e_fixtures::read_file;

// A folder of the test's own for the platform file, its lock file and the trace, so that
// they can be read after the run.
struct own_folder {
    fs::path dir;
    own_folder() {
        std::string tmpl = testing::TempDir() + "tolvane-streams-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        std::ofstream(dir / "platform.json", std::ios::binary) << PLATFORM;
    }
    ~own_folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    own_folder(const own_folder &) = delete;
    own_folder &operator=(const own_folder &) = delete;
};

TEST(ClosedStandardDescriptors, NothingLandsInAnotherFile) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        bool in_closed;
        sink out;
        sink err;
        bool traced;
        int status;
        std::string err_text;  // when standard error is a file
        const char *sb1_r_state;
    };
    const std::string lost_listing = "tolvane: cannot write the listing: Bad file descriptor\n";
    const row rows[] = {
        {"listing, standard output closed",
         {"-d", "3"},
         false,
         sink::closed,
         sink::file,
         true,
         70,
         lost_listing,
         "disconnected"},
        {"listing, standard output closed, no trace",
         {"-d", "3"},
         false,
         sink::closed,
         sink::file,
         false,
         70,
         lost_listing,
         "disconnected"},
        // The progress lines cannot be written, and the run says so.
        {"verbose change, standard error closed",
         {"-d", "3", "-y", "-v", "-c", "connect", "SB1"},
         false,
         sink::file,
         sink::closed,
         false,
         70,
         "",
         "connected"},
        {"verbose change, standard error closed, traced",
         {"-d", "3", "-y", "-v", "-c", "connect", "SB1"},
         false,
         sink::file,
         sink::closed,
         true,
         70,
         "",
         "connected"},
        {"blacklist note and progress, all three closed",
         {"-d", "3", "-y", "-v", "-c", "connect", "SB5", "SB1"},
         true,
         sink::closed,
         sink::closed,
         true,
         70,
         "",
         "connected"},
        {"listing, all three closed",
         {"-d", "3"},
         true,
         sink::closed,
         sink::closed,
         true,
         70,
         "",
         "disconnected"},
        // Standard input is no terminal: the question is answered no.
        {"question, standard input closed",
         {"-d", "3", "-x", "poweroff", "SB1"},
         true,
         sink::file,
         sink::file,
         true,
         1,
         "tolvane: operation not confirmed by the operator: SB1: answer yes at a terminal, "
         "or give -y\n",
         "disconnected"},
    };
    const char *wrapper = std::getenv("TOLVANE_E2E_WRAPPER");
    bool wrapped = wrapper != nullptr && *wrapper != '\0';
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A wrapper such as valgrind refuses to start without standard error.
        if (wrapped && r.err == sink::closed)
            continue;
        own_folder f;
        tolvane_run run;
        run.args = r.args;
        run.stdin_closed = r.in_closed;
        run.out_sink = r.out;
        run.err_sink = r.err;
        run.env = {{"TOLVANE_PLATFORM", (f.dir / "platform.json").string()},
                   {"TOLVANE_SIM_TRACE", r.traced ? (f.dir / "trace.jsonl").string() : ""}};
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err_text);

        // The lock file holds at most its own record (the holder's process id, the count of
        // the queue), the trace only its own lines, the platform file only the platform.
        const std::string lock = read_file(f.dir / "platform.json.lock");
        EXPECT_TRUE(std::regex_match(lock, std::regex("( *[1-9][0-9]*\n[0-9]{20}\n)?"))) << lock;
        if (r.traced) {
            std::istringstream trace(read_file(f.dir / "trace.jsonl"));
            int lines = 0;
            bool exit_event = false;
            for (std::string line; std::getline(trace, line); lines++) {
                json j = json::parse(line, nullptr, false);
                bool own = j.is_object() &&
                           (j.contains("call") || j.contains("callback") || j.contains("event"));
                EXPECT_TRUE(own) << "not a trace line: " << line;
                exit_event = exit_event || (own && j.value("event", "") == "exit" &&
                                            j["board_lists_outstanding"] == 0);
            }
            EXPECT_GT(lines, 0);
            EXPECT_TRUE(exit_event);
        }
        json doc = json::parse(read_file(f.dir / "platform.json"), nullptr, false);
        if (!doc.is_object()) {
            ADD_FAILURE() << "platform file: " << read_file(f.dir / "platform.json");
            continue;
        }
        EXPECT_EQ(doc["attachment_points"][0]["r_state"], r.sb1_r_state);
        EXPECT_EQ(doc["attachment_points"][1]["r_state"], "disconnected");
    }
}

// Standard output is written out before each write to standard error, and the blacklist
// note before the request that follows it, whose messages go to standard error.
TEST(OneSharedStream, ShowsEverythingInTheOrderItHappened) {
    const std::string note = "Board SB5 is blacklisted and was left out.\n";
    struct row {
        const char *name;
        std::vector<std::string> args;
        const char *faults;
        int status;
        std::string both;
    };
    const row rows[] = {
        {"note, then the progress of the request",
         {"-d", "3", "-v", "-c", "connect", "SB5", "SB1"},
         "[]",
         0,
         note + "connect SB1: now connected, unconfigured\n"},
        {"note, then the messages and the failure of the request",
         {"-d", "3", "-y", "-x", "poweroff", "SB5", "SB1"},
         R"([{"call": "rconfig_private_func", "status": 9, "detail": "fan failure",
              "messages": ["powering off SB1\n"]}])",
         9,
         note + "powering off SB1\ntolvane: hardware failure: fan failure\n"},
        {"note, then the failure of an unknown board",
         {"-d", "3", "-c", "connect", "SB5", "XY9"},
         "[]",
         5,
         note + "tolvane: no such attachment point: XY9\n"},
        {"listing, then the operands no record answered",
         {"-d", "3", "-l", "SB", "IO", "XB"},
         "[]",
         0,
         "Ap_Id                          Type         Receptacle   Occupant     Condition\n"
         "SB1                            CPU          disconnected unconfigured unknown\n"
         "SB5                                         disconnected unconfigured unknown\n"
         "IO: No matching library found\n"
         "XB: No matching library found\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        json p = json::parse(PLATFORM);
        p["faults"] = json::parse(r.faults);
        tolvane_run run;
        run.args = r.args;
        run.platform = p.dump();
        run.err_sink = sink::as_stdout;
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, r.both);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

}  // namespace

}  // namespace rel_standard_streams_test
