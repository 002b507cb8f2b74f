// List action: listing settings, selection, the list request and the engine.
#ifndef TOLVANE_LIST_ACTION_H
#define TOLVANE_LIST_ACTION_H

#include "tolvane.h"

// Runs the listing and exits, except when the list request fails: then the status
// has been reported and is returned for the dispatcher's exit mapping.
int list_action(cmd_options *opts, char **errstring);

#endif
