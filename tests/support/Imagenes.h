#pragma once
// Small pictures written in the formats that reports print, and a look at the
// pixels of a drawn page. Header only: the programs that use it link Cairo.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TRgb {
    unsigned char R = 0, G = 0, B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

// A picture of four coloured quarters, so that a flipped or mirrored
// decoding shows: red top left, green top right, blue bottom left, yellow
// bottom right.
inline std::vector<std::vector<TRgb>> Cuartos(int Ancho, int Alto) {
    std::vector<std::vector<TRgb>> p(static_cast<size_t>(Alto),
                                     std::vector<TRgb>(static_cast<size_t>(Ancho)));
    for (int y = 0; y < Alto; ++y)
        for (int x = 0; x < Ancho; ++x) {
            const bool derecha = x >= Ancho / 2, abajo = y >= Alto / 2;
            p[y][x] = !abajo ? (derecha ? TRgb{0, 255, 0} : TRgb{255, 0, 0})
                             : (derecha ? TRgb{255, 255, 0} : TRgb{0, 0, 255});
        }
    return p;
}

inline void Poner16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Poner32(std::string& s, uint32_t v) {
    Poner16(s, v & 0xFFFF);
    Poner16(s, v >> 16);
}

// How a bitmap is written: bits per pixel (24, 32, 16 with 5-6-5 masks, 8 or
// 1 with a palette), the rows from the top, and the header (12, 40 or 124 bytes).
struct TFormaBmp {
    int Bits = 24;
    bool DesdeArriba = false;
    int Cabecera = 40;
};

inline std::string Bmp(const std::vector<std::vector<TRgb>>& P, TFormaBmp F = {}) {
    const int h = static_cast<int>(P.size()), w = static_cast<int>(P[0].size());
    std::vector<TRgb> paleta;
    auto indice = [&](const TRgb& c) {
        for (size_t i = 0; i < paleta.size(); ++i)
            if (paleta[i] == c) return static_cast<uint32_t>(i);
        paleta.push_back(c);
        return static_cast<uint32_t>(paleta.size() - 1);
    };
    const bool mascaras = F.Bits == 16;
    std::string filas;
    const size_t stride = (static_cast<size_t>(w) * F.Bits + 31) / 32 * 4;
    for (int k = 0; k < h; ++k) {
        const auto& fila = P[F.DesdeArriba ? k : h - 1 - k];
        std::string r(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const TRgb& c = fila[x];
            switch (F.Bits) {
                case 1: r[x / 8] = static_cast<char>(r[x / 8] | (indice(c) << (7 - x % 8))); break;
                case 8: r[x] = static_cast<char>(indice(c)); break;
                case 16: {
                    const uint32_t v = (c.R >> 3) << 11 | (c.G >> 2) << 5 | c.B >> 3;
                    r[x * 2] = static_cast<char>(v & 0xFF);
                    r[x * 2 + 1] = static_cast<char>(v >> 8);
                    break;
                }
                default: {
                    const size_t at = static_cast<size_t>(x) * (F.Bits / 8);
                    r[at] = static_cast<char>(c.B);
                    r[at + 1] = static_cast<char>(c.G);
                    r[at + 2] = static_cast<char>(c.R);
                }
            }
        }
        filas += r;
    }
    const bool nucleo = F.Cabecera == 12;
    std::string cab;
    Poner32(cab, static_cast<uint32_t>(F.Cabecera));
    if (nucleo) {
        Poner16(cab, static_cast<uint32_t>(w));
        Poner16(cab, static_cast<uint32_t>(h));
        Poner16(cab, 1);
        Poner16(cab, static_cast<uint32_t>(F.Bits));
    } else {
        Poner32(cab, static_cast<uint32_t>(w));
        Poner32(cab, static_cast<uint32_t>(F.DesdeArriba ? -h : h));
        Poner16(cab, 1);
        Poner16(cab, static_cast<uint32_t>(F.Bits));
        Poner32(cab, mascaras ? 3 : 0);
        Poner32(cab, static_cast<uint32_t>(filas.size()));
        Poner32(cab, 2835);
        Poner32(cab, 2835);
        Poner32(cab, static_cast<uint32_t>(paleta.size()));
        Poner32(cab, 0);
        if (mascaras || F.Cabecera > 40) {
            Poner32(cab, mascaras ? 0xF800 : 0);
            Poner32(cab, mascaras ? 0x07E0 : 0);
            Poner32(cab, mascaras ? 0x001F : 0);
        }
        while (cab.size() < static_cast<size_t>(F.Cabecera)) cab += '\0';
    }
    std::string pal;
    for (const TRgb& c : paleta) {
        pal += static_cast<char>(c.B);
        pal += static_cast<char>(c.G);
        pal += static_cast<char>(c.R);
        if (!nucleo) pal += '\0';
    }
    std::string out = "BM";
    const uint32_t datos = static_cast<uint32_t>(14 + cab.size() + pal.size());
    Poner32(out, static_cast<uint32_t>(datos + filas.size()));
    Poner32(out, 0);
    Poner32(out, datos);
    return out + cab + pal + filas;
}

inline cairo_status_t EscribirEnTexto(void* destino, const unsigned char* datos, unsigned int n) {
    static_cast<std::string*>(destino)->append(reinterpret_cast<const char*>(datos), n);
    return CAIRO_STATUS_SUCCESS;
}

inline std::string Png(const std::vector<std::vector<TRgb>>& P) {
    const int h = static_cast<int>(P.size()), w = static_cast<int>(P[0].size());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(d + y * stride)[x] =
                uint32_t{P[y][x].R} << 16 | uint32_t{P[y][x].G} << 8 | P[y][x].B;
    cairo_surface_mark_dirty(s);
    std::string out;
    cairo_surface_write_to_png_stream(s, EscribirEnTexto, &out);
    cairo_surface_destroy(s);
    return out;
}

// The colour of an image surface's pixel (alpha ignored).
inline TRgb PixelDe(cairo_surface_t* S, int X, int Y) {
    cairo_surface_flush(S);
    const unsigned char* d = cairo_image_surface_get_data(S);
    const uint32_t v =
        reinterpret_cast<const uint32_t*>(d + Y * cairo_image_surface_get_stride(S))[X];
    return TRgb{static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                static_cast<unsigned char>(v)};
}

// Within a tolerance, for decoders that lose a little (JPEG, 16-bit colour).
inline bool Cerca(const TRgb& A, const TRgb& B, int Tolerancia) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return d(A.R, B.R) <= Tolerancia && d(A.G, B.G) <= Tolerancia && d(A.B, B.B) <= Tolerancia;
}

}  // namespace testsupport
