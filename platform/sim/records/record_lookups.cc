// SPDX-License-Identifier: Apache-2.0
// The records found by name, id and domain, and the edits of a change applied to them.
#include <algorithm>

#include "records.h"
#include "sim_text.h"

namespace sim {

namespace {

// The first element of all that pred accepts, or null.
template <typename Range, typename Pred>
auto first_of(const Range &all, Pred pred) -> decltype(&*all.begin()) {
    for (const auto &x : all) {
        if (pred(x))
            return &x;
    }
    return nullptr;
}

}  // namespace

ap_id_index::ap_id_index(const ap_records *records, size_t expected) : records_(records) {
    // At most half full, so that a probe ends soon.
    size_t size = 16;
    while (size < 2 * expected)
        size *= 2;
    slots_.assign(size, slot{0, none});
    mask_ = size - 1;
}

size_t ap_id_index::hash(std::string_view ap_id) {
    // FNV-1a over the ASCII-folded bytes of the stored ap_id, so that ap_ids alike once stored
    // (and so those equal under the case rule) collide.
    size_t h = 14695981039346656037ull;
    for (char c : stored_ap_id(ap_id)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            u = static_cast<unsigned char>(u - 'A' + 'a');
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

const ap_rec *ap_id_index::add(size_t position, const size_t h) {
    if (2 * (count_ + 1) > slots_.size()) {
        // Twice the room, every record placed anew by its hash.
        std::vector<slot, large_allocator<slot>> old(2 * slots_.size(), slot{0, none});
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const slot &s : old) {
            if (s.position == none)
                continue;
            size_t i = s.hash & mask_;
            while (slots_[i].position != none)
                i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    const ap_records &records = *records_;
    const std::string_view stored = stored_ap_id(records[position].ap_id);
    const auto low = static_cast<uint32_t>(h);
    size_t i = h & mask_;
    for (; slots_[i].position != none; i = (i + 1) & mask_) {
        const ap_rec &other = records[slots_[i].position];
        if (slots_[i].hash == low && ascii_equal(stored_ap_id(other.ap_id), stored))
            return &other;
    }
    slots_[i] = {low, static_cast<uint32_t>(position)};
    count_++;
    return nullptr;
}

const ap_rec *ap_id_index::find(std::string_view ap_id, const size_t h) const {
    // An ap_id equal under the case rule is alike once stored, so it hashes alike too.
    for (size_t i = h & mask_; slots_[i].position != none; i = (i + 1) & mask_) {
        const ap_rec &r = (*records_)[slots_[i].position];
        if (slots_[i].hash == static_cast<uint32_t>(h) && ascii_equal(r.ap_id, ap_id))
            return &r;
    }
    return nullptr;
}

void apply_edits(platform *p, const std::vector<member_edit> &edits) {
    for (const member_edit &e : edits) {
        ap_rec &r = p->aps[e.record];
        member_value v;
        v.present = !e.null;
        v.number = e.null ? default_value(e.member, e.record).number : e.number;
        members[e.member].store(&r, &p->texts, v);
        if (e.member != M_DOMAIN)
            continue;
        // A component belongs to the domain of its base record, whatever it gives itself;
        // the components below a board follow it.
        bool has_base = false;
        for (ap_rec &c : p->aps) {
            if (r.dynamic && !c.dynamic && ascii_equal(c.ap_id, r.base)) {
                has_base = true;
                r.has_domain = c.has_domain;
                r.domain = c.domain;
            } else if (!r.dynamic && c.dynamic && ascii_equal(c.base, r.ap_id)) {
                c.has_domain = r.has_domain;
                c.domain = r.domain;
            }
        }
        if (r.dynamic && !has_base)
            r.has_domain = false;
    }
}

void settle_component_domains(platform *p, const ap_id_index &by_ap_id) {
    // The base of the component a few on is asked for ahead, so that the misses overlap.
    constexpr size_t ahead = 8;
    size_t hashes[ahead] = {};
    const size_t n = p->aps.size();
    for (size_t i = 0; i < n + ahead; i++) {
        if (i >= ahead && p->aps[i - ahead].dynamic) {
            ap_rec &r = p->aps[i - ahead];
            // The base has no "::", so the record it names is never a component.
            r.has_domain = false;
            if (const ap_rec *base = by_ap_id.find(r.base, hashes[i % ahead])) {
                r.has_domain = base->has_domain;
                r.domain = base->domain;
            }
        }
        if (i < n && p->aps[i].dynamic) {
            hashes[i % ahead] = ap_id_index::hash(p->aps[i].base);
            by_ap_id.prefetch(hashes[i % ahead]);
        }
    }
}

const domain_rec *find_domain(const platform &p, int id) {
    return first_of(p.domains, [&](const domain_rec &d) { return d.id == id; });
}

const domain_rec *find_domain_named(const platform &p, std::string_view text) {
    int id = 0;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos)
        return parse_int(text, &id) ? find_domain(p, id) : nullptr;
    return first_of(p.domains, [&](const domain_rec &d) { return d.has_tag && d.tag == text; });
}

const ap_rec *find_board(const platform &p, std::string_view name) {
    return first_of(p.aps,
                    [&](const ap_rec &r) { return r.is_board && ascii_equal(r.ap_id, name); });
}

const ap_rec *find_board_id(const platform &p, int board_id) {
    return first_of(p.aps, [&](const ap_rec &r) { return r.is_board && r.board_id == board_id; });
}

std::vector<size_t> records_named(const platform &p, int domain, std::string_view name) {
    std::vector<size_t> out;
    for (size_t i = 0; i < p.aps.size(); i++) {
        const ap_rec &r = p.aps[i];
        if (in_domain(r, domain) &&
            (ascii_equal(r.ap_id, name) || (!r.phys_id.empty() && r.phys_id == name)))
            out.push_back(i);
    }
    return out;
}

const fault_rec *find_fault(const platform &p, outside_call call,
                            const std::vector<std::string_view> &names) {
    return first_of(p.faults, [&](const fault_rec &f) {
        return f.call == static_cast<int>(call) &&
               (!f.has_ap_id || std::any_of(names.begin(), names.end(), [&](std::string_view n) {
                   return ascii_equal(n, f.ap_id);
               }));
    });
}

}  // namespace sim
