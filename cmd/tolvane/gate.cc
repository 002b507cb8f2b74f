// SPDX-License-Identifier: Apache-2.0
// The domain-state gate.
#include "gate.h"

#include <cstdio>

#include "domain_services.h"

// Queries the state on each call; every value but running fails alike.
bool domain_gate() {
    if (get_domain_state(domainId) == DOMAIN_STATE_RUNNING)
        return true;
    // Standard error keeps this out of listing output.
    print_frame(stderr, "\n %s: %s\n", cmdname, _("Domain must be running Vendrix."));
    return false;
}
