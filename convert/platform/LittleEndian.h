#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// SPE files keep their numbers little-endian, and the readers take them in place.
static_assert(std::endian::native == std::endian::little,
              "the sample decoding reads little-endian numbers in place");

namespace quenlix {

// The number of type T stored at p, which need not be aligned for T.
template <typename T>
T load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace quenlix
