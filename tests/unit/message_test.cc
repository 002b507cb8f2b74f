// SPDX-License-Identifier: Apache-2.0
// Unit tests of the message routine: a pipe gets what printf writes; a terminal gets the
// same with the texts the message embeds escaped, whatever the conversions around them.
#include "message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace message_test {

namespace {

// What write puts on a memory stream, and what it returned.
std::string on_pipe(int (*write)(FILE *), int *result) {
    char *buf = nullptr;
    std::size_t size = 0;
    // The stream allocates the buffer and sets buf and size only when it is flushed or closed.
    // Hence the close below comes before the copy, and the buffer is freed here afterwards.
    // Copying by size rather than up to a NUL keeps every byte written.
    FILE *out = open_memstream(&buf, &size);
    *result = write(out);
    std::fclose(out);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

// What write puts on a terminal (a pseudo-terminal in raw mode), and what it returned.
std::string on_terminal(int (*write)(FILE *), int *result) {
    // O_NOCTTY, here and on the slave, keeps the pseudo-terminal from becoming the controlling
    // terminal of the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // The slave can be opened only after grantpt and unlockpt have prepared it.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode turns off output processing, which could otherwise turn "\n" into "\r\n" and make
    // the bytes read differ from those written. It must be in force before the first write.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The stream takes over the descriptor, so closing the stream also closes the slave.
    FILE *out = fdopen(slave, "w");
    *result = write(out);
    // The end is marked, so that reading stops there rather than waiting for more.
    const std::string end = "<end of message>";
    std::fputs(end.c_str(), out);
    // Closing flushes the message and the mark. Nothing reads the master until then, so a case's
    // whole output has to fit in the terminal's buffer or the write would block.
    std::fclose(out);
    std::string s;
    char buf[256];
    // A read may return any part of the output, even half the mark, so the tail of all the text so
    // far is compared. The size test comes first because the subtraction would wrap around on a
    // shorter text.
    while (s.size() < end.size() || s.compare(s.size() - end.size(), end.size(), end) != 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    // Cuts the mark off; the minimum keeps the length from wrapping when less than a mark was
    // read.
    return s.substr(0, s.size() - std::min(s.size(), end.size()));
}

// The writer is a plain function pointer, so the lambdas in the table can't capture anything; the
// same one runs against both outputs.
struct message_case {
    const char *name;
    int (*write)(FILE *);
    std::string piped;     // as printf writes it
    std::string terminal;  // the texts escaped, the message's own bytes as they are
};

TEST(PrintMessage, TerminalEscapesTheEmbeddedTextsOnly) {
    // Escaping comes before width and precision: "\x1b[" grows from two characters to five, so
    // %-8s adds three spaces on a terminal but six on a pipe. With %5.3s the escaped tab and "ab"
    // make four characters, cut to three and padded with two spaces.
    const message_case cases[] = {
        {"reordered", [](FILE *f) { return print_message(f, "%2$s %1$s", "a\x1b", "b\n"); },
         "b\n a\x1b", "b\\n a\\x1b"},
        {"one text twice", [](FILE *f) { return print_message(f, "%1$s-%1$s", "x\t"); }, "x\t-x\t",
         "x\\t-x\\t"},
        {"the message's own newline stays",
         [](FILE *f) { return print_message(f, "%1$s: %2$s\n", "cmd", "line\nnext"); },
         "cmd: line\nnext\n", "cmd: line\\nnext\n"},
        {"a letter, a number and a percent sign",
         [](FILE *f) { return print_message(f, "%1$s: -%2$c %3$d%%\n", "t\r", 'y', 5); },
         "t\r: -y 5%\n", "t\\r: -y 5%\n"},
        {"width and precision apply to the escaped text",
         [](FILE *f) { return print_message(f, "[%-8s|%5.3s]", "\x1b[", "\tab"); },
         "[\x1b[      |  \tab]", "[\\x1b[   |  \\ta]"},
        {"widths and precisions from arguments",
         [](FILE *f) { return print_message(f, "%*d|%-*.*s|%*s|", 5, 42, 6, 2, "\abc", -3, "z"); },
         "   42|\ab    |z  |", "   42|\\x    |z  |"},
        {"positional width and precision",
         [](FILE *f) { return print_message(f, "|%3$*1$.*2$s|", 5, 2, "ab\x7f"); }, "|   ab|",
         "|   ab|"},
        {"numbers of every length beside a text",
         [](FILE *f) {
             return print_message(f, "%ld %lld %zu %.2f %Lg %#x %s", -1L, -2LL, std::size_t{3}, 0.5,
                                  2.5L, 31u, "\r");
         },
         "-1 -2 3 0.50 2.5 0x1f \r", "-1 -2 3 0.50 2.5 0x1f \\r"},
        {"wide texts stay as they are",
         [](FILE *f) {
             // %lc takes a wint_t, and variadic arguments aren't converted to it, hence the cast.
             return print_message(f, "%lc %ls %s", static_cast<wint_t>(L'w'), L"wide", "\x1b");
         },
         "w wide \x1b", "w wide \\x1b"},
        {"no text", [](FILE *f) { return print_message(f, "%d\n", 7); }, "7\n", "7\n"},
        {"a frame is not looked up",
         [](FILE *f) { return print_frame(f, "%s: %s\n", "cmd", "\x1b]0;t\a"); },
         "cmd: \x1b]0;t\a\n", "cmd: \\x1b]0;t\\x07\n"},
        {"seventeen texts, each escaped",
         [](FILE *f) {
             return print_message(f, "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s\n", "a\r", "b\r", "c\r",
                                  "d\r", "e\r", "f\r", "g\r", "h\r", "i\r", "j\r", "k\r", "l\r",
                                  "m\r", "n\r", "o\r", "p\n", "\x1b");
         },
         "a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl\rm\rn\ro\rp\n\x1b\n",
         "a\\rb\\rc\\rd\\re\\rf\\rg\\rh\\ri\\rj\\rk\\rl\\rm\\rn\\ro\\rp\\n\\x1b\n"},
        {"errno of the call for %m",
         [](FILE *f) {
             // Set inside the writer, right before the call, because the setup of either stream
             // may change errno.
             errno = ENOENT;
             return print_message(f, "%s: %m\n", "\x1b");
         },
         "\x1b: No such file or directory\n", "\\x1b: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int piped_result = 0;
        EXPECT_EQ(on_pipe(c.write, &piped_result), c.piped);
        // On a pipe the result is the byte count, as with printf; for a terminal only success is
        // checked below.
        EXPECT_EQ(piped_result, static_cast<int>(c.piped.size()));
        int terminal_result = 0;
        EXPECT_EQ(on_terminal(c.write, &terminal_result), c.terminal);
        EXPECT_GE(terminal_result, 0);
    }
}

}  // namespace

}  // namespace message_test
