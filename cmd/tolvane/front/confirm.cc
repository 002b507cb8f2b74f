// SPDX-License-Identifier: Apache-2.0
// Confirmation: fixed and interactive answers to the library's questions.
#include "confirm.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Confirmation routine of each confirmation mode, indexed by the mode.
const confirm_routine confirm_routines[] = {
    confirm_interactive,  // CONFIRM_INTERACTIVE
    confirm_no,           // CONFIRM_NO
    confirm_yes,          // CONFIRM_YES
};

// Longest response word kept from the locale.
constexpr size_t WORD_MAX = 128;

// Copies at most WORD_MAX characters of word into buf (WORD_MAX + 1 long). A locale
// with an empty word (glibc's C locale has one) takes the catalog text instead, so
// the prompt always names two words and a translation can supply them.
void copy_response_word(char *buf, const char *word, const char *fallback) {
    std::string_view w(word != nullptr ? word : "");
    if (w.empty())
        w = fallback;
    w = w.substr(0, WORD_MAX);
    std::memcpy(buf, w.data(), w.size());
    buf[w.size()] = '\0';
}

}  // namespace

confirm_routine confirm_routine_of(int confirm_mode) {
    return confirm_routines[confirm_mode];
}

int confirm_yes(void *, const char *) {
    return 1;
}

int confirm_no(void *, const char *) {
    return 0;
}

int confirm_interactive(void *, const char *question) {
    static char yeschr[WORD_MAX + 1];
    static char nochr[WORD_MAX + 1];
    static int inited = 0;

    if (!inited) {
        copy_response_word(yeschr, nl_langinfo(YESSTR), _("yes"));
        copy_response_word(nochr, nl_langinfo(NOSTR), _("no"));
        inited = 1;
    }
    for (;;) {
        print_frame(stderr, "%s (%s/%s)? ", question, static_cast<const char *>(yeschr),
                    static_cast<const char *>(nochr));
        std::fflush(stderr);
        int answer = yesno(yeschr, nochr);
        if (answer != -1)
            return answer;
    }
}

int yesno(const char *yes_word, const char *no_word) {
    char line[128];
    size_t len = 0;
    for (;;) {
        int c = std::getchar();
        if (c == EOF || c == '\n' || c == '\0')
            break;
        // The rest of an overlong line is read and dropped.
        if (len < sizeof line - 1)
            line[len++] = static_cast<char>(c);
    }
    line[len] = '\0';
    if (len == 0)
        return 0;

    // A non-empty beginning of a word stands for it; no is tried first, but the whole
    // yes word is yes even where it begins the no word (as in glibc's ne_NP), or yes
    // could never be answered there.
    std::string_view answer(line, len);
    if (answer == yes_word)
        return 1;
    if (std::string_view(no_word).starts_with(answer))
        return 0;
    if (std::string_view(yes_word).starts_with(answer))
        return 1;
    return -1;
}
