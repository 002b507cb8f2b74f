// The platform file read straight into the platform's records, without a document tree.
//
// The file is read in blocks as the parse reaches it. The attachment points, nearly all of
// the file, go in groups of about a megabyte through an on-demand parser straight into
// records; the other members (version, domains, faults) are small and go through the
// checks of the tree reading. This way takes only what the tree reading would take with
// the same records; at anything else (a problem of any kind, a key given twice, an escape
// of a code point, ...) it gives up and leaves the file to the tree reading, which judges
// it and names the problem.
#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "sim_platform.h"

namespace sim {

ap_id_index::ap_id_index(size_t records) {
    // At most half full, so that a probe ends soon.
    size_t size = 16;
    while (size < 2 * records)
        size *= 2;
    slots_.assign(size, nullptr);
    mask_ = size - 1;
}

size_t ap_id_index::hash(std::string_view ap_id) {
    // FNV-1a over the ASCII-folded bytes, so that ap_ids equal under the case rule collide.
    size_t h = 14695981039346656037ull;
    for (char c : ap_id) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            u = static_cast<unsigned char>(u - 'A' + 'a');
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

const ap_rec *ap_id_index::add(const ap_rec *r) {
    for (size_t i = hash(r->ap_id) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i] == nullptr) {
            slots_[i] = r;
            return nullptr;
        }
        if (ascii_equal(slots_[i]->ap_id, r->ap_id))
            return slots_[i];
    }
}

const ap_rec *ap_id_index::find(std::string_view ap_id) const {
    for (size_t i = hash(ap_id) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i] == nullptr || ascii_equal(slots_[i]->ap_id, ap_id))
            return slots_[i];
    }
}

std::string_view text_store::keep(std::string_view s) {
    constexpr size_t block = 64 << 10;
    if (s.empty())
        return std::string_view("", 0);  // never a null pointer, which memcpy may not take
    if (s.size() > room_ - used_) {
        // A long text gets a block of its own size, so that little room is left unused.
        size_t size = std::max(block, s.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        used_ = 0;
        room_ = size;
    }
    char *at = blocks_.back().get() + used_;
    std::memcpy(at, s.data(), s.size());
    used_ += s.size();
    return {at, s.size()};
}

void settle_component_domains(platform *p, const ap_id_index &by_ap_id) {
    for (ap_rec &r : p->aps) {
        if (!r.dynamic)
            continue;
        // The base has no "::", so the record it names is never a component.
        r.has_domain = false;
        if (const ap_rec *base = by_ap_id.find(r.base)) {
            r.has_domain = base->has_domain;
            r.domain = base->domain;
        }
    }
}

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
        if (base_ != nullptr)
            munmap(base_, mapped_);
        if (fd_ >= 0)
            close(fd_);
    }
    file_text(const file_text &) = delete;
    file_text &operator=(const file_text &) = delete;

    // Only a regular file, opened without blocking, as the tree reading opens it.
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

// One record from an element of attachment_points[].
class ap_reader {
  public:
    ap_reader(ap_rec *r, text_store *texts) : r_(r), texts_(texts) {}

    bool read(od::object obj) {
        for (auto field_result : obj) {
            od::field field;
            if (std::move(field_result).get(field) != simdjson::SUCCESS)
                return false;
            int k = key_index(field.key().raw());
            if (k < 0 || (seen_ & (1u << k)) != 0)
                return false;
            seen_ |= 1u << k;
            if (!take(k, field.value()))
                return false;
        }
        return finish();
    }

  private:
    enum key {
        K_AP_ID,
        K_BOARD_ID,
        K_DOMAIN,
        K_BLACKLISTED,
        K_POWER,
        K_PHYS_ID,
        K_CLASS,
        K_TYPE,
        K_R_STATE,
        K_O_STATE,
        K_CONDITION,
        K_BUSY,
        K_STATUS_TIME,
        K_INFO,
        K_SORT_ORDER,
    };

    // The key's place among those of a record, or -1 (an unknown key or one with escapes).
    static int key_index(const char *raw) {
        const char *quote = static_cast<const char *>(std::memchr(raw, '"', 12));
        if (quote == nullptr)
            return -1;
        std::string_view k(raw, static_cast<size_t>(quote - raw));
        auto is = [&](std::string_view name, int index) { return k == name ? index : -1; };
        switch (k.size()) {
            case 4:
                return k[0] == 'b' ? is("busy", K_BUSY)
                                   : (k[0] == 't' ? is("type", K_TYPE) : is("info", K_INFO));
            case 5:
                return k[0] == 'a' ? is("ap_id", K_AP_ID)
                                   : (k[0] == 'p' ? is("power", K_POWER) : is("class", K_CLASS));
            case 6:
                return is("domain", K_DOMAIN);
            case 7:
                return k[0] == 'p'
                           ? is("phys_id", K_PHYS_ID)
                           : (k[0] == 'r' ? is("r_state", K_R_STATE) : is("o_state", K_O_STATE));
            case 8:
                return is("board_id", K_BOARD_ID);
            case 9:
                return is("condition", K_CONDITION);
            case 10:
                return is("sort_order", K_SORT_ORDER);
            case 11:
                return k[0] == 'b' ? is("blacklisted", K_BLACKLISTED)
                                   : is("status_time", K_STATUS_TIME);
            default:
                return -1;
        }
    }

    // A text as the tree reading gives it, valid while the group is parsed; escapes of
    // code points are left to the tree reading.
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

    bool kept_text(od::value v, std::string_view *out) {
        std::string_view t;
        if (!text(v, &t))
            return false;
        *out = texts_->keep(t);
        return true;
    }

    static bool int32(od::value v, int *out) {
        int64_t x = 0;
        if (v.get_int64().get(x) != simdjson::SUCCESS || x < INT32_MIN || x > INT32_MAX)
            return false;
        *out = static_cast<int>(x);
        return true;
    }

    static bool boolean(od::value v, bool *out) {
        return v.get_bool().get(*out) == simdjson::SUCCESS;
    }

    static od::json_type type_of(od::value v) {
        od::json_type t = od::json_type::object;
        if (v.type().get(t) != simdjson::SUCCESS)
            return od::json_type::object;
        return t;
    }

    // A state word of its field, or an int stored as it is.
    static bool state(od::value v, std::initializer_list<std::pair<std::string_view, int>> words,
                      int *out) {
        if (type_of(v) == od::json_type::number)
            return int32(v, out);
        std::string_view w;
        if (!text(v, &w))
            return false;
        for (const auto &[word, value] : words) {
            if (w == word) {
                *out = value;
                return true;
            }
        }
        return false;
    }

    bool take(int k, od::value v) {
        ap_rec &r = *r_;
        switch (k) {
            case K_AP_ID: {
                std::string_view id;
                if (!text(v, &id))
                    return false;
                r.ap_id.assign(id);
                return true;
            }
            case K_PHYS_ID:
                return kept_text(v, &r.phys_id);
            case K_CLASS:
                return kept_text(v, &r.ap_class);
            case K_TYPE:
                return kept_text(v, &r.type);
            case K_INFO:
                return kept_text(v, &r.info);
            case K_R_STATE:
                return state(v,
                             {{"empty", RSTATE_EMPTY},
                              {"disconnected", RSTATE_DISCONNECTED},
                              {"connected", RSTATE_CONNECTED}},
                             &r.r_state);
            case K_O_STATE:
                return state(
                    v, {{"unconfigured", OSTATE_UNCONFIGURED}, {"configured", OSTATE_CONFIGURED}},
                    &r.o_state);
            case K_CONDITION:
                return state(v,
                             {{"unknown", COND_UNKNOWN},
                              {"ok", COND_OK},
                              {"failing", COND_FAILING},
                              {"failed", COND_FAILED},
                              {"unusable", COND_UNUSABLE}},
                             &r.condition);
            case K_BUSY: {
                if (type_of(v) != od::json_type::boolean)
                    return int32(v, &r.busy);
                bool b = false;
                if (!boolean(v, &b))
                    return false;
                r.busy = b ? 1 : 0;
                return true;
            }
            case K_STATUS_TIME:
                return int32(v, &r.status_time);
            case K_SORT_ORDER:
                return int32(v, &r.sort_order);
            case K_DOMAIN: {
                if (type_of(v) == od::json_type::null) {
                    bool null = false;
                    return v.is_null().get(null) == simdjson::SUCCESS && null;
                }
                r.has_domain = true;
                return int32(v, &r.domain);
            }
            case K_BOARD_ID:
                r.is_board = true;
                return int32(v, &r.board_id);
            case K_BLACKLISTED:
                return boolean(v, &r.blacklisted);
            case K_POWER: {
                std::string_view pw;
                if (!text(v, &pw) || (pw != "on" && pw != "off"))
                    return false;
                r.power_on = pw == "on";
                return true;
            }
            default:
                return false;
        }
    }

    // The checks of one record that need all of its keys.
    bool finish() {
        ap_rec &r = *r_;
        if ((seen_ & (1u << K_AP_ID)) == 0 || r.ap_id.empty())
            return false;
        size_t sep = r.ap_id.find("::");
        r.dynamic = sep != std::string::npos;
        r.base = texts_->keep(std::string_view(r.ap_id).substr(0, sep));
        if ((seen_ & (1u << K_SORT_ORDER)) == 0)
            r.sort_order = static_cast<int>(r.index);
        return !(r.dynamic && r.is_board);
    }

    ap_rec *r_;
    text_store *texts_;
    unsigned seen_ = 0;
};

// The parse of one file; gives up at the first thing it does not take.
class records_reader {
  public:
    explicit records_reader(file_text &f) : f_(f), scan_(f) {}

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
        // The members other than the attachment points through the tree reading's checks.
        std::string why;
        if (!check_platform(others_, out, &why))
            return false;
        out->aps = std::move(aps_);
        out->texts = std::move(texts_);
        return cross_checks(out);
    }

  private:
    bool member(const std::string &name) {
        if (name != "version" && name != "domains" && name != "attachment_points" &&
            name != "faults") {
            return false;
        }
        if (!seen_.insert(name).second)
            return false;
        if (name == "attachment_points")
            return attachment_points();
        scan_.next();
        size_t end = 0;
        if (!scan_.run_end(&end, true))
            return false;
        // The tree reading ends the text at a NUL byte, where this part would end early.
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
            if (element.get_object().get(obj) != simdjson::SUCCESS)
                return false;
            ap_rec &r = aps_.emplace_back();
            r.index = aps_.size() - 1;
            if (!ap_reader(&r, &texts_).read(obj))
                return false;
            n++;
        }
        // The whole group was one array, with nothing after it.
        return n > 0 && doc.current_location().error() != simdjson::SUCCESS;
    }

    // What the tree reading checks across records.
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
};

}  // namespace

bool read_records(const std::string &path, platform *out) noexcept {
    try {
        file_text f;
        if (!f.open(path))
            return false;
        return records_reader(f).read(out);
    } catch (...) {
        return false;
    }
}

}  // namespace sim
