// SPDX-License-Identifier: Apache-2.0
// The simulated platform's own numbers: the statuses of its calls and the DR command codes.
#ifndef TOLVANE_SIM_CODES_H
#define TOLVANE_SIM_CODES_H

namespace sim {

// Status of every outside call while the platform file is unusable ("domain not reachable").
inline constexpr int STATUS_BROKEN_PLATFORM = 10;

// Status numbers of the remote configuration library.
inline constexpr int ST_NOT_CONFIRMED = 1;
inline constexpr int ST_NOT_SUPPORTED = 2;
inline constexpr int ST_BUSY = 3;
inline constexpr int ST_NO_PRIVILEGE = 4;
inline constexpr int ST_NO_SUCH_AP = 5;
inline constexpr int ST_INVALID_ARG = 6;
inline constexpr int ST_WRONG_STATE = 7;
inline constexpr int ST_NO_MEMORY = 8;
inline constexpr int ST_HARDWARE = 9;
inline constexpr int ST_UNREACHABLE = 10;
inline constexpr int ST_TIMEOUT = 11;
inline constexpr int ST_FAILED = 12;
inline constexpr int ST_UNUSABLE = 13;
inline constexpr int ST_INVALID_REQUEST = 14;

// The DR command library's codes: its DRCMD_* variables start so, and faults may name them.
inline constexpr int DRCMD_CODE_PARAM_INVALID = 1001;
inline constexpr int DRCMD_CODE_PERMISSION_INVALID = 1002;
inline constexpr int DRCMD_CODE_BOARD_ASSIGNED_TO_ANOTHER_DMN = 1003;
inline constexpr int DRCMD_CODE_UNABLE_TO_GET_PERMISSIONS = 1004;
inline constexpr int DRCMD_CODE_UNABLE_TO_GET_DOMAIN_BOARD_INFO = 1005;
inline constexpr int DRCMD_CODE_UNABLE_TO_GET_ACTIVE_BOARD_LIST = 1006;
inline constexpr int DRCMD_CODE_UNABLE_TO_GET_ASSIGNED_BOARD_LIST = 1007;
inline constexpr int DRCMD_CODE_GET_BLACKLIST_FAILED = 1008;

}  // namespace sim

#endif
