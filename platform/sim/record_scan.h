// SPDX-License-Identifier: Apache-2.0
// The one scanner of an attachment point's record: its values as the member table says, and
// where each member lies; shared by the fast reader, which runs it over the records in the
// file as it is read, and by the writer, which runs it over one record.
#ifndef TOLVANE_SIM_RECORD_SCAN_H
#define TOLVANE_SIM_RECORD_SCAN_H

#include <vector>

#include "readers.h"

namespace sim {

inline bool is_json_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end in a NUL byte, where the scanner asks for more: the bytes read of a file
// end in zeros that reading replaces. A scanner without one takes a NUL as the end.
struct more_bytes {
    // Reads on past at (within the same memory); false at the end of the input.
    bool (*read_past)(void *source, const char *at);
    void *source;
};

// Scans one record from p, its "{": its values into *r (r->index its position, its texts
// kept in *texts), and where each member lies (counted from p) into *spans when given.
// Returns past its "}", or null where the fast reader would not take it (anything the tree
// reader must judge: a problem of any kind, an escape of a code point, a key given twice).
const char *scan_ap_record(const char *p, const more_bytes *more, ap_rec *r, text_store *texts,
                           std::vector<member_span> *spans);

// The checks across the attachment points that the member table's check bits ask for (a
// known domain, values given once); then every component takes the domain of its base.
bool cross_checks(platform *p);

}  // namespace sim

#endif
