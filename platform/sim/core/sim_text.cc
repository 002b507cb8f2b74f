// SPDX-License-Identifier: Apache-2.0
// Texts of the simulated platform: catalog, formatting, its own lines, ap_id comparison,
// copies, numbers.
#include "sim_text.h"

#include <libintl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal_text.h"

namespace sim {

namespace {

unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

const char *tr(const char *msgid) {
    // No folder is bound: the catalog lives in the system's default place, as the tool's does.
    return dgettext(SIM_TEXT_DOMAIN, msgid);
}

const char *trn(const char *msgid, const char *msgid_plural, unsigned long n) {
    return dngettext(SIM_TEXT_DOMAIN, msgid, msgid_plural, n);
}

std::string text_f(const char *format, ...) {
    va_list args;
    va_list again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return out;
}

void report_line(std::initializer_list<std::string_view> texts) {
    const terminal_escaping escaping = terminal_escaping_for(stderr);
    std::string line = "simulated platform";
    for (std::string_view text : texts) {
        line += ": ";
        append_terminal_text(line, text, escaping);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool ascii_equal(std::string_view a, std::string_view b) {
    // Most ap_ids compared differ in their size or in a byte that no folding makes alike.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

int ascii_order(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

char *dup_text(std::string_view s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p == nullptr)
        return nullptr;
    if (!s.empty())
        std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

bool parse_int(std::string_view s, int *out) {
    if (s.empty() || s.size() > 10)
        return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > 2147483647LL)
        return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace sim
