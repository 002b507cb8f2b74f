// SPDX-License-Identifier: Apache-2.0
// The tests of attachment points: a record passes unless it has failed or is unusable, or it
// is or belongs to a board that is powered off.
#include "ap_tests.h"

#include "platform_load.h"
#include "platform_values.h"
#include "records.h"
#include "requests.h"
#include "sim_text.h"

namespace sim {

int test_aps(int domain, int count, char *const *ap_ids, message_callback *message,
             char **errstring) {
    std::vector<std::string_view> names = names_of(count, ap_ids);
    int st = start_domain_request(outside_call::rconfig_test, domain, names, message, errstring);
    if (st != 0)
        return st;
    if (count < 1 || names.size() != static_cast<size_t>(count))
        return bad_names(errstring);
    const platform &p = loaded();
    std::vector<std::string> passed;
    for (std::string_view name : names) {
        std::vector<size_t> hits = records_named(p, domain, name);
        if (hits.empty()) {
            set_detail(errstring, not_in_domain(p, name));
            return ST_NO_SUCH_AP;
        }
        for (size_t i : hits) {
            const ap_rec &r = p.aps[i];
            if (r.condition == COND_FAILED || r.condition == COND_UNUSABLE) {
                set_detail(errstring, r.ap_id);
                return ST_HARDWARE;
            }
            if (const ap_rec *off = powered_off_board(p, r)) {
                // TRANSLATORS: the board's ap_id.
                set_detail(errstring, text_f(tr("%s is powered off"), off->ap_id.c_str()));
                return ST_HARDWARE;
            }
        }
        passed.push_back(p.aps[hits[0]].ap_id);
    }
    for (const std::string &id : passed)
        // TRANSLATORS: the ap_id of the attachment point tested.
        say(message, text_f(tr("%s: test passed\n"), id.c_str()));
    return 0;
}

}  // namespace sim
