// SPDX-License-Identifier: Apache-2.0
// The trace of the simulated platform: one JSON line per outside call, callback and the
// exit, written by one helper from the fields it is given.
#ifndef TOLVANE_SIM_TRACE_H
#define TOLVANE_SIM_TRACE_H

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One member of a trace line: a key and a value taken from a call's arguments or result.
// Made by the trace_* routines below; the value is read only when the line is written.
struct trace_field {
    enum kind_t { skip, number, c_text, view, c_texts, strings } kind;
    const char *key;
    long long n;                          // number
    const char *text;                     // c_text (null: null); view, with size
    size_t size;                          // view
    int count;                            // c_texts: the vector of count texts in texts
    char *const *texts;                   // c_texts (null: null)
    const std::vector<std::string> *all;  // strings (null: null)
};

inline trace_field trace_int(const char *key, long long n) {
    return {trace_field::number, key, n, nullptr, 0, 0, nullptr, nullptr};
}
// A C text handed in or out; null stays null.
inline trace_field trace_text(const char *key, const char *text) {
    return {trace_field::c_text, key, 0, text, 0, 0, nullptr, nullptr};
}
// A text of the platform's own, whole (it may hold a NUL).
inline trace_field trace_view(const char *key, std::string_view text) {
    return {trace_field::view, key, 0, text.data(), text.size(), 0, nullptr, nullptr};
}
// A vector of count C texts handed in or out; a null vector stays null.
inline trace_field trace_texts(const char *key, int count, char *const *texts) {
    return {trace_field::c_texts, key, 0, nullptr, 0, count, texts, nullptr};
}
// Texts kept by the platform; null stays null.
inline trace_field trace_strings(const char *key, const std::vector<std::string> *all) {
    return {trace_field::strings, key, 0, nullptr, 0, 0, nullptr, all};
}
// Writes nothing: for a field that only some results have.
inline trace_field trace_skip() {
    return {trace_field::skip, nullptr, 0, nullptr, 0, 0, nullptr, nullptr};
}
// The detail text of a failed call, when it handed one back.
inline trace_field trace_detail(int status, char **errstring) {
    if (status == 0 || errstring == nullptr || *errstring == nullptr)
        return trace_skip();
    return trace_text("detail", *errstring);
}

// Writes one line of the fields in their order when tracing is on; a failure only loses
// the line.
void trace_line(std::initializer_list<trace_field> fields) noexcept;
// The line of an outside call: its name under "call", then the fields.
void trace_call(const char *call, std::initializer_list<trace_field> fields) noexcept;
// Whether tracing is on (the trace is opened at the first ask).
bool trace_on();
// Closes the trace; the next line opens it again (test hooks).
void trace_reset();

}  // namespace sim

#endif
