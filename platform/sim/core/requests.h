// SPDX-License-Identifier: Apache-2.0
// What the entry points of the three libraries share: the C boundary, names, details, faults,
// callbacks (traced), and a change as plan, ask, lock, re-plan, save.
#ifndef TOLVANE_SIM_REQUESTS_H
#define TOLVANE_SIM_REQUESTS_H

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "rconfig.h"
#include "records.h"
#include "sim_codes.h"

namespace sim {

// Runs an entry point's body; nothing thrown crosses the C boundary.
template <typename F>
int guarded(F &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ST_NO_MEMORY;
    } catch (...) {
        return ST_FAILED;
    }
}

// Names of a vector handed in, null entries skipped.
std::vector<std::string_view> names_of(int count, char *const *v);
// Stores a malloc'ed detail text when errstring can take one.
void set_detail(char **errstring, std::string_view text);
// The detail of an operand that names no record of the domain: whose the record it names is,
// or how a board of no domain joins this one; the operand alone when no record answers.
std::string not_in_domain(const platform &p, std::string_view operand);
std::string unknown_domain(int domain);
// The status of a request whose ap_id vector is empty or holds a null entry, with its detail.
int bad_names(char **errstring);

// The board a record is or belongs to (BOARD::name), when its power is off; else null.
inline const ap_rec *powered_off_board(const platform &p, const ap_rec &r) {
    const ap_rec *b = r.is_board ? &r : r.dynamic ? find_board(p, r.base) : nullptr;
    return b != nullptr && !b->power_on ? b : nullptr;
}

// Asks through the confirm callback; no routine counts as no.
bool ask(confirm_callback *confirm, const std::string &question);
void say(message_callback *message, const std::string &text);

// Loads the platform and applies the call's first fault for the names: its messages sent, its
// status (and detail) returned; with talk, those of a fault that only talks handed back.
int start_request(outside_call call, const std::vector<std::string_view> &names,
                  message_callback *message, char **errstring,
                  std::vector<std::string> *talk = nullptr);
// The same, then the domain must be one of the platform's (else ST_UNREACHABLE).
int start_domain_request(outside_call call, int domain, const std::vector<std::string_view> &names,
                         message_callback *message, char **errstring,
                         std::vector<std::string> *talk = nullptr);

// What a change writes: the records it changes, in order, and their members' new values.
struct change_set {
    std::vector<size_t> records;
    std::vector<member_edit> edits;
};

// The question a request asks before it changes anything, for the names it acts on.
using question_routine = std::string(const char *names);

// A request that changes the platform file. plan checks every name and fills the change set,
// or returns a status with *detail; it runs as loaded and again under the lock.
struct change_request {
    int domain;
    int command;  // the state command, or the hardware function
    int flags;
    const std::vector<std::string_view> *names;
    question_routine *question;  // null: asks nothing
    // The messages of the fault that talks about it, sent once it goes ahead; may be null.
    const std::vector<std::string> *talk;
    int (*plan)(const change_request &req, const platform &p, change_set *out, std::string *detail);
    // After the change is saved, still under the lock; may be null.
    void (*saved)(const change_request &req, const change_set &done, message_callback *message);
};

// Plans, asks, locks, plans again and saves; 0, or a status with the detail in errstring.
int run_change(const change_request &req, confirm_callback *confirm, message_callback *message,
               char **errstring);

}  // namespace sim

#endif
