// SPDX-License-Identifier: Apache-2.0
// The platform file in memory as far as the fast reader's parse has reached, and the digest
// of a file's bytes.
#include "file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#ifdef TOLVANE_XXH_DISPATCH
#include <xxh_x86dispatch.h>  // XXH3's calls go to those that choose the vector instructions
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "scan_words.h"

namespace sim {

namespace {

constexpr size_t read_block = 1 << 20;
// Bytes behind the parse are given back in steps of at least this many.
constexpr size_t drop_step = 4 << 20;
// A large page of the machines this mostly runs on. A file of one or more asks for large
// pages; for a smaller one, the time to find a free large page costs more than the faults
// it spares.
constexpr size_t large_page = 2 << 20;
constexpr size_t large_pages_from = large_page;

// The memory of the last text given up, kept for the next: a change reads the file twice,
// and the second reading then goes into pages the first had the system clear and map, which
// costs less than new ones. Its bytes are old ones; a NUL byte after those read ends them.
struct spare_memory {
    char *base = nullptr;
    size_t size = 0;
} spare;

size_t page_size() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// New memory of size bytes (whole pages), zeros, or null. From large_pages_from on it begins
// at a large page's boundary and asks for large pages (only advice): the system gives them
// only to whole aligned ranges, which a file of a little more than one would otherwise lack,
// and they spare most of the faults of the first touch of its bytes.
char *new_memory(size_t size) {
    const size_t align = size >= large_pages_from ? large_page : 0;
    void *m = mmap(nullptr, size + align, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    char *base = static_cast<char *>(m);
    if (align != 0) {
        const size_t before = (align - reinterpret_cast<std::uintptr_t>(base) % align) % align;
        if (before != 0)
            munmap(base, before);
        munmap(base + before + size, align - before);
        base += before;
        madvise(base, size, MADV_HUGEPAGE);
    }
    return base;
}

}  // namespace

file_text::file_text() : digest_(XXH3_createState()) {
    if (digest_ == nullptr)
        throw std::bad_alloc();
    XXH3_128bits_reset(digest_);
}

file_text::~file_text() {
    if (base_ != nullptr && mapped_ != 0) {
        if (spare.base != nullptr)
            munmap(spare.base, spare.size);
        spare = {base_, mapped_};
    }
    if (fd_ >= 0)
        close(fd_);
    XXH3_freeState(digest_);
}

bool file_text::open(const std::string &path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    size_ = static_cast<size_t>(st.st_size);
    return map();
}

// Room for the whole file, the NUL byte after the bytes read and the scanner's padding, in
// whole pages (the rest of the last is room a file that grew by a little finds): the spare
// memory where it is large enough, else new memory.
bool file_text::map() {
    const size_t need = (size_ + 1 + scan_padding + page_size() - 1) / page_size() * page_size();
    if (spare.base != nullptr && spare.size >= need) {
        base_ = spare.base;
        mapped_ = spare.size;
        spare = {};
    } else {
        base_ = new_memory(need);
        if (base_ == nullptr)
            return false;
        mapped_ = need;
    }
    base_[0] = '\0';
    return true;
}

bool file_text::view(std::string_view text) {
    size_ = text.size();
    if (!map())
        return false;
    if (size_ != 0)
        std::memcpy(base_, text.data(), size_);
    base_[size_] = '\0';
    have_ = size_;
    keep_ = true;
    if (digest_ != nullptr)
        XXH3_128bits_update(digest_, text.data(), text.size());
    return true;
}

bool file_text::read_all() {
    keep_ = true;
    return size_ != 0 && at(size_ - 1) >= 0 && read_whole();
}

bool file_text::find(size_t *i, const bool (&marked)[256]) {
    for (;;) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(base_) + *i;
        const unsigned char *end = reinterpret_cast<const unsigned char *>(base_) + have_;
        while (p < end && !marked[*p])
            p++;
        *i = static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(base_));
        if (p < end)
            return true;
        if (!fill(*i))
            return false;
    }
}

void file_text::drop_before(size_t i) {
    if (keep_)
        return;
    const size_t upto = i / page_size() * page_size();
    if (upto >= dropped_ + drop_step) {
        madvise(base_ + dropped_, upto - dropped_, MADV_DONTNEED);
        dropped_ = upto;
    }
}

bool file_text::read_whole() {
    if (failed_ || have_ != size_)
        return false;
    if (fd_ < 0)
        return true;  // a text in memory
    char probe;
    ssize_t n;
    do {
        n = read(fd_, &probe, 1);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

file_digest file_text::digest() {
    if (digest_ != nullptr) {
        XXH128_hash_t h = XXH3_128bits_digest(digest_);
        taken_ = {h.low64, h.high64, size_};
        XXH3_freeState(digest_);
        digest_ = nullptr;
    }
    return taken_;
}

bool file_text::fill(size_t i) {
    while (!failed_ && i >= have_ && have_ < size_) {
        size_t want = std::min(read_block, size_ - have_);
        ssize_t n = read(fd_, base_ + have_, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;  // an error, or the file got shorter
            break;
        }
        if (digest_ != nullptr)
            XXH3_128bits_update(digest_, base_ + have_, static_cast<size_t>(n));
        have_ += static_cast<size_t>(n);
        base_[have_] = '\0';
    }
    return i < have_;
}

file_digest digest_of(std::string_view bytes) {
    return digest_of(std::vector<std::string_view>{bytes});
}

file_digest digest_of(const std::vector<std::string_view> &parts) {
    XXH3_state_t *state = XXH3_createState();
    if (state == nullptr)
        throw std::bad_alloc();
    XXH3_128bits_reset(state);
    file_digest d;
    for (std::string_view part : parts) {
        XXH3_128bits_update(state, part.data(), part.size());
        d.size += part.size();
    }
    XXH128_hash_t h = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    d.low = h.low64;
    d.high = h.high64;
    return d;
}

}  // namespace sim
