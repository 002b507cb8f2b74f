// SPDX-License-Identifier: Apache-2.0
// A folder of a test's own for a platform file that several runs share, and helpers to
// build and read such files.
#ifndef TOLVANE_E2E_PLATFORM_FOLDER_H
#define TOLVANE_E2E_PLATFORM_FOLDER_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

struct shared_folder {
    std::filesystem::path dir;
    shared_folder() {
        std::string tmpl = testing::TempDir() + "tolvane-rel-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
    }
    ~shared_folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    shared_folder(const shared_folder &) = delete;
    shared_folder &operator=(const shared_folder &) = delete;
    std::filesystem::path file() const { return dir / "platform.json"; }
    void write(const std::string &text) const { write(file(), text); }
    static void write(const std::filesystem::path &p, const std::string &text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string read() const { return read(file()); }
    static std::string read(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the folder, the platform file and its lock included.
    std::vector<std::string> entries() const {
        std::vector<std::string> v;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

inline tolvane_run run_on_file(const std::filesystem::path &platform,
                               std::vector<std::string> args) {
    tolvane_run r;
    r.args = std::move(args);
    r.env = {{"TOLVANE_PLATFORM", platform.string()}};
    return r;
}

// Domain 3 with n disconnected boards SB0, SB1, ...
inline std::string boards(int n) {
    std::string p = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [)";
    for (int i = 0; i < n; i++) {
        p += std::string(i ? "," : "") + R"({"ap_id": "SB)" + std::to_string(i) +
             R"(", "board_id": )" + std::to_string(i) +
             R"(, "domain": 3, "r_state": "disconnected"})";
    }
    return p + "]}\n";
}

// The record of an ap_id in a platform text, or null.
inline nlohmann::json ap(const std::string &platform, const std::string &ap_id) {
    nlohmann::json doc = nlohmann::json::parse(platform);
    for (const nlohmann::json &a : doc["attachment_points"]) {
        if (a["ap_id"] == ap_id)
            return a;
    }
    return nullptr;
}

#endif
