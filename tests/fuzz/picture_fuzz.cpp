// A report picture of one format (QUILLON_FUZZ_FORMAT) on any bytes, through
// the decoder the report calls: a picture or none, within bounded memory.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "report/Pictures.h"

#if QUILLON_FUZZ_PNG_CRC
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// The PNG decoder refuses a chunk whose check sum is wrong, so nearly every
// mutation would stop there: the check sums of the mutated chunks are put
// right.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                                uint32_t{data[at + 2]} << 8 | data[at + 3];
        if (length > size - at - 12) break;
        const uLong crc = crc32(0, data + at + 4, static_cast<uInt>(length + 4));
        uint8_t* sum = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) sum[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Bytes of another format belong to another target.
    if (PictureFormatOf(bytes) != TPictureFormat::QUILLON_FUZZ_FORMAT) return 0;
    if (cairo_surface_t* s = DecodePicture(bytes)) cairo_surface_destroy(s);
    return 0;
}
