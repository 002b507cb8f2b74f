// List action (not built yet).
#include "list_action.h"

int list_action(cmd_options *, char **) { return STATUS_ERROR; }
