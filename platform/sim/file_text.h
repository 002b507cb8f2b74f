// SPDX-License-Identifier: Apache-2.0
// The platform file in memory as far as the fast reader's parse has reached, with the digest
// of the bytes read.
#ifndef TOLVANE_SIM_FILE_TEXT_H
#define TOLVANE_SIM_FILE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "readers.h"

struct XXH3_state_s;

namespace sim {

// Its addresses stay put, its bytes are read in blocks as they are first needed, and those
// behind the parse are given back, so that a large file never takes its whole size in
// memory; each block read goes into the digest. A NUL byte follows the bytes read so far
// (what lies past it is none of the file's), and the scanner's padding follows the room for
// the whole file.
class file_text {
  public:
    file_text();
    ~file_text();
    file_text(const file_text &) = delete;
    file_text &operator=(const file_text &) = delete;

    // Only a regular file, opened without blocking, as the tree reader opens it.
    bool open(const std::string &path);
    // A copy of a text in memory; false when there is no room for it.
    bool view(std::string_view text);
    // Reads the opened file whole and keeps every byte; false where it cannot.
    bool read_all();
    // Every byte, once read_all said so.
    std::string_view all() const { return {base_, size_}; }
    // The byte at i, or -1 at the end of the file or when it cannot be read.
    int at(size_t i) {
        if (i >= have_ && !fill(i))
            return -1;
        return static_cast<unsigned char>(base_[i]);
    }
    const char *bytes(size_t i) const { return base_ + i; }
    // From i on, the index of the first byte that the table marks; false at the end.
    bool find(size_t *i, const bool (&marked)[256]);
    // Bytes before i are not needed again.
    void drop_before(size_t i);
    // Whether every byte was read, and the file has not grown meanwhile.
    bool read_whole();
    // The digest of every byte, once read_whole said so; the state that took it is let go
    // then, since a text may be kept long after its reading.
    file_digest digest();

  private:
    bool map();
    // Reads on until the byte at i is there; false at the end or on a failure.
    bool fill(size_t i);

    int fd_ = -1;
    char *base_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
    size_t have_ = 0;
    size_t dropped_ = 0;
    bool failed_ = false;
    bool keep_ = false;
    XXH3_state_s *digest_;
    file_digest taken_{};
};

}  // namespace sim

#endif
