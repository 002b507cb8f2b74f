// SPDX-License-Identifier: Apache-2.0
// The journal's native protocol read back into fields, for the tests of what the tool sends.
#ifndef TOLVANE_TESTS_JOURNAL_PROTOCOL_H
#define TOLVANE_TESTS_JOURNAL_PROTOCOL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using journal_fields = std::vector<std::pair<std::string, std::string>>;

// The fields of a datagram in the journal's native protocol: NAME=value lines, and NAME, a
// line end, a length of eight bytes (little-endian), the value and a line end. A datagram
// that breaks the protocol fails the test.
inline journal_fields parse_journal(const std::string &d) {
    journal_fields fields;
    size_t at = 0;
    while (at < d.size()) {
        size_t end = d.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a field without its line end: " << d.substr(at);
            break;
        }
        std::string line = d.substr(at, end - at);
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            at = end + 1;
            continue;
        }
        std::uint64_t size = 0;
        for (int i = 0; i < 8 && end + 1 + i < d.size(); i++)
            size |= std::uint64_t(static_cast<unsigned char>(d[end + 1 + i])) << (8 * i);
        size_t value_at = end + 9;
        if (value_at + size >= d.size() || d[value_at + size] != '\n') {
            ADD_FAILURE() << "a value whose length does not fit: " << line;
            break;
        }
        fields.emplace_back(line, d.substr(value_at, size));
        at = value_at + size + 1;
    }
    return fields;
}

// The values of a field, in order.
inline std::vector<std::string> values_of(const journal_fields &fields, const std::string &name) {
    std::vector<std::string> v;
    for (const auto &[n, value] : fields) {
        if (n == name)
            v.push_back(value);
    }
    return v;
}

#endif
