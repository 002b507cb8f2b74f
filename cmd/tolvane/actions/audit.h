// SPDX-License-Identifier: Apache-2.0
// Audit: a record in the system log of every run that asks the hardware for a change or a
// test, as one line of key=value pairs (and, for the journal, a field for each key), sent
// through the log client without blocking and without a word on the terminal about logging
// unless a log that listens could not take a record. A run that a signal ends still writes
// its result record.
#ifndef TOLVANE_AUDIT_H
#define TOLVANE_AUDIT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "log_client.h"
#include "tolvane.h"

// A value of a record is cut at this many bytes of its escaped text, "..." after it.
inline constexpr std::size_t AUDIT_VALUE_MAX = 256;
// A whole record (the message of the datagram) stays within this many bytes.
inline constexpr std::size_t AUDIT_RECORD_MAX = 2048;
// The journal's fields of the boards named (ap_ids and dropped) stay within this many bytes
// in all; the boards past it are counted in TOLVANE_AP_IDS_LEFT_OUT.
inline constexpr std::size_t AUDIT_JOURNAL_LISTS_MAX = 32768;
// Where the kernel keeps the user id of the login a process descends from.
inline constexpr const char *LOGIN_UID_PATH = "/proc/self/loginuid";

enum audit_event { AUDIT_REQUEST, AUDIT_CHANGE, AUDIT_REFUSED, AUDIT_RESULT };

// Who runs the tool, as the records name it.
struct audit_identity {
    const char *user;       // the real user's name in the password database
    unsigned long uid;      // the real user id
    const char *sudo_user;  // SUDO_USER where the real user is root, else null
    const char *tty;        // the terminal of standard input, or "none"
    bool has_login_uid = false;
    unsigned long login_uid = 0;  // the user who logged in, where the kernel keeps one
};

// One request that can change the hardware, as a change record names it.
struct audit_call {
    const char *call;  // the keyword or function sent
    int count;
    char *const *ap_ids;          // exactly those the request carried
    bool carries_timing = false;  // the state change asked for: -T and -r, where given
};

// What a change or result record adds: the status of a call or check, where one was
// returned, and for a result the exit status and how the run ended.
struct audit_outcome {
    bool has_status;
    int status;
    const char *status_text;  // null: none known (a held-back record sent by a signal)
    bool has_exit;
    int exit_status;
    bool answered_no = false;       // a question was declined (answer=no)
    bool ended_by_no = false;       // the status is that of the call whose question was declined
    bool ended_by_refusal = false;  // the permission check refused the run
    std::string_view dropped = {};  // the boards the blacklist left out, NUL between them
    bool has_domain_state = false;  // the domain-state gate stopped the run
    int domain_state = 0;
    int signal = 0;                     // the signal that ends the run, 0 for none
    const char *interrupted = nullptr;  // the call in flight when it came
};

// The run's facts for its records (-c, -x and -t, not a dry run): opts lives as long as the
// run; the confirmation mode is taken as the operator gave it.
void audit_begin(const cmd_options *opts);
// The command line has passed its checks: the request record, before anything of the
// action is asked. From here on a signal that ends the run writes its result record.
void audit_request();
// A request that can change the hardware is about to be sent, with the -T and -r given
// where it carries them: until it returns, a signal's result record names it.
void audit_before_call(const char *call, bool carries_timing);
// A request that can change the hardware returned this status: its change record. A
// failed one is written once its report has given the status its text, before the next
// record.
void audit_change(const char *call, int count, char *const *ap_ids, int status);
// The confirmation routine's answer to a question of the call in flight.
void audit_answer(int answer);
// The blacklist left these boards out of a request.
void audit_dropped(int count, char *const *boards);
// The domain-state gate stopped the run: the state it found.
void audit_domain_state(int state);
// The permission check refused the run: the refused record.
void audit_refused();
// The end of the action, once a request record was written: the result record, with the
// status where the run ended on one (has_status).
void audit_end(bool has_status, int status, int exit_status);

// Where the records go from the next request record on: the journal's socket and the
// syslog socket (JOURNAL_SOCKET and SYSLOG_SOCKET unless a test points them elsewhere).
void audit_log_paths(const char *journal_path, const char *syslog_path);

// The user id in the file at path (LOGIN_UID_PATH) where one is set: false where the file
// is missing or unreadable, or holds no number or the unset 4294967295.
bool read_login_uid(const char *path, unsigned long *uid);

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

// The same record as the log takes it: its level, the id of its kind, the line, and a field
// TOLVANE_KEY for each key (the value as in the line, unquoted), where the ap_ids and the
// boards dropped are one field each (TOLVANE_AP_ID, TOLVANE_DROPPED), unescaped.
log_entry audit_entry(audit_event event, const cmd_options *opts, int confirm_mode,
                      const audit_identity &who, const audit_call *call,
                      const audit_outcome *outcome);

#endif
