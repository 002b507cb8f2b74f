// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary operator answers on standard input through yesno and the
// interactive confirmation, judged line by line against the answer rules.
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "confirm.h"
#include "fuzz_support.h"
#include "report.h"

// Input: one byte with the length of the yes word, one with that of the no word (each
// modulo 130, so that words longer than the tool keeps occur), the two words (cut at a NUL),
// then the bytes standard input delivers.

namespace {

// Standard input from these bytes, read from their start.
void set_stdin(std::string_view bytes) {
    int fd = memfd_create("answers", 0);
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<std::size_t>(n);
    }
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    FUZZ_CHECK(dup2(fd, STDIN_FILENO) == STDIN_FILENO);
    close(fd);
    // Drops what the stream still buffers from the last input, and its end-of-file state
    // (a seek could be served from that stale buffer).
    __fpurge(stdin);
    clearerr(stdin);
}

// The answer lines as the operator typed them: each ends at a newline, a NUL or the end of
// input; end of input with nothing before it is one more, empty answer.
class answer_lines {
  public:
    explicit answer_lines(std::string_view input) : input_(input) {}
    bool at_end() const { return pos_ >= input_.size(); }
    // The next answer as judged: the first 127 characters of its line count.
    std::string_view next() {
        std::size_t end = input_.find_first_of(std::string_view("\n\0", 2), pos_);
        std::string_view line =
            input_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        pos_ = end == std::string_view::npos ? input_.size() : end + 1;
        return line.substr(0, 127);
    }

  private:
    std::string_view input_;
    std::size_t pos_ = 0;
};

// 0 for an empty answer or a beginning of the no word, 1 for a beginning of the yes word,
// -1 for anything else; no is tried first, but the whole yes word is always yes.
int judge(std::string_view answer, std::string_view yes, std::string_view no) {
    if (answer.empty())
        return 0;
    if (answer == yes)
        return 1;
    if (no.substr(0, answer.size()) == answer)
        return 0;
    return yes.substr(0, answer.size()) == answer ? 1 : -1;
}

std::string_view word(const uint8_t *data, std::size_t n) {
    std::string_view w(reinterpret_cast<const char *>(data), n);
    return w.substr(0, w.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    quiet_stderr quiet;
    cmdname = "tolvane";
    std::size_t yes_len = data[0] % 130;
    std::size_t no_len = data[1] % 130;
    data += 2;
    size -= 2;
    yes_len = yes_len < size ? yes_len : size;
    const std::string yes(word(data, yes_len));
    data += yes_len;
    size -= yes_len;
    no_len = no_len < size ? no_len : size;
    const std::string no(word(data, no_len));
    data += no_len;
    size -= no_len;
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    set_stdin(input);
    answer_lines lines(input);
    while (!lines.at_end()) {
        int expected = judge(lines.next(), yes, no);
        FUZZ_CHECK(yesno(yes.c_str(), no.c_str()) == expected);
    }
    FUZZ_CHECK(yesno(yes.c_str(), no.c_str()) == 0);  // end of input is no

    // The interactive confirmation asks again until an answer counts; the words of the C
    // locale are yes and no.
    set_stdin(input);
    answer_lines again(input);
    do {
        int expected = -1;
        while (expected == -1)
            expected = again.at_end() ? 0 : judge(again.next(), "yes", "no");
        FUZZ_CHECK(confirm_interactive(nullptr, "Connect SB4") == expected);
    } while (!again.at_end());
    return 0;
}
