// SPDX-License-Identifier: Apache-2.0
// The texts the remote configuration library answers with: its help and the texts of its
// statuses.
#include "help.h"

#include "requests.h"
#include "sim_text.h"

namespace sim {

namespace {

// Indexed directly by status value, so the order of the entries is the numbering of the statuses:
// status 3 gives "attachment point busy". A new status needs its text at its own position, and the
// upper bound in status_text moved with it. The entries stay untranslated here; tr turns them at
// each lookup.
const char *const status_texts[] = {
    nullptr,
    tr_noop("operation not confirmed by the operator"),
    tr_noop("operation not supported"),
    tr_noop("attachment point busy"),
    tr_noop("insufficient privileges"),
    tr_noop("no such attachment point"),
    tr_noop("invalid argument or option"),
    tr_noop("attachment point in the wrong state for the operation"),
    tr_noop("out of memory"),
    tr_noop("hardware failure"),
    tr_noop("domain not reachable"),
    tr_noop("operation timed out"),
    tr_noop("configuration operation failed"),
    tr_noop("board not usable"),
    tr_noop("invalid request"),
};

// The adjacent literals join into one string, which is translated and sent as a single message.
const char *const help_text = tr_noop(
    "Simulated platform: hardware functions (-x):\n"
    "  assign     give boards that no domain owns to this domain\n"
    "  unassign   take disconnected boards of this domain away from it\n"
    "  poweron    switch boards on\n"
    "  poweroff   switch disconnected boards off\n"
    "State changes (-c): insert, remove, connect, disconnect, configure, unconfigure.\n"
    "Options: -f lets remove, disconnect and unconfigure act on a busy attachment point;\n"
    "  -v reports every changed attachment point; -a lists the components below the\n"
    "  boards. Hardware options (-o) are accepted and have no effect.\n");

}  // namespace

int send_help(int domain, int count, char *const *ap_ids, message_callback *message) {
    // This call has no errstring to hand a detail back through, so a refusal shows in the returned
    // status alone.
    int st = start_domain_request(outside_call::rconfig_help, domain, names_of(count, ap_ids),
                                  message, nullptr);
    // A request that did not start with 0 sends no help.
    if (st == 0)
        say(message, tr(help_text));
    return st;
}

const char *status_text(int status) {
    // The bounds are checked before the table is indexed; a status outside them gets null.
    if (status >= ST_NOT_CONFIRMED && status <= ST_INVALID_REQUEST)
        return tr(status_texts[status]);
    return nullptr;
}

}  // namespace sim
