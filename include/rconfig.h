// SPDX-License-Identifier: Apache-2.0
/* Remote configuration library: requests on the attachment points of a domain. */
#ifndef TOLVANE_RCONFIG_H
#define TOLVANE_RCONFIG_H

/*
 * Ownership rules, for every operation below:
 * - Vectors, texts and callback records passed in stay the caller's; the library
 *   neither keeps nor frees them.
 * - errstring is the address of a text pointer. On return it may hold a detail
 *   text allocated with malloc; the caller releases it with free.
 * - rconfig_list_ext hands out one contiguous array of list_data records on
 *   status 0; the caller releases it with free.
 * - rconfig_strerror returns a static text or NULL; it is never freed.
 * - Every operation returns 0 on success, a non-zero status otherwise.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Answers a yes/no question: 1 for yes, 0 for no. */
struct confirm_callback {
    int (*routine)(void *app_data, const char *question);
    void *app_data;
};

/* Prints one message of the library; returns 0. */
struct message_callback {
    int (*routine)(void *app_data, const char *text);
    void *app_data;
};

/*
 * One attachment point as the list operation returns it. The layout is fixed
 * (5228 bytes, no padding, native byte order). A text field is NUL-terminated
 * when shorter than its field, and may fill the field with no NUL at all.
 * The class field is named ap_class because "class" is reserved in C++.
 */
typedef struct list_data {
    char log_id[30];     /* logical ap_id */
    char phys_id[1054];  /* physical ap_id */
    char ap_class[12];   /* class of the attachment point */
    int32_t r_state;     /* 1 empty, 2 disconnected, 3 connected */
    int32_t o_state;     /* 4 unconfigured, 5 configured */
    int32_t condition;   /* 0 unknown, 1 ok, 2 failing, 3 failed, 4 unusable */
    int32_t busy;        /* non-zero while busy */
    int32_t status_time; /* seconds since the epoch */
    char info[4096];     /* free-form information */
    char type[12];       /* type of the attachment point */
    int32_t sort_order;  /* ordering key for sorting by ap_id or physid */
} list_data;

int rconfig_list_ext(int domain, int call_flag, int count, char *const *ap_ids, list_data **list,
                     int *nlist, const char *options, const char *prefilter, char **errstring,
                     int list_flags);

int rconfig_change_state(int domain, int state_cmd, int call_flag, int count, char *const *ap_ids,
                         const char *options, struct confirm_callback *confirm,
                         struct message_callback *message, char **errstring, int flags, int timeout,
                         int retries);

int rconfig_private_func(int domain, const char *function, int call_flag, int count,
                         char *const *ap_ids, const char *options, struct confirm_callback *confirm,
                         struct message_callback *message, char **errstring, int flags);

int rconfig_test(int domain, int call_flag, int count, char *const *ap_ids, const char *options,
                 struct message_callback *message, char **errstring, int flags);

/* Has no detail-text parameter. */
int rconfig_help(int domain, int call_flag, int count, char *const *ap_ids,
                 struct message_callback *message, const char *options, int flags);

/* 0 when both name the same attachment point, else their order. */
int rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1, const char *ap_id2);

/* Text for a status, or NULL when the library has none. */
const char *rconfig_strerror(int status);

#ifdef __cplusplus
}
#endif

#endif
