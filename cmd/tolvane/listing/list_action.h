// SPDX-License-Identifier: Apache-2.0
// List action: listing settings, selection, the list request and the engine.
#ifndef TOLVANE_LIST_ACTION_H
#define TOLVANE_LIST_ACTION_H

#include "report.h"

// Runs the listing. A failed list request is reported here and comes back as its status;
// the listing's own failures come back as fixed exit statuses (56, 70, 38).
run_result list_action(cmd_options *opts, char **errstring);

#endif
