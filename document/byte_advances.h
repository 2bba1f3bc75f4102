#pragma once

#include <array>
#include <cstdint>

namespace velorn {

// How far each byte moves the pen, in units of the view's choosing (1/64 of a pixel
// keeps Qt's advances exact), and the distance of the tab stops (0: a tab advances as the
// table says). Line breaks advance nothing. All of it at least 0.
struct ByteAdvances {
    std::array<std::int64_t, 256> advance{};
    std::int64_t tabStop = 0;

    bool operator==(const ByteAdvances&) const = default;
};

} // namespace velorn
