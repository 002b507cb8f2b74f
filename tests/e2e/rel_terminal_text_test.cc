// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of texts that reach a terminal: the control characters, the characters
// that reorder or hide text and the bytes that form no character, in fields and in the texts
// that messages embed, are shown as escapes there, and stay as they are in a pipe or a file.
// Outside UTF-8, so is every byte the locale does not print; each kind of text is looked at
// in the C locale, C.UTF-8, de_DE.UTF-8, ru_RU.UTF-8 and Latin-1.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "harness.h"
#include "platform_folder.h"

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
        {"C1 elsewhere: both bytes, which the C locale does not print", R"(x\u0085y)", "C",
         R"(x\xc2\x85y)"},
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

// The JSON listing has escapes of its own; on a terminal DEL, C1 and the characters that
// reorder or hide text are escaped too, and where the locale is not UTF-8 every character
// beyond ASCII. A pipe gets what JSON requires only.
TEST(TerminalText, JsonEscapesForTheTerminal) {
    const std::string info = R"(\u001b[2J\u007f\u0080\u009f\u202e\ufeff\u00e9\ud83d\ude00)";
    const std::vector<std::string> args = {"-d", "3", "-s", "json,cols=info", "SB0"};
    struct {
        std::string locale;
        std::string shown;  // the info value on the terminal
    } cases[] = {
        {"C.UTF-8", R"(\u001b[2J\u007f\u0080\u009f\u202e\ufeff)"
                    "\xC3\xA9\xF0\x9F\x98\x80"},
        {"C", info},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        run_outcome res = on_screen(args, platform_with_info(info), c.locale);
        EXPECT_EQ(res.pty_screen, R"({"attachment_points":[{"info":")" + c.shown + "\"}]}\n");
        EXPECT_EQ(res.status, 0);

        tolvane_run piped;
        piped.args = args;
        piped.platform = platform_with_info(info);
        piped.env = {{"LC_ALL", c.locale}};
        EXPECT_EQ(run_tolvane(piped).out,
                  "{\"attachment_points\":[{\"info\":\"\\u001b[2J\x7f\xC2\x80\xC2\x9f"
                  "\xE2\x80\xAE\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80\"}]}\n");
    }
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

// The characters that reorder or hide text, at each edge of their ranges: as the platform
// file writes them, and their bytes.
struct hiding_character {
    const char *json;
    std::string bytes;
};
const hiding_character HIDING[] = {
    {R"(\u200e)", "\xE2\x80\x8E"}, {R"(\u200f)", "\xE2\x80\x8F"}, {R"(\u061c)", "\xD8\x9C"},
    {R"(\u202a)", "\xE2\x80\xAA"}, {R"(\u202e)", "\xE2\x80\xAE"}, {R"(\u2066)", "\xE2\x81\xA6"},
    {R"(\u2069)", "\xE2\x81\xA9"}, {R"(\u200b)", "\xE2\x80\x8B"}, {R"(\u200d)", "\xE2\x80\x8D"},
    {R"(\u2060)", "\xE2\x81\xA0"}, {R"(\ufeff)", "\xEF\xBB\xBF"},
};

// \xHH of each byte.
std::string hex_escaped(const std::string &bytes) {
    std::string s;
    for (unsigned char b : bytes) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        s += buf;
    }
    return s;
}

// Board SB<c>1, whose test talks and fails with c in its message and detail; the help
// talks with c too.
std::string platform_hiding(const std::string &c) {
    return R"({ "version": 1, "domains": [ { "id": 3 } ],
  "attachment_points": [ { "ap_id": "SB)" +
           c + R"(1", "board_id": 1, "domain": 3, "type": "CPU", "class": "sbd", "info": "i)" + c +
           R"(",
    "r_state": "disconnected", "o_state": "unconfigured", "condition": "ok" } ],
  "faults": [ { "call": "rconfig_test", "status": 9, "detail": "d)" +
           c + R"(", "messages": ["m)" + c + R"(\n"] },
              { "call": "rconfig_help", "status": 0, "messages": ["h)" +
           c + R"(\n"] } ] })";
}

// No character that reorders or hides text reaches the terminal in any text: a field, a
// usage error's message, the platform's messages and details (-t, -h), the question and
// the plan show its bytes as \xHH. A pipe gets the bytes, but for the plan, whose lines
// are escaped wherever they go.
TEST(TerminalText, CharactersThatReorderOrHideAreEscapedInEveryText) {
    // All of them in one text: a run of the tool costs the most here, and each is looked
    // for on its own below.
    std::string all_json, all_bytes;
    for (const hiding_character &one : HIDING) {
        all_json += one.json;
        all_bytes += one.bytes;
    }
    const hiding_character all[] = {{all_json.c_str(), all_bytes}};
    for (const hiding_character &h : all) {
        const std::string id = "SB" + h.bytes + "1";
        const std::string shown = hex_escaped(h.bytes);
        struct {
            const char *name;
            std::vector<std::string> args;
            std::string input;
            std::string screen;  // found on the terminal
            std::string piped;   // found on standard output and error in files; empty: none
        } cases[] = {
            {"a field",
             {"-s", "cols=info,noheadings"},
             "",
             "i" + shown + "\n",
             "i" + h.bytes + "\n"},
            {"a usage error",
             {"-s", "cols=ap_id:f" + h.bytes},
             "",
             "tolvane: field \"f" + shown + "\" unknown\n",
             "tolvane: field \"f" + h.bytes + "\" unknown\n"},
            {"-t: the platform's message and detail",
             {"-t", id},
             "",
             "m" + shown + "\ntolvane: hardware failure: d" + shown + "\n",
             "m" + h.bytes + "\ntolvane: hardware failure: d" + h.bytes + "\n"},
            {"-h: the platform's message",
             {"-h", id},
             "",
             "h" + shown + "\n",
             "h" + h.bytes + "\n"},
            {"the question", {"-x", "poweroff", id}, "n\n", "poweroff SB" + shown + "1 (", ""},
            {"the plan",
             {"--dry-run", "-c", "connect", id},
             "",
             "connect SB" + shown + "1\n",
             "connect SB" + shown + "1\n"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(h.json) + ": " + c.name);
            tolvane_run r;
            r.args = {"-d", "3"};
            r.args.insert(r.args.end(), c.args.begin(), c.args.end());
            r.platform = platform_hiding(h.json);
            r.env = {{"LC_ALL", "C.UTF-8"}};
            r.pty_stdout = true;
            run_outcome res = run_tolvane_pty(r, c.input);
            for (const hiding_character &one : HIDING)
                EXPECT_EQ(res.err.find(one.bytes), std::string::npos) << one.json << res.err;
            EXPECT_NE(res.err.find(c.screen), std::string::npos) << res.err;
            if (!c.piped.empty()) {
                run_outcome piped = run_tolvane(r);
                EXPECT_NE((piped.out + piped.err).find(c.piped), std::string::npos)
                    << piped.out << piped.err;
            }
        }
    }
}

// Bytes that form no character are escaped on a terminal where the locale is UTF-8: a
// field the platform stored cut in the middle of a character, an operand in a message, the
// plan. In the C locale every byte beyond ASCII is escaped alike, as one it does not print.
TEST(TerminalText, IllFormedUtf8IsEscapedInAUtf8Locale) {
    const std::string platform = R"({ "version": 1, "domains": [ { "id": 3 } ],
  "attachment_points": [ { "ap_id": "SB1", "board_id": 1, "domain": 3,
    "type": "ABCDEFGHIJK\u00e9", "r_state": "disconnected" } ] })";
    struct {
        std::vector<std::string> args;
        std::string locale;
        std::string screen;  // on the terminal
        std::string piped;   // on standard output and error in files
    } cases[] = {
        {{"-s", "cols=type,noheadings"}, "C.UTF-8", "ABCDEFGHIJK\\xc3\n", "ABCDEFGHIJK\xC3\n"},
        {{"-s", "cols=type,noheadings"}, "C", "ABCDEFGHIJK\\xc3\n", "ABCDEFGHIJK\xC3\n"},
        {{"-s", "cols=ap_id:\xFF\xE2\x80"},
         "C.UTF-8",
         "tolvane: field \"\\xff\\xe2\\x80\" unknown\n",
         "tolvane: field \"\xFF\xE2\x80\" unknown\n"},
        {{"--dry-run", "-x", "selftest", "SB1\xFF"},
         "C.UTF-8",
         "selftest SB1\\xff\n",
         "selftest SB1\\xff\n"},
        {{"--dry-run", "-x", "selftest", "SB1\xFF"},
         "C",
         "selftest SB1\\xff\n",
         "selftest SB1\\xff\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale + " " + c.args.back());
        tolvane_run r;
        r.args = {"-d", "3"};
        r.args.insert(r.args.end(), c.args.begin(), c.args.end());
        r.platform = platform;
        r.env = {{"LC_ALL", c.locale}};
        r.pty_stdout = true;
        run_outcome res = run_tolvane_pty(r, "");
        EXPECT_NE(res.err.find(c.screen), std::string::npos) << res.err;
        run_outcome piped = run_tolvane(r);
        EXPECT_NE((piped.out + piped.err).find(c.piped), std::string::npos)
            << piped.out << piped.err;
    }
}

// The plan classifies bytes by the locale as the listing does: in the C locale, the bytes
// of U+201B are none it prints (0x80 to 0x9F are C1 controls besides); in UTF-8 it is a
// character like any other.
TEST(TerminalText, PlanEscapesAsTheListingDoes) {
    const std::string id =
        "SB\xE2\x80\x9B"
        "3";
    const std::string platform = R"({ "version": 1, "domains": [ { "id": 3 } ],
  "attachment_points": [ { "ap_id": "SB\u201b3", "board_id": 3, "domain": 3,
    "r_state": "disconnected" } ] })";
    struct {
        std::string locale;
        std::string shown;
    } cases[] = {
        {"C", R"(SB\xe2\x80\x9b3)"},
        {"C.UTF-8", id},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        tolvane_run r;
        r.args = {"-d", "3", "--dry-run", "-c", "connect", id};
        r.platform = platform;
        r.env = {{"LC_ALL", c.locale}};
        EXPECT_EQ(run_tolvane(r).out, "connect " + c.shown + "\n");
        run_outcome listed =
            on_screen({"-d", "3", "-s", "cols=ap_id,noheadings"}, platform, c.locale);
        EXPECT_EQ(listed.pty_screen, c.shown + "\n");
    }
}

// The parser's diagnostics: the option character escaped on a terminal, the parser's own
// bytes in a pipe.
TEST(TerminalText, ParserDiagnosticsEscapeTheOptionCharacter) {
    struct {
        std::vector<std::string> args;
        std::string screen;  // the first line on the terminal
        std::string piped;   // the first line in a file
    } cases[] = {
        {{"-d", "3", "-\x1b"},
         "tolvane: invalid option -- '\\x1b'",
         "tolvane: invalid option -- '\x1b'"},
        {{"-d", "3", "-q"}, "tolvane: invalid option -- 'q'", "tolvane: invalid option -- 'q'"},
        {{"-d", "3", "-+"}, "tolvane: invalid option -- '+'", "tolvane: invalid option -- '+'"},
        {{"-l", "-d"},
         "tolvane: option requires an argument -- 'd'",
         "tolvane: option requires an argument -- 'd'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.piped);
        tolvane_run r;
        r.args = c.args;
        r.platform = PLATFORM;
        run_outcome res = run_tolvane_pty(r, "");
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, c.screen + "\n" + USAGE_TEXT);
        run_outcome piped = run_tolvane(r);
        EXPECT_EQ(piped.status, 56);
        EXPECT_EQ(piped.err, c.piped + "\n" + USAGE_TEXT);
    }
}

// A text that no terminal may get as it is: ESC, the C1 control U+009B (CSI), a byte-order
// mark and the letters U+00E9 and U+0416; as the platform file writes it, and its bytes.
const char *const HOSTILE_JSON = R"(\u001b\u009b\ufeff\u00e9\u0416)";
const std::string HOSTILE = "\x1b\xC2\x9B\xEF\xBB\xBF\xC3\xA9\xD0\x96";

// A locale of the terminal suite, and how a terminal in it shows HOSTILE and the lone byte
// E9: in UTF-8 the letters stay; elsewhere every byte the locale does not print becomes
// \xHH, which in Latin-1 leaves the mark's bytes, those of U+00E9 and D0 as its letters.
struct screen_locale {
    const char *name;
    std::string hostile;
    std::string e9;
};
// In UTF-8: the controls and the mark escaped, the letters as they are.
const std::string UTF8_SHOWN = R"(\x1b\xc2\x9b\xef\xbb\xbf)"
                               "\xC3\xA9\xD0\x96";
const screen_locale SCREEN_LOCALES[] = {
    {"C", R"(\x1b\xc2\x9b\xef\xbb\xbf\xc3\xa9\xd0\x96)", R"(\xe9)"},
    {"C.UTF-8", UTF8_SHOWN, R"(\xe9)"},
    {"de_DE.UTF-8", UTF8_SHOWN, R"(\xe9)"},
    {"ru_RU.UTF-8", UTF8_SHOWN, R"(\xe9)"},
    {"de_DE.ISO-8859-1", "\\x1b\xC2\\x9b\xEF\xBB\xBF\xC3\xA9\xD0\\x96", "\xE9"},
};

// The first character of a screen that the locale does not print, as the \xHH of its
// bytes, or "" where there is none. A character that reorders or hides text counts, though
// the C library calls it printable; the newlines and tabs of the tool's own texts do not.
std::string first_unprinted(const std::string &screen, const char *name) {
    locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
    if (loc == nullptr)
        return std::string("no locale ") + name;
    locale_t before = uselocale(loc);
    std::string found;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < screen.size() && found.empty();) {
        wchar_t c = 0;
        std::size_t n = std::mbrtowc(&c, screen.data() + i, screen.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            found = hex_escaped(screen.substr(i, 1));
            break;
        }
        n = n == 0 ? 1 : n;  // a NUL, which no locale prints
        const std::string bytes = screen.substr(i, n);
        bool hides = false;
        for (const hiding_character &h : HIDING)
            hides = hides || bytes == h.bytes;
        if (c != L'\n' && c != L'\t' && (std::iswprint(static_cast<wint_t>(c)) == 0 || hides))
            found = hex_escaped(bytes);
        i += n;
    }
    uselocale(before);
    freelocale(loc);
    return found;
}

// SB@1 to talk and fail its test, with @ in its info, its messages, its detail and the help;
// SB@2 blacklisted; SB@3 of no domain, for an assign (@ stands for HOSTILE).
std::string platform_hostile() {
    const std::string h = HOSTILE_JSON;
    return R"({ "version": 1, "domains": [ { "id": 3 } ],
  "attachment_points": [
    { "ap_id": "SB)" +
           h + R"(1", "board_id": 1, "domain": 3, "type": "CPU", "class": "sbd",
      "info": "i)" +
           h + R"(", "r_state": "disconnected", "o_state": "unconfigured" },
    { "ap_id": "SB)" +
           h + R"(2", "board_id": 2, "domain": 3, "blacklisted": true,
      "r_state": "disconnected" },
    { "ap_id": "SB)" +
           h + R"(3", "board_id": 3, "r_state": "disconnected" } ],
  "faults": [ { "call": "rconfig_test", "status": 9, "detail": "d)" +
           h + R"(", "messages": ["m)" + h + R"(\n"] },
              { "call": "rconfig_help", "status": 0, "messages": ["h)" +
           h + R"(\n"] } ] })";
}

// How a kind of text reaches a pipe: as its bytes, escaped as on a terminal (the plan), or
// not at all (the question, which only a terminal is asked).
enum class in_a_pipe { bytes, escaped, not_written };
// Where the run finds its platform: the file above; a file that is not there, at a path
// with HOSTILE in it; or the file above, with a trace that cannot be written named so.
enum class run_platform { file, missing_file, unwritable_trace };

// A kind of text: a run that writes it, and the marks of it on the screen, where @ stands
// for HOSTILE and # for the byte E9, in the form the locale shows them.
struct text_kind {
    const char *name;
    std::vector<std::string> args;  // after -d 3
    std::vector<std::string> marks;
    const char *input = "";
    in_a_pipe piped = in_a_pipe::bytes;
    run_platform where = run_platform::file;
};
const text_kind TEXT_KINDS[] = {
    {"fields", {"-s", "cols=ap_id:info,noheadings"}, {"SB@1", "i@"}},
    {"a usage error", {"-s", "cols=ap_id:f@"}, {"f@"}},
    {"an unanswered operand piece", {"-s", "noheadings", "SB@1", "X@"}, {"X@"}},
    {"-t: the platform's message and the detail", {"-t", "SB@1"}, {"m@\n", "d@\n"}},
    {"-h: the platform's message", {"-h", "SB@1"}, {"h@\n"}},
    {"the question", {"-x", "poweroff", "SB@1"}, {"SB@1"}, "\n", in_a_pipe::not_written},
    {"the plan",
     {"--dry-run", "-c", "connect", "SB@1"},
     {"connect SB@1\n"},
     "",
     in_a_pipe::escaped},
    {"the blacklist's note", {"-y", "-c", "connect", "SB@1", "SB@2"}, {"SB@2"}},
    {"the progress of an assign", {"-y", "-v", "-x", "assign", "SB@3"}, {"SB@3"}},
    {"the option parser's diagnostic", {"-#"}, {"#"}},
    {"the platform's line on a file it cannot load",
     {"-l"},
     {"simulated platform: /nonexistent-tolvane/p@.json: "},
     "",
     in_a_pipe::bytes,
     run_platform::missing_file},
    {"the platform's line on a trace it cannot write",
     {"-l"},
     {"/t@: "},
     "",
     in_a_pipe::bytes,
     run_platform::unwritable_trace},
};

// text with @ and # replaced by hostile and e9.
std::string with_texts(std::string text, const std::string &hostile, const std::string &e9) {
    for (std::size_t at; (at = text.find_first_of("@#")) != std::string::npos;)
        text.replace(at, 1, text[at] == '@' ? hostile : e9);
    return text;
}

// The run of a kind of text in a locale, with standard output on the terminal too; trace
// is a FIFO that no one reads, named with HOSTILE.
tolvane_run kind_run(const text_kind &k, const char *locale, const std::string &trace) {
    tolvane_run r;
    r.args = {"-d", "3"};
    for (const std::string &arg : k.args)
        r.args.push_back(with_texts(arg, HOSTILE, "\xE9"));
    r.platform = platform_hostile();
    r.env = {{"LC_ALL", locale}};
    if (k.where == run_platform::missing_file)
        r.env.emplace_back("TOLVANE_PLATFORM", "/nonexistent-tolvane/p" + HOSTILE + ".json");
    else if (k.where == run_platform::unwritable_trace)
        r.env.emplace_back("TOLVANE_SIM_TRACE", trace);
    r.pty_stdout = true;
    return r;
}

// In every kind of text, no character the locale does not print reaches the terminal, and
// each shows HOSTILE as the locale has it escaped; a pipe gets its bytes, but for the plan.
void expect_every_kind_printable(const screen_locale &l) {
    // Where the tests of the locales must run (TOLVANE_REQUIRE_LOCALE_TESTS=1, as in CI), a
    // locale that is missing fails the test; elsewhere it skips.
    const std::string missing = missing_locale(l.name);
    if (!missing.empty()) {
        if (locale_tests_required())
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    shared_folder folder;
    const std::string trace = (folder.dir / ("t" + HOSTILE)).string();
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    for (const text_kind &k : TEXT_KINDS) {
        SCOPED_TRACE(k.name);
        const tolvane_run r = kind_run(k, l.name, trace);
        const std::string screen = run_tolvane_pty(r, k.input).err;
        EXPECT_EQ(first_unprinted(screen, l.name), "") << screen;
        for (const std::string &mark : k.marks)
            EXPECT_NE(screen.find(with_texts(mark, l.hostile, l.e9)), std::string::npos) << screen;
        if (k.piped == in_a_pipe::not_written)
            continue;
        const run_outcome piped = run_tolvane(r);
        const bool escaped = k.piped == in_a_pipe::escaped;
        for (const std::string &mark : k.marks) {
            const std::string bytes =
                escaped ? with_texts(mark, l.hostile, l.e9) : with_texts(mark, HOSTILE, "\xE9");
            EXPECT_NE((piped.out + piped.err).find(bytes), std::string::npos)
                << piped.out << piped.err;
        }
    }
}

// A test a locale, so that they run side by side.
TEST(TerminalLocales, C) {
    expect_every_kind_printable(SCREEN_LOCALES[0]);
}
TEST(TerminalLocales, CUtf8) {
    expect_every_kind_printable(SCREEN_LOCALES[1]);
}
TEST(TerminalLocales, GermanUtf8) {
    expect_every_kind_printable(SCREEN_LOCALES[2]);
}
TEST(TerminalLocales, RussianUtf8) {
    expect_every_kind_printable(SCREEN_LOCALES[3]);
}
TEST(TerminalLocales, GermanLatin1) {
    expect_every_kind_printable(SCREEN_LOCALES[4]);
}

}  // namespace

}  // namespace rel_terminal_text_test
