#pragma once
// Bytes looked at eight at a time. Each test marks the high bit of the bytes
// it finds, and maybe of bytes after the first one (a borrow goes on), so
// only the first byte marked counts: it is the first found.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bytewords {

inline constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = kOnes * 0x80;

// Bytes below c, for c up to 0x80.
inline uint64_t BytesBelow(uint64_t w, unsigned char c) { return (w - kOnes * c) & ~w & kHigh; }
inline uint64_t BytesEqual(uint64_t w, char c) {
    const uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHigh;
}
// Bytes that are no ASCII character; an object, so that it passes inline.
inline constexpr auto BytesNotAscii = [](uint64_t w) { return w & kHigh; };
// Bytes that are no ASCII character from a blank on.
inline uint64_t BytesNotPlain(uint64_t w) { return (w & kHigh) | BytesBelow(w, 0x20); }

// Where the first byte from i that Stop finds lies, or where fewer than
// eight are left (the caller looks at those one at a time).
template <class F>
inline size_t WordsUntil(const unsigned char* p, size_t i, size_t n, F Stop) {
    for (; n - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint64_t stop = Stop(w);
        if (stop == 0) continue;
        if constexpr (std::endian::native == std::endian::little)
            return i + static_cast<size_t>(std::countr_zero(stop)) / 8;
        break;
    }
    return i;
}

}  // namespace bytewords
