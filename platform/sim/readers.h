// SPDX-License-Identifier: Apache-2.0
// The readers of the platform file: the tree reader that judges every file, the fast reader
// that takes most files straight into records, and the one scanner of a record both the
// fast reader and the writer use.
#ifndef TOLVANE_SIM_READERS_H
#define TOLVANE_SIM_READERS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace sim {

// --- the tree reader (records_tree.cc) ---

// Parses a JSON text into a tree, refusing a key given twice in one object; false with the
// problem in *why (for a key given twice, the object and the key).
bool parse_json(std::string_view text, json *out, std::string *why);
// Parses and checks a platform text into records; false with the problem in *why.
bool parse_platform(std::string_view text, platform *out, std::string *why);
// Checks a parsed platform and fills the records from it; false with the problem in *why.
bool check_platform(const json &root, platform *out, std::string *why);

// --- what a reading knows of the file's bytes ---

// Where a record of attachment_points[] lies in the file: from its "{" to past its "}".
struct record_span {
    size_t begin;
    size_t end;
};

// A digest of a file's bytes (128 bits of XXH3, and the size): two readings with the same
// digest read the same bytes.
struct file_digest {
    uint64_t low = 0;
    uint64_t high = 0;
    size_t size = 0;
    bool operator==(const file_digest &) const = default;
};
file_digest digest_of(std::string_view bytes);
// The digest of bytes given in parts, as of the parts joined.
file_digest digest_of(const std::vector<std::string_view> &parts);

// What the fast reader knows of the file beside the records: where each attachment point's
// record lies, by position, and the digest of the bytes it read.
struct file_places {
    std::vector<record_span> records;
    file_digest digest;
};

// --- the fast reader (records_fast.cc) ---

// The platform file straight into records, without a document tree; false, with nothing
// said, where the file is not read or has anything the tree reader must judge. With places,
// the records' places and the digest of the bytes read.
bool read_records(const std::string &path, platform *out, file_places *places = nullptr) noexcept;
// The same over a text in memory.
bool read_records_in(std::string_view text, platform *out, file_places *places = nullptr) noexcept;

// --- the scanner of one record (record_scan.cc) ---

// Where one member of a record lies in the record's bytes (offsets from its "{").
struct member_span {
    member_id member;
    size_t key;        // its opening quote
    size_t value;      // the value's first byte
    size_t value_end;  // past its last byte
};

// One record of attachment_points[] from its bytes, as the fast reader takes it: its values
// into *r (at position index; its texts kept in *texts), and where each member lies, in the
// file's order, into *spans when given. False where the fast reader would not take it.
bool scan_record(std::string_view record, size_t index, ap_rec *r, text_store *texts,
                 std::vector<member_span> *spans) noexcept;

}  // namespace sim

#endif
