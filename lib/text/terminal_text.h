// SPDX-License-Identifier: Apache-2.0
// Terminal text: the characters of texts from the platform and the command line that could
// drive the screen, reorder what it shows or hide on it, as visible escapes where they reach
// a terminal (char_class.h classifies them). A newline, a carriage return and a tab become
// \n, \r and \t; every other byte of a control character (C0, DEL, C1 as the locale has
// it), of a format character and, in a UTF-8 locale, of bytes that form no character becomes
// \xHH, and so does, in any other locale, every byte that the locale does not print. Every
// other byte, a backslash included, stays as it is. Written to a pipe or a file, nothing
// changes. The tool's texts and the simulated platform's own lines are shown by these rules.
#ifndef TOLVANE_TERMINAL_TEXT_H
#define TOLVANE_TERMINAL_TEXT_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

// How the texts written to one stream are escaped.
struct terminal_escaping {
    bool on;    // the stream writes to a terminal
    bool utf8;  // the locale's character set is UTF-8
};

// The escaping for out: on only when out is a terminal.
terminal_escaping terminal_escaping_for(FILE *out);

// The most bytes terminal_escape writes for a text of n bytes: \xHH for each.
constexpr std::size_t terminal_escaped_max(std::size_t n) {
    return 4 * n;
}

// Whether text holds a byte that terminal_escape changes; with keep_newlines a newline
// is not one of them.
bool needs_terminal_escape(std::string_view text, bool utf8, bool keep_newlines);

// Writes text into dst with the characters above as visible escapes and returns the end
// of what it wrote (no terminating NUL); dst holds terminal_escaped_max(text.size())
// bytes. With keep_newlines a newline stays, for texts that are lines of their own.
char *terminal_escape(std::string_view text, char *dst, bool utf8, bool keep_newlines);

// Appends text to line escaped as for a terminal, whatever the stream, and with each
// backslash doubled, so that the text keeps to its line and reads back as it was.
void append_line_text(std::string &line, std::string_view text, bool utf8);

// Appends text to line as the stream of escaping shows it: escaped for a terminal, a
// newline included, where escaping is on, else as it is.
void append_terminal_text(std::string &line, std::string_view text,
                          const terminal_escaping &escaping);

// Writes a whole message of the platform to out: escaped when out is a terminal, with its
// own newlines kept, else as it is. Needs no memory of its own.
void put_terminal_text(FILE *out, const char *text);

// text, or where escaping is on and text needs it an escaped copy in *copy (malloc'd; the
// caller frees it), or an empty text where no copy could be made.
const char *terminal_escaped_copy(const char *text, const terminal_escaping &escaping, char **copy);

// The texts among N arguments of a message, escaped for a terminal before the message is
// formatted: each text argument that needs it is replaced by an escaped copy that lives as
// long as this.
template <std::size_t N>
class terminal_texts {
  public:
    explicit terminal_texts(FILE *out) : escaping_(terminal_escaping_for(out)) {}
    ~terminal_texts() {
        for (std::size_t i = 0; i < ncopies_; i++)
            std::free(copies_[i]);
    }
    terminal_texts(const terminal_texts &) = delete;
    terminal_texts &operator=(const terminal_texts &) = delete;

    template <typename T>
    T take(T arg) {
        if constexpr (std::is_pointer_v<T> &&
                      std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
            const char *shown = terminal_escaped_copy(arg, escaping_, &copies_[ncopies_]);
            if (copies_[ncopies_] != nullptr)
                ncopies_++;
            return const_cast<T>(shown);
        } else {
            return arg;
        }
    }

  private:
    terminal_escaping escaping_;
    char *copies_[N + 1] = {};  // one at most per argument
    std::size_t ncopies_ = 0;
};

#endif
