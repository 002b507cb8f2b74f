// SPDX-License-Identifier: Apache-2.0
// A scratch platform file and trace for the tests of the simulated platform.
#ifndef TOLVANE_TESTS_SIM_FIXTURE_H
#define TOLVANE_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "rconfig.h"
#include "sim_testing.h"

// A small platform: domains 3 and 5, boards of both and of none, a blacklisted board,
// components below two boards, and a busy attachment point that is no board.
inline const char *const small_platform = R"({"version": 1,
  "domains": [{"id": 3, "tag": "eng"}, {"id": 5, "tag": "prod", "permitted": false}],
  "attachment_points": [
    {"ap_id": "SB0", "board_id": 0, "domain": 3, "class": "sbd", "type": "CPU",
     "r_state": "connected", "o_state": "configured", "condition": "ok",
     "phys_id": "/devices/pseudo/dr@0:SB0", "sort_order": 10},
    {"ap_id": "SB0::cpu0", "class": "sbd", "type": "cpu", "r_state": "connected",
     "o_state": "configured"},
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "class": "sbd", "r_state": "disconnected"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 5, "r_state": "connected", "o_state": "configured"},
    {"ap_id": "SB4", "board_id": 4, "blacklisted": true, "r_state": "disconnected"},
    {"ap_id": "IO6", "board_id": 16, "domain": 3, "class": "pci", "r_state": "empty",
     "condition": "failed"},
    {"ap_id": "IO6::pci0", "class": "pci"},
    {"ap_id": "c0", "domain": 3, "class": "scsi", "busy": true, "r_state": "connected",
     "o_state": "configured"}
  ]})";

// A vector of writable texts, as the tool hands ap_ids and names in.
struct text_vec {
    std::vector<std::string> keep;
    std::vector<char *> ptrs;
    text_vec(std::initializer_list<const char *> texts) {
        for (const char *t : texts)
            keep.emplace_back(t);
        for (auto &k : keep)
            ptrs.push_back(k.data());
        ptrs.push_back(nullptr);
    }
    int count() const { return static_cast<int>(keep.size()); }
    char *const *v() { return keep.empty() ? nullptr : ptrs.data(); }
};

// The texts a callback received, and the answer the confirm routine gives.
struct callback_log {
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    int answer = 1;
};

inline int log_confirm(void *app_data, const char *q) {
    auto *log = static_cast<callback_log *>(app_data);
    log->questions.emplace_back(q);
    return log->answer;
}

inline int log_message(void *app_data, const char *text) {
    static_cast<callback_log *>(app_data)->messages.emplace_back(text);
    return 0;
}

class SimTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string tmpl = testing::TempDir() + "tolvane-sim-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        setenv("TOLVANE_PLATFORM", path().c_str(), 1);
        setenv("TOLVANE_SIM_TRACE", (dir / "trace.jsonl").c_str(), 1);
        tolvane_sim_reset();
    }

    void TearDown() override {
        std::free(errstring);
        tolvane_sim_reset();
        unsetenv("TOLVANE_PLATFORM");
        unsetenv("TOLVANE_SIM_TRACE");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    callback_log log;
    confirm_callback confirm{log_confirm, &log};
    message_callback message{log_message, &log};
    char *errstring = nullptr;

    // The detail text of the last call, released.
    std::string detail() {
        std::string d = errstring == nullptr ? "(none)" : errstring;
        std::free(errstring);
        errstring = nullptr;
        return d;
    }

    std::string path() const { return (dir / "platform.json").string(); }

    void write_platform(const std::string &text) {
        std::ofstream(path(), std::ios::binary) << text;
        tolvane_sim_reset();
    }

    std::string read_platform() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Every line of the trace so far; each line was written whole.
    std::vector<nlohmann::json> trace() {
        std::ifstream in(dir / "trace.jsonl");
        std::vector<nlohmann::json> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

#endif
