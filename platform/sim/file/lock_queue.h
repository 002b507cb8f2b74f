// SPDX-License-Identifier: Apache-2.0
// The wait for the platform file's lock: the queue in the lock file, in which changes get
// the lock in the order they asked, and the blocking waits with a time limit.
#ifndef TOLVANE_SIM_LOCK_QUEUE_H
#define TOLVANE_SIM_LOCK_QUEUE_H

#include <string>

namespace sim {

// One wait, over every lock file tried and the folder: its limit counts from the first try,
// and at a terminal a long one is announced once.
struct lock_wait {
    std::string path;  // the platform file
    long limit = 0;    // milliseconds
    long notice = 0;
    long start = 0;
    bool terminal = false;
    bool announced = false;
};

lock_wait start_lock_wait(const std::string &path);

enum class queued { held, replaced, failed };

// Queues for the lock of the lock file open as fd (named lock) and waits for its turn: held,
// with this process's id written in the file; replaced when the name no longer leads to the
// file opened; else failed with *status and *why. fd stays the caller's to close.
queued queue_for_lock(int fd, const std::string &lock, lock_wait *w, int *status, std::string *why);

// Waits for the lock of the open folder dir within what is left of the wait; false with
// *status and *why.
bool wait_for_folder(int folder, const std::string &dir, lock_wait *w, int *status,
                     std::string *why);

// Let the lock of a lock file or a folder go and close it. The lock goes first: a waiter
// woken by the close then finds it free (at a process's death the close comes first).
void let_go_lock_file(int fd);
void let_go_folder(int folder);

}  // namespace sim

#endif
