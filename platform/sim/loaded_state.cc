// SPDX-License-Identifier: Apache-2.0
// The platform as this process loaded it: where the file was found, whether it proved
// unusable, and its records; the demo written where the default file is missing.
#include "loaded_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "demo_platform.h"
#include "file_layer.h"
#include "file_text.h"
#include "sim_codes.h"
#include "sim_text.h"
#include "splice.h"

namespace sim {

namespace {

// A file as written in parts: the old bytes, views of the reading under the lock that they
// were taken from, and the changed records' new bytes.
struct written_file {
    std::unique_ptr<file_text> read;
    std::vector<record_change> changes;
    std::vector<std::string_view> parts;
};

struct load_state {
    bool tried = false;
    bool broken = false;
    bool reported = false;
    bool is_default = false;
    std::string path;
    platform plat;
    // Whether the fast reader took the file (else the tree reader did, and plat.doc holds
    // it), where its records lie and the digest of the bytes the records were read from.
    bool fast = false;
    file_places places;
    // The file as this process last wrote it, where the digest of its bytes is yet to be
    // taken: most runs write once and read no more, so the digest waits for a reading that
    // compares with it.
    std::unique_ptr<written_file> written;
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

// The records of a reading become the platform's; places are empty for the tree reader's.
void take_records(load_state &s, platform &&p, file_places &&places, bool fast) {
    s.plat = std::move(p);
    s.places = std::move(places);
    s.fast = fast;
    s.written.reset();
}

// The digest of the bytes the records stand for, taken now where it waited for the file as
// written; its memory is given up.
const file_digest &records_digest(load_state &s) {
    if (s.written != nullptr) {
        s.places.digest = digest_of(s.written->parts);
        s.written.reset();
    }
    return s.places.digest;
}

// Takes the bytes of the file as a tree, the reader that judges every file; false once the
// file proved unusable.
bool take_tree(load_state &s, std::string_view text) {
    platform p;
    std::string why;
    bool ok = false;
    try {
        ok = parse_platform(text, &p, &why);
    } catch (const std::bad_alloc &) {
        // A file too large for memory is as unusable as a broken one, and is said to be.
        why = "out of memory while loading";
    }
    if (!ok) {
        report_broken(why);
        return false;
    }
    take_records(s, std::move(p), {{}, digest_of(text)}, false);
    return true;
}

// Takes the bytes of the file into records: straight where the fast reader takes them, else
// as a tree.
bool take_bytes(load_state &s, std::string_view text) {
    platform p;
    file_places places;
    if (!read_records_in(text, &p, &places))
        return take_tree(s, text);
    take_records(s, std::move(p), std::move(places), true);
    return true;
}

// A reading run takes the file straight into records. Whatever that way leaves alone (a
// problem of any kind, or a form such as a code point's escape) is read whole and judged.
bool read_platform(load_state &s) {
    platform p;
    file_places places;
    if (read_records(s.path, &p, &places)) {
        take_records(s, std::move(p), std::move(places), true);
        return true;
    }
    std::string text, why;
    if (!read_whole_file(s.path, &text, &why)) {
        report_broken(why);
        return false;
    }
    return take_tree(s, text);
}

// The records' places in the file written: each record after a changed one moved by what
// the changed ones grew.
void move_places(file_places *places, const std::vector<record_change> &changes) {
    std::vector<record_span> &records = places->records;
    long long moved = 0;
    size_t next = 0;
    for (size_t i = 0; i < records.size(); i++) {
        record_span &r = records[i];
        const size_t size = r.end - r.begin;
        r.begin = static_cast<size_t>(static_cast<long long>(r.begin) + moved);
        r.end = r.begin + size;
        if (next < changes.size() && changes[next].record == i) {
            r.end = r.begin + changes[next].bytes.size();
            moved +=
                static_cast<long long>(changes[next].bytes.size()) - static_cast<long long>(size);
            next++;
        }
    }
}

// Whether a changed record's new bytes read as the record the change means.
bool reads_as_meant(const platform &p, const record_change &c) {
    ap_rec fresh;
    text_store texts;
    if (!scan_record(c.bytes, c.record, &fresh, &texts, nullptr))
        return false;
    const ap_rec &meant = p.aps[c.record];
    if (fresh.dynamic) {
        // A component's domain is that of its board, whatever its own bytes say.
        fresh.has_domain = meant.has_domain;
        fresh.domain = meant.domain;
    }
    return fresh == meant;
}

// The first attachment point that two readings do not give alike.
size_t first_unlike(const platform &a, const platform &b) {
    size_t i = 0;
    while (i < a.aps.size() && i < b.aps.size() && a.aps[i] == b.aps[i])
        i++;
    return i;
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
    return read_platform(s) ? 0 : STATUS_BROKEN_PLATFORM;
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
    status_ = read_under_lock(why);
    if (status_ == 0)
        status_ = check_replaceable(path, why);
}

change_session::~change_session() = default;

// The file as it is now: when its bytes are those the records were read from (or last
// written), the records stand; otherwise another run changed it, and it is read anew.
int change_session::read_under_lock(std::string *why) {
    load_state &s = the_load();
    // Before the new reading, so that the file as written is not kept beside it.
    const file_digest want = records_digest(s);
    auto text = std::make_unique<file_text>();
    file_digest digest;
    if (text->open(s.path) && text->read_all()) {
        bytes_ = text->all();
        digest = text->digest();
        text_ = std::move(text);
    } else {
        // Read the plain way, which names what fails (an empty file is read so too).
        if (!read_whole_file(s.path, &copy_, why)) {
            *why = s.path + ": " + *why;
            return ST_FAILED;
        }
        bytes_ = copy_;
        digest = digest_of(copy_);
    }
    if (digest == want)
        return 0;
    return take_bytes(s, bytes_) ? 0 : STATUS_BROKEN_PLATFORM;
}

int change_session::save(const std::vector<member_edit> &edits, std::string *why) {
    int st = the_load().fast ? save_as_written(edits, why) : save_tree(edits, why);
    // Held from the reading under the lock to the rename and the folder's flush, no longer.
    lock_ = held_lock{};
    return st;
}

// Nothing is written where a record would not be written as the change means it; the records
// are read again from the file, which is unchanged.
int change_session::not_written(size_t record, std::string *why) {
    load_state &s = the_load();
    const std::string id = record < s.plat.aps.size() ? s.plat.aps[record].ap_id : "";
    // TRANSLATORS: the platform file, the record's position, then its ap_id.
    *why = text_f(tr("%s: attachment_points[%zu] (%s) would not be written as the change means "
                     "it, so nothing was changed"),
                  s.path.c_str(), record, id.c_str());
    take_bytes(s, bytes_);
    return ST_FAILED;
}

// The file as written, with only the changed values replaced and the added members put in.
// Each changed record's new bytes are read back and must give the record the change means;
// the bytes between them are those read under the lock.
int change_session::save_as_written(const std::vector<member_edit> &edits, std::string *why) {
    load_state &s = the_load();
    const file_image image{bytes_, &s.places.records};
    std::vector<splice> pieces;
    size_t bad = 0;
    if (!plan_splices(image, edits, &pieces, &bad))
        return not_written(bad, why);
    std::vector<record_change> changes = changed_records(image, pieces);
    apply_edits(&s.plat, edits);
    for (const record_change &c : changes) {
        if (!reads_as_meant(s.plat, c))
            return not_written(c.record, why);
    }
    std::vector<std::string_view> parts = file_parts(image, changes);
    // The parts hold every old byte outside the changed records once: their sizes tell.
    size_t want = bytes_.size(), have = 0;
    for (const record_change &c : changes) {
        const record_span &r = s.places.records[c.record];
        want = want - (r.end - r.begin) + c.bytes.size();
    }
    for (std::string_view part : parts)
        have += part.size();
    if (changes.empty() || have != want)
        return not_written(changes.empty() ? 0 : changes.front().record, why);
    if (!replace_file(s.path, lock_, parts, why)) {
        *why = s.path + ": " + *why;
        take_bytes(s, bytes_);
        return ST_FAILED;
    }
    move_places(&s.places, changes);
    if (text_ == nullptr) {
        s.places.digest = digest_of(parts);
        return 0;
    }
    // The parts are views of the reading and of the changed records, which move here whole,
    // their bytes staying where they are.
    s.written = std::make_unique<written_file>(
        written_file{std::move(text_), std::move(changes), std::move(parts)});
    return 0;
}

// A file only the tree reader takes is written whole from its tree, and read back: every
// record must be the one the change means.
int change_session::save_tree(const std::vector<member_edit> &edits, std::string *why) {
    load_state &s = the_load();
    apply_edits(&s.plat, edits);
    edit_tree(&s.plat.doc, edits);
    const std::string text = s.plat.doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    platform fresh;
    std::string problem;
    if (!parse_platform(text, &fresh, &problem)) {
        // TRANSLATORS: the platform file, then what is wrong with the changed file.
        *why = text_f(tr("%s: the change would leave the file unusable: %s"), s.path.c_str(),
                      problem.c_str());
        take_bytes(s, bytes_);
        return ST_FAILED;
    }
    if (fresh.aps != s.plat.aps || fresh.domains != s.plat.domains ||
        fresh.faults != s.plat.faults) {
        return not_written(first_unlike(fresh, s.plat), why);
    }
    if (!replace_file(s.path, lock_, {text}, why)) {
        *why = s.path + ": " + *why;
        take_bytes(s, bytes_);
        return ST_FAILED;
    }
    s.plat = std::move(fresh);
    s.places = {{}, digest_of(text)};
    return 0;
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
    return read_platform(s) ? 0 : STATUS_BROKEN_PLATFORM;
}

}  // namespace sim
