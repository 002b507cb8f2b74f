// SPDX-License-Identifier: Apache-2.0
// The platform as this process loaded it: loaded at the first call, and the one copy the
// three libraries share; the text its records were read from stays with it.
#ifndef TOLVANE_SIM_PLATFORM_LOAD_H
#define TOLVANE_SIM_PLATFORM_LOAD_H

#include <string>
#include <vector>

#include "padded_text.h"
#include "record_reader.h"
#include "records.h"

namespace sim {

// Loads the platform at the first call; 0, or STATUS_BROKEN_PLATFORM once it proved unusable.
int ensure_loaded();
// The loaded platform; only valid after ensure_loaded returned 0.
platform &loaded();

// The platform file's path with its links followed (the file that is read, locked and
// replaced), also before it is loaded; empty when no path can be found.
std::string platform_file_path();

// What a change needs of the load: the path, and the bytes the records stand for (those
// read, or those last written) with where each attachment point's record lies in them.
struct loaded_text {
    std::string path;
    padded_text text;
    std::vector<record_span> places;
};
loaded_text &loaded_file();
// Takes a text read from the file into the records, in place of those loaded; false, with
// the file reported unusable, when it is not.
bool take_text(padded_text &&text);
// Says once per process that the file is unusable, naming it and the problem.
void report_broken(const std::string &problem);

// For the test hooks: forgets everything loaded, so that the next call loads again.
void forget_loaded();
// For the test hooks: loads the file at path in place of the one the environment names.
int load_platform_at(const char *path);

}  // namespace sim

#endif
