// SPDX-License-Identifier: Apache-2.0
// Log client: takes a record to the system log, in the journal's native protocol where the
// journal's socket takes datagrams, else as syslog(3) sends it to /dev/log (facility
// authpriv, identity tolvane). It never blocks the run: a full queue is waited for 100 ms
// at most in all, and bytes made ready beforehand can be sent from a signal handler.
#ifndef TOLVANE_LOG_CLIENT_H
#define TOLVANE_LOG_CLIENT_H

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

inline constexpr const char *JOURNAL_SOCKET = "/run/systemd/journal/socket";
inline constexpr const char *SYSLOG_SOCKET = "/dev/log";
// How long one run waits in all for a log whose queue is full.
inline constexpr long LOG_WAIT_BUDGET_MS = 100;
// The identity and facility of every record, whatever name the binary was started under.
inline constexpr const char *LOG_IDENTITY = "tolvane";
inline constexpr int LOG_FACILITY_AUTHPRIV = 10;

// A field of a journal entry besides those of the protocol; the value may hold any byte.
struct log_field {
    std::string name;
    std::string value;
};

// One record as the log takes it.
struct log_entry {
    int level = 0;                  // syslog level: LOG_NOTICE, LOG_WARNING, LOG_ERR
    const char *message_id = "";    // 32 hex digits, one for each kind of record
    std::string message;            // the line, as syslog shows it
    std::vector<log_field> fields;  // the record's own fields, for the journal
};

enum class log_destination { none, journal, syslog };

// Connects to the journal where a socket at journal_path takes datagrams, else to the one
// at syslog_path, else to none (a run then loses its records without a word). budget_ms is
// what the sends after it may wait in all for a full queue.
log_destination log_connect(const char *journal_path, const char *syslog_path, long budget_ms);
log_destination log_connected();

// The bytes of an entry for the log connected to, a syslog header with the time of now;
// empty without a log.
std::string log_bytes(const log_entry &entry);

// "<PRI>Mmm dd hh:mm:ss tolvane[PID]: message", the month in English whatever the locale.
std::string syslog_datagram(const log_entry &entry, std::time_t now, long pid);
// MESSAGE, PRIORITY, SYSLOG_FACILITY, SYSLOG_IDENTIFIER, MESSAGE_ID, then the entry's
// fields: NAME=value lines, or the length form where a value holds a line end.
std::string journal_datagram(const log_entry &entry);

// Sends bytes made by log_bytes. 0 when they went, or where no log listens; else the errno
// of a log that could not take them (EAGAIN: its queue stayed full while the budget
// lasted). Makes only calls that are safe in a signal handler, and keeps errno.
int log_send(const char *bytes, std::size_t size);

#endif
