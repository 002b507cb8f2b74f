// SPDX-License-Identifier: Apache-2.0
// The platform as this process loaded it: loaded at the first call, checked again under the
// lock for a change and saved from there; the one copy the three libraries share.
#ifndef TOLVANE_SIM_LOADED_STATE_H
#define TOLVANE_SIM_LOADED_STATE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_layer.h"
#include "records.h"

namespace sim {

class file_text;

// Loads the platform at the first call; 0, or STATUS_BROKEN_PLATFORM once it proved unusable.
int ensure_loaded();
// The loaded platform; only valid after ensure_loaded returned 0.
platform &loaded();

// The platform file's path with its links followed (the file that is read, locked and
// replaced), also before it is loaded; empty when no path can be found.
std::string platform_file_path();

// A change of the platform file: takes the lock and reads the file again inside it, where
// the records loaded stand when the bytes are those they were read from, and are read anew
// otherwise; status() is 0 when usable, else the status of the refusal, with its reason in
// *why. The lock is held until the change is saved, or the session ends.
class change_session {
  public:
    explicit change_session(std::string *why);
    ~change_session();
    change_session(const change_session &) = delete;
    change_session &operator=(const change_session &) = delete;
    int status() const { return status_; }
    platform &plat() { return loaded(); }
    // Writes the edits into the file and the records; 0 or a status with *why.
    int save(const std::vector<member_edit> &edits, std::string *why);

  private:
    int read_under_lock(std::string *why);
    int save_as_written(const std::vector<member_edit> &edits, std::string *why);
    int save_tree(const std::vector<member_edit> &edits, std::string *why);
    int not_written(size_t record, std::string *why);

    held_lock lock_;
    int status_ = 0;
    // The file as read under the lock: in text_, or in copy_ where that reading fails.
    std::unique_ptr<file_text> text_;
    std::string copy_;
    std::string_view bytes_;
};

// For the test hooks: forgets everything loaded, so that the next call loads again.
void forget_loaded();
// For the test hooks: loads the file at path in place of the one the environment names.
int load_platform_at(const char *path);

}  // namespace sim

#endif
