// SPDX-License-Identifier: Apache-2.0
// The bytes of one reading of the platform file, followed by zeroed room that the JSON
// reader may look into past the end.
#ifndef TOLVANE_SIM_PADDED_TEXT_H
#define TOLVANE_SIM_PADDED_TEXT_H

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace sim {

// Room of size bytes or more; from a megabyte on, at a large page's boundary and asking for
// large pages, without which its first touch costs a fault every few kilobytes and each
// access far from the last one a miss of the address cache.
constexpr size_t large_page = 2u << 20;
inline void *large_room(size_t *size) {
    if (*size > SIZE_MAX / 2)
        throw std::bad_alloc();
    void *p = nullptr;
    if (*size < large_page / 2) {
        p = std::malloc(*size);
    } else {
        // The large pages that the size fills; a part of one at the end stays in small pages,
        // so that what is not used is not taken.
        const size_t whole = *size / large_page * large_page;
        *size = (*size + large_page - 1) / large_page * large_page;
        p = std::aligned_alloc(large_page, *size);
        if (p != nullptr)
            madvise(p, whole, MADV_HUGEPAGE);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Asks for the memory at p ahead of its use, for tables too large for the cache whose uses
// fall at random. Seen as used, for the optimiser may otherwise drop the prefetch.
inline void bring_near(const void *p) {
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p));
}

// An allocator of large_room, for the tables that are as large as the records.
template <typename T>
struct large_allocator {
    using value_type = T;
    large_allocator() = default;
    template <typename U>
    large_allocator(const large_allocator<U> &) {}
    T *allocate(size_t n) {
        size_t size = n * sizeof(T);
        return static_cast<T *>(large_room(&size));
    }
    void deallocate(T *p, size_t) { std::free(p); }
    bool operator==(const large_allocator &) const = default;
};

class padded_text {
  public:
    // At least the JSON library's own padding (SIMDJSON_PADDING); the reader checks it.
    static constexpr size_t PADDING = 64;

    padded_text() = default;
    explicit padded_text(std::string_view text) {
        resize(text.size());
        if (!text.empty())
            std::memcpy(data_.get(), text.data(), text.size());
    }
    // Room for size bytes, their value unset, and the padding zeroed. A text of a large page
    // or more begins at a large page's boundary and asks for large pages, without which
    // its first touch costs a fault every few kilobytes.
    void resize(size_t size) {
        if (size > SIZE_MAX / 2)
            throw std::bad_alloc();
        size_t room = size + PADDING;
        void *p = large_room(&room);
        room_ = room;
        std::memset(static_cast<char *>(p) + size, 0, PADDING);
        data_.reset(static_cast<char *>(p));
        size_ = size;
    }
    // Keeps the first size bytes (no more than there are), and zeroes the padding after them.
    void shrink(size_t size) {
        size_ = size < size_ ? size : size_;
        std::memset(data_.get() + size_, 0, PADDING);
    }
    // Whether its room holds a text of size bytes and the padding; a large text has room to
    // the end of its last large page.
    bool holds(size_t size) const { return data_ != nullptr && size <= room_ - PADDING; }
    // Takes size bytes as the text, which holds() allows, and zeroes the padding after them.
    void shrink_or_grow(size_t size) {
        size_ = size;
        std::memset(data_.get() + size_, 0, PADDING);
    }
    char *data() { return data_.get(); }
    const char *data() const { return data_ ? data_.get() : ""; }
    size_t size() const { return size_; }
    std::string_view view() const { return {data(), size_}; }
    bool same_as(const padded_text &other) const {
        return size_ == other.size_ &&
               (size_ == 0 || std::memcmp(data(), other.data(), size_) == 0);
    }

  private:
    struct release {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, release> data_;
    size_t size_ = 0;
    size_t room_ = 0;
};

}  // namespace sim

#endif
