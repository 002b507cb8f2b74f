// SPDX-License-Identifier: Apache-2.0
// A change of the platform file under its lock. The new text is the old one but for the
// values the change sets and the members it adds, and it replaces the file only once it
// reads, whole, as the records the change means.
#include "change_session.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "file_path.h"
#include "file_replace.h"
#include "record_reader.h"
#include "sim_codes.h"
#include "sim_text.h"
#include "splice.h"
#include "test_stall.h"

namespace sim {

namespace {

// The new text in one padded piece, as the reader takes it.
padded_text joined(const std::vector<std::string_view> &parts) {
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    padded_text out;
    out.resize(size);
    size_t at = 0;
    for (std::string_view p : parts) {
        if (!p.empty())
            std::memcpy(out.data() + at, p.data(), p.size());
        at += p.size();
    }
    return out;
}

// Whether the text as written reads as the records meant: every attachment point, domain
// and fault; false with the first difference, or the problem, in *problem.
bool reads_as_meant(const padded_text &text, const platform &meant,
                    std::vector<record_span> *places, std::string *problem) {
    platform fresh;
    if (read_platform(text, &fresh, places, problem, &meant) != reading::taken)
        return false;
    if (fresh.domains != meant.domains) {
        *problem = "domains";
        return false;
    }
    if (fresh.faults != meant.faults) {
        *problem = "faults";
        return false;
    }
    return true;
}

// Work done beside the caller, with every signal blocked, so that signals stay the caller's;
// where no thread can be had, done at once.
class side_work {
  public:
    explicit side_work(const std::function<void()> &work) {
        sigset_t all, was;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &was);
        try {
            thread_ = std::thread(work);
        } catch (const std::exception &) {
            pthread_sigmask(SIG_SETMASK, &was, nullptr);
            work();
            return;
        }
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }
    side_work(const side_work &) = delete;
    side_work &operator=(const side_work &) = delete;
    ~side_work() { wait(); }
    void wait() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

}  // namespace

change_session::change_session(std::string *why) {
    status_ = ensure_loaded();
    if (status_ != 0)
        return;
    const std::string &path = loaded_file().path;
    // Checked before the lock, so that a run that may not change the file does not wait for
    // it, and again inside it, where the file is the one that will be replaced.
    status_ = check_replaceable(path, why);
    if (status_ != 0)
        return;
    lock_ = take_lock(path, &status_, why);
    if (!lock_.held())
        return;
    status_ = read_under_lock(why);
    if (status_ == 0)
        status_ = check_replaceable(path, why);
}

// The file as it is now: when its bytes are those the records were read from (or last
// written), the records stand; otherwise another run changed it, and it is read anew.
int change_session::read_under_lock(std::string *why) {
    loaded_text &file = loaded_file();
    if (holds_bytes(file.path, file.text.view()))
        return 0;
    padded_text now;
    if (!read_whole_file(file.path, &now, why)) {
        *why = file.path + ": " + *why;
        return ST_FAILED;
    }
    return take_text(std::move(now)) ? 0 : STATUS_BROKEN_PLATFORM;
}

int change_session::save(const std::vector<member_edit> &edits, std::string *why) {
    const int st = write(edits, why);
    if (st != 0) {
        // The records took the edits; those of the file, which stayed as it was, come back.
        padded_text old;
        std::string ignored;
        if (read_whole_file(loaded_file().path, &old, &ignored))
            take_text(std::move(old));
    }
    // Held from the reading under the lock to the rename and the folder's flush, no longer.
    lock_ = held_lock{};
    return st;
}

int change_session::write(const std::vector<member_edit> &edits, std::string *why) {
    loaded_text &file = loaded_file();
    platform &p = loaded();
    const file_image image{file.text.view(), &file.places};
    std::vector<splice> pieces;
    size_t bad = 0;
    std::string problem;
    if (!plan_splices(image, edits, &pieces, &bad))
        problem = "attachment_points[" + std::to_string(bad) + "]";
    if (test_drops_an_edit() && !pieces.empty())
        pieces.pop_back();
    const std::vector<record_change> changes = changed_records(image, pieces);
    apply_edits(&p, edits);
    // The new text takes the old one's place where it fits, else room of its own; the file
    // keeps the old bytes, should the change not go ahead.
    own_changed_texts(&p, changes);
    const std::string_view was = file.text.view();
    if (!splice_in_place(&file.text, file.places, changes))
        file.text = joined(file_parts(image, changes));
    padded_text &text = file.text;
    move_shared_texts(&p, was, text, file.places, changes);
    if (problem.empty()) {
        // The new text is read whole while it is written and flushed: the rename waits for
        // both.
        std::vector<record_span> places;
        bool meant = false;
        side_work check([&] { meant = reads_as_meant(text, p, &places, &problem); });
        std::string problem_writing;
        const bool written = replace_file(file.path, lock_, {text.view()}, &problem_writing, [&] {
            check.wait();
            return meant;
        });
        check.wait();
        if (meant && !written) {
            *why = file.path + ": " + problem_writing;
            return ST_FAILED;
        }
        if (meant) {
            file.places = std::move(places);
            return 0;
        }
    }
    // TRANSLATORS: the platform file, then the first place where the new text and the
    // records meant differ.
    *why = text_f(tr("%s: the new text would not read as the change means it (%s), so nothing "
                     "was changed"),
                  file.path.c_str(), problem.c_str());
    return ST_FAILED;
}

}  // namespace sim
