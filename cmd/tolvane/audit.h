// SPDX-License-Identifier: Apache-2.0
// Audit: a record in the system log of every run that asks the hardware for a change or a
// test, as one line of key=value pairs sent the way syslog(3) sends it (facility authpriv,
// identity tolvane), without blocking and without a word on the terminal about logging.
#ifndef TOLVANE_AUDIT_H
#define TOLVANE_AUDIT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "tolvane.h"

// A value of a record is cut at this many bytes of its escaped text, "..." after it.
inline constexpr std::size_t AUDIT_VALUE_MAX = 256;
// A whole record (the message of the datagram) stays within this many bytes.
inline constexpr std::size_t AUDIT_RECORD_MAX = 2048;

enum audit_event { AUDIT_REQUEST, AUDIT_CHANGE, AUDIT_REFUSED, AUDIT_RESULT };

// Who runs the tool, as the records name it.
struct audit_identity {
    const char *user;       // the real user's name in the password database
    unsigned long uid;      // the real user id
    const char *sudo_user;  // SUDO_USER where the real user is root, else null
    const char *tty;        // the terminal of standard input, or "none"
};

// One request that can change the hardware, as a change record names it.
struct audit_call {
    const char *call;  // the keyword or function sent
    int count;
    char *const *ap_ids;  // exactly those the request carried
};

// What a change or result record adds: the status of a call or check, where one was
// returned, and for a result the exit status.
struct audit_outcome {
    bool has_status;
    int status;
    const char *status_text;
    bool has_exit;
    int exit_status;
};

// The run's facts for its records (-c, -x and -t, not a dry run): opts lives as long as the
// run; the confirmation mode is taken as the operator gave it.
void audit_begin(const cmd_options *opts);
// The command line has passed its checks: the request record, before anything of the
// action is asked.
void audit_request();
// A request that can change the hardware returned this status: its change record. A
// failed one is written once its report has given the status its text, before the next
// record.
void audit_change(const char *call, int count, char *const *ap_ids, int status);
// The permission check refused the run: the refused record.
void audit_refused();
// The end of the action, once a request record was written: the result record, with the
// status where the run ended on one (has_status).
void audit_end(bool has_status, int status, int exit_status);

// How a text is escaped for a record: every byte outside printable ASCII, and in a list the
// comma inside an item (its items are separated by NUL bytes).
enum class escape_policy { record, record_list };

// Appends text to out on one line: backslashes, with quote double quotes, and what the
// policy names are escaped (\\, \", \xHH). When the escaped text would pass limit bytes,
// it is cut before the first escape that does not fit, and "..." is appended; true then.
bool audit_escape(std::string &out, std::string_view text, std::size_t limit, bool quote,
                  escape_policy policy = escape_policy::record);

// The record of an event: key=value pairs in their fixed order; the ap_ids of the call for a
// change record (else the operands as typed), and the outcome where given.
std::string audit_record(audit_event event, const cmd_options *opts, int confirm_mode,
                         const audit_identity &who, const audit_call *call,
                         const audit_outcome *outcome);

#endif
