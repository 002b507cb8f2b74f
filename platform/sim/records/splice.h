// SPDX-License-Identifier: Apache-2.0
// The writer of a change into the file as it is written: the bytes stay but for the values
// the change sets and the members it adds.
#ifndef TOLVANE_SIM_SPLICE_H
#define TOLVANE_SIM_SPLICE_H

#include <string>
#include <string_view>
#include <vector>

#include "json_syntax.h"
#include "record_reader.h"

namespace sim {

// The file's bytes as read, and where each attachment point's record lies in them.
struct file_image {
    std::string_view bytes;
    const std::vector<record_span> *records = nullptr;
};

// One piece of a change as written: the bytes [at, at + length) of the file give way to text
// (length 0: the text is put in at that place).
struct splice {
    size_t at;
    size_t length;
    std::string text;
};
// The pieces that write the edits: each edited value replaced, a member the record leaves
// out added as its last one in the record's own style; in the order of the file, none
// overlapping, each within its record. False, with *bad_record, where a record is not as the
// image says.
bool plan_splices(const file_image &image, const std::vector<member_edit> &edits,
                  std::vector<splice> *out, size_t *bad_record = nullptr);
// The file's bytes with the pieces put in.
std::string apply_splices(std::string_view bytes, const std::vector<splice> &pieces);

// A record the change rewrites: its position, and its bytes with the pieces put in.
struct record_change {
    size_t record;
    std::string bytes;
};
// The records the pieces fall in, each with its new bytes, in the order of the file.
std::vector<record_change> changed_records(const file_image &image,
                                           const std::vector<splice> &pieces);
// The new file in order: the old bytes between the changed records, and their new bytes.
std::vector<std::string_view> file_parts(const file_image &image,
                                         const std::vector<record_change> &changes);
// Before the records' bytes change: the changed records' texts copied into the platform's own
// store, for the texts in the new bytes of a record lie elsewhere.
void own_changed_texts(platform *p, const std::vector<record_change> &changes);
// After: the other records' shared texts viewed where they now lie in text, which was was
// (the same bytes or others) before the changes; the store shares text from then on.
void move_shared_texts(platform *p, std::string_view was, const padded_text &text,
                       const std::vector<record_span> &records,
                       const std::vector<record_change> &changes);
// The same new file made in place of the old one in text, when its room holds it; false, and
// the text as it was, when it does not.
bool splice_in_place(padded_text *text, const std::vector<record_span> &records,
                     const std::vector<record_change> &changes);

}  // namespace sim

#endif
