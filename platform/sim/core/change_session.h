// SPDX-License-Identifier: Apache-2.0
// A change of the platform file: the lock, the reading under it, the edits written into
// the file as it is written, the new text checked whole, and the replace.
#ifndef TOLVANE_SIM_CHANGE_SESSION_H
#define TOLVANE_SIM_CHANGE_SESSION_H

#include <string>
#include <vector>

#include "file_lock.h"
#include "platform_load.h"
#include "records.h"

namespace sim {

// Takes the lock and reads the file again inside it: the records loaded stand where the
// bytes are those they were read from, and are read anew otherwise; status() is 0 when
// usable, else the status of the refusal, with its reason in *why. The lock is held until
// the change is saved, or the session ends.
class change_session {
  public:
    explicit change_session(std::string *why);
    change_session(const change_session &) = delete;
    change_session &operator=(const change_session &) = delete;
    int status() const { return status_; }
    platform &plat() { return loaded(); }
    // Writes the edits into the file and the records; 0 or a status with *why.
    int save(const std::vector<member_edit> &edits, std::string *why);

  private:
    int read_under_lock(std::string *why);
    int write(const std::vector<member_edit> &edits, std::string *why);

    held_lock lock_;
    int status_ = 0;
};

}  // namespace sim

#endif
