// The platform file read straight into the platform's records, without a document tree.
#include <unordered_map>

#include "sim_platform.h"

namespace sim {

size_t ap_id_hash::operator()(std::string_view s) const noexcept {
    // FNV-1a over the ASCII-folded bytes, so that ap_ids equal under the case rule collide.
    size_t h = 14695981039346656037ull;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            u = static_cast<unsigned char>(u - 'A' + 'a');
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

void settle_component_domains(platform *p) {
    // One map of the base records, so that loading stays linear in the records.
    std::unordered_map<std::string_view, const ap_rec *, ap_id_hash, ap_id_equal> bases;
    bases.reserve(p->aps.size());
    for (const ap_rec &b : p->aps) {
        if (!b.dynamic)
            bases.emplace(b.ap_id, &b);
    }
    for (ap_rec &r : p->aps) {
        if (!r.dynamic)
            continue;
        r.has_domain = false;
        auto it = bases.find(r.base);
        if (it != bases.end()) {
            r.has_domain = it->second->has_domain;
            r.domain = it->second->domain;
        }
    }
}

}  // namespace sim
