// SPDX-License-Identifier: Apache-2.0
// Audit signals: the handlers of the signals that end a run (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM), which send the bytes made ready for them and then end the run by the signal's
// default action. The bytes are swapped in with the signals blocked, so that a handler only
// ever sends what is whole.
#ifndef TOLVANE_AUDIT_SIGNAL_H
#define TOLVANE_AUDIT_SIGNAL_H

#include <signal.h>

#include <array>
#include <string>

inline constexpr int AUDIT_SIGNAL_COUNT = 4;
// The signals, in the order of the result records made for them.
extern const std::array<int, AUDIT_SIGNAL_COUNT> audit_signals;

// What a signal sends: the record still held back (or nothing), then the result record made
// for that signal; and the line that says, once, that a log could not take a record.
struct signal_records {
    std::string held;
    std::array<std::string, AUDIT_SIGNAL_COUNT> results;
};

// Takes the signals that are not ignored; from then on set_signal_records gives what they
// send.
void install_signal_records(std::string failure_line);
void set_signal_records(signal_records records);
// The run's own result record is being sent: no handler sends one after it, and the
// signals get their former actions back (the caller holds them blocked).
void finish_signal_records();

// Whether the line that a log could not take a record was said; the first to say it marks
// it.
bool log_failure_said();
void mark_log_failure_said();

// Holds the signals back while a record is sent or the bytes are swapped, so that a handler
// never sends its result before a record that was on its way.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

  private:
    sigset_t saved_;
};

#endif
