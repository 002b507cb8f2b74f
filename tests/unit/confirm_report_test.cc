// SPDX-License-Identifier: Apache-2.0
// Unit tests of confirmation and of the report: answers, prompts, reports and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "capture.h"
#include "confirm.h"
#include "drcmd.h"
#include "rconfig.h"
#include "report.h"

namespace confirm_report_test {

namespace {

// Standard input reads text for the life of the object.
class stdin_from {
  public:
    // The text goes through a temporary file because yesno reads the real standard input. The
    // descriptor is swapped below stdio, so both the descriptor and the state of the stdin stream
    // have to be reset.
    explicit stdin_from(const std::string &text) {
        FILE *tmp = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), tmp);
        // The bytes must leave the stdio buffer before the offset is rewound. Without the flush
        // the file would still be empty, and a later write at fclose would move the shared offset
        // past the text.
        std::fflush(tmp);
        lseek(fileno(tmp), 0, SEEK_SET);
        saved_ = dup(STDIN_FILENO);
        dup2(fileno(tmp), STDIN_FILENO);
        // Closes only the temporary descriptor. Descriptor 0 refers to the same open file, which
        // therefore lives until the destructor replaces it.
        std::fclose(tmp);
        // Drops input that stdin had buffered from its former source, and clearerr removes an
        // end-of-file mark left by an earlier reader. Either would make the first read see
        // something other than text.
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    ~stdin_from() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        // Unread lines of this text may still be in the stdin buffer. They must not become answers
        // in the next test.
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    // A copy would hold the same saved descriptor, and both destructors would restore and close
    // it.
    stdin_from(const stdin_from &) = delete;
    stdin_from &operator=(const stdin_from &) = delete;

  private:
    int saved_ = -1;
};

// Returns a writable heap block, with one byte added for the NUL. The pelkor_error tests pass the
// address of the pointer and expect null in it afterwards, so they do not free the block
// themselves.
char *dup_text(const char *s) {
    char *p = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(p, s);
    return p;
}

// The results are 1 for yes, 0 for no and -1 for an answer that fits neither word. A non-empty
// beginning of a word is enough, but case and blanks count. An empty line and the end of input
// both mean no, and a NUL ends the answer early: "\0yes" is read as empty.
TEST(YesNo, AnswersAgainstTheTwoWords) {
    using namespace std::string_literals;
    struct {
        std::string input;  // string literals keep their NUL characters
        int expected;
    } cases[] = {
        {"y\n"s, 1},     {"ye\n"s, 1},          {"yes\n"s, 1},
        {"n\n"s, 0},     {"no\n"s, 0},          {"\n"s, 0},
        {""s, 0},        {"Y\n"s, -1},          {"nope\n"s, -1},
        {"x\n"s, -1},    {"yes please\n"s, -1}, {"   \n"s, -1},
        {" yes\n"s, -1}, {"yes"s, 1},           {"ye\0s\n"s, 1},
        {"no\0\n"s, 0},  {"\0yes\n"s, 0},
    };
    for (const auto &c : cases) {
        stdin_from in(c.input);
        EXPECT_EQ(yesno("yes", "no"), c.expected) << "input: " << c.input;
    }
}

TEST(YesNo, LineEndsAtNulAndTheRestIsTheNextLine) {
    // The length 8 is needed: built from the pointer alone, the string would stop at the NUL and
    // hold just "ye". The eight bytes are y, e, NUL, Y, newline, n, o, newline, which yield three
    // answers.
    stdin_from in(std::string("ye\0Y\nno\n", 8));
    EXPECT_EQ(yesno("yes", "no"), 1);
    EXPECT_EQ(yesno("yes", "no"), -1);  // "Y" is what follows the NUL
    EXPECT_EQ(yesno("yes", "no"), 0);
}

TEST(YesNo, OverlongLineIsJudgedByItsFirst127Characters) {
    // 127 characters that begin the yes word, then more: judged by the 127 alone.
    std::string word(200, 'a');
    std::string input = std::string(300, 'a') + "\nno\n";
    {
        stdin_from in(input);
        // The line has 300 characters, and the 127 that count are a beginning of the 200-character
        // word. If the other 173 were left in the stream, the next call would read them instead of
        // "no".
        EXPECT_EQ(yesno(word.c_str(), "no"), 1);
        EXPECT_EQ(yesno(word.c_str(), "no"), 0);  // the rest of the long line was dropped
    }
    {
        // The 128th character differs from the word, and still does not count.
        std::string line = std::string(127, 'a') + "b" + std::string(172, 'c') + "\n";
        stdin_from in(line);
        EXPECT_EQ(yesno(word.c_str(), "no"), 1);
    }
    {
        // A word of 126 characters is not answered by 127 of them.
        stdin_from in(std::string(300, 'a') + "\n");
        // The judged part is longer than the word, so it cannot be a beginning of it. This tells a
        // true prefix test from one that compares only as far as the shorter text.
        EXPECT_EQ(yesno(std::string(126, 'a').c_str(), "no"), -1);
    }
}

// "s" and "si" begin both words and are taken as no, the cautious reading. "sim" departs from
// "sin" at its third letter and is the first answer to mean yes.
TEST(YesNo, NoWinsWhenBothWordsBeginAlike) {
    stdin_from in("s\nsi\nsim\n");
    EXPECT_EQ(yesno("sim", "sin"), 0);
    EXPECT_EQ(yesno("sim", "sin"), 0);
    EXPECT_EQ(yesno("sim", "sin"), 1);
}

// A complete yes word takes precedence over a beginning of the no word: "si" is 1 although "sim"
// starts with it, while the shorter "s" stays ambiguous and gives 0. "six" fits neither.
TEST(YesNo, TheWholeYesWordIsYesWhereItBeginsTheNoWord) {
    stdin_from in("s\nsi\nsim\nsix\n");
    EXPECT_EQ(yesno("si", "sim"), 0);
    EXPECT_EQ(yesno("si", "sim"), 1);
    EXPECT_EQ(yesno("si", "sim"), 0);
    EXPECT_EQ(yesno("si", "sim"), -1);
}

TEST(ConfirmRoutines, FixedAnswersReadNothing) {
    stdin_from in("no\n");
    std::string err = capture_stderr([] {
        EXPECT_EQ(confirm_yes(nullptr, "Connect SB4"), 1);
        EXPECT_EQ(confirm_no(nullptr, "Connect SB4"), 0);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(yesno("yes", "no"), 0);  // the line is still unread
}

// Standard input and standard error on a pseudo-terminal for the life of the object.
class on_pty {
  public:
    on_pty() {
        struct termios tio {};
        tio.c_iflag = ICRNL;
        tio.c_oflag = 0;       // the bytes as written
        tio.c_lflag = ICANON;  // line input, no echo
        tio.c_cflag = CS8 | CREAD;
        // In line mode this byte ends the input, which is how the rows with "\x04" produce an end
        // of file while the terminal stays open.
        tio.c_cc[VEOF] = 4;
        tio.c_cc[VMIN] = 1;
        int slave = -1;
        // On failure the saved descriptors are still -1, so the destructor's dup2 calls fail and
        // leave descriptors 0 and 2 as they were. ADD_FAILURE is used because a fatal assertion
        // cannot be used in a constructor.
        if (openpty(&master_, &slave, nullptr, &tio, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        std::fflush(stderr);
        saved_in_ = dup(STDIN_FILENO);
        saved_err_ = dup(STDERR_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDERR_FILENO);
        // Descriptors 0 and 2 keep the slave side open, so this extra one is no longer needed.
        close(slave);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    ~on_pty() {
        // Text still buffered belongs on the terminal, so it is flushed before descriptor 2 goes
        // back to its former target.
        std::fflush(stderr);
        dup2(saved_in_, STDIN_FILENO);
        dup2(saved_err_, STDERR_FILENO);
        close(saved_in_);
        close(saved_err_);
        close(master_);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    on_pty(const on_pty &) = delete;
    on_pty &operator=(const on_pty &) = delete;

    // Queues what the operator types; the terminal keeps it until it is read.
    void type(const std::string &s) const {
        ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // What the program has written on the terminal so far.
    std::string screen() const {
        std::string s;
        char buf[4096];
        struct pollfd p {
            master_, POLLIN, 0
        };
        // The zero timeout makes poll report only what is already there. A plain read would block
        // once the output is used up, because descriptors 0 and 2 still hold the slave side open.
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }

  private:
    int master_ = -1;
    int saved_in_ = -1;
    int saved_err_ = -1;
};

TEST(ConfirmInteractive, PromptsUntilTheAnswerIsRecognised) {
    // prompts counts how often the question must appear. For "Y\nnope\n  \nye\n" the first three
    // lines are not recognised and the fourth means yes, so the question is written four times.
    // End of input counts as no and stops the repetition.
    struct {
        const char *typed;
        int expected;
        int prompts;
    } cases[] = {
        {"y\n", 1, 1},
        {"yes\n", 1, 1},
        {"no\n", 0, 1},
        {"\n", 0, 1},
        {"Y\nnope\n  \nye\n", 1, 4},
        {"x\nn\n", 0, 2},
        {"\x04", 0, 1},     // end of input at the prompt
        {"x\n\x04", 0, 2},  // end of input after a repeated question
    };
    const std::string prompt = "Disconnect SB4 (yes/no)? ";
    for (const auto &c : cases) {
        on_pty t;
        // The answers are queued before the question is asked, so the test needs no second thread.
        // Echo is off, which leaves just the prompts on the screen.
        t.type(c.typed);
        EXPECT_EQ(confirm_interactive(nullptr, "Disconnect SB4"), c.expected) << c.typed;
        std::string expected;
        for (int i = 0; i < c.prompts; i++)
            expected += prompt;
        EXPECT_EQ(t.screen(), expected) << c.typed;
    }
}

// The 300 characters are one unrecognised answer, so the question appears twice. If the tail
// beyond the part that is judged were read as further lines, there would be more prompts.
TEST(ConfirmInteractive, LongLineIsOneAnswer) {
    on_pty t;
    t.type(std::string(300, 'y') + "\nyes\n");
    EXPECT_EQ(confirm_interactive(nullptr, "Configure SB4"), 1);
    EXPECT_EQ(t.screen(), "Configure SB4 (yes/no)? Configure SB4 (yes/no)? ");
}

TEST(ConfirmInteractive, EveryQuestionReadsANewLine) {
    on_pty t;
    t.type("y\nn\n");
    EXPECT_EQ(confirm_interactive(nullptr, "first"), 1);
    EXPECT_EQ(confirm_interactive(nullptr, "second"), 0);
    EXPECT_EQ(t.screen(), "first (yes/no)? second (yes/no)? ");
}

// The percent sign shows that the text is not used as a format, and the missing newline that none
// is added.
TEST(MessageOutput, WritesTheTextAsDelivered) {
    EXPECT_EQ(capture_stderr([] { EXPECT_EQ(message_output(nullptr, "50% done"), 0); }),
              "50% done");
    EXPECT_EQ(capture_stderr([] { EXPECT_EQ(message_output(nullptr, "line\n"), 0); }), "line\n");
}

// The test is on the first eight characters, so "unassigned" is dropped too, while a capital
// letter or a leading blank lets the text through. A dropped text still returns 0, so the caller
// sees no failure.
TEST(FilteredMessageOutput, DropsTextsThatBeginWithUnassign) {
    struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"unassign SB4\n", ""},
        {"unassigned", ""},
        {"unassign", ""},
        {"unassig", "unassig"},
        {"Unassign SB4\n", "Unassign SB4\n"},
        {" unassign SB4\n", " unassign SB4\n"},
        {"disconnect SB4\n", "disconnect SB4\n"},
    };
    for (const auto &c : cases) {
        std::string err =
            capture_stderr([&] { EXPECT_EQ(filtered_message_output(nullptr, c.text), 0); });
        EXPECT_EQ(err, c.shown) << c.text;
    }
}

TEST(PelkorError, ReportsTheStatusWithAndWithoutDetail) {
    cmdname = "tolvane";
    const char *busy = rconfig_strerror(3);
    // Fatal because the expected texts below are built from busy, and adding a null pointer to a
    // std::string is undefined.
    ASSERT_NE(busy, nullptr);

    char *detail = dup_text("board is being tested");
    EXPECT_EQ(capture_stderr([&] { pelkor_error(3, &detail); }),
              std::string("tolvane: ") + busy + ": board is being tested\n");
    EXPECT_EQ(detail, nullptr);

    // An empty detail is reported like a missing one, without a trailing ": ". Its pointer is
    // still set to null, just as for a detail that was printed.
    char *empty = dup_text("");
    EXPECT_EQ(capture_stderr([&] { pelkor_error(3, &empty); }),
              std::string("tolvane: ") + busy + "\n");
    EXPECT_EQ(empty, nullptr);

    char *none = nullptr;
    EXPECT_EQ(capture_stderr([&] { pelkor_error(3, &none); }),
              std::string("tolvane: ") + busy + "\n");
    EXPECT_EQ(capture_stderr([] { pelkor_error(3, nullptr); }),
              std::string("tolvane: ") + busy + "\n");
}

TEST(PelkorError, StatusWithoutTextIsAnUnknownError) {
    cmdname = "tolvane";
    // States the precondition: the fallback text is reached only for a status that the library has
    // no text for.
    ASSERT_EQ(rconfig_strerror(999), nullptr);
    char *detail = dup_text("x");
    EXPECT_EQ(capture_stderr([&] { pelkor_error(999, &detail); }),
              "tolvane: configuration administration unknown error: x\n");
    EXPECT_EQ(detail, nullptr);
}

// Statuses 0 to 13 are exit statuses already. Beyond them only the library's own codes have an
// entry, and the rest, negative numbers included, become 70.
TEST(ConvertToDrExitCode, MapsStatusesToExitStatuses) {
    struct {
        int status;
        int exit_status;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {12, 12},
        {13, 13},
        {14, 70},
        {15, 70},
        {-1, 70},
        {INT32_MIN, 70},
        {DRCMD_PARAM_INVALID, 11},
        {DRCMD_PERMISSION_INVALID, 31},
        {DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN, 32},
        {DRCMD_UNABLE_TO_GET_PERMISSIONS, 33},
        {DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO, 34},
        {DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST, 35},
        {DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST, 36},
        {DRCMD_GET_BLACKLIST_FAILED, 37},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(convertToDrExitCode(c.status), c.exit_status) << c.status;
    }
}

TEST(ConvertToDrExitCode, ReadsTheLibraryCodesAtRunTime) {
    // The library codes are variables, so the test can move them and see the mapping follow. They
    // are put back at the end because other tests use the same globals.
    const int saved_param = DRCMD_PARAM_INVALID;
    const int saved_blacklist = DRCMD_GET_BLACKLIST_FAILED;
    DRCMD_PARAM_INVALID = -7;
    DRCMD_GET_BLACKLIST_FAILED = 5;
    EXPECT_EQ(convertToDrExitCode(-7), 11);  // a negative status that is a library code
    EXPECT_EQ(convertToDrExitCode(5), 5);    // 0..13 passes through before the table
    EXPECT_EQ(convertToDrExitCode(saved_param), 70);
    DRCMD_PARAM_INVALID = saved_param;
    DRCMD_GET_BLACKLIST_FAILED = saved_blacklist;
}

// A fixed exit status is never mapped again: a fixed 56 would otherwise become 70, and a
// fixed 38 (a DR command library code on some platforms) could be mapped to another.
// A failed flush empties the buffer, and the next one succeeds: the first reason is kept
// for the report at the end.
TEST(FlushStdout, KeepsTheReasonOfTheFirstFailure) {
    // Output already waiting in the buffer must reach the real target before the descriptor is
    // replaced, or it would be lost on the full device.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    // Writes to this device fail with ENOSPC, which gives a repeatable failure without filling a
    // disk.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    close(full);
    std::fputs("lost\n", stdout);
    int first = flush_stdout();
    // Plants another reason, so that ENOSPC from the second call can come only from what the first
    // one kept and not from the current errno.
    errno = EINTR;
    int again = flush_stdout();
    std::string err = capture_stderr([] { EXPECT_FALSE(output_complete()); });
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::clearerr(stdout);
    // The results are checked only after stdout is restored, because the test framework reports
    // failures there and they would otherwise vanish.
    EXPECT_EQ(first, ENOSPC);
    EXPECT_EQ(again, ENOSPC);
    EXPECT_EQ(err, "tolvane: cannot write standard output: No space left on device\n");
    EXPECT_EQ(flush_stdout(), 0);  // a stream whose error was cleared is written again
}

// The kind of the result decides, not the number: a fixed 56 leaves as 56, while 56 as a status is
// outside 0 to 13 and becomes 70.
TEST(ExitStatusOf, FixedExitStatusesPassAndStatusesAreMapped) {
    struct {
        run_result result;
        int exit_status;
    } cases[] = {
        {run_result::fixed(EXIT_USAGE), 56},
        {run_result::fixed(EXIT_DOMAIN_NOT_RUNNING), 38},
        {run_result::fixed(EXIT_INTERNAL), 70},
        {run_result::of_status(STATUS_OK), 0},
        {run_result::of_status(STATUS_ERROR), 12},
        {run_result::of_status(56), 70},
        {run_result::of_status(DRCMD_PERMISSION_INVALID), 31},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(exit_status_of(c.result), c.exit_status) << c.result.value;
    }
}

}  // namespace

}  // namespace confirm_report_test
