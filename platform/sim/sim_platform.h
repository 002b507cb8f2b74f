// Records and routines shared by the files of the simulated platform.
#ifndef TOLVANE_SIM_PLATFORM_H
#define TOLVANE_SIM_PLATFORM_H

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domain_services.h"
#include "platform_values.h"
#include "rconfig.h"

namespace sim {

using json = nlohmann::ordered_json;

// Status of every outside call while the platform file is unusable ("domain not reachable").
inline constexpr int STATUS_BROKEN_PLATFORM = 10;

// Status numbers of the remote configuration library.
inline constexpr int ST_NOT_CONFIRMED = 1;
inline constexpr int ST_NOT_SUPPORTED = 2;
inline constexpr int ST_BUSY = 3;
inline constexpr int ST_NO_PRIVILEGE = 4;
inline constexpr int ST_NO_SUCH_AP = 5;
inline constexpr int ST_INVALID_ARG = 6;
inline constexpr int ST_WRONG_STATE = 7;
inline constexpr int ST_NO_MEMORY = 8;
inline constexpr int ST_HARDWARE = 9;
inline constexpr int ST_UNREACHABLE = 10;
inline constexpr int ST_TIMEOUT = 11;
inline constexpr int ST_FAILED = 12;
inline constexpr int ST_UNUSABLE = 13;
inline constexpr int ST_INVALID_REQUEST = 14;

struct domain_rec {
    int id = 0;
    std::string tag;
    bool has_tag = false;
    int state = DOMAIN_STATE_RUNNING;
    bool permitted = true;
};

// The texts of the records, each kept once in blocks that never move: a record holds views
// of them, sized by the texts themselves.
class text_store {
  public:
    std::string_view keep(std::string_view s);

  private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;  // of the last block
    size_t room_ = 0;
};

struct ap_rec {
    size_t index = 0;  // position in attachment_points[], for writing changes back
    std::string ap_id;
    // Kept in the platform's text store; never a null pointer, which memcpy may not take.
    std::string_view phys_id = "", ap_class = "", type = "", info = "";
    std::string_view base = "";  // ap_id before the first "::", likewise
    int r_state = RSTATE_EMPTY;
    int o_state = OSTATE_UNCONFIGURED;
    int condition = COND_UNKNOWN;
    int busy = 0;
    int status_time = 0;
    int sort_order = 0;
    int domain = 0;  // owning domain; for a dynamic record, that of its base record
    int board_id = 0;
    bool dynamic = false;  // ap_id holds "::"
    bool has_domain = false;
    bool is_board = false;
    bool blacklisted = false;
    bool power_on = true;
};

struct fault_rec {
    std::string call;
    bool has_ap_id = false;
    std::string ap_id;
    int status = 0;
    bool has_detail = false;
    std::string detail;
    std::vector<std::string> messages;
};

struct platform {
    json doc;  // the file as parsed; changes are written into it and saved whole
    text_store texts;
    std::vector<domain_rec> domains;
    std::deque<ap_rec> aps;  // grown in place: a record never moves once it is made
    std::vector<fault_rec> faults;
};

// --- sim_common.cc: texts, names, faults, callbacks, allocation ---

// The platform's own message catalog: status texts, details, messages, questions and help.
inline constexpr const char *SIM_TEXT_DOMAIN = "tolvane-sim";
// Marks a text for the catalog where it is looked up later (tables).
constexpr const char *tr_noop(const char *msgid) {
    return msgid;
}
// A text of the platform as its catalog gives it in the current locale.
const char *tr(const char *msgid) __attribute__((format_arg(1)));
// A printf-formatted text; a catalog format is checked against its msgid, whose conversions
// are plain (a translation may number them).
std::string text_f(const char *format, ...) __attribute__((format(printf, 1, 2)));

bool ascii_equal(std::string_view a, std::string_view b);
int ascii_order(std::string_view a, std::string_view b);
// A malloc'ed copy, or null when out of memory.
char *dup_text(std::string_view s);
// Stores a malloc'ed detail text when errstring can take one.
void set_detail(char **errstring, std::string_view text);
// Names of a vector handed in, null entries skipped.
std::vector<std::string_view> names_of(int count, char *const *v);
// The call's first fault whose ap_id (if any) is among the names.
const fault_rec *find_fault(const platform &p, std::string_view call,
                            const std::vector<std::string_view> &names);
// Sends a fault's messages; returns its status and hands back its detail when non-zero.
int apply_fault(const fault_rec &f, message_callback *message, char **errstring);
// Asks through the confirm callback (traced); no routine counts as no.
bool ask(confirm_callback *confirm, const std::string &question);
// Sends one message through the message callback (traced).
void say(message_callback *message, const std::string &text);
const domain_rec *find_domain(const platform &p, int id);
bool in_domain(const ap_rec &r, int domain);
// A board by name (any domain) or by board id.
ap_rec *find_board(platform &p, std::string_view name);
ap_rec *find_board_id(platform &p, int board_id);
// Indices of the records of the domain that an operand names (ap_id or exact phys_id).
std::vector<size_t> records_named(const platform &p, int domain, std::string_view name);
const char *r_state_word(int v);
const char *o_state_word(int v);
// Parses a decimal int with nothing around it.
bool parse_int(std::string_view s, int *out);
// Asks for large pages where a block spans them: the records the list request hands out
// are large, and most of their cost is otherwise the first touch of each small page.
void prefer_large_pages(void *block, size_t size);

// --- platform_load.cc: the platform file read straight into records ---

// The records by ap_id under the platform's case rule, in one table sized at the start.
class ap_id_index {
  public:
    explicit ap_id_index(size_t records);
    // Adds the record; returns the one already there under an equal ap_id, else null.
    const ap_rec *add(const ap_rec *r);
    const ap_rec *find(std::string_view ap_id) const;

  private:
    static size_t hash(std::string_view ap_id);
    std::vector<const ap_rec *> slots_;
    size_t mask_ = 0;
};
// Gives every dynamic component the domain of its base record (none without one).
void settle_component_domains(platform *p, const ap_id_index &by_ap_id);
// Reads the platform file straight into records, without a document tree; false, with
// nothing said, where the file is not read or has anything the tree reading must judge.
bool read_records(const std::string &path, platform *out) noexcept;

// --- platform_file.cc: where the file lives, loading, validation, saving, locking ---

// Loads the platform at the first call; 0, or STATUS_BROKEN_PLATFORM once it proved unusable.
int ensure_loaded();
// The loaded platform; only valid after ensure_loaded returned 0.
platform &loaded();
// Parses and validates a platform text; on failure returns false with the problem in *why.
bool parse_platform(std::string_view text, platform *out, std::string *why);
// Checks a parsed platform and fills the records from it; false with the problem in *why.
bool check_platform(const json &root, platform *out, std::string *why);

// The platform file's path with its links followed (the file that is read, locked and
// replaced), also before it is loaded; empty when no path can be found.
std::string platform_file_path();

// An exclusive lock on the platform file, re-reading it inside; status() is 0 when usable,
// else the status of the refusal, with its reason in *why.
class change_session {
  public:
    explicit change_session(std::string *why);
    ~change_session();
    change_session(const change_session &) = delete;
    change_session &operator=(const change_session &) = delete;
    int status() const { return status_; }
    platform &plat() { return loaded(); }
    // Writes the platform back (temporary file, fsync, rename); 0 or a status with *why.
    int save(std::string *why);

  private:
    int fd_ = -1;
    int status_ = 0;
};

// --- trace.cc ---

bool trace_on();
void trace_write(const json &line);
json texts_json(int count, char *const *v);
json text_json(const char *s);
int board_lists_outstanding();

// --- drcmd_ops.cc ---

void forget_board_lists();

// --- demo_platform.cc (generated) ---

std::string_view demo_platform();
// The demo platform as it is created at the time now, so that its times stay recent: the
// newest status_time two days before now, every other one as far before that as in the
// built-in text. Nothing else of the text changes.
std::string demo_platform_at(long long now);

// Runs an entry point's body; nothing thrown crosses the C boundary.
template <typename F>
int guarded(F &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ST_NO_MEMORY;
    } catch (...) {
        return ST_FAILED;
    }
}

// Builds and writes one trace line when tracing is on; a failure only loses the line.
template <typename F>
void trace_call(F &&build) noexcept {
    if (!trace_on())
        return;
    try {
        json line;
        build(line);
        trace_write(line);
    } catch (...) {
    }
}

}  // namespace sim

#endif
