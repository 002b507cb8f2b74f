// SPDX-License-Identifier: Apache-2.0
// Unit tests of the terminal escapes: which bytes become which escape, by locale and
// with or without the newlines of a message's own lines, and the plan's lines.
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ctype_locale.h"
#include "message.h"

namespace terminal_text_test {

namespace {

std::string escaped(const std::string &text, bool utf8, bool keep_newlines) {
    std::vector<char> buf(terminal_escaped_max(text.size()) + 1);
    char *end = terminal_escape(text, buf.data(), utf8, keep_newlines);
    return std::string(buf.data(), end);
}

// Outside UTF-8 in the C locale, which prints no byte beyond ASCII.
TEST(TerminalEscape, ControlCharactersBecomeVisibleEscapes) {
    ctype_locale c_locale("C");
    ASSERT_TRUE(c_locale.ok());
    struct {
        std::string text;
        bool utf8;
        bool keep_newlines;
        std::string shown;
    } cases[] = {
        {"plain text", false, false, "plain text"},
        {"\x1b[2J", false, false, "\\x1b[2J"},
        {"a\nb\rc\td", false, false, "a\\nb\\rc\\td"},
        {"a\nb\rc\td\n", false, true, "a\nb\\rc\\td\n"},
        {std::string("\0\x01\x1f\x7f", 4), false, false, "\\x00\\x01\\x1f\\x7f"},
        {" ~", false, false, " ~"},  // the printable ends of ASCII
        {"back\\slash \\x1b", true, false, "back\\slash \\x1b"},
        // C1: two bytes in UTF-8, one byte elsewhere, where the C locale prints no byte
        // beyond ASCII either.
        {"\xC2\x80\xC2\x9F", true, false, "\\xc2\\x80\\xc2\\x9f"},
        {"\xC2\x80\xC2\x9F", false, false, "\\xc2\\x80\\xc2\\x9f"},
        {"\x85\x9b", false, false, "\\x85\\x9b"},
        {"\xC2\xA0\xA0\xFF", false, false, "\\xc2\\xa0\\xa0\\xff"},
        {"\xEF\xBB\xBFSB0", false, false, "\\xef\\xbb\\xbfSB0"},  // a byte-order mark
        // In UTF-8, the bytes that form no character, each byte of its maximal subpart.
        {"\x85\x9b", true, false, "\\x85\\x9b"},
        {"\xC2\xA0\xC3\xA9\xA0", true, false, "\xC2\xA0\xC3\xA9\\xa0"},
        {"x\xE2\x80", true, false, "x\\xe2\\x80"},  // cut at the end
        {"\xC2", true, false, "\\xc2"},
        // The characters that reorder or hide text, in UTF-8; elsewhere bytes not printed.
        {"SB\xE2\x80\xAE"
         "1",
         true, false, "SB\\xe2\\x80\\xae1"},
        {"\xE2\x80\x8B\xEF\xBB\xBF\xD8\x9C", true, false,
         "\\xe2\\x80\\x8b\\xef\\xbb\\xbf\\xd8\\x9c"},
        {"SB\xE2\x80\xAE"
         "1",
         false, false, "SB\\xe2\\x80\\xae1"},
        {"\xE2\x80\x9B \xE2\x82\xAC", true, false, "\xE2\x80\x9B \xE2\x82\xAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string shown = escaped(c.text, c.utf8, c.keep_newlines);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(needs_terminal_escape(c.text, c.utf8, c.keep_newlines), shown != c.text);
        EXPECT_LE(shown.size(), terminal_escaped_max(c.text.size()));
    }
}

// A text of the plan: the terminal's escapes in every stream, and a backslash doubled, so
// that a line reads back as the texts it was made of.
TEST(TerminalEscape, LineTextsKeepToTheirLine) {
    ctype_locale c_locale("C");
    ASSERT_TRUE(c_locale.ok());
    struct {
        std::string text;
        bool utf8;
        std::string line;
    } cases[] = {
        {"a\nb\tc\rd", true, "a\\nb\\tc\\rd"},
        {"q\"b\\", true, "q\"b\\\\"},  // no quotes to protect
        {"\xc3\xa4\xe2\x82\xac", true, "\xc3\xa4\xe2\x82\xac"},
        {"\xc2\x85", true, "\\xc2\\x85"},           // C1 control
        {"\xc0\xaf", true, "\\xc0\\xaf"},           // overlong
        {"\xed\xa0\x80", true, "\\xed\\xa0\\x80"},  // surrogate
        {"\xe2\x82", true, "\\xe2\\x82"},           // cut short
        {"SB\xe2\x80\xae", true, "SB\\xe2\\x80\\xae"},
        // In the C locale, every byte beyond ASCII.
        {"SB\xe2\x80\x9b", false, "SB\\xe2\\x80\\x9b"},
        {"\xc3\xa4", false, "\\xc3\\xa4"},
    };
    for (const auto &c : cases) {
        std::string line = "x ";
        append_line_text(line, c.text, c.utf8);
        EXPECT_EQ(line, "x " + c.line) << c.text;
    }
}

// In a locale of bytes that prints more than ASCII, its letters stay and the C1 bytes do
// not, whatever comes before them; a UTF-8 text is read byte by byte there.
TEST(TerminalEscape, LatinOneKeepsTheBytesItPrints) {
    SKIP_WITHOUT_CTYPE_LOCALE("de_DE.ISO-8859-1");
    ctype_locale latin1("de_DE.ISO-8859-1");
    ASSERT_TRUE(latin1.ok());
    struct {
        std::string text;
        std::string shown;
        std::string line;  // in the plan
    } cases[] = {
        {"\xF6\xDF \xA0\xFF", "\xF6\xDF \xA0\xFF", "\xF6\xDF \xA0\xFF"},  // letters, NBSP
        {"\xEF\xBB\xBFSB0", "\xEF\xBB\xBFSB0", "\xEF\xBB\xBFSB0"},  // a byte-order mark's bytes
        {"SB\xE2\x80\xAE\\1", "SB\xE2\\x80\xAE\\1", "SB\xE2\\x80\xAE\\\\1"},
        {"\xC2\x85\x1b", "\xC2\\x85\\x1b", "\xC2\\x85\\x1b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escaped(c.text, false, false), c.shown);
        EXPECT_EQ(needs_terminal_escape(c.text, false, false), c.shown != c.text);
        std::string line;
        append_line_text(line, c.text, false);
        EXPECT_EQ(line, c.line);
    }
}

// A text appended to a line of the simulated platform's own: escaped where the stream is a
// terminal, a newline and a byte-order mark included, a backslash as it is; else every byte.
TEST(TerminalEscape, AppendedTextsAsTheirStreamShowsThem) {
    ctype_locale c_locale("C");
    ASSERT_TRUE(c_locale.ok());
    const std::string text = "p\x1b\n\\\xEF\xBB\xBF\xC3\xA9";
    struct {
        terminal_escaping escaping;
        std::string shown;
    } cases[] = {
        {{false, true}, text},
        {{true, true}, "p\\x1b\\n\\\\xef\\xbb\\xbf\xC3\xA9"},
        {{true, false}, "p\\x1b\\n\\\\xef\\xbb\\xbf\\xc3\\xa9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        std::string line = "x: ";
        append_terminal_text(line, text, c.escaping);
        EXPECT_EQ(line, "x: " + c.shown);
    }
}

// A stream that is no terminal gets every byte as it is, messages and their texts alike.
TEST(TerminalEscape, NoTerminalNoChange) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    EXPECT_FALSE(terminal_escaping_for(f).on);
    put_terminal_text(f, "one\x1b[2J\ntwo\r\n");
    print_frame(f, "%s: %s\n", "cmd", "\x1b]0;title\x07\xe2\x80\xae");
    std::fclose(f);
    EXPECT_EQ(std::string(buf, size), "one\x1b[2J\ntwo\r\ncmd: \x1b]0;title\x07\xe2\x80\xae\n");
    std::free(buf);
}

}  // namespace

}  // namespace terminal_text_test
