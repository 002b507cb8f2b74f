// SPDX-License-Identifier: Apache-2.0
// The platform file as a file, knowing nothing of its format: where it lives, reading it
// whole, the lock that serialises changes, and replacing it through a temporary file.
#ifndef TOLVANE_SIM_FILE_LAYER_H
#define TOLVANE_SIM_FILE_LAYER_H

#include <string>
#include <string_view>
#include <vector>

#include "padded_text.h"

namespace sim {

// --- file_path.cc: where the file lives ---

// The path the environment names (TOLVANE_PLATFORM), else the default one below
// XDG_STATE_HOME or HOME (*is_default); false with *why when none can be found.
bool find_platform_path(std::string *path, bool *is_default, std::string *why);
// The file a path names once the symbolic links of its last component are followed.
std::string follow_links(const std::string &path);
std::string folder_of(const std::string &path);
std::string name_of(const std::string &path);
// Creates the folder and those above it that are missing (mode 0700).
bool make_folders(const std::string &dir, std::string *why);
// Reads a regular file whole, without blocking; false with *why.
bool read_whole_file(const std::string &path, padded_text *text, std::string *why);
// Whether the regular file holds exactly these bytes; false also where it cannot be read.
bool holds_bytes(const std::string &path, std::string_view bytes);
// Whether this run may replace the file: 0, or a status with *why.
int check_replaceable(const std::string &path, std::string *why);

// --- file_lock.cc: the lock beside the file (lock_queue.cc waits for it) ---

// The lock held, released when it goes out of scope: on the lock file beside the file and,
// where only those who may write the file can read its folder, on the folder too. A lock
// file can be removed while it is held, and another run then locks the one made in its
// place; the folder cannot, so two changes never run at once even then. Elsewhere the loss
// is found before the rename (lock_still_held).
class held_lock {
  public:
    held_lock() = default;
    held_lock(int file, int folder) : file_(file), folder_(folder) {}
    ~held_lock() { release(); }
    held_lock(held_lock &&other) noexcept;
    held_lock &operator=(held_lock &&other) noexcept;
    held_lock(const held_lock &) = delete;
    held_lock &operator=(const held_lock &) = delete;
    bool held() const { return file_ >= 0; }
    // The open lock file, -1 when none is held.
    int file() const { return file_; }
    bool folder_locked() const { return folder_ >= 0; }

  private:
    void release();
    int file_ = -1;
    int folder_ = -1;  // -1 where the folder is not locked
};

// Takes the exclusive lock of the file at path (path + ".lock", then maybe its folder),
// waiting in the order asked for a fixed time at most, and makes sure the path still names
// the lock file held; none is held on failure, with *status and *why. Only those who may
// write the file can hold it. Stale temporary files are removed under it.
held_lock take_lock(const std::string &path, int *status, std::string *why);
// Whether the lock still guards the file at path: the folder is locked, or the lock's path
// names the lock file held, which still has a name; false with *why naming the lock.
bool lock_still_held(const held_lock &lock, const std::string &path, std::string *why);

// --- file_replace.cc: the temporary file and the atomic replace ---

// Replaces the file by a complete new one, the parts in order (temporary file beside it,
// flushed, renamed over it, folder flushed), keeping the old one's owner, group and mode;
// false with *why. The lock is checked to still guard the file right before the rename.
bool replace_file(const std::string &path, const held_lock &lock,
                  const std::vector<std::string_view> &parts, std::string *why);
// Removes the temporary files that writers no longer running left beside the file; only
// under the lock.
void remove_stale_temps(const std::string &path);

// --- test_stall.cc: the hooks of the write-back and the lock ---
// The file is compiled once into each build of the platform, with TOLVANE_SIM_TEST_HOOKS
// in the test build only, so that every other source is the same in both.

// Test builds only: stops the process (SIGSTOP) the first time it reaches a point of the
// write-back that TOLVANE_SIM_TEST_STALL names; elsewhere it does nothing.
void stall_point(const char *point);
// Test builds only: the wait for the lock that TOLVANE_SIM_TEST_LOCK_WAIT sets, in
// milliseconds; 0 when none is set, and always elsewhere.
long test_lock_wait_ms();
// Test builds only: whether TOLVANE_SIM_TEST_DROP_EDIT asks the writer to drop a piece of
// a change, so that a test sees the check of the new text refuse it; false elsewhere.
bool test_drops_an_edit();

}  // namespace sim

#endif
