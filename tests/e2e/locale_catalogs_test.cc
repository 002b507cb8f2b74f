// SPDX-License-Identifier: Apache-2.0
// The tool's installed message catalogs, read as the C library reads them: for every
// language, the catalog under LC_TIME holds the time formats of the listing and nothing
// else, as that catalog under LC_MESSAGES translates them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"

namespace locale_catalogs_test {

namespace {

namespace fs = std::filesystem;

const fs::path LOCALE_DIR = "/usr/share/locale";
const char *const CATALOG = "ZARK_TOVRIN_CMD.mo";

// The messages of a compiled catalog (in this machine's byte order, as msgfmt writes it),
// from original to translation; the header is the message "".
std::map<std::string, std::string> read_catalog(const fs::path &path) {
    const std::string bytes = e2e_fixtures::read_file(path);
    auto word = [&](std::size_t at) -> std::uint32_t {
        std::uint32_t w = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    auto text = [&](std::size_t entry) -> std::string {
        std::size_t length = word(entry);
        std::size_t at = word(entry + 4);
        return at + length <= bytes.size() ? bytes.substr(at, length) : "(out of the file)";
    };
    std::map<std::string, std::string> messages;
    if (word(0) != 0x950412de) {
        ADD_FAILURE() << path << " is no message catalog";
        return messages;
    }
    const std::uint32_t count = word(8);
    for (std::uint32_t i = 0; i < count; i++)
        messages[text(word(12) + 8 * i)] = text(word(16) + 8 * i);
    return messages;
}

TEST(LocaleCatalogs, TimeCatalogHoldsTheTimeFormatsAlone) {
    std::vector<fs::path> languages;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(LOCALE_DIR, ec)) {
        if (fs::exists(entry.path() / "LC_MESSAGES" / CATALOG))
            languages.push_back(entry.path());
    }
    if (languages.empty()) {
        const char *required = std::getenv("TOLVANE_REQUIRE_LOCALE_TESTS");
        const std::string why = "no catalog of the tool is installed below " + LOCALE_DIR.string() +
                                " (install the tolvane package)";
        if (required != nullptr && std::strcmp(required, "1") == 0)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> time_formats = {"%b %e  %Y", "%b %e %H:%M"};
    for (const fs::path &language : languages) {
        SCOPED_TRACE(language.string());
        const auto messages = read_catalog(language / "LC_MESSAGES" / CATALOG);
        const auto times = read_catalog(language / "LC_TIME" / CATALOG);
        std::vector<std::string> originals;
        for (const auto &[original, translation] : times)
            originals.push_back(original);
        std::vector<std::string> want = {""};  // the header
        want.insert(want.end(), time_formats.begin(), time_formats.end());
        EXPECT_EQ(originals, want);
        for (const std::string &format : time_formats) {
            ASSERT_EQ(messages.count(format), 1u) << format;
            EXPECT_EQ(times.count(format) == 1 ? times.at(format) : "(none)", messages.at(format))
                << format;
        }
    }
}

}  // namespace

}  // namespace locale_catalogs_test
