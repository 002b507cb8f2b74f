// SPDX-License-Identifier: Apache-2.0
// A catalog of the listing's two time formats, written for one test and bound in place of
// the tool's text domain while it lives, with LC_TIME and LC_CTYPE set as the test asks.
#ifndef TOLVANE_UNIT_TIME_CATALOG_H
#define TOLVANE_UNIT_TIME_CATALOG_H

#include <gtest/gtest.h>
#include <libintl.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace time_catalog {

// Writes a message catalog with the given translations (no header entry, no hash table).
inline void write_catalog(const std::filesystem::path &file,
                          std::vector<std::pair<std::string, std::string>> entries) {
    std::sort(entries.begin(), entries.end());
    const uint32_t n = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28;
    const uint32_t translations = originals + 8 * n;
    uint32_t data = translations + 8 * n;
    std::vector<uint32_t> head = {0x950412de, 0, n, originals, translations, 0, data};
    std::vector<uint32_t> tables;
    std::string strings;
    for (int pass = 0; pass < 2; pass++) {
        for (const auto &e : entries) {
            const std::string &s = pass == 0 ? e.first : e.second;
            tables.push_back(static_cast<uint32_t>(s.size()));
            tables.push_back(data + static_cast<uint32_t>(strings.size()));
            strings += s;
            strings += '\0';
        }
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(head.data()),
              static_cast<std::streamsize>(head.size() * 4));
    out.write(reinterpret_cast<const char *>(tables.data()),
              static_cast<std::streamsize>(tables.size() * 4));
    out.write(strings.data(), static_cast<std::streamsize>(strings.size()));
}

// The translations of "%b %e  %Y" and "%b %e %H:%M" in a domain of their own (the catalog
// of a domain is read once), under LC_TIME C.UTF-8 and the given LC_CTYPE; everything is
// put back when it goes. ok() is false where the machine has no C.UTF-8 locale.
class scoped_time_catalog {
  public:
    scoped_time_catalog(const std::string &year_format, const std::string &hours_format,
                        const char *ctype)
        : saved_time_(std::setlocale(LC_TIME, nullptr)),
          saved_ctype_(std::setlocale(LC_CTYPE, nullptr)),
          saved_domain_(textdomain(nullptr)) {
        if (std::setlocale(LC_TIME, "C.UTF-8") == nullptr ||
            std::setlocale(LC_CTYPE, ctype) == nullptr)
            return;
        std::string dir = testing::TempDir() + "tolvane-time-catalog-XXXXXX";
        if (mkdtemp(dir.data()) == nullptr)
            return;
        dir_ = dir;
        static int made = 0;
        const std::string domain = "tolvane_time_catalog_" + std::to_string(made++);
        write_catalog(dir_ / std::setlocale(LC_TIME, nullptr) / "LC_TIME" / (domain + ".mo"),
                      {{"%b %e  %Y", year_format}, {"%b %e %H:%M", hours_format}});
        bindtextdomain(domain.c_str(), dir_.c_str());
        textdomain(domain.c_str());
        ok_ = true;
    }
    ~scoped_time_catalog() {
        textdomain(saved_domain_.c_str());
        std::setlocale(LC_CTYPE, saved_ctype_.c_str());
        std::setlocale(LC_TIME, saved_time_.c_str());
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    scoped_time_catalog(const scoped_time_catalog &) = delete;
    scoped_time_catalog &operator=(const scoped_time_catalog &) = delete;

    bool ok() const { return ok_; }

  private:
    std::string saved_time_;
    std::string saved_ctype_;
    std::string saved_domain_;
    std::filesystem::path dir_;
    bool ok_ = false;
};

}  // namespace time_catalog

#endif
