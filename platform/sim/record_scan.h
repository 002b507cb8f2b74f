// SPDX-License-Identifier: Apache-2.0
// The one scanner of an attachment point's record, over the on-demand parser: its values as
// the member table says, and where each member lies; shared by the fast reader, which runs
// it over groups of records, and by the writer, which runs it over one record.
#ifndef TOLVANE_SIM_RECORD_SCAN_H
#define TOLVANE_SIM_RECORD_SCAN_H

#include <simdjson.h>

#include <vector>

#include "readers.h"

namespace sim {

namespace od = simdjson::ondemand;

inline bool is_json_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One record from an object of attachment_points[], each member as the table says. Every
// member's value is taken at one place, take_member.
class ap_reader {
  public:
    ap_reader(ap_rec *r, text_store *texts) : r_(r), texts_(texts) {}

    // Reads the object into the record; with spans, where each member lies, counted from
    // base. False where the fast reader would not take the record.
    bool read(od::object obj, const char *base, std::vector<member_span> *spans);
    // Past the last member's value: its record's "}" follows after blanks.
    const char *end() const { return end_; }

  private:
    bool take_member(member_id m, od::value v);
    bool finish();

    ap_rec *r_;
    text_store *texts_;
    unsigned seen_ = 0;
    unsigned present_ = 0;
    const char *end_ = nullptr;
};

// The checks across the attachment points that the member table's check bits ask for (a
// known domain, values given once); then every component takes the domain of its base.
bool cross_checks(platform *p);

}  // namespace sim

#endif
