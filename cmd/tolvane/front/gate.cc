// SPDX-License-Identifier: Apache-2.0
// The domain-state gate.
#include "gate.h"

#include <cstdio>

#include "audit.h"
#include "domain_services.h"

bool domain_gate() {
    int state = get_domain_state(domainId);
    if (state == DOMAIN_STATE_RUNNING)
        return true;
    audit_domain_state(state);
    print_frame(stderr, "\n %s: %s\n", cmdname, _("Domain must be running Vendrix."));
    return false;
}
