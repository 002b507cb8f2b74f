// SPDX-License-Identifier: Apache-2.0
// The temporary file beside the platform file and the atomic replace.
#ifndef TOLVANE_SIM_FILE_REPLACE_H
#define TOLVANE_SIM_FILE_REPLACE_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_lock.h"

namespace sim {

// Replaces the file by the parts in order (temporary file beside it, flushed, renamed over
// it, folder flushed), keeping its owner, group and mode, the lock checked right before the
// rename; false with *why.
// With ready, the temporary file is put in place only if ready(), asked once it is written
// and flushed, says yes; if not, it is removed, and *why is left to the caller.
bool replace_file(const std::string &path, const held_lock &lock,
                  const std::vector<std::string_view> &parts, std::string *why,
                  const std::function<bool()> &ready = {});
// Removes the temporary files that ended writers left beside the file; only under the lock.
void remove_stale_temps(const std::string &path);

}  // namespace sim

#endif
