// SPDX-License-Identifier: Apache-2.0
// The trace: one JSON line per outside call, callback and the exit.
#ifndef TOLVANE_SIM_TRACE_H
#define TOLVANE_SIM_TRACE_H

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One member of a trace line: a key and a value taken from a call's arguments or result,
// read only when the line is written.
struct trace_field {
    enum kind_t { skip, number, c_text, view, c_texts, strings } kind;
    const char *key = nullptr;
    long long n = 0;                                // number
    const char *text = nullptr;                     // c_text (null stays null), view
    size_t size = 0;                                // view
    int count = 0;                                  // c_texts
    char *const *texts = nullptr;                   // c_texts (null stays null)
    const std::vector<std::string> *all = nullptr;  // strings (null stays null)
};

inline trace_field trace_int(const char *key, long long n) {
    return {.kind = trace_field::number, .key = key, .n = n};
}
// A C text handed in or out.
inline trace_field trace_text(const char *key, const char *text) {
    return {.kind = trace_field::c_text, .key = key, .text = text};
}
// A text of the platform's own, whole (it may hold a NUL).
inline trace_field trace_view(const char *key, std::string_view text) {
    return {.kind = trace_field::view, .key = key, .text = text.data(), .size = text.size()};
}
// A vector of count C texts handed in or out.
inline trace_field trace_texts(const char *key, int count, char *const *texts) {
    return {.kind = trace_field::c_texts, .key = key, .count = count, .texts = texts};
}
// Texts kept by the platform.
inline trace_field trace_strings(const char *key, const std::vector<std::string> *all) {
    return {.kind = trace_field::strings, .key = key, .all = all};
}
// Writes nothing: for a field that only some results have.
inline trace_field trace_skip() {
    return {.kind = trace_field::skip};
}
// The detail text of a failed call, when it handed one back.
inline trace_field trace_detail(int status, char **errstring) {
    if (status == 0 || errstring == nullptr || *errstring == nullptr)
        return trace_skip();
    return trace_text("detail", *errstring);
}

// Writes one line of the fields in their order when tracing is on, led by the name of the
// outside call under "call" where one is given; a failure only loses the line.
void trace_line(std::initializer_list<trace_field> fields, const char *call = nullptr) noexcept;
inline void trace_call(const char *call, std::initializer_list<trace_field> fields) noexcept {
    trace_line(fields, call);
}
// Whether tracing is on (the trace is opened at the first ask).
bool trace_on();
// Closes the trace; the next line opens it again (test hooks).
void trace_reset();

}  // namespace sim

#endif
