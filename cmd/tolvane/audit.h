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

enum audit_event { AUDIT_REQUEST, AUDIT_RESULT, AUDIT_REFUSED };

// Who runs the tool, as the records name it.
struct audit_identity {
    const char *user;       // the real user's name in the password database
    unsigned long uid;      // the real user id
    const char *sudo_user;  // SUDO_USER, or null when it is not set
    const char *tty;        // the terminal of standard input, or "none"
};

// The outcome that a result record adds.
struct audit_outcome {
    int status;
    const char *status_text;
    int exit_status;
};

// The run's facts for its records (-c, -x and -t): opts lives as long as the run; the
// confirmation mode is taken as the operator gave it.
void audit_begin(const cmd_options *opts);
// Right before each request that can change the hardware: the request record, once.
void audit_request();
// The permission check refused the run: a refused record, unless a request was recorded.
void audit_refused();
// The end of the action: the result record, when a request record was written.
void audit_end(int status, int exit_status);

// Appends text to out as one line of valid UTF-8: control characters, backslashes, bytes
// that are not UTF-8 and, with quote, double quotes are escaped (\n, \t, \r, \xHH, \\,
// \"). When the escaped text would pass limit bytes, it is cut before the first escape or
// character that does not fit, and "..." is appended; true then.
bool audit_escape(std::string &out, std::string_view text, std::size_t limit, bool quote);

// The record of an event: key=value pairs in their fixed order, outcome only for a result.
std::string audit_record(audit_event event, const cmd_options *opts, int confirm_mode,
                         const audit_identity &who, const audit_outcome *outcome);

#endif
