#include "rtl/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "rtl/ByteWords.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one code point at s[i]. Returns the bytes it takes (1 for an
// invalid byte, which then stands for itself) and whether it was valid.
struct Decoded {
    char32_t cp;
    int len;
    bool valid;
};

inline Decoded DecodeAt(std::string_view s, size_t i) {
    const size_t n = s.size();
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    auto at = [&](size_t k) -> unsigned char {
        return i + k < n ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        unsigned char b1 = at(1);
        if (IsCont(b1)) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 2, true};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned char b1 = at(1), b2 = at(2);
        bool ok1 = b0 == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                   : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                : IsCont(b1);
        if (ok1 && IsCont(b2))
            return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)),
                    3, true};
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned char b1 = at(1), b2 = at(2), b3 = at(3);
        bool ok1 = b0 == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                   : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                : IsCont(b1);
        if (ok1 && IsCont(b2) && IsCont(b3))
            return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                          ((b2 & 0x3F) << 6) | (b3 & 0x3F)),
                    4, true};
    }
    return {kReplacement, 1, false};
}

inline void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Byte offset of the code point at 1-based Index (clipped to the end).
size_t OffsetOf(std::string_view s, int Index) {
    size_t i = 0;
    for (int k = 1; k < Index && i < s.size(); ++k) i += DecodeAt(s, i).len;
    return i;
}

// True when byte offset p starts a code point (an invalid byte is one of its own).
bool IsBoundary(std::string_view s, size_t p) {
    if (p == 0 || p >= s.size()) return true;
    if (!IsCont(static_cast<unsigned char>(s[p]))) return true;
    size_t start = p >= 3 ? p - 3 : 0;
    for (size_t q = p; q-- > start;) {
        unsigned char b = static_cast<unsigned char>(s[q]);
        if (!IsCont(b)) {
            Decoded d = DecodeAt(s, q);
            return !(d.valid && q + d.len > p);
        }
    }
    return true;
}

// Finds Sub in S from byte offset from, at code-point boundaries only.
size_t FindAligned(std::string_view S, std::string_view Sub, size_t from) {
    while (true) {
        size_t p = S.find(Sub, from);
        if (p == std::string_view::npos || IsBoundary(S, p)) return p;
        from = p + 1;
    }
}

inline bool IsBlank(unsigned char b) { return b <= 32; }

char32_t AnsiUpperCp(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c < 0x100) {
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
        if (c == 0xFF) return 0x178;
        return c;
    }
    if (c <= 0x17F) {
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        if (c <= 0x137) return (c & 1) ? c - 1 : c;
        if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
        if (c >= 0x14A && c <= 0x177) return (c & 1) ? c - 1 : c;
        if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 32;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char32_t AnsiLowerCp(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
    if (c <= 0x17F) {
        if (c == 0x130) return 'i';
        if (c == 0x178) return 0xFF;
        if (c <= 0x137) return (c & 1) ? c : c + 1;
        if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
        if (c >= 0x14A && c <= 0x177) return (c & 1) ? c : c + 1;
        if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9) return c == 0x3A2 ? c : c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

template <typename F>
std::string MapCodePoints(std::string_view s, F f) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Decoded d = DecodeAt(s, i);
        if (d.valid) AppendUtf8(out, f(d.cp));
        else out.append(s.substr(i, d.len));  // invalid bytes stay as they are
        i += d.len;
    }
    return out;
}

inline char UpA(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Code points folded with the full casing, with the byte offset of each.
struct Folded {
    std::u32string cps;
    std::vector<size_t> offs;  // offs[k] = byte offset of cps[k]; one extra at the end
};

Folded Fold(std::string_view s) {
    Folded f;
    f.cps.reserve(s.size());
    f.offs.reserve(s.size() + 1);
    for (size_t i = 0; i < s.size();) {
        Decoded d = DecodeAt(s, i);
        f.cps.push_back(d.valid ? AnsiUpperCp(d.cp)
                                : (0x110000u + static_cast<unsigned char>(s[i])));
        f.offs.push_back(i);
        i += d.len;
    }
    f.offs.push_back(s.size());
    return f;
}

// Windows-1252 bytes 0x80..0x9F; the five the code page leaves undefined map
// to the C1 control of the same number, as the system's converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == c) return 0x80 + k;
    return -1;
}

}  // namespace

int Utf8SequenceAt(std::string_view S, size_t I, char32_t& Cp) {
    const Decoded d = DecodeAt(S, I);
    Cp = d.cp;
    return d.valid ? d.len : 0;
}

int Length(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += DecodeAt(s, i).len;
    return n;
}

std::string Copy(std::string_view s, int Index, int Count) {
    if (Index < 1) Index = 1;
    if (Count <= 0) return {};
    size_t start = OffsetOf(s, Index);
    size_t end = start;
    for (int k = 0; k < Count && end < s.size(); ++k) end += DecodeAt(s, end).len;
    return std::string(s.substr(start, end - start));
}

std::string Copy(std::string_view s, int Index) {
    if (Index < 1) Index = 1;
    return std::string(s.substr(OffsetOf(s, Index)));
}

int Pos(std::string_view Sub, std::string_view S, int Offset) {
    if (Sub.empty() || Offset < 1) return 0;
    size_t from = OffsetOf(S, Offset);
    if (from >= S.size()) return 0;
    size_t p = FindAligned(S, Sub, from);
    if (p == std::string_view::npos) return 0;
    int idx = Offset;
    for (size_t i = from; i < p;) {
        i += DecodeAt(S, i).len;
        ++idx;
    }
    return idx;
}

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpA(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string AnsiUpperCase(std::string_view s) { return MapCodePoints(s, AnsiUpperCp); }
std::string AnsiLowerCase(std::string_view s) { return MapCodePoints(s, AnsiLowerCp); }

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(UpA(a[i]));
        unsigned char y = static_cast<unsigned char>(UpA(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101ULL;

// UpA on each byte of a word at once: a byte is a to z when its low seven bits
// reach 'a' and stay below '{' and its top bit is clear.
inline uint64_t UpA8(uint64_t w) {
    const uint64_t low = w & (0x7F * kEachByte);
    const uint64_t fromA = low + (0x80 - 'a') * kEachByte;
    const uint64_t pastZ = low + (0x80 - 'z' - 1) * kEachByte;
    const uint64_t letters = fromA & ~pastZ & ~w & (0x80 * kEachByte);
    return w ^ (letters >> 2);
}

template <typename T>
inline uint64_t Load(const char* p) {
    T w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Texts of four bytes or more are read as words; a tail shorter than a word
// is read as the last word of the text, overlapping the one before.
template <typename T>
bool SameFoldedWords(const char* x, const char* y, size_t n) {
    for (size_t i = 0; i + sizeof(T) <= n; i += sizeof(T))
        if (UpA8(Load<T>(x + i)) != UpA8(Load<T>(y + i))) return false;
    return UpA8(Load<T>(x + n - sizeof(T))) == UpA8(Load<T>(y + n - sizeof(T)));
}

// Out of line: the loop that finds no difference but of case holds none of
// its constants.
[[gnu::noinline]] bool SameFolded(const char* x, const char* y, size_t n) {
    return n >= 8 ? SameFoldedWords<uint64_t>(x, y, n) : SameFoldedWords<uint32_t>(x, y, n);
}

// Whether the words differ at most in the case bit of some bytes, and which
// bits they differ in.
template <typename T>
inline bool DifferInCaseOnly(const char* x, const char* y, size_t n, uint64_t& Bits) {
    constexpr uint64_t kCaseBits = 0x20 * kEachByte;
    for (size_t i = 0; i + sizeof(T) <= n; i += sizeof(T)) {
        const uint64_t d = Load<T>(x + i) ^ Load<T>(y + i);
        if (d & ~kCaseBits) return false;
        Bits |= d;
    }
    const uint64_t d = Load<T>(x + n - sizeof(T)) ^ Load<T>(y + n - sizeof(T));
    Bits |= d;
    return (d & ~kCaseBits) == 0;
}

}  // namespace

// CompareText's rule, with no order to find: names are looked up by it often,
// so it compares a word at a time. Folding can only change the case bit of a
// byte: words that differ in other bits differ, and equal texts need no folding.
bool SameText(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (x[i] != y[i] && UpA(x[i]) != UpA(y[i])) return false;
        return true;
    }
    uint64_t bits = 0;
    const bool near = n >= 8 ? DifferInCaseOnly<uint64_t>(x, y, n, bits)
                             : DifferInCaseOnly<uint32_t>(x, y, n, bits);
    return near && (bits == 0 || SameFolded(x, y, n));
}

int CompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string StringReplace(std::string_view s, std::string_view OldPattern,
                          std::string_view NewPattern, TReplaceFlags Flags) {
    if (OldPattern.empty() || s.empty()) return std::string(s);
    const bool all = (Flags & rfReplaceAll) != 0;
    std::string out;
    out.reserve(s.size());
    if ((Flags & rfIgnoreCase) == 0) {
        size_t from = 0;
        while (true) {
            size_t p = FindAligned(s, OldPattern, from);
            if (p == std::string_view::npos) break;
            out.append(s.substr(from, p - from));
            out.append(NewPattern);
            from = p + OldPattern.size();
            if (!all) break;
        }
        out.append(s.substr(from));
        return out;
    }
    // Compared code point by code point so that casing never changes offsets.
    Folded fs = Fold(s);
    Folded fp = Fold(OldPattern);
    const size_t n = fs.cps.size(), m = fp.cps.size();
    size_t k = 0, copied = 0;
    while (k + m <= n) {
        if (std::equal(fp.cps.begin(), fp.cps.end(),
                       fs.cps.begin() + static_cast<std::ptrdiff_t>(k))) {
            out.append(s.substr(copied, fs.offs[k] - copied));
            out.append(NewPattern);
            copied = fs.offs[k + m];
            k += m;
            if (!all) break;
        } else {
            ++k;
        }
    }
    out.append(s.substr(copied));
    return out;
}

std::string StringOfChar(char32_t c, int Count) {
    if (Count <= 0) return {};
    std::string one;
    AppendUtf8(one, c);
    std::string out;
    out.reserve(one.size() * static_cast<size_t>(Count));
    for (int k = 0; k < Count; ++k) out += one;
    return out;
}

std::string QuotedStr(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// The quoted part of a text that opens with Quote, up to its closing quote (a
// doubled quote stands for one). A text that is not quoted as a whole and
// yields nothing, or runs out without its closing quote, comes back as it is.
std::string AnsiDequotedStr(std::string_view s, char Quote) {
    std::string out;
    size_t i = 0;
    if (!s.empty() && s[0] == Quote) {
        i = 1;
        while (i < s.size()) {
            if (s[i] == Quote) {
                if (i + 1 < s.size() && s[i + 1] == Quote) {
                    out += Quote;
                    i += 2;
                    continue;
                }
                ++i;  // the closing quote
                break;
            }
            out += s[i++];
        }
    }
    const bool consumed = i >= s.size();
    if ((out.empty() || consumed) && !s.empty() && (s.front() != Quote || s.back() != Quote))
        return std::string(s);
    return out;
}

bool StartsText(std::string_view sub, std::string_view s) {
    Folded a = Fold(sub), b = Fold(s);
    return a.cps.size() <= b.cps.size() && std::equal(a.cps.begin(), a.cps.end(), b.cps.begin());
}

bool EndsText(std::string_view sub, std::string_view s) {
    Folded a = Fold(sub), b = Fold(s);
    return a.cps.size() <= b.cps.size() && std::equal(a.cps.rbegin(), a.cps.rend(), b.cps.rbegin());
}

bool ContainsText(std::string_view s, std::string_view sub) {
    Folded a = Fold(s), b = Fold(sub);
    if (b.cps.empty()) return true;
    return a.cps.find(b.cps) != std::u32string::npos;
}

std::u32string Utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Decoded d = DecodeAt(s, i);
        out.push_back(d.cp);
        i += d.len;
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) AppendUtf8(out, c);
    return out;
}

std::string CharToUtf8(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        Decoded d = DecodeAt(s, i);
        if (d.cp >= 0x10000) {
            char32_t v = d.cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.cp));
        }
        i += d.len;
    }
    return out;
}

namespace {

// Code units to UTF-8; false at a lone surrogate, which becomes U+FFFD.
template <class Unit>
bool AppendUnitsAsUtf8(std::string& out, size_t n, Unit unit) {
    bool paired = true;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
            paired = false;
        }
        AppendUtf8(out, c);
    }
    return paired;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    AppendUnitsAsUtf8(out, s.size(), [&](size_t i) { return char32_t{s[i]}; });
    return out;
}

bool AppendUtf16BytesAsUtf8(std::string& Out, std::string_view Bytes, bool BigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
    Out.reserve(Out.size() + Bytes.size());
    const bool paired = AppendUnitsAsUtf8(Out, Bytes.size() / 2, [&](size_t i) {
        return BigEndian ? char32_t(p[2 * i] << 8 | p[2 * i + 1])
                         : char32_t(p[2 * i + 1] << 8 | p[2 * i]);
    });
    return paired && Bytes.size() % 2 == 0;
}

void AppendLatin1AsUtf8(std::string& Out, std::string_view Bytes) {
    Out.reserve(Out.size() + Bytes.size() + Bytes.size() / 8);
    for (char ch : Bytes) AppendUtf8(Out, static_cast<unsigned char>(ch));
}

// A table rather than a converter handle: the code page is small, fixed, and
// this way conversions need no state shared between threads.
std::string Utf8ToAnsi(std::string_view s) {
    std::string out;
    AppendUtf8AsAnsi(out, s);
    return out;
}

void AppendUtf8AsAnsi(std::string& out, std::string_view s) {
    out.reserve(out.size() + s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        // A run of ASCII goes across in one piece: flat files are mostly ASCII.
        size_t fin = bytewords::WordsUntil(p, i, s.size(), bytewords::BytesNotAscii);
        while (fin < s.size() && p[fin] < 0x80) ++fin;
        out.append(s.data() + i, fin - i);
        i = fin;
        if (i == s.size()) break;
        Decoded d = DecodeAt(s, i);
        int a = d.valid ? Cp1252Byte(d.cp) : -1;
        out += a < 0 ? '?' : static_cast<char>(a);
        i += d.len;
    }
}

std::string AnsiToUtf8(std::string_view s) {
    std::string out;
    AppendAnsiAsUtf8(out, s);
    return out;
}

void AppendAnsiAsUtf8(std::string& Out, std::string_view s) {
    Out.reserve(Out.size() + s.size() + s.size() / 4);
    for (char ch : s) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) Out += ch;
        else if (b < 0xA0) AppendUtf8(Out, kCp1252High[b - 0x80]);
        else AppendUtf8(Out, b);
    }
}

std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto breaks = [](uint64_t w) {
        return bytewords::BytesEqual(w, '\r') | bytewords::BytesEqual(w, '\n');
    };
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        i = bytewords::WordsUntil(p, i, s.size(), breaks);
        while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
        lines.emplace_back(s.substr(start, i - start));
        if (i < s.size() && s[i] == '\r') ++i;
        if (i < s.size() && s[i] == '\n') ++i;
    }
    return lines;
}
