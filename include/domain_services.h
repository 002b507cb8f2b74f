// SPDX-License-Identifier: Apache-2.0
/* Domain services: resolve a domain id or tag, and report a domain's state. */
#ifndef TOLVANE_DOMAIN_SERVICES_H
#define TOLVANE_DOMAIN_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The domain runs its operating system. */
#define DOMAIN_STATE_RUNNING 22

/* Resolves a numeric domain id or a domain tag into *id; returns 0 on success. */
int DomainID(const char *text, int *id);

/* The domain's state, compared with DOMAIN_STATE_RUNNING. */
int get_domain_state(int domain);

#ifdef __cplusplus
}
#endif

#endif
