// SPDX-License-Identifier: Apache-2.0
// The fast reader: the platform file read straight into the platform's records, without a
// document tree.
//
// The file is read in blocks as the parse reaches it. The attachment points, nearly all of
// the file, go in groups of about a megabyte through an on-demand parser straight into
// records, each member as the member table says; the other members (version, domains,
// faults) are small and go through the checks of the tree reader. This way takes only what
// the tree reader would take with the same records; at anything else (a problem of any
// kind, a key given twice, an escape of a code point, ...) it gives up and leaves the file
// to the tree reader, which judges it and names the problem.
#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_set>

#include "records.h"

namespace sim {

namespace {

namespace od = simdjson::ondemand;

constexpr size_t read_block = 1 << 20;
// The attachment points are parsed in groups of at least this many bytes.
constexpr size_t group_bytes = 256 << 10;
// Bytes behind the parse are given back in steps of at least this many.
constexpr size_t drop_step = 4 << 20;

// The file in memory as far as the parse has reached: its addresses stay put, its bytes
// are read in blocks as they are first needed, and those behind the parse are given back,
// so that a large file never takes its whole size in memory.
class file_text {
  public:
    file_text() = default;
    ~file_text() {
        if (base_ != nullptr && mapped_ != 0)
            munmap(base_, mapped_);
        if (fd_ >= 0)
            close(fd_);
    }
    file_text(const file_text &) = delete;
    file_text &operator=(const file_text &) = delete;

    // Only a regular file, opened without blocking, as the tree reader opens it.
    bool open(const std::string &path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return false;
        size_ = static_cast<size_t>(st.st_size);
        mapped_ = size_;
        void *m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED)
            return false;
        base_ = static_cast<char *>(m);
        return true;
    }
    // A text already in memory, which must outlive the reading.
    void view(std::string_view text) {
        base_ = const_cast<char *>(text.data());  // never written: nothing is read into it
        size_ = have_ = text.size();
        keep_ = true;
    }
    // Every byte is kept, for a change that edits them in place.
    void keep_all() { keep_ = true; }
    // The bytes read, and their memory when it is the reader's, handed to the image.
    void hand_over(file_image *image) {
        image->bytes = std::string_view(base_, size_);
        if (mapped_ != 0) {
            image->owned = std::unique_ptr<char, file_image::unmap>(base_, {mapped_});
            base_ = nullptr;
            mapped_ = 0;
        }
    }
    // The byte at i, or -1 at the end of the file or when it cannot be read.
    int at(size_t i) {
        if (i >= have_ && !fill(i))
            return -1;
        return static_cast<unsigned char>(base_[i]);
    }
    const char *bytes(size_t i) const { return base_ + i; }
    // From i on, the index of the first byte that the table marks; false at the end.
    bool find(size_t *i, const bool (&marked)[256]) {
        for (;;) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(base_) + *i;
            const unsigned char *end = reinterpret_cast<const unsigned char *>(base_) + have_;
            while (p < end && !marked[*p])
                p++;
            *i = static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(base_));
            if (p < end)
                return true;
            if (!fill(*i))
                return false;
        }
    }
    // Bytes before i are not needed again.
    void drop_before(size_t i) {
        if (keep_)
            return;
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t upto = i / page * page;
        if (upto >= dropped_ + drop_step) {
            madvise(base_ + dropped_, upto - dropped_, MADV_DONTNEED);
            dropped_ = upto;
        }
    }
    // Whether every byte was read, and the file has not grown meanwhile.
    bool read_whole() {
        if (failed_ || have_ != size_)
            return false;
        if (fd_ < 0)
            return true;  // a text in memory
        char probe;
        ssize_t n;
        do {
            n = read(fd_, &probe, 1);
        } while (n < 0 && errno == EINTR);
        return n == 0;
    }

  private:
    // Reads on until the byte at i is there; false at the end or on a failure.
    bool fill(size_t i) {
        while (!failed_ && i >= have_ && have_ < size_) {
            size_t want = std::min(read_block, size_ - have_);
            ssize_t n = read(fd_, base_ + have_, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;  // an error, or the file got shorter
                break;
            }
            have_ += static_cast<size_t>(n);
        }
        return i < have_;
    }

    int fd_ = -1;
    char *base_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
    size_t have_ = 0;
    size_t dropped_ = 0;
    bool failed_ = false;
    bool keep_ = false;
};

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
constexpr auto closing_brace = marks("}");

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The parse of the file's outer object, byte by byte.
class outer_scan {
  public:
    explicit outer_scan(file_text &f) : f_(f) {}
    size_t pos = 0;

    int next() {
        while (is_blank(f_.at(pos)))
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

// One record from an element of attachment_points[], each member as the table says.
// Every member's value is taken at one place, take_member.
class ap_reader {
  public:
    ap_reader(ap_rec *r, text_store *texts) : r_(r), texts_(texts) {}

    bool read(od::object obj) {
        for (auto field_result : obj) {
            od::field field;
            if (std::move(field_result).get(field) != simdjson::SUCCESS)
                return false;
            member_id m = key_member(field.key().raw());
            if (m == MEMBER_COUNT || (seen_ & bit(m)) != 0)
                return false;
            seen_ |= bit(m);
            if (!take_member(m, field.value()))
                return false;
        }
        return finish();
    }

    // The member a key names, or MEMBER_COUNT (an unknown key, or one with escapes).
    static member_id key_member(const char *raw) {
        static const size_t longest = [] {
            size_t n = 0;
            const member_range &range = members_of_record();
            for (int k = range.first; k < range.end; k++)
                n = std::max(n, members[k].key.size());
            return n;
        }();
        // The parser's padding holds the bytes after a short key at the end of the input.
        const char *quote = static_cast<const char *>(std::memchr(raw, '"', longest + 1));
        if (quote == nullptr)
            return MEMBER_COUNT;
        return find_member(record_part::attachment_point,
                           std::string_view(raw, static_cast<size_t>(quote - raw)));
    }

  private:
    static unsigned bit(member_id m) { return 1u << (m - members_of_record().first); }

    static const member_range &members_of_record() {
        static const member_range range = members_of(record_part::attachment_point);
        return range;
    }

    // A text as the tree reader gives it, valid while the group is parsed; escapes of
    // code points are left to the tree reader.
    static bool text(od::value v, std::string_view *out) {
        std::string_view raw = v.raw_json_token();
        if (raw.empty() || raw[0] != '"')
            return false;
        size_t close = raw.find_last_of('"');
        if (close == 0)
            return false;
        *out = raw.substr(1, close - 1);
        if (out->find('\\') == std::string_view::npos)
            return true;
        if (out->find("\\u") != std::string_view::npos)
            return false;
        return v.get_string().get(*out) == simdjson::SUCCESS;
    }

    static bool int32(od::value v, int *out) {
        int64_t x = 0;
        if (v.get_int64().get(x) != simdjson::SUCCESS || x < INT32_MIN || x > INT32_MAX)
            return false;
        *out = static_cast<int>(x);
        return true;
    }

    static bool boolean(od::value v, int *out) {
        bool b = false;
        if (v.get_bool().get(b) != simdjson::SUCCESS)
            return false;
        *out = b ? 1 : 0;
        return true;
    }

    static od::json_type type_of(od::value v) {
        od::json_type t = od::json_type::object;
        if (v.type().get(t) != simdjson::SUCCESS)
            return od::json_type::object;
        return t;
    }

    // One of the member's words, as a JSON string.
    static bool word(od::value v, member_id m, int *out) {
        std::string_view w;
        return text(v, &w) && word_value(m, w, out);
    }

    // The value of one member, as the member's kind takes it, stored into the record.
    bool take_member(member_id m, od::value v) {
        const member &d = members[m];
        member_value out;
        out.present = true;
        bool ok = false;
        if ((d.checks & CHECK_NULL_IS_ABSENT) != 0 && type_of(v) == od::json_type::null) {
            bool null = false;
            if (v.is_null().get(null) != simdjson::SUCCESS || !null)
                return false;
            store_ap_member(r_, texts_, m, default_value(m, r_->index));
            return true;
        }
        switch (d.kind) {
            case member_kind::text:
                ok = text(v, &out.text) &&
                     !((d.checks & CHECK_NOT_EMPTY) != 0 && stored_ap_id(out.text).empty());
                break;
            case member_kind::int32:
                ok = int32(v, &out.number);
                break;
            case member_kind::boolean:
                ok = boolean(v, &out.number);
                break;
            case member_kind::state:
                ok = type_of(v) == od::json_type::number ? int32(v, &out.number)
                                                         : word(v, m, &out.number);
                break;
            case member_kind::flag_or_int:
                ok = type_of(v) == od::json_type::boolean ? boolean(v, &out.number)
                                                          : int32(v, &out.number);
                break;
            case member_kind::word:
                ok = word(v, m, &out.number);
                break;
            default:
                ok = false;  // no kind of an attachment point's member
                break;
        }
        if (!ok)
            return false;
        present_ |= bit(m);
        store_ap_member(r_, texts_, m, out);
        return true;
    }

    // The members the record left out take their defaults; the checks that need all of them.
    bool finish() {
        const member_range &range = members_of_record();
        for (int k = range.first; k < range.end; k++) {
            const member_id m = static_cast<member_id>(k);
            const unsigned checks = members[m].checks;
            if ((seen_ & bit(m)) == 0) {
                if ((checks & CHECK_REQUIRED) != 0)
                    return false;
                store_ap_member(r_, texts_, m, default_value(m, r_->index));
            } else if ((checks & CHECK_NOT_ON_COMPONENT) != 0 && (present_ & bit(m)) != 0 &&
                       r_->dynamic) {
                return false;
            }
        }
        return true;
    }

    ap_rec *r_;
    text_store *texts_;
    unsigned seen_ = 0;
    unsigned present_ = 0;
};

// The parse of one file; gives up at the first thing it does not take.
class records_reader {
  public:
    records_reader(file_text &f, std::vector<record_span> *spans)
        : f_(f), scan_(f), spans_(spans) {}

    bool read(platform *out) {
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
        return cross_checks(out);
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
        try {
            others_[name] = json::parse(f_.bytes(scan_.pos), f_.bytes(end));
        } catch (const json::exception &) {
            return false;
        }
        scan_.pos = end;
        return true;
    }

    bool attachment_points() {
        if (!scan_.take('['))
            return false;
        if (scan_.next() == ']') {
            scan_.pos++;
            return true;
        }
        // Groups of whole elements, cut at the commas between them.
        for (;;) {
            size_t start = scan_.pos;
            // First a guess past the group's size, at a "}" and "," before a "{": a wrong
            // guess never parses (it cuts a text, a record or the end of the array), and
            // the group is then found byte by byte.
            size_t cut = 0;
            if (guess_cut(start + group_bytes, &cut)) {
                size_t had = aps_.size();
                if (group(start, cut)) {
                    f_.drop_before(start);
                    scan_.pos = cut + 1;
                    continue;
                }
                aps_.resize(had);
                if (spans_ != nullptr)
                    spans_->resize(had);
            }
            size_t end = start;
            bool last = false;
            do {
                scan_.pos = end;
                if (!scan_.run_end(&end, true))
                    return false;
                char c = *f_.bytes(end);
                if (c == '}')
                    return false;
                last = c == ']';
                if (!last)
                    end++;
            } while (!last && end - start < group_bytes);
            // A group is never empty: "[1,]" has no element after its comma.
            if (!group(start, last ? end : end - 1))
                return false;
            f_.drop_before(start);
            scan_.pos = end;
            if (last) {
                scan_.pos++;
                return true;
            }
        }
    }

    // From i on, the first comma between a "}" and a "{", blanks around it.
    bool guess_cut(size_t i, size_t *cut) {
        for (;; i++) {
            if (!f_.find(&i, closing_brace.v))
                return false;
            size_t j = i + 1;
            while (is_blank(f_.at(j)))
                j++;
            if (f_.at(j) != ',')
                continue;
            size_t k = j + 1;
            while (is_blank(f_.at(k)))
                k++;
            if (f_.at(k) == '{') {
                *cut = j;
                return true;
            }
        }
    }

    // Elements [start, end) of the array, parsed as an array of their own.
    bool group(size_t start, size_t end) {
        size_t len = end - start + 2;
        if (scratch_.size() < len + simdjson::SIMDJSON_PADDING)
            scratch_.resize(len + simdjson::SIMDJSON_PADDING);
        scratch_[0] = '[';
        std::memcpy(scratch_.data() + 1, f_.bytes(start), end - start);
        scratch_[len - 1] = ']';
        od::document doc;
        od::array arr;
        if (parser_.iterate(scratch_.data(), len, scratch_.size()).get(doc) != simdjson::SUCCESS ||
            doc.get_array().get(arr) != simdjson::SUCCESS) {
            return false;
        }
        size_t n = 0;
        for (auto element : arr) {
            od::object obj;
            if (spans_ != nullptr)
                note_start(element, start);
            if (element.get_object().get(obj) != simdjson::SUCCESS)
                return false;
            ap_rec &r = aps_.emplace_back();
            r.index = aps_.size() - 1;
            if (!ap_reader(&r, &texts_).read(obj))
                return false;
            n++;
        }
        // The whole group was one array, with nothing after it.
        return n > 0 && doc.current_location().error() != simdjson::SUCCESS &&
               (spans_ == nullptr || note_ends(n, start, end));
    }

    // Where a record begins in the file, from its place in the group's copy.
    void note_start(simdjson::simdjson_result<od::value> &element, size_t start) {
        std::string_view token;
        size_t at = 0;
        if (element.raw_json_token().get(token) == simdjson::SUCCESS)
            at = start + static_cast<size_t>(token.data() - scratch_.data()) - 1;
        spans_->push_back({at, 0});
    }

    // The ends of the group's last n records: each "}" stands before the blanks and the comma
    // ahead of the next record, the last one before the blanks ahead of the group's end.
    bool note_ends(size_t n, size_t start, size_t end) {
        record_span *first = spans_->data() + (spans_->size() - n);
        for (size_t k = 0; k < n; k++) {
            size_t i = k + 1 < n ? first[k + 1].begin : end;
            bool comma = k + 1 < n;
            while (i > start && is_blank(*f_.bytes(i - 1)))
                i--;
            if (comma) {
                if (i == start || *f_.bytes(i - 1) != ',')
                    return false;
                i--;
                while (i > start && is_blank(*f_.bytes(i - 1)))
                    i--;
            }
            if (i <= first[k].begin || *f_.bytes(i - 1) != '}' || *f_.bytes(first[k].begin) != '{')
                return false;
            first[k].end = i;
        }
        return true;
    }

    // The checks across records of the attachment points' members: a known domain
    // (CHECK_KNOWN_DOMAIN), board ids and ap_ids given once (CHECK_UNIQUE, _ANY_CASE).
    static bool cross_checks(platform *p) {
        std::unordered_set<int> domains;
        for (const domain_rec &d : p->domains)
            domains.insert(d.id);
        std::unordered_set<int> board_ids;
        ap_id_index by_ap_id(p->aps.size());
        for (const ap_rec &r : p->aps) {
            if (r.has_domain && domains.count(r.domain) == 0)
                return false;
            if (r.is_board && !board_ids.insert(r.board_id).second)
                return false;
            if (by_ap_id.add(&r) != nullptr)
                return false;
        }
        settle_component_domains(p, by_ap_id);
        return true;
    }

    file_text &f_;
    outer_scan scan_;
    std::set<std::string> seen_;
    json others_ = json::object();
    std::deque<ap_rec> aps_;
    text_store texts_;
    std::vector<char> scratch_;
    od::parser parser_;
    std::vector<record_span> *spans_;
};

// Reads the opened text; with an image, keeps its bytes and the records' places there.
bool read_text(file_text &f, platform *out, file_image *image) {
    std::vector<record_span> spans;
    if (image != nullptr)
        f.keep_all();
    if (!records_reader(f, image != nullptr ? &spans : nullptr).read(out))
        return false;
    if (image != nullptr) {
        f.hand_over(image);
        image->records = std::move(spans);
    }
    return true;
}

}  // namespace

void file_image::unmap::operator()(char *p) const noexcept {
    munmap(p, size);
}

bool read_records(const std::string &path, platform *out, file_image *image) noexcept {
    try {
        file_text f;
        if (!f.open(path))
            return false;
        return read_text(f, out, image);
    } catch (...) {
        return false;
    }
}

bool read_records_in(std::string_view text, platform *out, file_image *image) noexcept {
    try {
        file_text f;
        f.view(text);
        return read_text(f, out, image);
    } catch (...) {
        return false;
    }
}

bool record_members(std::string_view record, std::vector<member_span> *out) noexcept {
    try {
        out->clear();
        std::string padded(record);
        padded.resize(record.size() + simdjson::SIMDJSON_PADDING);
        od::parser parser;
        od::document doc;
        od::object obj;
        if (parser.iterate(padded.data(), record.size(), padded.size()).get(doc) !=
                simdjson::SUCCESS ||
            doc.get_object().get(obj) != simdjson::SUCCESS) {
            return false;
        }
        const char *base = padded.data();
        for (auto field_result : obj) {
            od::field field;
            if (std::move(field_result).get(field) != simdjson::SUCCESS)
                return false;
            const char *key = field.key().raw();
            member_id m = ap_reader::key_member(key);
            if (m == MEMBER_COUNT)
                return false;
            std::string_view token = field.value().raw_json_token();
            // A scalar's token runs on over the blanks after it.
            size_t len = token.size();
            while (len > 0 && is_blank(static_cast<unsigned char>(token[len - 1])))
                len--;
            size_t at = static_cast<size_t>(token.data() - base);
            out->push_back({m, static_cast<size_t>(key - base) - 1, at, at + len});
        }
        return !out->empty() && doc.current_location().error() != simdjson::SUCCESS;
    } catch (...) {
        return false;
    }
}

}  // namespace sim
