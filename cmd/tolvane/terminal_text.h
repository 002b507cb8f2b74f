// SPDX-License-Identifier: Apache-2.0
// Terminal text: the control characters of texts from the platform and the command line
// as visible escapes where they reach a terminal, so that no text can drive the screen.
// A newline, a carriage return and a tab become \n, \r and \t; every other C0 byte, DEL
// and the C1 controls become \xHH, one per byte (in a UTF-8 locale C1 is U+0080 to U+009F,
// two bytes each; in other locales it is the bytes 0x80 to 0x9F). Every other byte,
// a backslash included, stays as it is. Written to a pipe or a file, nothing changes.
#ifndef TOLVANE_TERMINAL_TEXT_H
#define TOLVANE_TERMINAL_TEXT_H

#include <cstddef>
#include <cstdio>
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

// Writes text into dst with its control characters as visible escapes and returns the
// end of what it wrote (no terminating NUL); dst holds terminal_escaped_max(text.size())
// bytes. With keep_newlines a newline stays, for texts that are lines of their own.
char *terminal_escape(std::string_view text, char *dst, bool utf8, bool keep_newlines);

// Writes a whole message of the platform to out: escaped when out is a terminal, with its
// own newlines kept, else as it is. Needs no memory of its own.
void put_terminal_text(FILE *out, const char *text);

// The texts a message embeds, escaped for a terminal while the message is written: each
// text argument that needs it is replaced by an escaped copy that lives as long as this.
class terminal_texts {
  public:
    explicit terminal_texts(FILE *out) : escaping_(terminal_escaping_for(out)) {}
    ~terminal_texts();
    terminal_texts(const terminal_texts &) = delete;
    terminal_texts &operator=(const terminal_texts &) = delete;

    template <typename T>
    T take(T arg) {
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> &&
                      std::is_pointer_v<T>) {
            return escaped(arg);
        } else {
            return arg;
        }
    }

  private:
    // The text itself where it needs no escape; an empty text where no copy could be made.
    char *escaped(char *text) {
        return const_cast<char *>(escaped(const_cast<const char *>(text)));
    }
    const char *escaped(const char *text);

    static constexpr int MAX_COPIES = 16;
    terminal_escaping escaping_;
    char *copies_[MAX_COPIES] = {};  // malloc'd
    int ncopies_ = 0;
};

#endif
