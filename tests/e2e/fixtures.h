// SPDX-License-Identifier: Apache-2.0
// Fixtures that several end-to-end test files share: platform files, expected messages,
// the installed catalogs of a translation and a file reader.
#ifndef TOLVANE_E2E_FIXTURES_H
#define TOLVANE_E2E_FIXTURES_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e_fixtures {

// Domain 3 ("eng") runs and holds SB4, a connected and configured CPU board.
inline constexpr const char *ONE_BOARD_PLATFORM = R"({
  "version": 1,
  "domains": [ { "id": 3, "tag": "eng", "state": 22 } ],
  "attachment_points": [
    { "ap_id": "SB4", "board_id": 4, "domain": 3, "type": "CPU", "class": "sbd",
      "r_state": "connected", "o_state": "configured", "condition": "ok" }
  ]
})";

// SB1 is a disconnected board of domain 3, SB5 a blacklisted one.
inline constexpr const char *DISCONNECTED_AND_BLACKLISTED_PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "type": "CPU", "r_state": "disconnected"},
    {"ap_id": "SB5", "board_id": 5, "domain": 3, "blacklisted": true,
     "r_state": "disconnected"}
  ]
})";

// Domain 3 (eng) runs: SB1 connected and configured, SB3 disconnected, SB5 blacklisted, c0
// no board; SB2 and IO8 belong to no domain, SB4 to domain 5. Domain 7 does not run; the
// operator may not touch domain 9.
inline constexpr const char *POLICY_PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}, {"id": 5, "tag": "prod"},
              {"id": 7, "tag": "lab", "state": 18}, {"id": 9, "tag": "audit", "permitted": false}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "condition": "ok"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "SB4", "board_id": 4, "domain": 5, "r_state": "connected"},
    {"ap_id": "SB5", "board_id": 5, "domain": 3, "blacklisted": true, "r_state": "disconnected"},
    {"ap_id": "IO8", "board_id": 18, "domain": null, "r_state": "empty"},
    {"ap_id": "c0", "domain": 3, "r_state": "connected", "o_state": "configured"}
  ]
})";

// The refusal of a domain that does not run its operating system.
inline const std::string GATE = "\n tolvane: Domain must be running Vendrix.\n";

// The list of valid field names, after an unknown one.
inline const std::string FIELD_LIST =
    "tolvane: print or sort fields must be one of: ap_id, r_state, o_state, condition, "
    "status_time, status_time_p, info, type, busy, physid, class\n";

// The catalogs of the tool and of the simulated platform in a language ("de", "ru"), which
// bind no catalog directory: only the system's default location counts.
inline std::vector<std::string> catalogs_of(const std::string &language) {
    const std::string dir = "/usr/share/locale/" + language;
    return {dir + "/LC_MESSAGES/ZARK_TOVRIN_CMD.mo", dir + "/LC_TIME/ZARK_TOVRIN_CMD.mo",
            dir + "/LC_MESSAGES/tolvane-sim.mo"};
}

// The whole contents of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace e2e_fixtures

#endif
