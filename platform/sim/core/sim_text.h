// SPDX-License-Identifier: Apache-2.0
// Texts of the simulated platform: its message catalog, formatting, its own lines on
// standard error, the ap_id comparison, copies handed to the caller and decimal numbers (a
// leaf but for the terminal's escapes).
#ifndef TOLVANE_SIM_TEXT_H
#define TOLVANE_SIM_TEXT_H

#include <initializer_list>
#include <string>
#include <string_view>

namespace sim {

// The platform's own message catalog: status texts, details, messages, questions and help.
inline constexpr const char *SIM_TEXT_DOMAIN = "tolvane-sim";
// Marks a text for the catalog where it is looked up later (tables).
constexpr const char *tr_noop(const char *msgid) {
    return msgid;
}
// A text of the platform as its catalog gives it in the current locale.
const char *tr(const char *msgid) __attribute__((format_arg(1)));
// A text that shows a count n, in the catalog's form for n (a language may have more forms
// than English's two, and its singular may serve 21 as well as 1).
const char *trn(const char *msgid, const char *msgid_plural, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));
// A printf-formatted text; a catalog format is checked against its msgid.
std::string text_f(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes a line of the platform's own on standard error in one write: "simulated platform: "
// and the texts joined by ": ". At a terminal each text (a path, a problem that names a key
// or an ap_id) is escaped by the rules of the tool's messages (terminal_text.h).
void report_line(std::initializer_list<std::string_view> texts);

// Ap_ids compare with ASCII letters folded, whatever the locale.
bool ascii_equal(std::string_view a, std::string_view b);
int ascii_order(std::string_view a, std::string_view b);
// A malloc'ed copy, or null when out of memory.
char *dup_text(std::string_view s);
// Parses a decimal int with nothing around it.
bool parse_int(std::string_view s, int *out);

}  // namespace sim

#endif
