// SPDX-License-Identifier: Apache-2.0
// Texts of the simulated platform: its catalog, formatting, the ap_id comparison, copies and
// decimal numbers (a leaf).
#ifndef TOLVANE_SIM_TEXT_H
#define TOLVANE_SIM_TEXT_H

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

// Ap_ids compare with ASCII letters folded, whatever the locale.
bool ascii_equal(std::string_view a, std::string_view b);
int ascii_order(std::string_view a, std::string_view b);
// A malloc'ed copy, or null when out of memory.
char *dup_text(std::string_view s);
// Parses a decimal int with nothing around it.
bool parse_int(std::string_view s, int *out);

}  // namespace sim

#endif
