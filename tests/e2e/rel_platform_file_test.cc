// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the simulated platform's file under stress: many invocations changing
// it at once, also while its lock file is removed, and files that cannot be used at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace rel_platform_file_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string USAGE = USAGE_TEXT;

// Fifty invocations at once, each connecting another board of the same file: every change
// lands, and the file is whole.
TEST(PlatformFile, FiftyInvocationsAtOnceAllLand) {
    constexpr int n = 50;
    shared_folder f;
    f.write(boards(n));
    std::vector<std::unique_ptr<tolvane_process>> running;
    for (int i = 0; i < n; i++) {
        std::string verb = i % 2 ? "connect" : "configure";
        running.push_back(std::make_unique<tolvane_process>(
            run_on_file(f.file(), {"-d", "3", "-c", verb, "SB" + std::to_string(i)})));
    }
    for (int i = 0; i < n; i++) {
        run_outcome res = running[i]->wait();
        EXPECT_EQ(res.status, 0) << i;
        EXPECT_EQ(res.err, "") << i;
        EXPECT_EQ(res.board_lists_outstanding(), 0) << i;
    }
    std::string after = f.read();
    ASSERT_TRUE(json::accept(after)) << "the file parses";
    for (int i = 0; i < n; i++) {
        json a = ap(after, "SB" + std::to_string(i));
        EXPECT_EQ(a["r_state"], "connected") << i;
        EXPECT_EQ(a.value("o_state", "unconfigured"), i % 2 ? "unconfigured" : "configured") << i;
    }
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"platform.json", "platform.json.lock"}))
        << "no temporary file left behind";
}

// 150 changes, each connecting another board, run while the lock file is removed again and
// again, in a folder only its owner may read (so that the folder is locked too): a change
// that reports success is in the file, and one that cannot be sure of its lock fails with
// status 12 naming the lock and changes nothing.
TEST(PlatformFile, LockFileRemovedAgainAndAgainLosesNoChange) {
    constexpr int n = 150;
    constexpr int at_once = 50;
    shared_folder f;
    ASSERT_EQ(chmod(f.dir.c_str(), 0700), 0);
    f.write(boards(n));
    const std::string lock = f.file().string() + ".lock";
    pid_t remover = fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        const struct timespec pause = {0, 100 * 1000};
        for (;;) {
            unlink(lock.c_str());
            nanosleep(&pause, nullptr);
        }
    }
    std::vector<run_outcome> results;
    for (int first = 0; first < n; first += at_once) {
        std::vector<std::unique_ptr<tolvane_process>> running;
        for (int i = first; i < first + at_once; i++) {
            running.push_back(std::make_unique<tolvane_process>(
                run_on_file(f.file(), {"-d", "3", "-c", "connect", "SB" + std::to_string(i)})));
        }
        for (auto &p : running)
            results.push_back(p->wait());
    }
    kill(remover, SIGKILL);
    waitpid(remover, nullptr, 0);

    const std::string after = f.read();
    ASSERT_TRUE(json::accept(after)) << "the file parses";
    int lost = 0;
    int done = 0;
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("SB" + std::to_string(i));
        const run_outcome &res = results[static_cast<size_t>(i)];
        const json r_state = ap(after, "SB" + std::to_string(i))["r_state"];
        if (res.status == 0) {
            done++;
            lost += r_state != "connected";
        } else {
            EXPECT_EQ(res.status, 12) << res.err;
            EXPECT_NE(res.err.find(lock), std::string::npos) << res.err;
            EXPECT_EQ(r_state, "disconnected") << "a failed change changes nothing";
        }
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
    EXPECT_EQ(lost, 0) << "changes reported done that are not in the file";
    EXPECT_GT(done, 0) << "the folder's lock lets changes land while the lock file goes";
}

// Ap_ids that are equal as the records store them (cut to the capacity of the field, 30
// bytes, or up to a NUL) are refused like ap_ids equal with case ignored, naming both as the
// file gives them (a byte that is not printable ASCII as \xHH) and the place of the second.
TEST(PlatformFile, ApIdsEqualOnceStoredAreRefusedNamingBoth) {
    const std::string full = "SB0123456789012345678901234567";  // fills the field
    std::string lower = full;
    lower[0] = 's';
    lower[1] = 'b';
    struct row {
        const char *name;
        std::string first, second;  // as written in the file
        std::string first_shown, second_shown;
    };
    const row rows[] = {
        {"both cut", full + "X", full + "Y", full + "X", full + "Y"},
        {"one fills the field, the other is cut", full, lower + "-tail", full, lower + "-tail"},
        {"equal up to a NUL", R"(SB1\u0000x)", "sb1", R"(SB1\x00x)", "sb1"},
        {"equal with a control character", R"(SB\u001b[31m)", R"(sb\u001b[31m)", R"(SB\x1b[31m)",
         R"(sb\x1b[31m)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        const std::string text =
            R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{"ap_id": ")" +
            r.first + R"(", "domain": 3}, {"ap_id": ")" + r.second + R"(", "domain": 3}]})";
        f.write(text);
        run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3"}));
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.out, "");
        const size_t column = text.find('"' + r.second + '"') + 1;
        EXPECT_EQ(res.err, "simulated platform: " + f.file().string() + ": line 1, column " +
                               std::to_string(column) + ": attachment_points[1] (" +
                               r.second_shown +
                               ").ap_id: ap_id used twice, first at attachment_points[0] (" +
                               r.first_shown + ")\n" + USAGE);
        EXPECT_EQ(f.read(), text);
    }
}

// An ap_id that stores nothing (a NUL first) names no record: refused like an empty one.
TEST(PlatformFile, ApIdEmptyAsStoredIsRefused) {
    for (const char *ap_id : {"", R"(\u0000x)"}) {
        SCOPED_TRACE(ap_id);
        shared_folder f;
        const std::string text =
            R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{"ap_id": ")" +
            std::string(ap_id) + R"(", "domain": 3}]})";
        f.write(text);
        run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3"}));
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.out, "");
        const size_t column = text.find('"' + std::string(ap_id) + "\", \"domain\"") + 1;
        EXPECT_EQ(res.err, "simulated platform: " + f.file().string() + ": line 1, column " +
                               std::to_string(column) +
                               ": attachment_points[0].ap_id: must not be empty\n" + USAGE);
    }
}

// Occupant states outside the known words are stored as given; a change that keeps them
// must write the file so that it still loads, the odd value unchanged.
TEST(PlatformFile, ChangesKeepStatesGivenAsIntegers) {
    struct row {
        const char *cmd;
        json r_state_after;
        json o_state_after;
        int status;
    };
    const row rows[] = {
        {"insert", "disconnected", 9, 0},
        {"unconfigure", "empty", "unconfigured", 0},
        {"connect", "empty", 9, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.cmd);
        shared_folder f;
        f.write(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
            {"ap_id": "SB1", "domain": 3, "r_state": "empty", "o_state": 9}]})");
        run_outcome res = run_tolvane(run_on_file(f.file(), {"-d", "3", "-y", "-c", r.cmd, "SB1"}));
        EXPECT_EQ(res.status, r.status);
        json a = ap(f.read(), "SB1");
        EXPECT_EQ(a["r_state"], r.r_state_after);
        EXPECT_EQ(a["o_state"], r.o_state_after);
        run_outcome listing = run_tolvane(run_on_file(f.file(), {"-d", "3", "-s", "cols=o_state"}));
        EXPECT_EQ(listing.status, 0) << "the file still loads: " << listing.err;
    }
}

// A platform file that cannot be used: one line naming it and the problem, every call fails
// (the domain lookup first, so the command line is refused), and the file stays as it was.
TEST(PlatformFile, UnusableFileFailsEveryCallAndStaysUntouched) {
    struct row {
        const char *name;
        std::string text;
        std::string problem;  // part of the line
    };
    const row rows[] = {
        {"not JSON", "domains: 3\n", "line 1, column 1: the file: not valid JSON"},
        {"empty", "", "line 1, column 1: the file: no JSON text"},
        {"cut short", "{\"version\": 1,\n \"domains\": [{\"id\": 3}",
         "line 2, column 23: domains[0]: unexpected end of the text"},
        {"not UTF-8", "{\"version\": 1, \"domains\": [{\"id\": 3, \"tag\": \"T\x9b\"}]}",
         "line 1, column 47: the file: ill-formed UTF-8"},
        {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'),
         "line 1, column 1: the file: must hold one JSON object"},
        {"nested deep inside",
         R"({"version": 1, "faults": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "line 1, column 27: faults[0]: must be an object"},
        {"nested a million deep in an unknown member",
         R"({"zz": )" + std::string(1000000, '[') + std::string(1000000, ']') +
             R"(, "version": 1})",
         "line 1, column 2: the file: unknown key \"zz\""},
        {"nested a million deep in a record",
         R"({"version": 1, "attachment_points": [{"ap_id": "SB1", "zz": )" +
             std::string(1000000, '[') + std::string(1000000, ']') + "}]}",
         "line 1, column 55: attachment_points[0] (SB1): unknown key \"zz\""},
        {"a NUL and more after the object",
         std::string(R"({"version": 1, "domains": [{"id": 3}]})") + '\0' + "{]garbage",
         "line 1, column 39: the file: text after the file's object"},
        {"a second document", "{\"version\": 1}\n{\"version\": 1}\n",
         "line 2, column 1: the file: text after the file's object"},
        {"a number beyond a double", R"({"version": 1, "domains": [{"id": 1e400}]})",
         "domains[0].id: must be an integer (32 bits)"},
        {"a state beyond 32 bits",
         R"({"version": 1, "domains": [{"id": 3}], "attachment_points":
             [{"ap_id": "SB1", "domain": 3, "r_state": 2147483648}]})",
         "r_state: must be a state word or an integer"},
        {"wrong version", R"({"version": 2, "domains": [{"id": 3}]})", "version: must be 1"},
        {"schema broken", R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{}]})",
         "attachment_points[0]: has no ap_id"},
        // A key given twice is refused wherever it stands, the object and the key named.
        {"a key twice in a record",
         R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [{"ap_id": "SB0"},
             {"ap_id": "SB1", "domain": 3, "r_state": "empty", "r_state": "connected"}]})",
         "attachment_points[1] (SB1): key \"r_state\" given twice"},
        {"a key twice in a domain", R"({"version": 1, "domains": [{"id": 3, "id": 4}]})",
         "domains[0]: key \"id\" given twice"},
        {"a key twice in a fault",
         R"({"version": 1, "domains": [{"id": 3}],
             "faults": [{"call": "rconfig_test", "status": 3, "status": 0}]})",
         "faults[0]: key \"status\" given twice"},
        {"a key twice in the file", R"({"version": 1, "domains": [{"id": 3}], "version": 1})",
         "the file: key \"version\" given twice"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "3"},
        {"-d", "3", "-y", "-c", "connect", "SB1"},
        {"-d", "3", "-y", "-x", "unassign", "SB1"},
        {"-d", "3", "-t", "SB1"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_folder f;
        f.write(r.text);
        for (const auto &args : commands) {
            run_outcome res = run_tolvane(run_on_file(f.file(), args));
            const std::string line = "simulated platform: " + f.file().string() + ": ";
            EXPECT_EQ(res.status, 56);
            EXPECT_EQ(res.out, "");
            EXPECT_EQ(res.err.rfind(line, 0), 0u) << res.err;
            EXPECT_NE(res.err.find(r.problem), std::string::npos) << res.err;
            EXPECT_EQ(res.err.find('\n') + 1 + USAGE.size(), res.err.size()) << "one line";
            EXPECT_TRUE(std::all_of(res.err.begin(), res.err.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) << "no byte of the file raw";
            EXPECT_EQ(res.err.substr(res.err.size() - USAGE.size()), USAGE);
            ASSERT_EQ(res.calls().size(), 1u);
            EXPECT_EQ(res.calls()[0]["call"], "DomainID");
            EXPECT_EQ(res.calls()[0]["status"], 10);
            EXPECT_EQ(f.read(), r.text) << "byte for byte";
            EXPECT_EQ(f.entries(), std::vector<std::string>{"platform.json"});
        }
    }
}

// A path that names a folder, a device, a FIFO no one writes to, a path below a file and a
// missing file: named at once, never made.
TEST(PlatformFile, UnreadablePathsAreNamedAndLeftAlone) {
    shared_folder f;
    fs::create_directory(f.dir / "folder");
    std::ofstream(f.dir / "plain") << "x";
    ASSERT_EQ(mkfifo((f.dir / "fifo").c_str(), 0600), 0);
    struct row {
        fs::path path;
        std::string problem;
    };
    const row rows[] = {
        {f.dir / "folder", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {f.dir / "fifo", "not a regular file"},
        {f.dir / "plain" / "platform.json", "cannot open: Not a directory"},
        {f.dir / "missing.json", "cannot open: No such file or directory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.path);
        run_outcome res =
            run_tolvane(run_on_file(r.path, {"-d", "3", "-y", "-c", "connect", "SB1"}));
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err,
                  "simulated platform: " + r.path.string() + ": " + r.problem + "\n" + USAGE);
    }
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"fifo", "folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(f.dir / "folder"));
}

}  // namespace

}  // namespace rel_platform_file_test
