// The domain services of the simulated platform: DomainID and get_domain_state.
#include "domain_services.h"

#include "sim_platform.h"

using namespace sim;

namespace {

// Status of DomainID for a text that names no domain.
constexpr int UNKNOWN_DOMAIN = 1;

// A domain by its id (a text of digits) or by its tag (any other text).
const domain_rec *domain_named(const platform &p, std::string_view text) {
    int id = 0;
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits)
        return parse_int(text, &id) ? find_domain(p, id) : nullptr;
    for (const domain_rec &d : p.domains) {
        if (d.has_tag && d.tag == text)
            return &d;
    }
    return nullptr;
}

}  // namespace

extern "C" int DomainID(const char *text, int *id) {
    int status = guarded([&] {
        int st = ensure_loaded();
        if (st != 0)
            return st;
        const fault_rec *f = find_fault(loaded(), "DomainID", {});
        if (f != nullptr && f->status != 0)
            return f->status;
        const domain_rec *d = text == nullptr ? nullptr : domain_named(loaded(), text);
        if (d == nullptr || id == nullptr)
            return UNKNOWN_DOMAIN;
        *id = d->id;
        return 0;
    });
    trace_call([&](json &line) {
        line["call"] = "DomainID";
        line["text"] = text_json(text);
        line["status"] = status;
        if (status == 0)
            line["id"] = *id;
    });
    return status;
}

extern "C" int get_domain_state(int domain) {
    // A state that is not the running one, for a platform that cannot answer.
    constexpr int NO_STATE = -1;
    int state = guarded([&] {
        if (ensure_loaded() != 0)
            return NO_STATE;
        const fault_rec *f = find_fault(loaded(), "get_domain_state", {});
        if (f != nullptr && f->status != 0)
            return f->status;
        const domain_rec *d = find_domain(loaded(), domain);
        return d == nullptr ? NO_STATE : d->state;
    });
    trace_call([&](json &line) {
        line["call"] = "get_domain_state";
        line["domain"] = domain;
        line["state"] = state;
    });
    return state;
}
