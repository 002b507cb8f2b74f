// SPDX-License-Identifier: Apache-2.0
// The platform file as a file: where it lives, reading it whole, whether it may be replaced.
#ifndef TOLVANE_SIM_FILE_PATH_H
#define TOLVANE_SIM_FILE_PATH_H

#include <string>
#include <string_view>

#include "padded_text.h"

namespace sim {

// TOLVANE_PLATFORM, else the default below XDG_STATE_HOME or HOME (*is_default); false with
// *why when none can be found.
bool find_platform_path(std::string *path, bool *is_default, std::string *why);
// The file a path names once the symbolic links of its last component are followed.
std::string follow_links(const std::string &path);
// Where the symbolic link at path leads (a relative target below its folder); empty if unread.
std::string link_target(const std::string &path);
std::string folder_of(const std::string &path);
std::string name_of(const std::string &path);
// Creates the folder and those above it that are missing (mode 0700).
bool make_folders(const std::string &dir, std::string *why);
// Reads a regular file whole, without blocking; false with *why.
bool read_whole_file(const std::string &path, padded_text *text, std::string *why);
// Whether the regular file holds exactly these bytes (false where it cannot be read).
bool holds_bytes(const std::string &path, std::string_view bytes);
// Whether this run may replace the file: 0, or a status with *why.
int check_replaceable(const std::string &path, std::string *why);

}  // namespace sim

#endif
