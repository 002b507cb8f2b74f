// Fuzz target: arbitrary operand texts through the classification and the dynamic part.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "operand.h"
#include "sim_testing.h"

// Input: the operand text, cut at the first NUL as a command line would hand it over.

namespace {

// Boards of the simulated platform, some of which read like ap types or physical ids.
const char platform_text[] = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
  {"ap_id": "SB4", "board_id": 4, "domain": 3},
  {"ap_id": "pci", "board_id": 7, "domain": 3},
  {"ap_id": "/devfoo", "board_id": 8, "domain": 3},
  {"ap_id": "a:b", "board_id": 9}]})";

// Loads the platform once per process, from a file of its own.
void load_platform() {
    static const bool loaded = [] {
        char dir[] = "/tmp/tolvane-operand-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(dir) != nullptr);
        std::string path = std::string(dir) + "/platform.json";
        FILE *f = std::fopen(path.c_str(), "w");
        FUZZ_CHECK(f != nullptr);
        std::fputs(platform_text, f);
        std::fclose(f);
        unsetenv("TOLVANE_SIM_TRACE");
        FUZZ_CHECK(tolvane_sim_load_platform(path.c_str()) == 0);
        // The file was read at the load; nothing is written back by lookups.
        std::remove(path.c_str());
        rmdir(dir);
        return true;
    }();
    (void)loaded;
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
    load_platform();

    std::string text(reinterpret_cast<const char *>(data),
                     strnlen(reinterpret_cast<const char *>(data), size));
    const std::string before = text;
    const std::size_t sep = text.find("::");
    const std::string_view base = std::string_view(text).substr(0, sep);

    int kind = find_arg_type(text.c_str());
    FUZZ_CHECK(kind >= ARG_INVALID && kind <= ARG_AP_TYPE);
    FUZZ_CHECK(text == before);
    FUZZ_CHECK(tolvane_sim_board_lists_outstanding() == 0);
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
