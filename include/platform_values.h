// SPDX-License-Identifier: Apache-2.0
/* Names of the values that the tool and the outside services hand each other. */
#ifndef TOLVANE_PLATFORM_VALUES_H
#define TOLVANE_PLATFORM_VALUES_H

/*
 * The numbers are fixed by the outside services; their own headers give them no names,
 * so the names are ours. The state fields of list_data stay int32_t: a platform may
 * hand back a value outside the ones named here.
 */

/* Receptacle states: list_data.r_state. */
enum { RSTATE_EMPTY = 1, RSTATE_DISCONNECTED = 2, RSTATE_CONNECTED = 3 };

/* Occupant states: list_data.o_state. */
enum { OSTATE_UNCONFIGURED = 4, OSTATE_CONFIGURED = 5 };

/* Conditions: list_data.condition. */
enum { COND_UNKNOWN = 0, COND_OK = 1, COND_FAILING = 2, COND_FAILED = 3, COND_UNUSABLE = 4 };

/* State commands of rconfig_change_state. */
enum {
    STATE_INSERT = 1,
    STATE_REMOVE = 2,
    STATE_CONNECT = 3,
    STATE_DISCONNECT = 4,
    STATE_CONFIGURE = 5,
    STATE_UNCONFIGURE = 6
};

/* Flag word of rconfig_change_state, rconfig_private_func, rconfig_test and rconfig_help. */
enum { FLAG_FORCE = 1, FLAG_VERBOSE = 2 };

/* List flags of rconfig_list_ext. */
enum { LIST_FLAG_ALL = 4 };

/* call_flag of every rconfig request: what the vector it carries came from. */
enum {
    CALL_FLAG_BOARD_LIST = 0, /* a board list of the DR command library */
    CALL_FLAG_OPERANDS = 1    /* the operator's operands, or the blacklist-filtered list of them */
};

/* id_format of drcmd_find_board_ids. */
enum { BOARD_ID_FORMAT = 2 };

/* The query of drcmd_check_domain_activity: the boards still active in the domain. */
enum { ACTIVITY_QUERY = 101 };

#endif
