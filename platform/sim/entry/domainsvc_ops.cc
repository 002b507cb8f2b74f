// SPDX-License-Identifier: Apache-2.0
// The domain services of the simulated platform: DomainID and get_domain_state.
#include "domain_services.h"
#include "platform_load.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"
#include "trace.h"

using namespace sim;

namespace {

// Status of DomainID for a text that names no domain.
constexpr int UNKNOWN_DOMAIN = 1;
// A state that is not the running one, for a platform that cannot answer.
constexpr int NO_STATE = -1;

}  // namespace

extern "C" int DomainID(const char *text, int *id) {
    int status = guarded([&] {
        int st = start_request(outside_call::DomainID, {}, nullptr, nullptr);
        if (st != 0)
            return st;
        const domain_rec *d = text == nullptr ? nullptr : find_domain_named(loaded(), text);
        if (d == nullptr || id == nullptr)
            return UNKNOWN_DOMAIN;
        *id = d->id;
        return 0;
    });
    trace_call(call_name(outside_call::DomainID),
               {trace_text("text", text), trace_int("status", status),
                status == 0 ? trace_int("id", *id) : trace_skip()});
    return status;
}

extern "C" int get_domain_state(int domain) {
    int state = guarded([&] {
        if (ensure_loaded() != 0)
            return NO_STATE;
        int st = start_request(outside_call::get_domain_state, {}, nullptr, nullptr);
        if (st != 0)
            return st;
        const domain_rec *d = find_domain(loaded(), domain);
        return d == nullptr ? NO_STATE : d->state;
    });
    trace_call(call_name(outside_call::get_domain_state),
               {trace_int("domain", domain), trace_int("state", state)});
    return state;
}
