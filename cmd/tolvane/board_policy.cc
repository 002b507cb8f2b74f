// Board policy: the change-state and hardware-function actions (not built yet).
#include "board_policy.h"

int tolvane_change_state(int, int, int, int, char **, const char *, confirm_callback *,
                         message_callback *, char **, int, int, int) {
    return STATUS_ERROR;
}

int tolvane_private_func(int, const char *, int, int, char **, const char *, confirm_callback *,
                         message_callback *, char **, int) {
    return STATUS_ERROR;
}

int change_state_handoff(const cmd_options *, confirm_callback *, message_callback *, char **) {
    return STATUS_ERROR;
}
