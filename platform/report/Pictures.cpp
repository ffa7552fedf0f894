#include "report/Pictures.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace {

// Sides no report picture reaches; beyond them Cairo refuses the surface.
constexpr int64_t kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t{1} << 26;
// What the JPEG decoder may hold besides the picture: a progressive picture
// of about ten million pixels (more with subsampled colour).
constexpr long kJpegWorkingMemory = 64L << 20;

bool SizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

cairo_surface_t* NewSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

uint32_t Pixel(unsigned r, unsigned g, unsigned b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------
// PNG, through Cairo.

struct TPngReader {
    std::string_view Data;
    size_t Pos = 0;
    static cairo_status_t Read(void* closure, unsigned char* buf, unsigned int len) {
        auto* r = static_cast<TPngReader*>(closure);
        if (r->Data.size() - r->Pos < len) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(buf, r->Data.data() + r->Pos, len);
        r->Pos += len;
        return CAIRO_STATUS_SUCCESS;
    }
};

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The chunks a picture is drawn from, checked before the decoder sees them:
// the header first with a size within the limits, each chunk within the file
// (a chunk's declared length is what the decoder allocates), and of the
// ancillary chunks only the transparency. Text, colour profiles and the
// rest hold nothing the picture shows, and some of them are compressed
// (their decoded size is not bounded by the file's). Empty when refused.
std::string DrawnPngChunks(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    constexpr size_t kSignature = 8, kFrame = 12;  // length, type, CRC
    std::string out(bytes.substr(0, kSignature));
    for (size_t at = kSignature; at < n;) {
        if (n - at < kFrame) return {};
        const uint32_t length = BigEndian32(p + at);
        if (length > n - at - kFrame) return {};
        const std::string_view type(bytes.data() + at + 4, 4);
        if (at == kSignature) {
            if (type != "IHDR" || length != 13) return {};
            if (!SizeAllowed(BigEndian32(p + at + 8), BigEndian32(p + at + 12))) return {};
        }
        const bool critical = (p[at + 4] & 0x20) == 0;
        if (critical || type == "tRNS") out.append(bytes.substr(at, kFrame + length));
        at += kFrame + length;
        if (type == "IEND") break;
    }
    return out.size() > kSignature ? out : std::string();
}

cairo_surface_t* DecodePng(std::string_view bytes) {
    const std::string drawn = DrawnPngChunks(bytes);
    if (drawn.empty()) return nullptr;
    TPngReader reader{drawn};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&TPngReader::Read, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Windows bitmaps: the core and the later info headers; 1, 4 and 8 bits with
// a palette, 16 and 32 bits plain or with bit masks, 24 bits, and 8 and 4
// bits run-length compressed.

struct TBytes {
    const unsigned char* P;
    size_t N;
    uint32_t U16(size_t at) const {
        return at + 2 <= N ? uint32_t{P[at]} | uint32_t{P[at + 1]} << 8 : 0;
    }
    uint32_t U32(size_t at) const { return at + 4 <= N ? U16(at) | U16(at + 2) << 16 : 0; }
};

// A colour channel described by a bit mask, scaled to 0..255.
struct TMask {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;
    explicit TMask(uint32_t m = 0) : Mask(m) {
        if (!m) return;
        while (!((m >> Shift) & 1)) ++Shift;
        Max = m >> Shift;
    }
    unsigned Of(uint32_t v) const {
        if (!Max) return 0;
        return static_cast<unsigned>(((v & Mask) >> Shift) * 255u / Max);
    }
    // A mask must be one run of ones.
    bool Valid() const { return Mask == 0 || (Max & (Max + 1)) == 0; }
};

// Run-length compressed rows, from the bottom row up: a count and an index
// (two alternating ones in 4 bits), or an escape: end of row, end of bitmap,
// a move right and up, or a run of indices as they are (padded to an even
// number of bytes). Pixels a move skips stay transparent; a run longer than
// its row is cut at the edge. False when the data ends before the end of
// bitmap or a move or a run leaves the picture.
bool DecodeRle(const TBytes& b, size_t at, int64_t w, int64_t h, uint32_t bpp,
               const uint32_t* palette, unsigned char* out, int outStride) {
    int64_t x = 0, y = 0;
    auto put = [&](unsigned index) {
        if (x < w) reinterpret_cast<uint32_t*>(out + (h - 1 - y) * outStride)[x] = palette[index];
        ++x;
    };
    while (at + 2 <= b.N) {
        const unsigned count = b.P[at], value = b.P[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= h) return false;
            for (unsigned i = 0; i < count; ++i)
                put(bpp == 8 ? value : (i % 2 ? value & 15 : value >> 4));
            continue;
        }
        switch (value) {
            case 0: x = 0, ++y; break;
            case 1: return true;
            case 2:
                if (at + 2 > b.N) return false;
                x += b.P[at];
                y += b.P[at + 1];
                at += 2;
                if (x > w || y > h || (y == h && x > 0)) return false;
                break;
            default: {
                const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
                if (y >= h || bytes > b.N - at) return false;
                for (unsigned i = 0; i < value; ++i)
                    put(bpp == 8 ? b.P[at + i]
                                 : (i % 2 ? b.P[at + i / 2] & 15 : b.P[at + i / 2] >> 4));
                at += bytes + bytes % 2;
            }
        }
    }
    return false;
}

cairo_surface_t* DecodeBmp(std::string_view data) {
    const TBytes b{reinterpret_cast<const unsigned char*>(data.data()), data.size()};
    if (b.N < 26) return nullptr;
    const uint32_t offBits = b.U32(10);
    const uint32_t header = b.U32(14);
    int64_t w, h;
    uint32_t bpp, compression = 0, colorsUsed = 0;
    size_t paletteAt, entry;
    if (header == 12) {
        w = b.U16(18);
        h = b.U16(20);
        bpp = b.U16(24);
        paletteAt = 26;
        entry = 3;
    } else if (header >= 40 && header <= 124) {
        w = static_cast<int32_t>(b.U32(18));
        h = static_cast<int32_t>(b.U32(22));
        bpp = b.U16(28);
        compression = b.U32(30);
        colorsUsed = b.U32(46);
        paletteAt = 14 + header;
        entry = 4;
    } else {
        return nullptr;
    }
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (!SizeAllowed(w, h)) return nullptr;

    constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    const bool rle = compression == kRle8 || compression == kRle4;
    TMask red, green, blue, alpha;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bpp != 16 && bpp != 32) return nullptr;
        // The masks follow a short header, or are part of a longer one.
        const size_t at = 54;
        red = TMask(b.U32(at));
        green = TMask(b.U32(at + 4));
        blue = TMask(b.U32(at + 8));
        if (compression == kAlphaBitFields || header >= 56) alpha = TMask(b.U32(at + 12));
        if (header == 40) paletteAt += compression == kAlphaBitFields ? 16 : 12;
        if (!red.Valid() || !green.Valid() || !blue.Valid() || !alpha.Valid()) return nullptr;
    } else if (rle) {
        // Compressed rows are stored from the bottom only.
        if (bpp != (compression == kRle8 ? 8u : 4u) || topDown) return nullptr;
    } else if (compression != kRgb) {
        return nullptr;
    } else if (bpp == 16) {
        red = TMask(0x7C00);
        green = TMask(0x03E0);
        blue = TMask(0x001F);
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;

    uint32_t palette[256] = {};
    if (bpp <= 8) {
        const uint32_t most = 1u << bpp;
        const uint32_t count = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = paletteAt + i * entry;
            if (at + 3 > b.N) return nullptr;
            palette[i] = Pixel(b.P[at + 2], b.P[at + 1], b.P[at]);
        }
    }
    const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
    if (offBits < paletteAt || offBits > b.N ||
        (!rle && stride * static_cast<uint64_t>(h) > b.N - offBits))
        return nullptr;

    cairo_surface_t* s = NewSurface(static_cast<int>(w), static_cast<int>(h));
    if (!s) return nullptr;
    cairo_surface_flush(s);
    unsigned char* out = cairo_image_surface_get_data(s);
    const int outStride = cairo_image_surface_get_stride(s);
    if (rle) {
        std::memset(out, 0, static_cast<size_t>(outStride) * static_cast<size_t>(h));
        if (!DecodeRle(b, offBits, w, h, bpp, palette, out, outStride)) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        cairo_surface_mark_dirty(s);
        return s;
    }
    for (int64_t y = 0; y < h; ++y) {
        const unsigned char* row =
            b.P + offBits + stride * static_cast<uint64_t>(topDown ? y : h - 1 - y);
        auto* dst = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (int64_t x = 0; x < w; ++x) {
            uint32_t px;
            switch (bpp) {
                case 1: px = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: px = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
                case 8: px = palette[row[x]]; break;
                case 24: px = Pixel(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
                default: {
                    const unsigned char* q = row + x * (bpp / 8);
                    const uint32_t v = bpp == 16 ? uint32_t{q[0]} | uint32_t{q[1]} << 8
                                                 : uint32_t{q[0]} | uint32_t{q[1]} << 8 |
                                                       uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
                    if (bpp == 32 && !red.Mask) {
                        px = Pixel(q[2], q[1], q[0]);
                        break;
                    }
                    const unsigned a = alpha.Mask ? alpha.Of(v) : 255;
                    // Cairo keeps its colours multiplied by the alpha.
                    px = uint32_t{a} << 24 | (red.Of(v) * a / 255) << 16 |
                         (green.Of(v) * a / 255) << 8 | blue.Of(v) * a / 255;
                }
            }
            dst[x] = px;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// ---------------------------------------------------------------------------
// JPEG, through libjpeg. Its errors jump back here instead of ending the
// program; nothing with a destructor lives between the jump and its target.

struct TJpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}
void JpegQuiet(j_common_ptr, int) {}
void JpegNoMessage(j_common_ptr) {}

cairo_surface_t* DecodeJpeg(std::string_view data) {
    jpeg_decompress_struct info;
    TJpegError err;
    info.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegFail;
    err.Mgr.emit_message = JpegQuiet;
    err.Mgr.output_message = JpegNoMessage;
    cairo_surface_t* volatile s = nullptr;
    JSAMPLE* volatile line = nullptr;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        delete[] line;
        if (s) cairo_surface_destroy(s);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    // The decoder's own buffers stay within a bound: a progressive picture
    // keeps every coefficient of its frame until the end, and its size is
    // checked before any of them is allocated.
    info.mem->max_memory_to_use = kJpegWorkingMemory;
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height)) std::longjmp(err.Jump, 1);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (!SizeAllowed(info.output_width, info.output_height) || info.output_components != 3)
        std::longjmp(err.Jump, 1);
    s = NewSurface(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (!s) std::longjmp(err.Jump, 1);
    line = new JSAMPLE[static_cast<size_t>(info.output_width) * 3];
    cairo_surface_flush(s);
    unsigned char* out = cairo_image_surface_get_data(s);
    const int outStride = cairo_image_surface_get_stride(s);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPLE* rows[1] = {line};
        jpeg_read_scanlines(&info, rows, 1);
        auto* dst = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (JDIMENSION x = 0; x < info.output_width; ++x)
            dst[x] = Pixel(line[x * 3], line[x * 3 + 1], line[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] line;
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

TPictureFormat PictureFormatOf(std::string_view Bytes) {
    if (Bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return TPictureFormat::pfPng;
    if (Bytes.size() >= 2 && Bytes[0] == 'B' && Bytes[1] == 'M') return TPictureFormat::pfBmp;
    if (Bytes.substr(0, 3) == "\xFF\xD8\xFF") return TPictureFormat::pfJpeg;
    return TPictureFormat::pfUnknown;
}

cairo_surface_t* DecodePicture(std::string_view Bytes) {
    switch (PictureFormatOf(Bytes)) {
        case TPictureFormat::pfPng: return DecodePng(Bytes);
        case TPictureFormat::pfBmp: return DecodeBmp(Bytes);
        case TPictureFormat::pfJpeg: return DecodeJpeg(Bytes);
        default: return nullptr;
    }
}
