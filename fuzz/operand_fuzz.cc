// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary operand texts through the classification and the dynamic part.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fake_platform.h"
#include "fuzz_support.h"
#include "operand.h"

// Input: the operand text, cut at the first NUL as a command line would hand it over.

namespace {

// Boards of the fake outside services, some of which read like ap types or physical ids.
void set_boards() {
    static const bool set = [] {
        fake_reset();
        fake().boards = {"SB4", "pci", "/devfoo", "a:b"};
        return true;
    }();
    (void)set;
}

bool is_board(std::string_view text) {
    for (std::string_view b : {"sb4", "pci", "/devfoo", "a:b"}) {
        if (text.size() != b.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < b.size() && same; i++) {
            char c = text[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == b[i];
        }
        if (same)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    quiet_stderr quiet;
    set_boards();

    std::string text(reinterpret_cast<const char *>(data),
                     strnlen(reinterpret_cast<const char *>(data), size));
    const std::string before = text;
    const std::size_t sep = text.find("::");
    const std::string_view base = std::string_view(text).substr(0, sep);

    int kind = find_arg_type(text.c_str());
    FUZZ_CHECK(kind >= ARG_INVALID && kind <= ARG_AP_TYPE);
    FUZZ_CHECK(text == before);
    FUZZ_CHECK(fake().board_lists_outstanding == 0);
    FUZZ_CHECK((kind == ARG_INVALID) == (text.empty() || base.size() >= 1024));
    if (kind != ARG_INVALID) {
        if (is_board(text)) {
            FUZZ_CHECK(kind == ARG_LOGICAL_AP_ID);
        } else if (text.size() > 4 && text.compare(0, 4, "/dev") == 0) {
            FUZZ_CHECK(kind == ARG_PHYSICAL_AP_ID);
        } else {
            bool logical = base.find(':') != std::string_view::npos;
            for (std::size_t i = 1; i < base.size(); i++)
                logical = logical || (base[i] >= '0' && base[i] <= '9');
            FUZZ_CHECK(kind == (logical ? ARG_LOGICAL_AP_ID : ARG_AP_TYPE));
        }
    }
    // Classification keeps no state: the same text, the same kind.
    FUZZ_CHECK(find_arg_type(text.c_str()) == kind);

    // The dynamic part: found at the first "::", cut there on a copy, nothing else touched.
    const char *dyn = get_dyn(static_cast<const char *>(text.c_str()));
    FUZZ_CHECK(sep == std::string::npos ? dyn == nullptr : dyn == text.c_str() + sep);
    std::string copy = text;
    char *mutable_dyn = get_dyn(copy.data());
    FUZZ_CHECK((mutable_dyn == nullptr) == (dyn == nullptr));
    std::string cut = text;
    if (sep != std::string::npos)
        cut[sep] = '\0';
    remove_dyn(copy.data());
    FUZZ_CHECK(copy == cut);
    FUZZ_CHECK(get_dyn(copy.data()) == nullptr);
    remove_dyn(copy.data());
    FUZZ_CHECK(copy == cut);
    remove_dyn(nullptr);
    FUZZ_CHECK(get_dyn(static_cast<char *>(nullptr)) == nullptr);
    FUZZ_CHECK(find_arg_type(nullptr) == ARG_INVALID);
    FUZZ_CHECK(text == before);
    return 0;
}
