// SPDX-License-Identifier: Apache-2.0
// The platform as this process loaded it: where the file was found, whether it proved
// unusable, and its records; the demo written where the default file is missing.
#include "loaded_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "demo_platform.h"
#include "platform_file.h"
#include "sim_codes.h"

namespace sim {

namespace {

struct load_state {
    bool tried = false;
    bool broken = false;
    bool reported = false;
    bool is_default = false;
    std::string path;
    platform plat;
};

// Kept on the heap and never destroyed: exit handlers of the process may still call in.
load_state *g_load = nullptr;

load_state &the_load() {
    if (g_load == nullptr)
        g_load = new load_state;
    return *g_load;
}

// One line per process: the file is named with its first problem, then every call fails.
void report_broken(const std::string &problem) {
    load_state &s = the_load();
    s.broken = true;
    if (s.reported)
        return;
    s.reported = true;
    std::fprintf(stderr, "simulated platform: %s: %s\n",
                 s.path.empty() ? "(no platform file)" : s.path.c_str(), problem.c_str());
}

// Reads the file as a tree, the reader that judges it; false once it proved unusable.
bool read_as_tree(load_state &s) {
    std::string text, why;
    platform p;
    bool ok = false;
    try {
        ok = read_whole_file(s.path, &text, &why) && parse_platform(text, &p, &why);
    } catch (const std::bad_alloc &) {
        // A file too large for memory is as unusable as a broken one, and is said to be.
        why = "out of memory while loading";
    }
    if (!ok) {
        report_broken(why);
        return false;
    }
    s.plat = std::move(p);
    return true;
}

// A reading run takes the file straight into records. Whatever that way leaves alone (a
// problem of any kind, or a form such as a key given twice) is read again as a tree, which
// judges it and names the problem.
bool read_fast_or_as_tree(load_state &s) {
    platform p;
    if (read_records(s.path, &p)) {
        s.plat = std::move(p);
        return true;
    }
    return read_as_tree(s);
}

// Writes the text over the file when it loads again (ok), and takes its records as the
// platform's; else names the problem. 0 or ST_FAILED with *why.
int replace_with(load_state &s, const held_lock &lock, std::string_view text, bool ok,
                 const std::string &problem, platform *fresh, std::string *why) {
    if (!ok) {
        *why = s.path + ": the change would leave the file unusable: " + problem;
    } else if (!replace_file(s.path, lock, text, why)) {
        *why = s.path + ": " + *why;
        ok = false;
    }
    if (!ok) {
        // What was changed in memory was not saved: read the file again on the next change.
        read_as_tree(s);
        return ST_FAILED;
    }
    s.plat = std::move(*fresh);
    return 0;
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
        ok = replace_file(path, lock, demo_platform_at(std::time(nullptr)), why);
    return ok;
}

}  // namespace

int ensure_loaded() {
    load_state &s = the_load();
    if (s.tried)
        return s.broken ? STATUS_BROKEN_PLATFORM : 0;
    s.tried = true;
    std::string why;
    if (!find_platform_path(&s.path, &s.is_default, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    s.path = follow_links(s.path);
    struct stat st {};
    if (s.is_default && stat(s.path.c_str(), &st) != 0 && errno == ENOENT &&
        !create_demo(s.path, &why)) {
        report_broken(why);
        return STATUS_BROKEN_PLATFORM;
    }
    return read_fast_or_as_tree(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

platform &loaded() {
    return the_load().plat;
}

std::string platform_file_path() {
    load_state &s = the_load();
    if (s.tried)
        return s.path;
    std::string path, why;
    bool is_default = false;
    return find_platform_path(&path, &is_default, &why) ? follow_links(path) : "";
}

change_session::change_session(std::string *why) {
    status_ = ensure_loaded();
    if (status_ != 0)
        return;
    const std::string &path = the_load().path;
    // Checked before the lock, so that a run that may not change the file does not wait for
    // it, and again inside it, where the file is the one that will be replaced.
    status_ = check_replaceable(path, why);
    if (status_ != 0)
        return;
    lock_ = take_lock(path, &status_, why);
    if (!lock_.held()) {
        if (status_ == ST_TIMEOUT)
            *why = path + ": " + *why;
        return;
    }
    // Read again as the fast reader takes it, with the bytes kept for the change; a file it
    // leaves alone is judged by the tree reader.
    platform p;
    if (read_records(path, &p, &image_)) {
        the_load().plat = std::move(p);
    } else {
        image_ = file_image{};
        if (!read_as_tree(the_load())) {
            status_ = STATUS_BROKEN_PLATFORM;
            return;
        }
    }
    status_ = check_replaceable(path, why);
}

change_session::~change_session() = default;

int change_session::save(const std::vector<member_edit> &edits, std::string *why) {
    return image_.bytes.empty() ? save_tree(edits, why) : save_as_written(edits, why);
}

// The file as written, with only the changed values replaced and the added members put in.
// What will be written is read back by the fast reader before the file is replaced; where
// that reader would not take it, the tree reader judges it.
int change_session::save_as_written(const std::vector<member_edit> &edits, std::string *why) {
    load_state &s = the_load();
    std::vector<splice> pieces;
    if (!plan_splices(image_, edits, &pieces)) {
        // Not as the reading found it: changed through the tree of the same bytes instead.
        std::string problem;
        platform tree;
        if (!parse_platform(image_.bytes, &tree, &problem)) {
            *why = s.path + ": " + problem;
            return ST_FAILED;
        }
        s.plat = std::move(tree);
        return save_tree(edits, why);
    }
    const std::string text = apply_splices(image_.bytes, pieces);
    image_ = file_image{};  // the old bytes are not needed again
    platform fresh;
    std::string problem;
    bool ok = read_records_in(text, &fresh);
    if (!ok) {
        fresh = platform{};
        ok = parse_platform(text, &fresh, &problem);
    }
    return replace_with(s, lock_, text, ok, problem, &fresh, why);
}

int change_session::save_tree(const std::vector<member_edit> &edits, std::string *why) {
    load_state &s = the_load();
    edit_tree(&s.plat.doc, edits);
    std::string text = s.plat.doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // The records are rebuilt from what will be written, so that derived values (the domain
    // of a board's components) follow the change; a text that would not load again is
    // never written, so no change can leave the file unusable.
    platform fresh;
    std::string problem;
    bool ok = parse_platform(text, &fresh, &problem);
    return replace_with(s, lock_, text, ok, problem, &fresh, why);
}

void forget_loaded() {
    delete g_load;
    g_load = nullptr;
}

int load_platform_at(const char *path) {
    load_state &s = the_load();
    s.tried = true;
    s.path = path != nullptr ? path : "";
    if (s.path.empty()) {
        report_broken("no platform file named");
        return STATUS_BROKEN_PLATFORM;
    }
    s.path = follow_links(s.path);
    return read_fast_or_as_tree(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

}  // namespace sim
