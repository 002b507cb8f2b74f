// SPDX-License-Identifier: Apache-2.0
/* DR command library: board policy of a domain (permission, blacklist, assignment, activity). */
#ifndef TOLVANE_DRCMD_H
#define TOLVANE_DRCMD_H

/*
 * Ownership rules, for every operation below:
 * - A board list is a count and a vector of board-name texts, handed out
 *   through two outputs (int *count, char ***list). The caller owns it and gives
 *   it back with drcmd_cleanup_board_list, never free, also after the call that
 *   handed it out failed.
 * - errstring is the address of a text pointer that may receive a detail text
 *   allocated with malloc; the caller releases it with free.
 * - The blacklist note is a text allocated with malloc, or NULL; the caller
 *   writes it out and releases it with free.
 * - Input vectors stay the caller's.
 * - Every operation returns 0 on success, a non-zero status otherwise; the
 *   library's own codes are the DRCMD_* variables, read at run time.
 */

#ifdef __cplusplus
extern "C" {
#endif

extern int DRCMD_PARAM_INVALID;
extern int DRCMD_PERMISSION_INVALID;
extern int DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN;
extern int DRCMD_UNABLE_TO_GET_PERMISSIONS;
extern int DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO;
extern int DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST;
extern int DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST;
extern int DRCMD_GET_BLACKLIST_FAILED;

/* Sets *permitted to non-zero when the operator holds permission for the domain. */
int drcmd_check_domain_permission(int domain, int *permitted, char **errstring);

/* The names that may be used, in order; a note when any was dropped. */
int drcmd_find_non_blacklisted_boards(int count, char *const *names, int *board_count,
                                      char ***boards, char **note);

/* The board ids of the names that are boards; id_format is 2, reserved is NULL. */
int drcmd_find_board_ids(int count, char *const *names, int id_format, int *id_count, char ***ids,
                         void *reserved);

/* The boards among the ids that must be assigned to the domain. */
int drcmd_check_domain_assign(int domain, int id_count, char *const *ids, int *board_count,
                              char ***boards, char **errstring);

/* The boards among the ids that can be unassigned from the domain. */
int drcmd_check_domain_unassign(int domain, int id_count, char *const *ids, int *board_count,
                                char ***boards, char **errstring);

/* The boards among the ids that are still active in the domain; what is 101. */
int drcmd_check_domain_activity(int domain, int id_count, char *const *ids, int *active_count,
                                char ***active, int what, char **errstring);

/* Gives a board list back; *list is NULL afterwards. */
int drcmd_cleanup_board_list(int count, char ***list);

#ifdef __cplusplus
}
#endif

#endif
