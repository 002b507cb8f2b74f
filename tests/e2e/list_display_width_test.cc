// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the listing's columns by display width: in a UTF-8 locale a column
// is padded to its width in the columns its text takes on a terminal, whatever the
// delimiter, in the C locale in bytes; a character the platform cut is shown on a terminal as the
// escapes of its bytes.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../valid_utf8.h"
#include "harness.h"

namespace list_display_width_test {

namespace {

// A text of the platform and the columns it takes on a terminal.
struct text {
    std::string bytes;
    std::size_t columns;
};

// Accented Latin, Cyrillic and CJK, each with fewer columns than bytes.
const text GROSSE = {"Gr\xC3\xB6\xC3\x9F\xC3\xA9", 5};                        // Größé
const text PLATA = {"\xD0\x9F\xD0\xBB\xD0\xB0\xD1\x82\xD0\xB0", 5};           // Плата
const text MEMORY = {"\xD0\x9F\xD0\xB0\xD0\xBC\xD1\x8F\xD1\x82\xD1\x8C", 6};  // Память
const text BOARD = {"\xE4\xB8\xBB\xE6\x9D\xBF", 4};                           // 主板
const text CPU_CN = {"\xE4\xB8\xAD\xE5\xA4\xAE\xE5\xA4\x84\xE7\x90\x86\xE5\x99\xA8",
                     10};  // 中央处理器

// A record whose ap_id, type and class are t, with more members after them.
std::string record(const text &t, const std::string &more) {
    return R"({ "ap_id": ")" + t.bytes + R"(", "domain": 3, "type": ")" + t.bytes +
           R"(", "class": ")" + t.bytes + R"(", )" + more + " }";
}

const std::string PLATFORM =
    R"({ "version": 1, "domains": [ { "id": 3 } ], "attachment_points": [ )" +
    record(GROSSE, R"("info": ")" + GROSSE.bytes + R"(", "r_state": "connected")") + ", " +
    record(PLATA, R"("info": ")" + MEMORY.bytes + R"(", "phys_id": ")" + PLATA.bytes + '"') + ", " +
    record(BOARD, R"("info": ")" + CPU_CN.bytes + R"(", "busy": true)") + R"(,
    { "ap_id": "SB0", "domain": 3, "type": "CPU", "class": "sbd", "info": "cpu" } ] })";

// One line of cells, each text padded to its width in columns (utf8) or in bytes, joined
// by delim, without its trailing blanks.
std::string line(const std::vector<std::pair<text, std::size_t>> &cells, bool utf8,
                 const std::string &delim = " ") {
    std::string s;
    for (std::size_t i = 0; i < cells.size(); i++) {
        const auto &[t, width] = cells[i];
        if (i > 0)
            s += delim;
        s += t.bytes;
        std::size_t taken = utf8 ? t.columns : t.bytes.size();
        if (taken < width)
            s.append(width - taken, ' ');
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s + "\n";
}

text ascii(const char *s) {
    return {s, std::strlen(s)};
}

// The default columns: ap_id, type, r_state, o_state, condition.
std::string default_listing(bool utf8) {
    auto row = [&](const text &id, const text &type, const char *r_state) {
        return line({{id, 30},
                     {type, 12},
                     {ascii(r_state), 12},
                     {ascii("unconfigured"), 12},
                     {ascii("unknown"), 10}},
                    utf8);
    };
    return "Ap_Id                          Type         Receptacle   Occupant     Condition\n" +
           row(GROSSE, GROSSE, "connected") + row(PLATA, PLATA, "empty") +
           row(BOARD, BOARD, "empty") + row(ascii("SB0"), ascii("CPU"), "empty");
}

// -v: ap_id, r_state, o_state, condition and info; then status_time, type, busy, physid.
std::string verbose_listing(bool utf8) {
    auto rows = [&](const text &id, const char *r_state, const text &info, const text &type,
                    const char *busy, const text &phys) {
        return line({{id, 30},
                     {ascii(r_state), 12},
                     {ascii("unconfigured"), 12},
                     {ascii("unknown"), 10},
                     {info, 40}},
                    utf8) +
               line({{ascii("Jan  1  1970"), 12}, {type, 12}, {ascii(busy), 8}, {phys, 1054}},
                    utf8);
    };
    return "Ap_Id                          Receptacle   Occupant     Condition  Information\n"
           "When         Type         Busy     Phys_Id\n" +
           rows(GROSSE, "connected", GROSSE, GROSSE, "n", ascii("")) +
           rows(PLATA, "empty", MEMORY, PLATA, "n", PLATA) +
           rows(BOARD, "empty", CPU_CN, BOARD, "y", ascii("")) +
           rows(ascii("SB0"), "empty", ascii("cpu"), ascii("CPU"), "n", ascii(""));
}

// cols=class:ap_id:type,noheadings
std::string custom_listing(bool utf8) {
    auto row = [&](const text &cls, const text &id, const text &type) {
        return line({{cls, 12}, {id, 30}, {type, 12}}, utf8);
    };
    return row(GROSSE, GROSSE, GROSSE) + row(PLATA, PLATA, PLATA) + row(BOARD, BOARD, BOARD) +
           row(ascii("sbd"), ascii("SB0"), ascii("CPU"));
}

// cols=class:ap_id,delim=|,noheadings: padded as the default listing is, so that the
// delimiters line up in a UTF-8 locale too.
std::string delimited_listing(bool utf8) {
    auto row = [&](const text &cls, const text &id) {
        return line({{cls, 12}, {id, 30}}, utf8, "|");
    };
    return row(GROSSE, GROSSE) + row(PLATA, PLATA) + row(BOARD, BOARD) +
           row(ascii("sbd"), ascii("SB0"));
}

// A run in the locale, its times in the C locale's form whatever catalogs are installed.
tolvane_run in_locale(const std::vector<std::string> &args, const std::string &platform,
                      const char *locale) {
    tolvane_run r;
    r.args = args;
    r.platform = platform;
    r.env = {{"LC_ALL", ""}, {"LANG", locale}, {"LC_TIME", "C"}};
    return r;
}

TEST(ListDisplayWidth, ColumnsLineUpByDisplayWidthInUtf8AndByBytesInC) {
    struct {
        const char *locale;
        bool utf8;
    } locales[] = {{"C", false}, {"C.UTF-8", true}, {"de_DE.UTF-8", true}};
    struct {
        std::vector<std::string> args;
        std::string (*expected)(bool utf8);
    } listings[] = {
        {{"-d", "3"}, default_listing},
        {{"-d", "3", "-v"}, verbose_listing},
        {{"-d", "3", "-s", "cols=class:ap_id:type,noheadings"}, custom_listing},
        {{"-d", "3", "-s", "cols=class:ap_id,delim=|,noheadings"}, delimited_listing},
    };
    for (const auto &l : locales) {
        std::string why = missing_locale(l.locale);
        if (!why.empty()) {
            if (locale_tests_required())
                ADD_FAILURE() << why;
            continue;
        }
        for (const auto &c : listings) {
            SCOPED_TRACE(std::string(l.locale) + " " + testing::PrintToString(c.args));
            tolvane_run r = in_locale(c.args, PLATFORM, l.locale);
            run_outcome piped = run_tolvane(r);
            EXPECT_EQ(piped.out, c.expected(l.utf8));
            EXPECT_EQ(piped.err, "");
            EXPECT_EQ(piped.status, 0);
            // The same columns on a UTF-8 terminal, where these texts need no escape (in
            // the C locale their bytes 0x80 to 0x9F are C1 controls).
            if (!l.utf8)
                continue;
            r.pty_stdout = true;
            r.pty_stderr_to_file = true;
            EXPECT_EQ(run_tolvane_pty(r, "").pty_screen, c.expected(l.utf8));
        }
    }
}

// A type the platform cut at its 12 bytes in the middle of a character: in a pipe its
// bytes, one column each; on a UTF-8 terminal the escapes of the broken character's
// bytes, whose columns the padding counts.
TEST(ListDisplayWidth, CharacterCutByThePlatformNeverReachesATerminalBroken) {
    // Cut to "ABCDEFGHIJK\xC3" and to "AB" and three CJK characters and "\xE3".
    const std::string platform = R"({ "version": 1, "domains": [ { "id": 3 } ],
      "attachment_points": [
        { "ap_id": "SB0", "domain": 3, "type": "ABCDEFGHIJK\u00e9", "r_state": "empty" },
        { "ap_id": "SB1", "domain": 3, "type": "AB\u65e5\u672c\u8a9e\u3067\u3059",
          "r_state": "empty" } ] })";
    const std::string cjk = "AB\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    const std::vector<std::string> args = {"-d", "3", "-s", "cols=type:r_state,noheadings"};
    struct {
        const char *locale;
        std::vector<std::string> args;
        std::string piped;
        std::string shown;  // on the terminal
    } cases[] = {
        {"C.UTF-8", args, "ABCDEFGHIJK\xC3 empty\n" + cjk + "\xE3    empty\n",
         "ABCDEFGHIJK\\xc3 empty\n" + cjk + "\\xe3 empty\n"},
        {"de_DE.UTF-8", args, "ABCDEFGHIJK\xC3 empty\n" + cjk + "\xE3    empty\n",
         "ABCDEFGHIJK\\xc3 empty\n" + cjk + "\\xe3 empty\n"},
        {"C.UTF-8",
         {"-d", "3", "-s", "cols=type:r_state,noheadings,delim=|"},
         "ABCDEFGHIJK\xC3|empty\n" + cjk + "\xE3   |empty\n",
         "ABCDEFGHIJK\\xc3|empty\n" + cjk + "\\xe3|empty\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + testing::PrintToString(c.args));
        std::string why = missing_locale(c.locale);
        if (!why.empty()) {
            if (locale_tests_required())
                ADD_FAILURE() << why;
            continue;
        }
        tolvane_run r = in_locale(c.args, platform, c.locale);
        EXPECT_EQ(run_tolvane(r).out, c.piped);
        r.pty_stdout = true;
        r.pty_stderr_to_file = true;
        run_outcome res = run_tolvane_pty(r, "");
        EXPECT_EQ(res.pty_screen, c.shown);
        EXPECT_TRUE(valid_utf8(res.pty_screen));
        EXPECT_EQ(res.status, 0);
    }
}

}  // namespace

}  // namespace list_display_width_test
