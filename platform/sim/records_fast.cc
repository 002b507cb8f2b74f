// SPDX-License-Identifier: Apache-2.0
// The fast reader: the platform file read straight into the platform's records, without a
// document tree.
//
// The file is read in blocks as the parse reaches it. The attachment points, nearly all of
// the file, go straight from its memory into records, each through the one scanner of a
// record; the other members (version, domains, faults) are small and go through the checks
// of the tree reader. This way takes only what
// the tree reader would take with the same records; at anything else (a problem of any
// kind, a key given twice, an escape of a code point, ...) it gives up and leaves the file
// to the tree reader, which judges it and names the problem.
#include <cstring>
#include <set>

#include "file_text.h"
#include "record_scan.h"

namespace sim {

namespace {

constexpr auto marks(const char *chars) {
    struct table {
        bool v[256] = {};
    } t;
    for (const char *c = chars; *c != '\0'; c++)
        t.v[static_cast<unsigned char>(*c)] = true;
    return t;
}
constexpr auto outside_string = marks("\"{}[],");
constexpr auto inside_string = marks("\"\\");

// The parse of the file's outer object, byte by byte.
class outer_scan {
  public:
    explicit outer_scan(file_text &f) : f_(f) {}
    size_t pos = 0;

    int next() {
        while (is_json_blank(f_.at(pos)))
            pos++;
        return f_.at(pos);
    }
    bool take(char c) {
        if (next() != c)
            return false;
        pos++;
        return true;
    }
    // A key of the outer object; only plain ones are taken.
    bool key(std::string *name) {
        if (!take('"'))
            return false;
        name->clear();
        for (int c = f_.at(pos); c != '"'; c = f_.at(++pos)) {
            if (!((c >= 'a' && c <= 'z') || c == '_') || name->size() > 20)
                return false;
            name->push_back(static_cast<char>(c));
        }
        pos++;
        return take(':');
    }
    // From pos, the end of a value or of a run of values: the first comma (when stop_at_comma)
    // or closing bracket outside every string and bracket inside the run.
    bool run_end(size_t *end, bool stop_at_comma) {
        size_t i = pos;
        int depth = 0;
        for (;;) {
            if (!f_.find(&i, outside_string.v))
                return false;
            char c = *f_.bytes(i);
            if (c == '"') {
                for (i++;; i += 2) {
                    if (!f_.find(&i, inside_string.v))
                        return false;
                    if (*f_.bytes(i) == '"')
                        break;
                }
            } else if (c == '{' || c == '[') {
                depth++;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    *end = i;
                    return true;
                }
                depth--;
            } else if (depth == 0 && stop_at_comma) {
                *end = i;
                return true;
            }
            i++;
        }
    }

  private:
    file_text &f_;
};

// The parse of one file; gives up at the first thing it does not take.
class records_reader {
  public:
    explicit records_reader(file_text &f) : f_(f), scan_(f) {}

    bool read(platform *out, file_places *places) {
        if (!scan_.take('{'))
            return false;
        if (scan_.next() == '}') {
            scan_.pos++;
        } else {
            for (;;) {
                std::string name;
                if (!scan_.key(&name) || !member(name))
                    return false;
                if (scan_.take('}'))
                    break;
                if (!scan_.take(','))
                    return false;
            }
        }
        if (scan_.next() != -1 || !f_.read_whole())
            return false;
        // The members other than the attachment points through the tree reader's checks.
        std::string why;
        if (!check_platform(others_, out, &why))
            return false;
        out->aps = std::move(aps_);
        out->texts = std::move(texts_);
        if (!cross_checks(out))
            return false;
        if (places != nullptr)
            *places = {std::move(spans_), f_.digest()};
        return true;
    }

  private:
    bool member(const std::string &name) {
        member_id m = find_member(record_part::file, name);
        if (m == MEMBER_COUNT || !seen_.insert(name).second)
            return false;
        if (m == M_ATTACHMENT_POINTS)
            return attachment_points();
        scan_.next();
        size_t end = 0;
        if (!scan_.run_end(&end, true))
            return false;
        // The tree reader ends the text at a NUL byte, where this part would end early.
        if (std::memchr(f_.bytes(scan_.pos), '\0', end - scan_.pos) != nullptr)
            return false;
        std::string why;
        if (!parse_json(std::string_view(f_.bytes(scan_.pos), end - scan_.pos), &others_[name],
                        &why)) {
            return false;
        }
        scan_.pos = end;
        return true;
    }

    // The records straight from the file's memory, each through the one scanner; the bytes
    // behind the scan are given back as it goes.
    bool attachment_points() {
        if (!scan_.take('['))
            return false;
        if (scan_.next() == ']') {
            scan_.pos++;
            return true;
        }
        const more_bytes more = {read_past, &f_};
        for (;;) {
            if (scan_.next() != '{')
                return false;
            const size_t begin = scan_.pos;
            ap_rec &r = aps_.emplace_back();
            r.index = aps_.size() - 1;
            const char *end = scan_ap_record(f_.bytes(begin), &more, &order_, &r, &texts_, nullptr);
            if (end == nullptr)
                return false;
            scan_.pos = static_cast<size_t>(end - f_.bytes(0));
            spans_.push_back({begin, scan_.pos});
            f_.drop_before(begin);
            if (scan_.take(']'))
                return true;
            if (!scan_.take(','))
                return false;
        }
    }

    static bool read_past(void *source, const char *at) {
        file_text *f = static_cast<file_text *>(source);
        return f->at(static_cast<size_t>(at - f->bytes(0))) >= 0;
    }

    file_text &f_;
    outer_scan scan_;
    std::set<std::string> seen_;
    json others_ = json::object();
    std::deque<ap_rec> aps_;
    text_store texts_;
    std::vector<record_span> spans_;
    key_order order_;
};

}  // namespace

bool read_records(const std::string &path, platform *out, file_places *places) noexcept {
    try {
        file_text f;
        if (!f.open(path))
            return false;
        return records_reader(f).read(out, places);
    } catch (...) {
        return false;
    }
}

bool read_records_in(std::string_view text, platform *out, file_places *places) noexcept {
    try {
        file_text f;
        return f.view(text) && records_reader(f).read(out, places);
    } catch (...) {
        return false;
    }
}

}  // namespace sim
