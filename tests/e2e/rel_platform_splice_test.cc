// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of what a change writes into the platform file: only the changed values
// are replaced and the rest of the file keeps its bytes, a member the change needs is added
// in the file's own style, a file only the tree reading takes is rewritten in the platform's
// layout, and a request that changes nothing leaves the file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

namespace rel_platform_splice_test {

namespace {

using nlohmann::json;

// Written as a compact writer does: no blanks, one line, no newline at the end.
const std::string COMPACT =
    R"({"version":1,"domains":[{"id":3,"tag":"eng"}],"attachment_points":[)"
    R"({"ap_id":"SB1","board_id":1,"domain":3,"r_state":"disconnected","o_state":"unconfigured",)"
    R"("condition":"ok","status_time":1766300001,"sort_order":10},)"
    R"({"ap_id":"SB2","board_id":2,"domain":3,"r_state":"connected","condition":"ok"},)"
    R"({"ap_id":"SB3","board_id":3,"domain":null,"r_state":"disconnected","status_time":1766300003},)"
    R"({"ap_id":"SB4","board_id":4,"r_state":"disconnected"}]})";

// Written by hand: four blanks a level, a domain on one line, keys in no usual order, SB2
// without o_state and status_time.
const std::string INDENTED = R"({
    "version": 1,
    "domains": [
        { "id": 3, "tag": "eng" }
    ],
    "attachment_points": [
        {
            "r_state": "disconnected",
            "ap_id": "SB1",
            "sort_order": 10,
            "domain": 3,
            "board_id": 1,
            "status_time": 1766300001,
            "o_state": "unconfigured",
            "condition": "ok"
        },
        {
            "condition": "ok",
            "ap_id": "SB2",
            "r_state": "connected",
            "board_id": 2,
            "domain": 3
        },
        {
            "ap_id": "SB3",
            "domain": null,
            "board_id": 3,
            "r_state": "disconnected",
            "status_time": 1766300003
        },
        {
            "board_id": 4,
            "ap_id": "SB4",
            "r_state": "disconnected"
        }
    ]
}
)";

struct edit {
    std::string from;  // found exactly once in the file
    std::string to;    // "@T@" stands for the time of the change
};

// The text with each edit made; false when a "from" is not found exactly once.
bool edited(std::string text, const std::vector<edit> &edits, std::string *out) {
    for (const edit &e : edits) {
        size_t at = text.find(e.from);
        if (at == std::string::npos || text.find(e.from, at + 1) != std::string::npos)
            return false;
        text.replace(at, e.from.size(), e.to);
    }
    *out = text;
    return true;
}

std::string with_time(std::string text, long t) {
    const std::string mark = "@T@";
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), std::to_string(t));
    return text;
}

// Runs a change on a file of its own; the file after it must be the expected text, where
// "@T@" is the status_time the run gave the record named by timed (between its start and
// its end).
void expect_change_writes(const std::string &before, const std::vector<std::string> &args,
                          const std::string &expected, const char *timed) {
    shared_folder f;
    f.write(before);
    const long start = static_cast<long>(std::time(nullptr));
    run_outcome res = run_tolvane(run_on_file(f.file(), args));
    const long end = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    const std::string after = f.read();
    long t = 0;
    if (timed != nullptr) {
        ASSERT_TRUE(json::accept(after)) << after;
        json a = ap(after, timed);
        ASSERT_TRUE(a.contains("status_time")) << after;
        t = a["status_time"].get<long>();
        EXPECT_GE(t, start);
        EXPECT_LE(t, end);
    }
    EXPECT_EQ(after, with_time(expected, t));
}

// A change replaces only the values that change (a state word, status_time, domain, power);
// a member the record leaves out is added as its last one, in the file's own style. Every
// other byte stays, the end of the file included.
TEST(PlatformSplice, ChangeReplacesOnlyTheChangedValues) {
    const std::string i12 = "\n            ";  // a member of a record in INDENTED
    struct row {
        std::vector<std::string> args;
        const char *timed;  // the record whose status_time the change sets, or null
        std::vector<edit> compact;
        std::vector<edit> indented;
    };
    const row rows[] = {
        {{"-d", "3", "-y", "-c", "connect", "SB1"},
         "SB1",
         {{R"("SB1","board_id":1,"domain":3,"r_state":"disconnected")",
           R"("SB1","board_id":1,"domain":3,"r_state":"connected")"},
          {R"("status_time":1766300001)", R"("status_time":@T@)"}},
         {{R"("r_state": "disconnected",)" + i12 + R"("ap_id": "SB1")",
           R"("r_state": "connected",)" + i12 + R"("ap_id": "SB1")"},
          {R"("status_time": 1766300001)", R"("status_time": @T@)"}}},
        // SB2 has neither o_state nor status_time: both are added, in that order.
        {{"-d", "3", "-y", "-c", "configure", "SB2"},
         "SB2",
         {{R"("r_state":"connected","condition":"ok"})",
           R"("r_state":"connected","condition":"ok","o_state":"configured","status_time":@T@})"}},
         {{R"("board_id": 2,)" + i12 + R"("domain": 3)" + "\n",
           R"("board_id": 2,)" + i12 + R"("domain": 3,)" + i12 + R"("o_state": "configured",)" +
               i12 + R"("status_time": @T@)" + "\n"}}},
        // Disconnecting leaves SB2 unconfigured, as it already is: only status_time is added.
        {{"-d", "3", "-y", "-c", "disconnect", "SB2"},
         "SB2",
         {{R"("r_state":"connected","condition":"ok"})",
           R"("r_state":"disconnected","condition":"ok","status_time":@T@})"}},
         {{R"("r_state": "connected",)" + i12 + R"("board_id": 2,)" + i12 + R"("domain": 3)" + "\n",
           R"("r_state": "disconnected",)" + i12 + R"("board_id": 2,)" + i12 + R"("domain": 3,)" +
               i12 + R"("status_time": @T@)" + "\n"}}},
        {{"-d", "3", "-y", "-x", "assign", "SB3"},
         nullptr,
         {{R"("board_id":3,"domain":null)", R"("board_id":3,"domain":3)"}},
         {{R"("ap_id": "SB3",)" + i12 + R"("domain": null)",
           R"("ap_id": "SB3",)" + i12 + R"("domain": 3)"}}},
        {{"-d", "3", "-y", "-x", "assign", "SB4"},
         nullptr,
         {{R"("board_id":4,"r_state":"disconnected"})",
           R"("board_id":4,"r_state":"disconnected","domain":3})"}},
         {{R"("ap_id": "SB4",)" + i12 + R"("r_state": "disconnected")" + "\n",
           R"("ap_id": "SB4",)" + i12 + R"("r_state": "disconnected",)" + i12 + R"("domain": 3)" +
               "\n"}}},
        {{"-d", "3", "-y", "-x", "unassign", "SB1"},
         nullptr,
         {{R"("board_id":1,"domain":3)", R"("board_id":1,"domain":null)"}},
         {{R"("sort_order": 10,)" + i12 + R"("domain": 3)",
           R"("sort_order": 10,)" + i12 + R"("domain": null)"}}},
        {{"-d", "3", "-y", "-x", "poweroff", "SB1"},
         nullptr,
         {{R"("sort_order":10})", R"("sort_order":10,"power":"off"})"}},
         {{R"("condition": "ok")" + std::string("\n        },"),
           R"("condition": "ok",)" + i12 + R"("power": "off")" + "\n        },"}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[4] + " " + r.args[5]);
        std::string expected;
        {
            SCOPED_TRACE("compact");
            ASSERT_TRUE(edited(COMPACT, r.compact, &expected));
            expect_change_writes(COMPACT, r.args, expected, r.timed);
        }
        {
            SCOPED_TRACE("indented");
            ASSERT_TRUE(edited(INDENTED, r.indented, &expected));
            expect_change_writes(INDENTED, r.args, expected, r.timed);
        }
    }
}

// A file written with escapes of code points or a byte-order mark is changed as written too:
// the escapes and the mark stay where they are.
TEST(PlatformSplice, FileWithEscapesOrAByteOrderMarkIsChangedAsWritten) {
    const std::string head =
        R"({"version":1,"domains":[{"id":3}],"attachment_points":[{"ap_id":"SB\u0031","board_id":1,)"
        R"("domain":3,)";
    struct row {
        const char *name;
        std::string before;
        std::string after;
    };
    const row rows[] = {
        {"escapes",
         head + R"("r_state":"disconnected","info":"cpu \u00e9\u0041","status_time":5},)" +
             R"({"ap_id":"SB2","info":"x"}]})",
         head + R"("r_state":"connected","info":"cpu \u00e9\u0041","status_time":@T@},)" +
             R"({"ap_id":"SB2","info":"x"}]})"},
        {"a byte-order mark", "\xef\xbb\xbf" + head + R"("r_state":"disconnected"}]})" + "\n",
         "\xef\xbb\xbf" + head + R"("r_state":"connected","status_time":@T@}]})" + "\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        expect_change_writes(r.before, {"-d", "3", "-y", "-c", "connect", "SB1"}, r.after, "SB1");
    }
}

// A request for what every record already is writes nothing: the file keeps its bytes, its
// inode and its modification time.
TEST(PlatformSplice, RequestThatChangesNothingLeavesTheFileAlone) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "3", "-y", "-c", "connect", "SB2"},     {"-d", "3", "-y", "-c", "disconnect", "SB1"},
        {"-d", "3", "-y", "-c", "unconfigure", "SB1"}, {"-d", "3", "-y", "-x", "assign", "SB1"},
        {"-d", "3", "-y", "-x", "poweron", "SB1"},
    };
    for (const std::string &before : {COMPACT, INDENTED}) {
        for (const auto &args : commands) {
            SCOPED_TRACE(args[4] + " " + args[5]);
            shared_folder f;
            f.write(before);
            // A time long past, so that a rewrite within the same tick shows too.
            const struct timespec past[2] = {{1600000000, 0}, {1600000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, f.file().c_str(), past, 0), 0);
            struct stat st {};
            ASSERT_EQ(stat(f.file().c_str(), &st), 0);

            run_outcome res = run_tolvane(run_on_file(f.file(), args));
            EXPECT_EQ(res.status, 0) << res.err;
            struct stat now {};
            ASSERT_EQ(stat(f.file().c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, st.st_ino);
            EXPECT_EQ(now.st_mtim.tv_sec, 1600000000);
            EXPECT_EQ(now.st_mtim.tv_nsec, 0);
            EXPECT_EQ(f.read(), before);
        }
    }
}

}  // namespace

}  // namespace rel_platform_splice_test
