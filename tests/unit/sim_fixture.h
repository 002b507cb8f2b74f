// A scratch platform file and trace for the tests of the simulated platform.
#ifndef TOLVANE_TESTS_SIM_FIXTURE_H
#define TOLVANE_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim_testing.h"

class SimTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolvane-sim-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        setenv("TOLVANE_PLATFORM", path().c_str(), 1);
        setenv("TOLVANE_SIM_TRACE", (dir / "trace.jsonl").c_str(), 1);
        tolvane_sim_reset();
    }

    void TearDown() override {
        tolvane_sim_reset();
        unsetenv("TOLVANE_PLATFORM");
        unsetenv("TOLVANE_SIM_TRACE");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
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

    // Every line of the trace so far, closing it first so that the lines are complete.
    std::vector<nlohmann::json> trace() {
        std::ifstream in(dir / "trace.jsonl");
        std::vector<nlohmann::json> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

#endif
