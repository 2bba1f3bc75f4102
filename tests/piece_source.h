#pragma once

// A load's bytes handed over in reads of chosen sizes, taken in turn, so that line ends
// fall at every edge of a read; no sizes: as much as is asked for. Header-only, for the
// tests and the fuzzer alike.
#include "document/text_model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class PieceSource : public velorn::ByteSource {
public:
    PieceSource(std::string bytes, std::vector<std::size_t> sizes)
        : bytes_(std::move(bytes))
        , sizes_(std::move(sizes)) {}
    std::size_t read(char* into, std::size_t capacity) override {
        std::size_t size = std::min(capacity, bytes_.size() - at_);
        // A read of 0 would end the text early.
        if (!sizes_.empty())
            size = std::min(size, std::max<std::size_t>(1, sizes_[reads_++ % sizes_.size()]));
        std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
        return size;
    }

private:
    std::string bytes_;
    std::vector<std::size_t> sizes_;
    std::size_t at_ = 0;
    std::size_t reads_ = 0;
};

} // namespace testing_support
