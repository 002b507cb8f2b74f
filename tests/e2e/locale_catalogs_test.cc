// SPDX-License-Identifier: Apache-2.0
// The tool's installed message catalogs, read as the C library reads them: for every
// language of the package, the catalog under LC_TIME holds the time formats of the listing
// and nothing else, as that catalog under LC_MESSAGES translates them. A catalog that the
// package did not install (one left by another installation) is not the package's to judge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// The path as a pattern of dpkg-query -S, which reads "*?[\\" as wildcards, quoted for the
// shell.
std::string search_argument(const fs::path &path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        if (c == '\'')
            quoted += "'\\''";
        else if (std::strchr("*?[\\", c) != nullptr)
            quoted += std::string("\\") + c;
        else
            quoted += c;
    }
    return quoted + "'";
}

// Whether dpkg's database has the file as the package's: dpkg-query -S answers with lines
// "tolvane: PATH", several owners joined by ", ", each perhaps with its architecture. False
// where dpkg-query is missing or knows no owner.
bool installed_by(const fs::path &path, const std::string &package) {
    const std::string command = "dpkg-query -S -- " + search_argument(path) + " 2>/dev/null";
    FILE *answer = popen(command.c_str(), "r");
    if (answer == nullptr)
        return false;
    std::string text;
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, answer)) > 0;)
        text.append(chunk, n);
    pclose(answer);
    const std::string tail = ": " + path.string();
    bool found = false;
    for (std::size_t at = 0; at < text.size() && !found;) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.ends_with(tail))
            continue;
        std::string owners = ", " + line.substr(0, line.size() - tail.size()) + ",";
        found = owners.find(", " + package + ",") != std::string::npos ||
                owners.find(", " + package + ":") != std::string::npos;
    }
    return found;
}

// The language folders below dir that hold the tool's catalog under LC_MESSAGES: those the
// package installed, and the others.
struct languages {
    std::vector<fs::path> packaged;
    std::vector<fs::path> stray;
};

languages languages_below(const fs::path &dir) {
    languages found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const fs::path catalog = entry.path() / "LC_MESSAGES" / CATALOG;
        if (!fs::exists(catalog))
            continue;
        if (installed_by(catalog, "tolvane"))
            found.packaged.push_back(entry.path());
        else
            found.stray.push_back(entry.path());
    }
    return found;
}

// A catalog of the tool's name in a folder of no package is stray, whatever it holds.
TEST(LocaleCatalogs, CatalogOfNoPackageIsStray) {
    std::string dir = testing::TempDir() + "tolvane-locale-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    fs::create_directories(fs::path(dir) / "xx" / "LC_MESSAGES");
    std::ofstream(fs::path(dir) / "xx" / "LC_MESSAGES" / CATALOG) << "no catalog";
    const languages found = languages_below(dir);
    EXPECT_TRUE(found.packaged.empty());
    EXPECT_EQ(found.stray, std::vector<fs::path>{fs::path(dir) / "xx"});
    fs::remove_all(dir);
}

// Only the package's catalogs are checked: without them the test skips (fails where the
// package must be installed), and one of another installation is named and left alone.
TEST(LocaleCatalogs, TimeCatalogHoldsTheTimeFormatsAlone) {
    const languages found = languages_below(LOCALE_DIR);
    std::string strays;
    for (const fs::path &language : found.stray)
        strays += " " + (language / "LC_MESSAGES" / CATALOG).string();
    if (!strays.empty())
        strays = "; not installed by the tolvane package, so left unchecked:" + strays;
    if (found.packaged.empty()) {
        const std::string why = "no catalog of the tolvane package is installed below " +
                                LOCALE_DIR.string() + " (install the package)" + strays;
        if (locale_tests_required())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    if (!strays.empty())
        std::cout << "note: " << strays.substr(2) << "\n";
    const std::vector<std::string> time_formats = {"%b %e  %Y", "%b %e %H:%M"};
    for (const fs::path &language : found.packaged) {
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
