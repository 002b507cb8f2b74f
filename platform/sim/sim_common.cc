// Helpers of the simulated platform: ap_id comparison, lookups, faults and the callbacks.
#include <libintl.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_platform.h"

namespace sim {

namespace {

// Ap_ids compare with ASCII letters folded, whatever the locale.
unsigned char fold(char c) {
    // Through unsigned char, bytes from 0x80 up stay 128 to 255 even where plain char is signed,
    // so ascii_order ranks them after the ASCII ones.
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

const char *tr(const char *msgid) {
    // No folder is bound: the catalog lives in the system's default place, as the tool's does.
    return dgettext(SIM_TEXT_DOMAIN, msgid);
}

// Formats twice: the first pass only measures, the second writes into a string of that size. An
// empty result or a formatting error (n negative) gives an empty string.
std::string text_f(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a closing NUL: for "domain 12" n is 9, the buffer gets 10 bytes
        // and is then cut back to 9.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

bool ascii_equal(std::string_view a, std::string_view b) {
    return ascii_order(a, b) == 0;
}

// Compares byte by byte, not by numeric value: "SB10" comes before "sb2", as '1' is below '2'.
// Where one text is the start of the other, the shorter comes first.
int ascii_order(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        int d = fold(a[i]) - fold(b[i]);
        if (d != 0)
            return d < 0 ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Allocated with malloc because set_detail releases it with free. Null when memory runs out.
char *dup_text(std::string_view s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p == nullptr)
        return nullptr;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty())
        std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// *errstring must be null or a malloc'ed text on entry. The old text is freed before the copy, so
// text must not point into it.
void set_detail(char **errstring, std::string_view text) {
    if (errstring == nullptr)
        return;
    // A detail left from an earlier call of the same run is replaced, not leaked.
    std::free(*errstring);
    *errstring = dup_text(text);
}

// The views point into the caller's strings, which must outlive them. With null entries skipped,
// positions in the result may differ from those in v.
std::vector<std::string_view> names_of(int count, char *const *v) {
    std::vector<std::string_view> out;
    if (v == nullptr)
        return out;
    for (int i = 0; i < count; i++) {
        if (v[i] != nullptr)
            out.emplace_back(v[i]);
    }
    return out;
}

// The first match in the order of p.faults wins, so a fault without an ap_id hides later ones of
// the same call. One with an ap_id can't match an empty list of names.
const fault_rec *find_fault(const platform &p, std::string_view call,
                            const std::vector<std::string_view> &names) {
    for (const fault_rec &f : p.faults) {
        if (f.call != call)
            continue;
        if (!f.has_ap_id)
            return &f;
        for (std::string_view n : names) {
            if (ascii_equal(n, f.ap_id))
                return &f;
        }
    }
    return nullptr;
}

// Messages go out even when the status is 0; the detail is handed back only with a non-zero
// status.
int apply_fault(const fault_rec &f, message_callback *message, char **errstring) {
    for (const std::string &m : f.messages)
        say(message, m);
    if (f.status != 0 && f.has_detail)
        set_detail(errstring, f.detail);
    return f.status;
}

bool ask(confirm_callback *confirm, const std::string &question) {
    if (confirm == nullptr || confirm->routine == nullptr)
        return false;
    int answer = confirm->routine(confirm->app_data, question.c_str());
    trace_call([&](json &line) {
        line["callback"] = "confirm";
        line["prompt"] = question;
        line["answer"] = answer;
    });
    return answer != 0;
}

void say(message_callback *message, const std::string &text) {
    if (message == nullptr || message->routine == nullptr)
        return;
    // Traced before the call, in the order the tool receives the messages.
    trace_call([&](json &line) {
        line["callback"] = "message";
        line["text"] = text;
    });
    message->routine(message->app_data, text.c_str());
}

const domain_rec *find_domain(const platform &p, int id) {
    for (const domain_rec &d : p.domains) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// A record without a domain matches none, whatever number its domain field holds.
bool in_domain(const ap_rec &r, int domain) {
    return r.has_domain && r.domain == domain;
}

ap_rec *find_board(platform &p, std::string_view name) {
    for (ap_rec &r : p.aps) {
        if (r.is_board && ascii_equal(r.ap_id, name))
            return &r;
    }
    return nullptr;
}

ap_rec *find_board_id(platform &p, int board_id) {
    for (ap_rec &r : p.aps) {
        if (r.is_board && r.board_id == board_id)
            return &r;
    }
    return nullptr;
}

// Gives indexes into p.aps, ascending; several records may match.
std::vector<size_t> records_named(const platform &p, int domain, std::string_view name) {
    std::vector<size_t> out;
    for (size_t i = 0; i < p.aps.size(); i++) {
        const ap_rec &r = p.aps[i];
        if (!in_domain(r, domain))
            continue;
        // The ap_id matches with case ignored, the phys_id only exactly. Without the empty check,
        // an empty name would match each record of the domain that has no phys_id.
        if (ascii_equal(r.ap_id, name) || (!r.phys_id.empty() && r.phys_id == name)) {
            out.push_back(i);
        }
    }
    return out;
}

const char *r_state_word(int v) {
    switch (v) {
        case RSTATE_EMPTY:
            return "empty";
        case RSTATE_DISCONNECTED:
            return "disconnected";
        case RSTATE_CONNECTED:
            return "connected";
        default:
            return "unknown";
    }
}

const char *o_state_word(int v) {
    switch (v) {
        case OSTATE_UNCONFIGURED:
            return "unconfigured";
        case OSTATE_CONFIGURED:
            return "configured";
        default:
            return "unknown";
    }
}

// Takes digits only, no sign or blanks; *out is written only on success.
bool parse_int(std::string_view s, int *out) {
    // Ten digits can't overflow long long, so one range check after the loop is enough. Leading
    // zeros count towards the ten.
    if (s.empty() || s.size() > 10)
        return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > 2147483647LL)
        return false;
    *out = static_cast<int>(v);
    return true;
}

void prefer_large_pages(void *block, size_t size) {
    constexpr uintptr_t large = 2 << 20;
    // Start rounded up and end rounded down, so only whole 2 MiB stretches inside the block are
    // advised: 4 MiB starting at 3 MiB gives 4 to 6 MiB. A small block can leave to at or below
    // from, and is skipped.
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + large - 1) & ~(large - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(large - 1);
    // Only advice: where the system has no large pages, nothing changes.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace sim
