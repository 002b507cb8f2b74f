// SPDX-License-Identifier: Apache-2.0
// The one scanner of an attachment point's record: its values as the member table says, and
// where each member lies; shared by the fast reader, which runs it over the records in the
// file as it is read, and by the writer, which runs it over one record.
#ifndef TOLVANE_SIM_RECORD_SCAN_H
#define TOLVANE_SIM_RECORD_SCAN_H

#include <algorithm>
#include <iterator>
#include <vector>

#include "readers.h"
#include "scan_words.h"

namespace sim {

inline bool is_json_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end in a NUL byte, where the scanner asks for more: the bytes read of a file
// end in zeros that reading replaces. A scanner without one takes a NUL as the end. Past
// that NUL, the buffer has scan_padding bytes more (scan_words.h), which the scanner may
// read but never takes.
struct more_bytes {
    // Reads on past at (within the same memory); false at the end of the input.
    bool (*read_past)(void *source, const char *at);
    void *source;
};

// The order in which the records scanned so far gave their members. The records of a file
// nearly always give them in one order, so the scanner first tries whether the key that
// followed the member before, the last time, stands next, compared whole; it scans the key
// only where that guess fails. A guess changes what the scan costs, never what it gives.
struct key_order {
    key_order() { std::fill(std::begin(after), std::end(after), MEMBER_COUNT); }
    member_id after[MEMBER_COUNT + 1];  // by the member before; [MEMBER_COUNT]: the first
};

// Scans one record from p, its "{": its values into *r (r->index its position, its texts
// kept in *texts), and where each member lies (counted from p) into *spans when given;
// *order learns the order of its keys. Returns past its "}", or null where the fast reader
// would not take it (anything the tree reader must judge: a problem of any kind, an escape
// of a code point, a key given twice).
const char *scan_ap_record(const char *p, const more_bytes *more, key_order *order, ap_rec *r,
                           text_store *texts, std::vector<member_span> *spans);

// The checks across the attachment points that the member table's check bits ask for (a
// known domain, values given once); then every component takes the domain of its base.
bool cross_checks(platform *p);

}  // namespace sim

#endif
