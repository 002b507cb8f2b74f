// SPDX-License-Identifier: Apache-2.0
// The bytes of one reading of the platform file, followed by zeroed room that the JSON
// reader may look into past the end.
#ifndef TOLVANE_SIM_PADDED_TEXT_H
#define TOLVANE_SIM_PADDED_TEXT_H

#include <cstring>
#include <memory>
#include <string_view>

namespace sim {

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
    // Room for size bytes, their value unset, and the padding zeroed.
    void resize(size_t size) {
        data_ = std::make_unique_for_overwrite<char[]>(size + PADDING);
        std::memset(data_.get() + size, 0, PADDING);
        size_ = size;
    }
    // Keeps the first size bytes (no more than there are), and zeroes the padding after them.
    void shrink(size_t size) {
        size_ = size < size_ ? size : size_;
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
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

}  // namespace sim

#endif
