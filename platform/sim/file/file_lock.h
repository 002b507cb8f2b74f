// SPDX-License-Identifier: Apache-2.0
// The lock beside the platform file that serialises changes.
#ifndef TOLVANE_SIM_FILE_LOCK_H
#define TOLVANE_SIM_FILE_LOCK_H

#include <string>
#include <utility>

namespace sim {

// The lock held, released when it goes out of scope: on the lock file beside the file and,
// where only those who may write the file can read its folder, on the folder too. A lock
// file can be removed while it is held, and another run then locks the one made in its
// place; the folder cannot, so two changes never run at once even then. Elsewhere the loss
// is found before the rename (lock_still_held).
class held_lock {
  public:
    held_lock() = default;
    held_lock(int file, int folder) : file_(file), folder_(folder) {}
    ~held_lock();
    // Swapped: the lock this one held goes with the other one's end.
    held_lock &operator=(held_lock &&other) noexcept {
        std::swap(file_, other.file_);
        std::swap(folder_, other.folder_);
        return *this;
    }
    bool held() const { return file_ >= 0; }
    int file() const { return file_; }  // the open lock file, -1 when none is held
    bool folder_locked() const { return folder_ >= 0; }

  private:
    int file_ = -1;
    int folder_ = -1;
};

// Takes the lock of the file at path (path + ".lock", then maybe its folder), waiting in the
// order asked for a fixed time at most, and makes sure the path still names the lock file
// held; on failure none is held, with *status and *why. Stale temporary files are removed.
held_lock take_lock(const std::string &path, int *status, std::string *why);
// Whether the lock still guards the file: the folder is locked, or the lock's path still names
// the lock file held; false with *why.
bool lock_still_held(const held_lock &lock, const std::string &path, std::string *why);

}  // namespace sim

#endif
