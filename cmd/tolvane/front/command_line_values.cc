// SPDX-License-Identifier: Apache-2.0
// Command line: the readers of the values of -d, -T and -r.
#include <charconv>
#include <string_view>
#include <system_error>

#include "command_line.h"
#include "domain_services.h"

int findDomainId(const char *text, int *id) {
    if (text == nullptr || id == nullptr || *text == '\0')
        return 1;
    return DomainID(text, id);
}

int findTimeoutValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    return findUintValue(text, value);
}

int findRetriesValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    return findUintValue(text, value);
}

int findUintValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    std::string_view digits(text);
    if (digits.empty())
        return 1;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 1;
    }
    // A value beyond the int range is refused as a usage error rather than wrapped:
    // from_chars reports it instead of overflowing.
    int v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 1;
    *value = v;
    return 0;
}
