// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of texts that reach a terminal: the control characters of fields and of
// the texts that messages embed are shown as escapes there, and stay as they are in a
// pipe or a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace rel_terminal_text_test {

namespace {

// SB0's texts hold control characters; so does the ap_id of SB7, which a poweroff asks about.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [ { "id": 3, "state": 22 } ],
  "attachment_points": [
    { "ap_id": "SB0", "board_id": 0, "domain": 3, "type": "C\u001b]0;t\u0007", "class": "sbd",
      "r_state": "connected", "o_state": "configured", "condition": "ok",
      "info": "fan \u001b[2J" },
    { "ap_id": "SB7\u001b[2J", "board_id": 7, "domain": 3, "power": "on", "type": "CPU",
      "class": "sbd", "r_state": "disconnected", "o_state": "unconfigured", "condition": "ok" }
  ],
  "faults": [ { "call": "rconfig_test", "ap_id": "SB0", "status": 9,
                "detail": "line\u001b[1m\nnext", "messages": ["one\u001b[2J\ntwo\r\n"] } ]
})";

// One board whose info is the given text, listed as ap_id, info and type.
std::string platform_with_info(const std::string &info_json) {
    return R"({ "version": 1, "domains": [ { "id": 3, "state": 22 } ],
  "attachment_points": [ { "ap_id": "SB0", "board_id": 0, "domain": 3, "type": "CPU",
    "class": "sbd", "r_state": "connected", "o_state": "configured", "condition": "ok",
    "info": ")" +
           info_json + R"(" } ] })";
}

std::string repeat(const std::string &text, int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += text;
    return s;
}

// A text in the info column: padded to its width of 40 columns, where it takes narrower
// columns fewer than it has bytes.
std::string column(std::string text, std::size_t narrower = 0) {
    if (text.size() < 40 + narrower)
        text.append(40 + narrower - text.size(), ' ');
    return text;
}

// A run with standard output on the terminal and standard error to a file.
run_outcome on_screen(const std::vector<std::string> &args, const std::string &platform,
                      const std::string &locale = "C") {
    tolvane_run r;
    r.args = args;
    r.platform = platform;
    r.env = {{"LC_ALL", locale}};
    r.pty_stdout = true;
    r.pty_stderr_to_file = true;
    return run_tolvane_pty(r, "");
}

// Every control character of a field is an escape on the terminal; the column is as wide
// as the escaped text, padded to the field's width and never cut. A pipe gets the bytes.
TEST(TerminalText, FieldsAreEscapedOnTheTerminal) {
    const std::vector<std::string> args = {"-d", "3", "-s", "cols=ap_id:info:type,noheadings",
                                           "SB0"};
    struct {
        const char *name;
        std::string info_json;  // the info text as the platform file writes it
        std::string locale;
        std::string shown;         // the info column on the terminal
        std::size_t narrower = 0;  // in a UTF-8 locale: bytes that take no column of their own
    } cases[] = {
        {"escape sequence", R"(fan \u001b[2J)", "C", R"(fan \x1b[2J)"},
        {"newline, carriage return, tab", R"(a\nb\rc\td)", "C", R"(a\nb\rc\td)"},
        {"DEL and other C0", R"(\u007f\u0001\u001f)", "C", R"(\x7f\x01\x1f)"},
        {"C1 in UTF-8: both bytes", R"(x\u0085y\u009b)", "C.UTF-8", R"(x\xc2\x85y\xc2\x9b)"},
        {"C1 bytes elsewhere: the second byte", R"(x\u0085y)", "C", "x\xC2\\x85y"},
        {"UTF-8 letters and a backslash stay", R"(\u00e9 \u00a0 \\x1b)", "C.UTF-8",
         "\xC3\xA9 \xC2\xA0 \\x1b", 2},
        {"longer than the column: not cut", repeat("\\u001b", 20), "C", repeat("\\x1b", 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_outcome res = on_screen(args, platform_with_info(c.info_json), c.locale);
        EXPECT_EQ(res.pty_screen,
                  "SB0" + std::string(28, ' ') + column(c.shown, c.narrower) + " CPU\n");
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);

        tolvane_run piped;
        piped.args = args;
        piped.platform = platform_with_info(c.info_json);
        piped.env = {{"LC_ALL", c.locale}};
        EXPECT_EQ(run_tolvane(piped).out,
                  "SB0" + std::string(28, ' ') +
                      column(nlohmann::json::parse('"' + c.info_json + '"').get<std::string>(),
                             c.narrower) +
                      " CPU\n");
    }
}

// The JSON listing has escapes of its own, the same on a terminal as in a pipe.
TEST(TerminalText, JsonKeepsItsEscapes) {
    run_outcome res = on_screen({"-d", "3", "-s", "json,cols=ap_id:info", "SB0"}, PLATFORM);
    EXPECT_EQ(res.pty_screen, R"({"attachment_points":[{"ap_id":"SB0","info":"fan \u001b[2J"}]})"
                              "\n");
    EXPECT_EQ(res.status, 0);
}

// Messages on a terminal escape the texts they embed: operands, ap_ids, details and the
// platform's messages, whose own newlines stay. The message's own text is unchanged.
TEST(TerminalText, MessagesEscapeWhatTheyEmbed) {
    struct {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::string err;  // found on the terminal
        std::string raw;  // found in the same run's standard error in a file
        int status;
    } cases[] = {
        {"an unanswered operand piece",
         {"-d", "3", "-s", "noheadings", "SB", "XY\x1b[H"},
         "",
         "XY\\x1b[H: No matching library found\n",
         "XY\x1b[H: No matching library found\n",
         0},
        {"a field name",
         {"-d", "3", "-s", "cols=ap_id:\x1b[2J"},
         "",
         "tolvane: field \"\\x1b[2J\" unknown\n",
         "tolvane: field \"\x1b[2J\" unknown\n",
         56},
        {"the platform's messages and the detail",
         {"-d", "3", "-t", "SB0"},
         "",
         "one\\x1b[2J\ntwo\\r\ntolvane: hardware failure: line\\x1b[1m\\nnext\n",
         "one\x1b[2J\ntwo\r\ntolvane: hardware failure: line\x1b[1m\nnext\n",
         9},
        {"the question", {"-d", "3", "-x", "poweroff", "SB7\x1b[2J"}, "n\n", "SB7\\x1b[2J", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tolvane_run r;
        r.args = c.args;
        r.platform = PLATFORM;
        run_outcome res = run_tolvane_pty(r, c.input);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err.find('\x1b'), std::string::npos) << res.err;
        EXPECT_NE(res.err.find(c.err), std::string::npos) << res.err;
        // Without a terminal no question is asked, and every byte stays.
        if (!c.raw.empty()) {
            EXPECT_NE(run_tolvane(r).err.find(c.raw), std::string::npos);
        }
    }
}

}  // namespace

}  // namespace rel_terminal_text_test
