// SPDX-License-Identifier: Apache-2.0
// A change written into the platform file as it is written: the file's bytes stay, but for
// the values the change sets and the members it adds, so that its layout, key order and
// indentation (or lack of it) survive the change.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "splice.h"

namespace sim {

namespace {

// The value an edit writes: null, the member's word, or the number.
std::string value_text(const member_edit &e) {
    if (e.null)
        return "null";
    if (const char *word = value_word(e.member, e.number))
        return std::string("\"") + word + "\"";
    return std::to_string(e.number);
}

// The pieces of one record's edits (those of edits at [first, end) of order), at base in the
// file. A member the record leaves out is added after its last one, led by what leads that
// one (its comma and blanks) and with the blanks its last one has around the colon.
bool record_splices(std::string_view record, size_t base, const std::vector<member_edit> &edits,
                    const size_t *first, const size_t *end, std::vector<splice> *out) {
    std::vector<member_span> spans;
    if (!record_members(record, &spans))
        return false;
    // The last edit of each member wins.
    int last_edit[MEMBER_COUNT];
    std::fill(std::begin(last_edit), std::end(last_edit), -1);
    std::vector<member_id> added;
    for (const size_t *e = first; e != end; e++) {
        member_id m = edits[*e].member;
        bool present = std::any_of(spans.begin(), spans.end(),
                                   [m](const member_span &s) { return s.member == m; });
        if (!present && last_edit[m] < 0)
            added.push_back(m);
        last_edit[m] = static_cast<int>(*e);
    }
    for (const member_span &s : spans) {
        if (last_edit[s.member] >= 0)
            out->push_back({base + s.value, s.value_end - s.value,
                            value_text(edits[static_cast<size_t>(last_edit[s.member])])});
    }
    if (added.empty())
        return true;
    const member_span &last = spans.back();
    const size_t lead_from = spans.size() > 1 ? spans[spans.size() - 2].value_end : 1;
    const std::string lead = std::string(spans.size() > 1 ? "" : ",") +
                             std::string(record.substr(lead_from, last.key - lead_from));
    // Past the key's closing quote, however the key is written (escapes included).
    const size_t key_end = record.find_last_of('"', record.rfind(':', last.value)) + 1;
    const std::string_view colon = record.substr(key_end, last.value - key_end);
    splice insert = {base + last.value_end, 0, ""};
    for (member_id m : added) {
        insert.text += lead;
        insert.text += '"';
        insert.text += members[m].key;
        insert.text += '"';
        insert.text += colon;
        insert.text += value_text(edits[static_cast<size_t>(last_edit[m])]);
    }
    out->push_back(std::move(insert));
    return true;
}

}  // namespace

bool plan_splices(const file_image &image, const std::vector<member_edit> &edits,
                  std::vector<splice> *out, size_t *bad_record) {
    out->clear();
    // The edits of each record together, the records in the order of the file.
    std::vector<size_t> order(edits.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return edits[a].record < edits[b].record; });
    for (size_t i = 0; i < order.size();) {
        const size_t record = edits[order[i]].record;
        size_t j = i;
        while (j < order.size() && edits[order[j]].record == record)
            j++;
        if (bad_record != nullptr)
            *bad_record = record;
        if (record >= image.records->size())
            return false;
        const record_span &r = (*image.records)[record];
        if (r.begin >= r.end || r.end > image.bytes.size())
            return false;
        if (!record_splices(image.bytes.substr(r.begin, r.end - r.begin), r.begin, edits,
                            order.data() + i, order.data() + j, out)) {
            return false;
        }
        i = j;
    }
    return true;
}

std::string apply_splices(std::string_view bytes, const std::vector<splice> &pieces) {
    size_t size = bytes.size();
    for (const splice &p : pieces)
        size = size - p.length + p.text.size();
    std::string out;
    out.reserve(size);
    size_t at = 0;
    for (const splice &p : pieces) {
        out.append(bytes.substr(at, p.at - at));
        out.append(p.text);
        at = p.at + p.length;
    }
    out.append(bytes.substr(at));
    return out;
}

std::vector<record_change> changed_records(const file_image &image,
                                           const std::vector<splice> &pieces) {
    std::vector<record_change> out;
    const std::vector<record_span> &records = *image.records;
    size_t record = 0;
    for (size_t i = 0; i < pieces.size();) {
        // The record the piece falls in: a value inside it, or members added before its "}".
        while (records[record].end <= pieces[i].at)
            record++;
        const record_span &r = records[record];
        std::vector<splice> own;
        for (; i < pieces.size() && pieces[i].at < r.end; i++)
            own.push_back({pieces[i].at - r.begin, pieces[i].length, pieces[i].text});
        out.push_back({record, apply_splices(image.bytes.substr(r.begin, r.end - r.begin), own)});
    }
    return out;
}

std::vector<std::string_view> file_parts(const file_image &image,
                                         const std::vector<record_change> &changes) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (const record_change &c : changes) {
        const record_span &r = (*image.records)[c.record];
        parts.push_back(image.bytes.substr(at, r.begin - at));
        parts.emplace_back(c.bytes);
        at = r.end;
    }
    parts.push_back(image.bytes.substr(at));
    return parts;
}

bool splice_in_place(padded_text *text, const std::vector<record_span> &records,
                     const std::vector<record_change> &changes) {
    // The old bytes after the k-th changed record move by shift[k], the sum of what the
    // changes up to it add or take away.
    const size_t n = changes.size();
    std::vector<ptrdiff_t> shift(n);
    ptrdiff_t sum = 0;
    for (size_t k = 0; k < n; k++) {
        const record_span &r = records[changes[k].record];
        sum += static_cast<ptrdiff_t>(changes[k].bytes.size()) -
               static_cast<ptrdiff_t>(r.end - r.begin);
        shift[k] = sum;
    }
    const size_t size = text->size() + static_cast<size_t>(sum);
    if (!text->holds(size))
        return false;
    char *bytes = text->data();
    const size_t old_size = text->size();
    const auto move = [&](size_t k) {
        const size_t from = records[changes[k].record].end;
        const size_t to = k + 1 < n ? records[changes[k + 1].record].begin : old_size;
        std::memmove(bytes + from + shift[k], bytes + from, to - from);
    };
    // The bytes that move towards the front first, from the front, then those that move
    // towards the end, from the end: no move overwrites bytes still to be moved.
    for (size_t k = 0; k < n; k++) {
        if (shift[k] < 0)
            move(k);
    }
    for (size_t k = n; k-- > 0;) {
        if (shift[k] > 0)
            move(k);
    }
    for (size_t k = 0; k < n; k++) {
        const size_t at = records[changes[k].record].begin + (k > 0 ? shift[k - 1] : 0);
        std::memcpy(bytes + at, changes[k].bytes.data(), changes[k].bytes.size());
    }
    text->shrink_or_grow(size);
    return true;
}

void own_changed_texts(platform *p, const std::vector<record_change> &changes) {
    for (const record_change &c : changes) {
        for (std::string_view ap_rec::*text : ap_texts) {
            std::string_view &v = p->aps[c.record].*text;
            if (p->texts.is_shared(v))
                v = p->texts.keep_own(v);
        }
    }
}

void move_shared_texts(platform *p, std::string_view was, const padded_text &text,
                       const std::vector<record_span> &records,
                       const std::vector<record_change> &changes) {
    text_store &store = p->texts;
    const std::string_view shared = store.shared();
    store.share(text.view());
    if (shared.data() != was.data() || shared.size() != was.size())
        return;  // the texts were never shared with that text
    // The records between the k-th changed one and the next moved by what the first k changes
    // added or took away.
    ptrdiff_t shift = 0;
    size_t next = 0;
    for (size_t i = 0; i < p->aps.size(); i++) {
        while (next < changes.size() && changes[next].record < i) {
            const record_span &r = records[changes[next].record];
            shift += static_cast<ptrdiff_t>(changes[next].bytes.size()) -
                     static_cast<ptrdiff_t>(r.end - r.begin);
            next++;
        }
        for (std::string_view ap_rec::*field : ap_texts) {
            std::string_view &v = p->aps[i].*field;
            if (viewed_in(was, v))
                v = {text.data() + (v.data() - was.data()) + shift, v.size()};
        }
    }
}

}  // namespace sim
