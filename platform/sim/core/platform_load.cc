// SPDX-License-Identifier: Apache-2.0
// The platform as this process loaded it: where the file was found, whether it proved
// unusable, its records and the text they were read from; the demo written where the
// default file is missing.
#include "platform_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "demo_platform.h"
#include "file_lock.h"
#include "file_path.h"
#include "file_replace.h"
#include "sim_codes.h"
#include "sim_text.h"

namespace sim {

namespace {

struct load_state {
    bool tried = false;
    bool broken = false;
    bool reported = false;
    bool is_default = false;
    platform plat;
    loaded_text file;
};

// Kept on the heap and never destroyed: exit handlers of the process may still call in.
load_state *g_load = nullptr;

load_state &the_load() {
    if (g_load == nullptr)
        g_load = new load_state;
    return *g_load;
}

bool read_platform_file(load_state &s) {
    padded_text text;
    std::string why;
    if (!read_whole_file(s.file.path, &text, &why)) {
        report_broken(why);
        return false;
    }
    return take_text(std::move(text));
}

// Writes the demo platform where the default file is missing; under the lock, so that
// two first uses at once do not write it twice.
bool create_demo(const std::string &path, std::string *why) {
    if (!make_folders(folder_of(path), why))
        return false;
    int status = 0;
    held_lock lock = take_lock(path, &status, why);
    if (!lock.held())
        return false;
    bool ok = true;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        ok = replace_file(path, lock, {demo_platform_at(std::time(nullptr))}, why);
    return ok;
}

}  // namespace

void report_broken(const std::string &problem) {
    load_state &s = the_load();
    s.broken = true;
    if (s.reported)
        return;
    s.reported = true;
    const std::string &path = s.file.path;
    report_line({path.empty() ? "(no platform file)" : path, problem});
}

bool take_text(padded_text &&text) {
    load_state &s = the_load();
    platform p;
    std::vector<record_span> places;
    std::string why;
    if (read_platform_sharing(text, &p, &places, &why) != reading::taken) {
        report_broken(why);
        return false;
    }
    s.plat = std::move(p);
    s.file.text = std::move(text);
    s.file.places = std::move(places);
    return true;
}

int ensure_loaded() {
    load_state &s = the_load();
    if (s.tried)
        return s.broken ? STATUS_BROKEN_PLATFORM : 0;
    s.tried = true;
    std::string why;
    if (!find_platform_path(&s.file.path, &s.is_default, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    s.file.path = follow_links(s.file.path);
    struct stat st {};
    if (s.is_default && stat(s.file.path.c_str(), &st) != 0 && errno == ENOENT &&
        !create_demo(s.file.path, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    return read_platform_file(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

platform &loaded() {
    return the_load().plat;
}

loaded_text &loaded_file() {
    return the_load().file;
}

std::string platform_file_path() {
    load_state &s = the_load();
    if (s.tried)
        return s.file.path;
    std::string path, why;
    bool is_default = false;
    return find_platform_path(&path, &is_default, &why) ? follow_links(path) : "";
}

void forget_loaded() {
    delete g_load;
    g_load = nullptr;
}

int load_platform_at(const char *path) {
    load_state &s = the_load();
    s.tried = true;
    s.file.path = path != nullptr ? path : "";
    if (s.file.path.empty()) {
        report_broken("no platform file named");
        return STATUS_BROKEN_PLATFORM;
    }
    s.file.path = follow_links(s.file.path);
    return read_platform_file(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

}  // namespace sim
