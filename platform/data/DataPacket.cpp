#include "data/DataPacket.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rtl/ByteWords.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "variant/Variant.h"

namespace {

// ---------------------------------------------------------------------------
// Dates: the packet writes dates as YYYYMMDD, times as HH:MM:SSmmm and
// date-times as YYYYMMDDTHH:MM:SSmmm, from the run time's own split of the
// value, so that a value shows the same before and after its packet.

inline char* Put2(char* p, unsigned v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* PutDate(char* p, unsigned y, unsigned m, unsigned d) {
    p = Put2(p, y / 100);
    p = Put2(p, y % 100);
    p = Put2(p, m);
    return Put2(p, d);
}

char* PutTime(char* p, unsigned h, unsigned n, unsigned s, unsigned z) {
    p = Put2(p, h);
    *p++ = ':';
    p = Put2(p, n);
    *p++ = ':';
    p = Put2(p, s);
    *p++ = static_cast<char>('0' + z / 100);
    return Put2(p, z % 100);
}

template <class T>
bool Digits(const char* s, size_t n, T& v) {
    v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + static_cast<T>(s[i] - '0');
    }
    return true;
}

// YYYYMMDD; the calendar checks the parts.
bool ParseDatePart(const char* s, size_t n, unsigned& y, unsigned& m, unsigned& d) {
    return n == 8 && Digits(s, 4, y) && Digits(s + 4, 2, m) && Digits(s + 6, 2, d);
}

// HH:MM:SS followed by optional milliseconds (up to three digits).
bool ParseTimePart(const char* s, size_t n, unsigned& h, unsigned& m, unsigned& sec, unsigned& z) {
    z = 0;
    if (n < 8 || s[2] != ':' || s[5] != ':' || !Digits(s, 2, h) || !Digits(s + 3, 2, m) ||
        !Digits(s + 6, 2, sec))
        return false;
    size_t rest = n - 8;
    if (rest > 3 || !Digits(s + 8, rest, z)) return false;
    for (size_t i = rest; i < 3; ++i) z *= 10;
    return true;
}

// ---------------------------------------------------------------------------
// Field types on the wire.

struct TWireType {
    const char* FieldType;
    const char* SubType;  // nullptr: none
};

TWireType WireTypeOf(TFieldType t) {
    switch (t) {
        case ftString: return {"string", nullptr};
        case ftFixedChar: return {"string", "FixedChar"};
        case ftWideString: return {"string.uni", nullptr};
        case ftSmallint: return {"i2", nullptr};
        case ftInteger: return {"i4", nullptr};
        case ftWord: return {"ui2", nullptr};
        case ftLargeint: return {"i8", nullptr};
        case ftAutoInc: return {"i4", "Autoinc"};
        case ftBoolean: return {"boolean", nullptr};
        case ftFloat: return {"r8", nullptr};
        case ftCurrency: return {"r8", "Money"};
        case ftBCD: return {"fixed", nullptr};
        case ftDate: return {"date", nullptr};
        case ftTime: return {"time", nullptr};
        case ftDateTime: return {"dateTime", nullptr};
        case ftMemo: return {"bin.hex", "Text"};
        case ftWideMemo: return {"bin.hex", "WideText"};
        case ftBlob: return {"bin.hex", "Binary"};
        case ftGraphic: return {"bin.hex", "Graphics"};
        default: return {"string", nullptr};
    }
}

// Names of the format compared without regard to case. The lengths are
// compared first: most names asked about are of another length.
inline bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameText(a, b);
}

// ftUnknown when the type cannot be held.
TFieldType FieldTypeOfWire(const std::string& type, const std::string& sub) {
    // A type name ends at a NUL, as it always has.
    const std::string_view t = type.c_str(), s = sub.c_str();
    if (SameAscii(t, "string")) return SameAscii(s, "FixedChar") ? ftFixedChar : ftString;
    if (SameAscii(t, "string.uni")) return ftWideString;
    if (SameAscii(t, "i1") || SameAscii(t, "ui1") || SameAscii(t, "i2")) return ftSmallint;
    if (SameAscii(t, "ui2")) return ftWord;
    if (SameAscii(t, "i4")) return SameAscii(s, "Autoinc") ? ftAutoInc : ftInteger;
    if (SameAscii(t, "ui4") || SameAscii(t, "i8")) return ftLargeint;
    if (SameAscii(t, "boolean")) return ftBoolean;
    if (SameAscii(t, "r8") || SameAscii(t, "r4"))
        return SameAscii(s, "Money") ? ftCurrency : ftFloat;
    if (SameAscii(t, "fixed") || SameAscii(t, "fixedFMT")) return ftBCD;
    if (SameAscii(t, "date")) return ftDate;
    if (SameAscii(t, "time")) return ftTime;
    if (SameAscii(t, "dateTime") || SameAscii(t, "SQLdateTime")) return ftDateTime;
    if (SameAscii(t, "bin.hex")) {
        if (SameAscii(s, "Text")) return ftMemo;
        if (SameAscii(s, "WideText")) return ftWideMemo;
        if (SameAscii(s, "Binary")) return ftBlob;
        if (SameAscii(s, "Graphics")) return ftGraphic;
    }
    return ftUnknown;
}

// ---------------------------------------------------------------------------
// Binary values travel in base64.

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    size_t at = out.size();
    out.resize(at + (n + 2) / 3 * 4);
    char* q = out.data() + at;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
        *q++ = kBase64[v >> 18];
        *q++ = kBase64[(v >> 12) & 63];
        *q++ = kBase64[(v >> 6) & 63];
        *q++ = kBase64[v & 63];
    }
    if (i < n) {
        const unsigned v = (unsigned{p[i]} << 16) | (i + 1 < n ? unsigned{p[i + 1]} << 8 : 0u);
        *q++ = kBase64[v >> 18];
        *q++ = kBase64[(v >> 12) & 63];
        *q++ = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        *q++ = '=';
    }
}

// Blanks and line breaks between the characters are allowed; anything else
// that is no base64 (or padding in the middle) makes the value invalid.
bool DecodeBase64(const char* v, size_t n, std::string& out) {
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kBase64[i])] = static_cast<signed char>(i);
        return t;
    }();
    out.clear();
    out.reserve(n / 4 * 3);
    unsigned acc = 0;
    int bits = 0, pad = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const int d = table[c];
        if (d < 0 || pad) return false;
        acc = (acc << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // What is left over must be the zero bits of a final group.
    return pad <= 2 && bits < 6 && (acc & ((1u << bits) - 1)) == 0;
}

using namespace bytewords;

// ---------------------------------------------------------------------------
// Writing.

// The ASCII characters that an attribute value holds as they are.
constexpr auto kPlainBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '&' && c != '<' && c != '>' && c != '"';
    return t;
}();

// Whether a two-byte character of UTF-8 starts at p: the accented letters of
// names, valid as they stand.
inline bool IsTwoByteCharacter(const unsigned char* p, const unsigned char* e) {
    return e - p >= 2 && *p >= 0xC2 && *p <= 0xDF && (p[1] & 0xC0) == 0x80;
}

// Control characters become character references (the attribute value would
// otherwise lose them); invalid UTF-8 bytes become "?".
void AppendEscaped(std::string& out, std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* e = p + s.size();
    while (p < e) {
        const unsigned char* run = p;
        for (;;) {
            if (p < e && kPlainBytes[*p]) {
                ++p;
                continue;
            }
            // Two-byte characters stay in the run.
            if (IsTwoByteCharacter(p, e)) {
                p += 2;
                continue;
            }
            break;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (p >= e) break;
        unsigned char c = *p;
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: {
                    char buf[8] = {'&', '#'};
                    char* q = buf + 2;
                    if (c >= 10) *q++ = static_cast<char>('0' + c / 10);
                    *q++ = static_cast<char>('0' + c % 10);
                    *q++ = ';';
                    out.append(buf, static_cast<size_t>(q - buf));
                }
            }
            ++p;
            continue;
        }
        char32_t cp;
        const int len = Utf8SequenceAt(
            s, static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(s.data())), cp);
        if (len == 0) {
            out += '?';
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
            p += len;
        }
    }
}

// Row values are attributes named after their fields. A field name that
// cannot be an attribute name (a column such as "count(*)", an empty name,
// or the row's own "RowState") is written under a name made of it, and the
// field's definition carries the real name in fieldname.
bool IsAttributeName(std::string_view s) {
    if (s.empty() || s == "RowState") return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool start =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        if (!start && (i == 0 || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::vector<std::string> AttributeNames(const TFieldDefs& Defs) {
    const int n = Defs.Count();
    std::vector<std::string> names(static_cast<size_t>(n));
    // Mostly every name is one already: no alias to make, no name to look up.
    bool plain = true;
    for (int i = 0; i < n && plain; ++i) plain = IsAttributeName(Defs[i].Name());
    if (plain) {
        for (int i = 0; i < n; ++i) names[i] = Defs[i].Name();
        return names;
    }
    std::unordered_map<std::string, int> taken;
    for (int i = 0; i < n; ++i)
        if (IsAttributeName(Defs[i].Name())) taken.emplace(Defs[i].Name(), i);
    for (int i = 0; i < n; ++i) {
        const std::string& real = Defs[i].Name();
        if (IsAttributeName(real)) {
            names[i] = real;
            continue;
        }
        std::string base = "_";
        for (char ch : real) {
            const unsigned char c = static_cast<unsigned char>(ch);
            const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                              c >= 0x80;
            base += keep ? ch : '_';
        }
        std::string alias = base;
        for (int k = 1; taken.count(alias); ++k) alias = base + "_" + std::to_string(k);
        taken.emplace(alias, i);
        names[i] = std::move(alias);
    }
    return names;
}

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendFloat(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF";
        return;
    }
    // A whole number below 2^53 whose last digit is no zero (a code, a
    // count) has all its digits as its shortest form, and no exponent form is
    // shorter: its integer's text is the same, and cheaper to make.
    if (std::fabs(v) < 9007199254740992.0) {
        const int64_t n = static_cast<int64_t>(v);
        if (static_cast<double>(n) == v && n % 10 != 0) return AppendInt(out, n);
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// ---------------------------------------------------------------------------
// Reading. The rows go into the store while the document is parsed, in one
// pass that keeps no tree: a UTF-8 document is read where it lies, one in
// another encoding is brought to UTF-8 a slice at a time through one buffer.
// Attribute values are read here (blanks and line breaks made spaces,
// references resolved), so values without any cost nothing but their length.

std::string Where(std::string_view doc, size_t offset) {
    if (offset > doc.size()) offset = doc.size();
    size_t line = 1, start = 0;
    for (size_t i = 0; i < offset; ++i)
        if (doc[i] == '\n') ++line, start = i + 1;
    return " at line " + std::to_string(line) + ", column " + std::to_string(offset - start + 1);
}

// Where the run of plain characters (a blank to 0x7F) from i ends.
inline size_t PlainEnd(const unsigned char* p, size_t i, size_t n) {
#if defined(__SSE2__)
    // Sixteen at a time: as signed bytes, those above 0x7F are below a blank too.
    for (; n - i >= 16; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int stop = _mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
        if (stop) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stop)));
    }
#endif
    i = WordsUntil(p, i, n, BytesNotPlain);
    while (i < n && p[i] >= 0x20 && p[i] < 0x80) ++i;
    return i;
}

// The offset of the first byte that is no UTF-8 or no XML character, or npos.
size_t InvalidCharacterAt(std::string_view doc) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(doc.data());
    const size_t n = doc.size();
    size_t i = 0;
    while ((i = PlainEnd(p, i, n)) < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != 9 && c != 10 && c != 13) return i;
            ++i;
            continue;
        }
        if (IsTwoByteCharacter(p + i, p + n)) {
            i += 2;
            continue;
        }
        char32_t cp;
        const int len = Utf8SequenceAt(doc, i, cp);
        if (len == 0 || cp == 0xFFFE || cp == 0xFFFF) return i;
        i += static_cast<size_t>(len);
    }
    return std::string_view::npos;
}

// The encodings a packet may come in.
enum class TEncoding { Utf8, Utf16LE, Utf16BE, Latin1, Ansi };

// Appends a slice of the document, in its encoding, as UTF-8. A UTF-16 slice
// holds whole characters; false when a surrogate has no partner.
bool AppendAsUtf8(TEncoding e, std::string_view in, std::string& out) {
    switch (e) {
        case TEncoding::Utf16LE:
        case TEncoding::Utf16BE: return AppendUtf16BytesAsUtf8(out, in, e == TEncoding::Utf16BE);
        case TEncoding::Latin1: AppendLatin1AsUtf8(out, in); return true;
        case TEncoding::Ansi: AppendAnsiAsUtf8(out, in); return true;
        case TEncoding::Utf8: out.append(in); return true;
    }
    return true;
}

// Whether the 8-bit document converts to UTF-8 with XML characters only: of
// its bytes only the control characters other than blanks cannot.
bool EightBitIsText(std::string_view in) {
    for (unsigned char c : in)
        if (c < 0x20 && c != 9 && c != 10 && c != 13) return false;
    return true;
}

// The same for UTF-16: paired surrogates, whole units, no control
// characters other than blanks and none of U+FFFE and U+FFFF.
bool Utf16IsText(std::string_view in, bool bigEndian) {
    if (in.size() % 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size() / 2;
    bool high = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned u = bigEndian ? unsigned(p[2 * i] << 8 | p[2 * i + 1])
                                     : unsigned(p[2 * i + 1] << 8 | p[2 * i]);
        const bool isHigh = u >= 0xD800 && u <= 0xDBFF, isLow = u >= 0xDC00 && u <= 0xDFFF;
        if (high != isLow) return false;
        high = isHigh;
        if ((u < 0x20 && u != 9 && u != 10 && u != 13) || u == 0xFFFE || u == 0xFFFF) return false;
    }
    return !high;
}

// The encoding named in the XML declaration; empty without one.
std::string DeclaredEncoding(std::string_view xml) {
    if (xml.substr(0, 5) != "<?xml") return {};
    const size_t end = xml.find("?>");
    const std::string_view decl = xml.substr(0, end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t' ||
                               decl[i] == '\r' || decl[i] == '\n'))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(i + 1, close - i - 1));
}

// Where the document's bytes are and how they are written.
struct TSource {
    TEncoding Encoding = TEncoding::Utf8;
    std::string_view Body;   // after any byte-order mark
    bool Declared = false;   // the declaration names the encoding
    bool AsciiOnly = false;  // declared US-ASCII
};

// Finds the encoding; false with the error set when it cannot be read.
bool FindEncoding(std::string_view xml, TSource& src, std::string& error) {
    const auto* u = reinterpret_cast<const unsigned char*>(xml.data());
    const size_t n = xml.size();
    if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF) ||
                   (u[0] == '<' && u[1] == 0) || (u[0] == 0 && u[1] == '<'))) {
        const bool big = u[0] == 0xFE || u[0] == 0;
        const bool bom = u[0] == 0xFF || u[0] == 0xFE;
        src.Encoding = big ? TEncoding::Utf16BE : TEncoding::Utf16LE;
        src.Body = xml.substr(bom ? 2 : 0);
        return true;
    }
    const bool bom = n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
    src.Body = xml.substr(bom ? 3 : 0);
    const std::string enc = DeclaredEncoding(src.Body);
    const char* e = enc.c_str();
    src.Declared = !enc.empty();
    if (enc.empty() || SameAscii(e, "UTF-8") || SameAscii(e, "US-ASCII")) {
        // Its characters are checked as it is read.
        src.Encoding = TEncoding::Utf8;
        src.AsciiOnly = SameAscii(e, "US-ASCII");
        return true;
    }
    if (SameAscii(e, "ISO-8859-1")) src.Encoding = TEncoding::Latin1;
    else if (SameAscii(e, "windows-1252") || SameAscii(e, "cp1252") || SameAscii(e, "x-cp1252"))
        src.Encoding = TEncoding::Ansi;
    else if (SameAscii(e, "UTF-16")) {
        error = "Invalid XML data packet: encoding specified in XML declaration is incorrect" +
                Where(xml, 0);
        return false;
    } else {
        error = "Invalid XML data packet: unknown encoding" +
                Where(xml, src.Body.find(enc) + (bom ? 3 : 0));
        return false;
    }
    return true;
}

// The whole document in UTF-8, for a document that is no text: the error
// names the place in it. False with the error set.
bool CheckConverted(std::string_view xml, const TSource& src, std::string& error) {
    std::string doc;
    if (!AppendAsUtf8(src.Encoding, src.Body, doc)) {
        error = "Invalid XML data packet: partial character" + Where(xml, xml.size());
        return false;
    }
    const size_t bad = InvalidCharacterAt(doc);
    if (bad == std::string_view::npos) return true;
    error = "Invalid XML data packet: not well-formed (invalid token)" + Where(doc, bad);
    return false;
}

// Whether an integer fits the column's type.
bool FitsIntType(TFieldType t, int64_t x) {
    return !((t == ftSmallint && (x < -32768 || x > 32767)) ||
             (t == ftWord && (x < 0 || x > 65535)) ||
             ((t == ftInteger || t == ftAutoInc) && (x < INT32_MIN || x > INT32_MAX)));
}

// Decimal fields hold what a currency holds.
bool FitsCurrency(double x) {
    try {
        (void)Currency::FromDouble(x);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// A text pool grows by a quarter rather than doubling: most of a packet's
// memory is its texts.
void GrowPool(std::string& pool, size_t more) {
    if (pool.capacity() - pool.size() >= more) return;
    pool.reserve(pool.size() + more + pool.size() / 4 + 64);
}

// A width or a count of decimals, read as atoi reads it. They are mostly a
// few plain digits, which need no call of the C library.
int SizeNumber(std::string_view v) {
    if (v.empty() || v.size() > 9) return std::atoi(std::string(v).c_str());
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::atoi(std::string(v).c_str());
        n = n * 10 + (c - '0');
    }
    return n;
}

// An attribute as it stands between its quotes.
struct TAttribute {
    std::string_view Name, Value;
};

// A list handed back empty; one that a large packet made large gives its
// room back.
template <class T>
void EmptyList(T& list) {
    constexpr size_t kKeptBytes = 4096;
    if (list.capacity() * sizeof(typename T::value_type) <= kKeptBytes) list.clear();
    else T().swap(list);
}

// The lists of a reader and of a scanner. Each thread keeps one set of each
// from read to read, with its room: a client reads many small packets one
// after another, and making and freeing the lists each time cost more than
// reading such a packet.
struct TReaderLists {
    std::vector<std::string> Names;
    std::vector<int> Predict;
    std::vector<uint32_t> SeenIn;
    void Empty() {
        EmptyList(Names);
        EmptyList(Predict);
        EmptyList(SeenIn);
    }
};
struct TScannerLists {
    std::string OpenNames;
    std::vector<uint32_t> OpenStart;
    std::vector<TAttribute> Attributes;
    void Empty() {
        EmptyList(OpenNames);
        EmptyList(OpenStart);
        EmptyList(Attributes);
    }
};

// The thread's lists while their holder lives; a read inside a read (the
// document again in another encoding) finds them held and makes its own.
template <class L>
class TListsHeld {
public:
    TListsHeld() {
        thread_local TKept kept;
        if (kept.Held) {
            FOwn.emplace();
            FLists = &*FOwn;
        } else {
            kept.Held = true;
            FLists = &kept.Lists;
            FKept = &kept;
        }
    }
    ~TListsHeld() {
        if (!FKept) return;
        FLists->Empty();
        FKept->Held = false;
    }
    TListsHeld(const TListsHeld&) = delete;
    TListsHeld& operator=(const TListsHeld&) = delete;
    L& operator*() const { return *FLists; }

private:
    struct TKept {
        L Lists;
        bool Held = false;
    };
    L* FLists;
    TKept* FKept = nullptr;
    std::optional<L> FOwn;
};

struct TReader {
    std::string_view Doc;  // the parsed text, for the places of errors
    TFieldDefs* Defs = nullptr;
    TRecordStore* Store = nullptr;
    std::string Error;
    bool SawMetadata = false, StoreReady = false;
    TListsHeld<TReaderLists> Lists;
    std::vector<std::string>& Names = (*Lists).Names;  // the row attribute of each column
    // The columns by name, kept once there are more than a look along Names
    // is worth.
    std::optional<std::unordered_map<std::string, int>> ByName;
    static constexpr size_t kNamesLookedAlong = 16;
    // What the rows' attributes are looked up in: the two above, or those
    // that a kept start of the packet gave (no map: a look along the names).
    const std::vector<std::string>* RowNames = &Names;
    const std::unordered_map<std::string, int>* RowByName = nullptr;
    // Attribute position -> column, from the previous row.
    std::vector<int>& Predict = (*Lists).Predict;
    // Column -> the last ROW element that set it.
    std::vector<uint32_t>& SeenIn = (*Lists).SeenIn;
    uint32_t RowElement = 0;
    std::string Scratch;

    TReader() = default;
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    bool Fail(std::string message) {
        if (Error.empty()) Error = std::move(message);
        return false;
    }
    size_t OffsetOf(const char* p) const {
        return p >= Doc.data() && p <= Doc.data() + Doc.size() ? static_cast<size_t>(p - Doc.data())
                                                               : 0;
    }

    // The value of an attribute with blanks and line breaks made spaces and
    // its references read. The view stays valid until the next call.
    bool Text(std::string_view raw, std::string_view& out) {
        // Most values hold neither: one pass finds that.
        static constexpr auto stops = [] {
            std::array<bool, 256> t{};
            t['&'] = t['<'] = t['\t'] = t['\n'] = t['\r'] = true;
            return t;
        }();
        const char* v = raw.data();
        const size_t size = raw.size();
        size_t i = WordsUntil(reinterpret_cast<const unsigned char*>(v), 0, size, [](uint64_t w) {
            return BytesBelow(w, 0x20) | BytesEqual(w, '&') | BytesEqual(w, '<');
        });
        while (i < size && !stops[static_cast<unsigned char>(v[i])]) ++i;
        if (i == size) {
            out = raw;
            return true;
        }
        Scratch.assign(v, i);
        while (i < size) {
            const char c = v[i];
            if (c == '<')
                return Fail("Invalid XML data packet: not well-formed (invalid token)" +
                            Where(Doc, OffsetOf(v + i)));
            if (c == '\t' || c == '\n' || c == '\r') {
                // A line break of two characters is one space.
                Scratch += ' ';
                ++i;
                if (c == '\r' && i < size && v[i] == '\n') ++i;
                continue;
            }
            if (c != '&') {
                const size_t from = i;
                while (i < size && !stops[static_cast<unsigned char>(v[i])]) ++i;
                Scratch.append(v + from, i - from);
                continue;
            }
            const char* p = v + i;
            const void* found = std::memchr(p, ';', size - i);
            const char* semi = static_cast<const char*>(found);
            if (!semi || semi - p > 12)
                return Fail("Invalid XML data packet: not well-formed (invalid token)" +
                            Where(Doc, OffsetOf(p)));
            const std::string_view ref(p + 1, static_cast<size_t>(semi - p - 1));
            if (ref == "amp") Scratch += '&';
            else if (ref == "lt") Scratch += '<';
            else if (ref == "gt") Scratch += '>';
            else if (ref == "quot") Scratch += '"';
            else if (ref == "apos") Scratch += '\'';
            else if (!ref.empty() && ref[0] == '#') {
                const bool hex = ref.size() > 1 && ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                unsigned cp = 0;
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp,
                                         hex ? 16 : 10);
                // Control characters are taken: the writer turns them into references.
                if (digits.empty() || r.ec != std::errc() ||
                    r.ptr != digits.data() + digits.size() || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
                    return Fail("Invalid XML data packet: reference to invalid character number" +
                                Where(Doc, OffsetOf(p)));
                Scratch += CharToUtf8(cp);
            } else {
                return Fail("Invalid XML data packet: undefined entity" + Where(Doc, OffsetOf(p)));
            }
            i = static_cast<size_t>(semi - v) + 1;
        }
        out = Scratch;
        return true;
    }

    // The column of the attribute at that position of its row. A row's
    // positions are asked for one after another from the first.
    int Column(int position, std::string_view name) {
        const std::vector<std::string>& names = *RowNames;
        if (position < static_cast<int>(Predict.size())) {
            // Rows mostly repeat the attributes of the row before.
            const int c = Predict[position];
            if (c >= 0 && names[c] == name) return c;
        } else {
            // A position no row had: writers mostly give the columns in their order.
            Predict.push_back(-1);
            if (position < static_cast<int>(names.size()) && names[position] == name)
                return Predict[position] = position;
        }
        const int c = ColumnNamed(name);
        Predict[position] = c;
        return c;
    }

    int ColumnNamed(std::string_view name) const {
        if (!RowByName) {
            const std::vector<std::string>& names = *RowNames;
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == name) return static_cast<int>(i);
            return -1;
        }
        auto it = RowByName->find(std::string(name));
        return it == RowByName->end() ? -1 : it->second;
    }

    void AddName(std::string name) {
        Names.push_back(std::move(name));
        if (Names.size() <= kNamesLookedAlong) return;
        if (!ByName) {
            RowByName = &ByName.emplace();
            for (size_t i = 0; i < Names.size(); ++i)
                ByName->emplace(Names[i], static_cast<int>(i));
        } else {
            ByName->emplace(Names.back(), static_cast<int>(Names.size() - 1));
        }
    }

    bool StartField(const std::vector<TAttribute>& attributes) {
        std::string name, fieldName, type, sub;
        int width = -1, decimals = 0;
        bool required = false, readOnly = false, hidden = false;
        for (const TAttribute& at : attributes) {
            const std::string_view a = at.Name;
            std::string_view v;
            if (!Text(at.Value, v)) return false;
            if (a == "attrname") name = v;
            else if (a == "fieldname") fieldName = v;
            else if (a == "fieldtype") type = v;
            else if (SameAscii(a, "SUBTYPE")) sub = v;
            else if (SameAscii(a, "WIDTH")) width = SizeNumber(v);
            else if (SameAscii(a, "DECIMALS")) decimals = SizeNumber(v);
            else if (SameAscii(a, "required")) required = SameAscii(v, "true");
            else if (SameAscii(a, "readonly")) readOnly = SameAscii(v, "true");
            else if (SameAscii(a, "hidden")) hidden = SameAscii(v, "true");
        }
        if (name.empty()) return Fail("Invalid data packet: a field has no name");
        if (ColumnNamed(name) >= 0)
            return Fail("Invalid data packet: field '" + name + "' is defined twice");
        // attrname is the row attribute; a name that is no XML name comes in
        // fieldname. Field names are the same whatever their case.
        if (fieldName.empty()) fieldName = name;
        if (Defs->IndexOf(fieldName) >= 0)
            return Fail("Invalid data packet: field '" + fieldName + "' is defined twice");
        TFieldType ft = FieldTypeOfWire(type, sub);
        if (ft == ftUnknown)
            return Fail("Invalid data packet: field '" + name + "' has the unsupported type '" +
                        type + (sub.empty() ? "" : "' SUBTYPE '" + sub) + "'");
        int size = 0;
        if (ft == ftString || ft == ftFixedChar) size = width > 0 ? width : 20;
        else if (ft == ftWideString) size = width > 0 ? width / 2 : 20;
        else if (ft == ftBCD) size = width > 0 ? width : 18;
        // Room for a few fields at once: most packets have no more.
        if (Defs->Count() == 0) {
            Defs->Reserve(8);
            Names.reserve(8);
        }
        TFieldDef& def = Defs->Add(fieldName, ft, size, required);
        if (ft == ftBCD) def.SetPrecision(decimals);
        TFieldAttributes at = def.Attributes();
        if (readOnly) at |= faReadonly;
        if (hidden) at |= faHiddenCol;
        if (ft == ftFixedChar) at |= faFixed;
        def.SetAttributes(at);
        AddName(std::move(name));
        return true;
    }

    bool SetValue(uint32_t row, int col, std::string_view s) {
        TStoreColumn& c = Store->Columns[col];
        const char* v = s.data();
        const size_t n = s.size();
        switch (c.Type) {
            case ftBoolean: {
                if (SameAscii(s, "TRUE") || s == "1") c.Ints[row] = 1;
                else if (SameAscii(s, "FALSE") || s == "0") c.Ints[row] = 0;
                else return false;
                break;
            }
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftLargeint: {
                int64_t x = 0;
                auto r = std::from_chars(v, v + n, x);
                if (r.ec != std::errc() || r.ptr != v + n) return false;
                if (!FitsIntType(c.Type, x)) return false;
                c.Ints[row] = x;
                break;
            }
            case ftFloat:
            case ftCurrency:
            case ftBCD: {
                double x = 0;
                const char* b = v;
                if (n && *b == '+') ++b;
                // A whole number of up to 15 digits (a code, a count) is a
                // double exactly: its digits make it, as the conversion would.
                const bool negative = b < v + n && *b == '-';
                const char* d = b + (negative ? 1 : 0);
                const size_t digits = static_cast<size_t>(v + n - d);
                uint64_t whole = 0;
                if (digits >= 1 && digits <= 15 && Digits(d, digits, whole)) {
                    x = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
                } else {
                    auto r = std::from_chars(b, v + n, x);
                    if (r.ec != std::errc() || r.ptr != v + n) {
                        if (SameAscii(s, "NAN")) x = NAN;
                        else if (SameAscii(s, "INF")) x = INFINITY;
                        else if (SameAscii(s, "-INF")) x = -INFINITY;
                        else return false;
                    }
                }
                // Reject here rather than fail on every later read of the record.
                if (c.Type == ftBCD && !FitsCurrency(x)) return false;
                c.Floats[row] = x;
                break;
            }
            case ftDate:
            case ftTime:
            case ftDateTime: {
                // A time alone lies on 30 December 1899, day 0.
                unsigned y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0, z = 0;
                const char* time = v;
                size_t timeLength = n;
                if (c.Type != ftTime) {
                    const char* t = c.Type == ftDateTime
                                        ? static_cast<const char*>(std::memchr(v, 'T', n))
                                        : nullptr;
                    const size_t dn = t ? static_cast<size_t>(t - v) : n;
                    if (!ParseDatePart(v, dn, y, mo, d)) return false;
                    time = t ? t + 1 : nullptr;
                    timeLength = t ? n - dn - 1 : 0;
                }
                if (time && !ParseTimePart(time, timeLength, h, mi, sec, z)) return false;
                TDateTime x;
                if (!TryEncodeDateTime(static_cast<uint16_t>(y), static_cast<uint16_t>(mo),
                                       static_cast<uint16_t>(d), static_cast<uint16_t>(h),
                                       static_cast<uint16_t>(mi), static_cast<uint16_t>(sec),
                                       static_cast<uint16_t>(z), x))
                    return false;
                c.Floats[row] = x;
                break;
            }
            case ftBlob:
            case ftGraphic: {
                std::string bytes;
                if (!DecodeBase64(v, n, bytes)) return false;
                c.SetStr(row, bytes);
                break;
            }
            default:
                GrowPool(c.Pool, n);
                c.SetStr(row, s);
                break;
        }
        c.Nulls[row] = 0;
        return true;
    }

    void ReadyStore() {
        if (StoreReady) return;
        Store->Reuse(*Defs);
        SeenIn.assign(static_cast<size_t>(Defs->Count()), UINT32_MAX);
        Predict.reserve(static_cast<size_t>(Defs->Count()));
        StoreReady = true;
    }

    // Room for about Rows rows in all, from what the rows read so far hold.
    void Expect(size_t rows) {
        const size_t now = Store->RowCount();
        if (!now || rows <= now) return;
        Store->Reserve(rows);
        for (auto& c : Store->Columns)
            if (c.Kind == TColumnKind::Str)
                c.Pool.reserve(static_cast<size_t>(static_cast<double>(c.Pool.size()) /
                                                   static_cast<double>(now) *
                                                   static_cast<double>(rows)) +
                               64);
    }

    bool StartRow(const std::vector<TAttribute>& attributes) {
        ReadyStore();
        ++RowElement;
        // A change log may carry deleted rows and the changed values of a
        // modified row right after it: deleted rows are left out, changes
        // merged into the row they follow.
        unsigned state = 0;
        for (const TAttribute& at : attributes)
            if (at.Name.size() == 8 && at.Name == "RowState")
                state = static_cast<unsigned>(std::atoi(std::string(at.Value).c_str()));
        if (state & 2) return true;
        uint32_t row;
        if ((state & 8) && !Store->Order.empty()) {
            row = Store->Order.back();
        } else {
            // Past what was expected the store grows by a quarter.
            if (Store->Deleted.size() == Store->Deleted.capacity())
                Store->Reserve(Store->Deleted.size() * 5 / 4 + 64);
            row = Store->AppendRow();
            Store->Order.push_back(row);
        }
        int k = 0;
        for (const TAttribute& at : attributes) {
            const int col = Column(k++, at.Name);
            if (col < 0) continue;
            if (SeenIn[col] == RowElement)
                return Fail("Invalid XML data packet: duplicate attribute" +
                            Where(Doc, OffsetOf(at.Name.data())));
            SeenIn[col] = RowElement;
            std::string_view value;
            if (!Text(at.Value, value)) return false;
            if (!SetValue(row, col, value)) {
                std::string v(value);
                if (v.size() > 60) v = v.substr(0, 60) + "...";
                return Fail("Invalid data packet: '" + v + "' is not a valid value for field '" +
                            (*Defs)[col].Name() + "'");
            }
        }
        return true;
    }

    // Capacity left over beyond an eighth goes back, from a store larger than
    // a dataset keeps for its next load anyway.
    void Trim() {
        constexpr size_t kUntrimmedBytes = 16 * 1024;
        if (Store->Bytes() <= kUntrimmedBytes) return;
        auto fit = [](auto& v) {
            if (v.capacity() > v.size() + v.size() / 8 + 64) v.shrink_to_fit();
        };
        fit(Store->Deleted);
        fit(Store->Order);
        for (auto& c : Store->Columns) {
            fit(c.Nulls);
            fit(c.Ints);
            fit(c.Floats);
            fit(c.Off);
            fit(c.Len);
            fit(c.Pool);
        }
    }
};

// What a byte may be in a name: names are scanned a byte at a time, so the
// answer is looked up rather than worked out.
enum : uint8_t { kNameStart = 1, kNameChar = 2 };
constexpr std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        t[c] = static_cast<uint8_t>((start ? kNameStart | kNameChar : 0) | (other ? kNameChar : 0));
    }
    return t;
}();
inline bool IsNameStart(unsigned char c) { return kNameBytes[c] & kNameStart; }
inline bool IsNameChar(unsigned char c) { return kNameBytes[c] & kNameChar; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the name characters from q end: four looked up between two checks
// of the end.
inline const char* NameEnd(const char* q, const char* e) {
    auto name = [](char c) { return IsNameChar(static_cast<unsigned char>(c)); };
    for (; e - q >= 4; q += 4) {
        if (!name(q[0])) return q;
        if (!name(q[1])) return q + 1;
        if (!name(q[2])) return q + 2;
        if (!name(q[3])) return q + 3;
    }
    while (q < e && name(*q)) ++q;
    return q;
}

// Whether a name is the given one: the length decides most, and the bytes
// are compared in place.
template <size_t N>
inline bool IsName(std::string_view name, const char (&s)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), s, N - 1) == 0;
}

// Where Needle starts in [p, e), or nullptr.
const char* Find(const char* p, const char* e, std::string_view needle) {
    const size_t at = std::string_view(p, static_cast<size_t>(e - p)).find(needle);
    return at == std::string_view::npos ? nullptr : p + at;
}

// The end of a document type declaration that starts at p (after
// "<!DOCTYPE"), or nullptr. Groups and sections nest; a count keeps them.
const char* DoctypeEnd(const char* p, const char* e) {
    size_t depth = 0;
    while (p < e) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            p = static_cast<const char*>(std::memchr(p + 1, c, static_cast<size_t>(e - p - 1)));
            if (!p) return nullptr;
            ++p;
            continue;
        }
        if (c == '<' && e - p >= 3 && p[1] == '!' && p[2] == '[') {
            size_t sections = 1;
            p += 3;
            while (p < e && sections) {
                if (e - p >= 3 && p[0] == '<' && p[1] == '!' && p[2] == '[') sections++, p += 3;
                else if (e - p >= 3 && p[0] == ']' && p[1] == ']' && p[2] == '>')
                    sections--, p += 3;
                else ++p;
            }
            if (sections) return nullptr;
            continue;
        }
        if (c == '<' && e - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = Find(p + 4, e, "-->");
            if (!p) return nullptr;
            p += 3;
            continue;
        }
        if (c == '<' && e - p >= 2 && p[1] == '?') {
            p = Find(p + 2, e, "?>");
            if (!p) return nullptr;
            p += 2;
            continue;
        }
        if (c == '<' || c == '[') ++depth;
        else if (c == '>' || c == ']') {
            if (depth == 0) return c == '>' ? p + 1 : nullptr;
            --depth;
        }
        ++p;
    }
    return nullptr;
}

// Where the markup item at p ('<') ends, or nullptr when its end lies beyond e.
const char* ItemEnd(const char* p, const char* e) {
    if (e - p < 9) return nullptr;
    const char* end = nullptr;
    if (p[1] == '!') {
        if (std::memcmp(p, "<!--", 4) == 0)
            end = Find(p + 4, e, "-->"), end = end ? end + 3 : nullptr;
        else if (std::memcmp(p, "<![CDATA[", 9) == 0)
            end = Find(p + 9, e, "]]>"), end = end ? end + 3 : nullptr;
        else if (std::memcmp(p, "<!DOCTYPE", 9) == 0) end = DoctypeEnd(p + 9, e);
        else end = p + 2;
        return end;
    }
    if (p[1] == '?') {
        end = Find(p + 2, e, "?>");
        return end ? end + 2 : nullptr;
    }
    for (const char* q = p + 1; q < e; ++q) {
        if (*q == '"' || *q == '\'') {
            q = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<size_t>(e - q - 1)));
            if (!q) return nullptr;
        } else if (*q == '>') {
            return q + 1;
        }
    }
    return nullptr;
}

// What an open element is to the packet, at the first four levels.
enum TPart : uint8_t { kOther, kPacket, kMetadata, kRowData, kFieldList, kInField };

// The XML of the packet, item by item, handing rows and fields to the reader
// as their tags end. Open elements are a list, never a recursion, so a
// packet may nest as deep as its length allows.
struct TScanner {
    TReader* R = nullptr;
    std::string XmlError, Junk, RootName;
    bool SawRoot = false, RootIsPacket = false;
    TListsHeld<TScannerLists> Lists;
    // The names of the open elements, one after another, and where each starts.
    std::string& OpenNames = (*Lists).OpenNames;
    std::vector<uint32_t>& OpenStart = (*Lists).OpenStart;
    TPart Path[5] = {};  // what the open elements at levels 1 to 4 are
    std::vector<TAttribute>& Attributes = (*Lists).Attributes;
    // The rows are counted from the first one to guess how many come.
    // A document read where it lies has its characters checked a slice
    // ahead of the parse: up to CheckedTo, and the first fault at BadAt.
    bool Check = false, AsciiOnly = false;
    const char* CheckedTo = nullptr;
    const char* DocEnd = nullptr;
    size_t BadAt = std::string_view::npos;
    bool Guess = false;  // the whole document is at hand
    const char* FirstRow = nullptr;
    const char* End = nullptr;
    bool Guessed = false;
    // Where the packet's METADATA ends, and what the open elements were there.
    const char* MetadataEnd = nullptr;
    TPart MetadataPath[5] = {};

    // Room for the depth and the attributes of the usual packet at the first read.
    TScanner() {
        if (OpenNames.capacity() < 64) OpenNames.reserve(64);
        OpenStart.reserve(8);
        Attributes.reserve(16);
    }
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    // Checks the characters from CheckedTo to a little past Upto; false at a
    // fault. A slice ends before a character below 0x80, where no sequence
    // of UTF-8 can go on.
    bool CheckAhead(const char* upTo) {
        while (CheckedTo < DocEnd && CheckedTo <= upTo) {
            const char* end =
                CheckedTo + std::min<size_t>(static_cast<size_t>(DocEnd - CheckedTo), 64 * 1024);
            while (end < DocEnd && static_cast<unsigned char>(*end) >= 0x80) ++end;
            const std::string_view slice(CheckedTo, static_cast<size_t>(end - CheckedTo));
            size_t bad = InvalidCharacterAt(slice);
            if (AsciiOnly)
                for (size_t i = 0; i < std::min(bad, slice.size()); ++i)
                    if (static_cast<unsigned char>(slice[i]) >= 0x80) {
                        bad = i;
                        break;
                    }
            if (bad != std::string_view::npos) {
                BadAt = static_cast<size_t>(CheckedTo - R->Doc.data()) + bad;
                return false;
            }
            CheckedTo = end;
        }
        return true;
    }

    const char* Bad(const char* what, const char* at) {
        if (XmlError.empty())
            XmlError =
                std::string("Invalid XML data packet: ") + what + Where(R->Doc, R->OffsetOf(at));
        return nullptr;
    }

    // Parses [p, e); returns where it stopped: e, or the start of an item
    // that ends beyond e when more is to come. nullptr on an error.
    const char* Run(const char* p, const char* e, bool last) {
        End = e;
        while (p < e) {
            if (Check && p + 4096 > CheckedTo && !CheckAhead(p + 4096)) return nullptr;
            if (*p != '<') {
                // Text is no part of a packet.
                const char* lt =
                    static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(e - p)));
                if (!lt) {
                    p = e;
                    break;
                }
                p = lt;
            }
            const char* limit = e;
            if (!last) {
                limit = ItemEnd(p, e);
                if (!limit) return p;
            }
            p = Item(p, limit);
            if (!p) return nullptr;
        }
        if (last && !OpenStart.empty()) return Bad("unclosed token", e);
        return p;
    }

    const char* Item(const char* p, const char* e) {
        if (e - p < 2) return Bad("unclosed token", e);
        const unsigned char c = static_cast<unsigned char>(p[1]);
        if (c == '/') return EndTag(p, e);
        if (IsNameStart(c)) return StartTag(p, e);
        if (c == '?') {
            // A processing instruction is named.
            if (e - p < 3 || !IsNameStart(static_cast<unsigned char>(p[2])))
                return Bad("not well-formed (invalid token)", p + 2);
            const char* end = Find(p + 2, e, "?>");
            return end ? end + 2 : Bad("unclosed token", e);
        }
        if (c == '!') {
            const std::string_view rest(p, static_cast<size_t>(e - p));
            if (rest.substr(0, 4) == "<!--") {
                const char* end = Find(p + 4, e, "-->");
                return end ? end + 3 : Bad("unclosed token", e);
            }
            if (rest.substr(0, 9) == "<![CDATA[") {
                const char* end = Find(p + 9, e, "]]>");
                return end ? end + 3 : Bad("unclosed CDATA section", e);
            }
            if (rest.substr(0, 9) == "<!DOCTYPE") {
                if (!OpenStart.empty() || SawRoot) return Bad("syntax error", p);
                const char* end = DoctypeEnd(p + 9, e);
                return end ? end : Bad("unclosed token", e);
            }
        }
        return Bad("not well-formed (invalid token)", p);
    }

    const char* EndTag(const char* p, const char* e) {
        // The name is the open element's when that name comes next and no
        // name character follows it.
        if (OpenStart.empty()) return Bad("mismatched tag", p);
        const std::string_view open = std::string_view(OpenNames).substr(OpenStart.back());
        const char* q = p + 2;
        if (static_cast<size_t>(e - q) < open.size() ||
            std::memcmp(q, open.data(), open.size()) != 0)
            return Bad("mismatched tag", p);
        q += open.size();
        if (q < e && IsNameChar(static_cast<unsigned char>(*q))) return Bad("mismatched tag", p);
        while (q < e && IsBlank(*q)) ++q;
        if (q >= e) return Bad("unclosed token", e);
        if (*q != '>') return Bad("not well-formed (invalid token)", q);
        if (!MetadataEnd && OpenStart.size() == 2 && Path[1] == kPacket && Path[2] == kMetadata) {
            MetadataEnd = q + 1;
            std::copy(std::begin(Path), std::end(Path), MetadataPath);
        }
        OpenNames.resize(OpenStart.back());
        OpenStart.pop_back();
        return q + 1;
    }

    const char* StartTag(const char* p, const char* e) {
        const char* q = p + 1;
        q = NameEnd(q, e);
        const std::string_view name(p + 1, static_cast<size_t>(q - p - 1));
        const size_t level = OpenStart.size() + 1;
        // What the element is to the packet, and what the reader does with it.
        enum { kSkip, kRow, kField } use = kSkip;
        TPart part = kOther;
        const bool reading = R->Error.empty() && RootIsPacket;
        if (level == 1) {
            if (SawRoot) {
                if (Junk.empty())
                    Junk = "Invalid XML data packet: junk after document element" +
                           Where(R->Doc, R->OffsetOf(p + 1));
            } else {
                SawRoot = true;
                RootName = name;
                RootIsPacket = IsName(name, "DATAPACKET");
                if (RootIsPacket) part = kPacket;
            }
        } else if (level == 2 && Path[1] == kPacket) {
            if (IsName(name, "METADATA")) {
                part = kMetadata;
                // The store is laid out from the first field list; a second
                // one would add columns that the rows read so far lack.
                if (reading && R->SawMetadata)
                    R->Fail("Invalid data packet: more than one METADATA");
                R->SawMetadata = true;
            } else if (IsName(name, "ROWDATA")) {
                part = kRowData;
                if (reading && !R->SawMetadata)
                    R->Fail("Invalid data packet: ROWDATA comes before METADATA");
            }
        } else if (level == 3 && Path[2] == kMetadata) {
            if (IsName(name, "FIELDS")) part = kFieldList;
        } else if (level == 3 && Path[2] == kRowData) {
            if (IsName(name, "ROW")) use = kRow;
        } else if (level == 4 && Path[3] == kFieldList) {
            part = kInField;
            if (IsName(name, "FIELD")) use = kField;
        } else if (level >= 5 && Path[3] == kFieldList && IsName(name, "FIELDS")) {
            // Field lists inside a field describe nested datasets.
            if (reading) R->Fail("Invalid data packet: nested datasets are not supported");
        }
        if (!reading) use = kSkip;
        Attributes.clear();
        bool closed = false;
        for (;;) {
            if (q >= e) return Bad("unclosed token", e);
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (e - q < 2) return Bad("unclosed token", e);
                if (q[1] != '>') return Bad("not well-formed (invalid token)", q);
                q += 2;
                closed = true;
                break;
            }
            // Attributes are set apart by blanks.
            if (!IsBlank(*q)) return Bad("not well-formed (invalid token)", q);
            while (q < e && IsBlank(*q)) ++q;
            if (q >= e) return Bad("unclosed token", e);
            if (*q == '>' || *q == '/') continue;
            if (!IsNameStart(static_cast<unsigned char>(*q)))
                return Bad("not well-formed (invalid token)", q);
            const char* a = q;
            q = NameEnd(q, e);
            const std::string_view attribute(a, static_cast<size_t>(q - a));
            while (q < e && IsBlank(*q)) ++q;
            if (q >= e) return Bad("unclosed token", e);
            if (*q != '=') return Bad("not well-formed (invalid token)", q);
            ++q;
            while (q < e && IsBlank(*q)) ++q;
            if (q >= e) return Bad("unclosed token", e);
            if (*q != '"' && *q != '\'') return Bad("not well-formed (invalid token)", q);
            const char* v = q + 1;
            const char* close =
                static_cast<const char*>(std::memchr(v, *q, static_cast<size_t>(e - v)));
            if (!close) return Bad("unclosed token", e);
            if (use != kSkip)
                Attributes.push_back(
                    {attribute, std::string_view(v, static_cast<size_t>(close - v))});
            q = close + 1;
        }
        if (use == kRow) {
            if (!FirstRow) FirstRow = p;
            R->StartRow(Attributes);
            if (Guess && !Guessed && R->RowElement == 256 && End > q) {
                // The rest of the document as rows like these.
                Guessed = true;
                const double perRow = static_cast<double>(q - FirstRow) / R->RowElement;
                R->Expect(R->Store->RowCount() +
                          static_cast<size_t>(static_cast<double>(End - q) / perRow * 1.02) + 16);
            }
        } else if (use == kField) {
            R->StartField(Attributes);
        }
        if (!closed) {
            OpenStart.push_back(static_cast<uint32_t>(OpenNames.size()));
            OpenNames.append(name);
            if (level < 5) Path[level] = part;
        }
        return q;
    }

    // The first error in the order the packet's rules rank them: the XML's
    // own, then the document's, then the packet's in reading order.
    std::string Outcome() const {
        if (!XmlError.empty()) return XmlError;
        if (!Junk.empty()) return Junk;
        if (!SawRoot)
            return "Invalid XML data packet: no element found" + Where(R->Doc, R->Doc.size());
        if (!RootIsPacket)
            return "Invalid data packet: the document is a <" + RootName + ">, not a DATAPACKET";
        if (!R->Error.empty()) return R->Error;
        if (!R->SawMetadata) return "Invalid data packet: no METADATA";
        return {};
    }
};

// The longest text up to the end of METADATA that a reader keeps.
constexpr size_t kKeptPrefixBytes = 4096;

// Reads a document already in UTF-8 (Doc) or, with Source, brought to it in
// slices. Returns the error, empty when the packet loaded. A document read
// in UTF-8 as it lies and loaded leaves its text up to the end of METADATA
// in Keep, when there is one.
std::string ReadDocument(std::string_view xml, const TSource& src, TFieldDefs& Defs,
                         TRecordStore& Store, TPacketPrefix* Keep = nullptr) {
    // The store is laid out, keeping what room it has, when the fields are known.
    Defs.Clear();
    TReader r;
    r.Defs = &Defs;
    r.Store = &Store;
    TScanner s;
    s.R = &r;
    if (src.Encoding == TEncoding::Utf8) {
        r.Doc = src.Body;
        s.Guess = true;
        s.Check = true;
        s.AsciiOnly = src.AsciiOnly;
        s.CheckedTo = src.Body.data();
        s.DocEnd = src.Body.data() + src.Body.size();
        s.Run(src.Body.data(), s.DocEnd, true);
        // A fault of characters comes before any other, wherever it lies.
        s.CheckAhead(s.DocEnd);
        if (s.BadAt != std::string_view::npos) {
            // Packets written in the ANSI code page without declaring it.
            if (!src.Declared && EightBitIsText(src.Body)) {
                TSource ansi = src;
                ansi.Encoding = TEncoding::Ansi;
                return ReadDocument(xml, ansi, Defs, Store);
            }
            return "Invalid XML data packet: not well-formed (invalid token)" +
                   Where(src.Body, s.BadAt);
        }
    } else {
        // Slices of the input end on whole characters; what the scanner
        // leaves of the buffer is an item that goes on in the next slice.
        constexpr size_t kSlice = 64 * 1024;
        const bool wide = src.Encoding == TEncoding::Utf16LE || src.Encoding == TEncoding::Utf16BE;
        std::string buffer;
        size_t at = 0;
        bool failed = false;
        while (!failed) {
            size_t n = std::min(kSlice, src.Body.size() - at);
            if (wide && at + n < src.Body.size()) {
                const auto* u =
                    reinterpret_cast<const unsigned char*>(src.Body.data() + at + n - 2);
                const unsigned last = src.Encoding == TEncoding::Utf16BE
                                          ? unsigned(u[0] << 8 | u[1])
                                          : unsigned(u[1] << 8 | u[0]);
                if (last >= 0xD800 && last <= 0xDBFF) n -= 2;
            }
            AppendAsUtf8(src.Encoding, src.Body.substr(at, n), buffer);
            at += n;
            const bool last = at >= src.Body.size();
            r.Doc = buffer;
            const char* stop = s.Run(buffer.data(), buffer.data() + buffer.size(), last);
            failed = !stop;
            if (last || failed) break;
            buffer.erase(0, static_cast<size_t>(stop - buffer.data()));
        }
        if (failed || !s.Outcome().empty()) {
            // The places of errors are told in the whole converted text.
            std::string doc;
            AppendAsUtf8(src.Encoding, src.Body, doc);
            TSource whole;
            whole.Body = doc;
            return ReadDocument(xml, whole, Defs, Store);
        }
    }
    std::string error = s.Outcome();
    if (!error.empty()) return error;
    r.ReadyStore();
    r.Trim();
    if (Keep && src.Encoding == TEncoding::Utf8 && s.MetadataEnd) {
        const size_t n = static_cast<size_t>(s.MetadataEnd - xml.data());
        if (n <= kKeptPrefixBytes) {
            Keep->Text.assign(xml.data(), n);
            Keep->BodyAt = static_cast<size_t>(src.Body.data() - xml.data());
            Keep->Declared = src.Declared;
            Keep->AsciiOnly = src.AsciiOnly;
            Keep->Defs.Assign(Defs);
            Keep->Names = r.Names;
            if (r.ByName) Keep->ByName = *r.ByName;
            else Keep->ByName.clear();
            std::copy(std::begin(s.MetadataPath), std::end(s.MetadataPath), Keep->Path);
        }
    }
    return {};
}

// A document in UTF-8 as it lies whose text up to the end of its METADATA is
// that of Last: what the scan of that text left (a loaded packet's, so
// without error, no row read, the root DATAPACKET open) is taken from Last
// and only the rest is scanned. The text ends after a '>', where no
// character goes on, so checking the characters from there finds a fault
// where the whole check would. False when the packet does not load: the
// caller reads it again from the start for its error.
bool ReadAfterPrefix(std::string_view xml, const TSource& src, const TPacketPrefix& Last,
                     TFieldDefs& Defs, TRecordStore& Store) {
    Defs.Assign(Last.Defs);
    TReader r;
    r.Defs = &Defs;
    r.Store = &Store;
    r.Doc = src.Body;
    r.SawMetadata = true;
    r.RowNames = &Last.Names;
    if (!Last.ByName.empty()) r.RowByName = &Last.ByName;
    TScanner s;
    s.R = &r;
    // The root's name is told only of a root that is no packet.
    s.SawRoot = s.RootIsPacket = true;
    s.OpenNames = "DATAPACKET";
    s.OpenStart.assign(1, 0);
    for (size_t i = 0; i < 5; ++i) s.Path[i] = static_cast<TPart>(Last.Path[i]);
    s.Guess = true;
    s.Check = true;
    s.AsciiOnly = src.AsciiOnly;
    const char* rest = xml.data() + Last.Text.size();
    s.CheckedTo = rest;
    s.DocEnd = src.Body.data() + src.Body.size();
    if (!s.Run(rest, s.DocEnd, true)) return false;
    s.CheckAhead(s.DocEnd);
    if (s.BadAt != std::string_view::npos || !s.Outcome().empty()) return false;
    r.ReadyStore();
    r.Trim();
    return true;
}

// Reads the packet; a document read in UTF-8 as it lies leaves what it keeps in Keep.
void ReadPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store, TPacketPrefix* Keep) {
    if (Xml.size() > static_cast<size_t>(INT32_MAX))
        throw EDatabaseError("Invalid data packet: too large");
    auto fail = [&](const std::string& error) {
        Defs.Clear();
        Store.Clear();
        throw EDatabaseError(error);
    };
    TSource src;
    std::string error;
    if (!FindEncoding(Xml, src, error)) fail(error);
    const bool wide = src.Encoding == TEncoding::Utf16LE || src.Encoding == TEncoding::Utf16BE;
    if (src.Encoding != TEncoding::Utf8 &&
        !(wide ? Utf16IsText(src.Body, src.Encoding == TEncoding::Utf16BE)
               : EightBitIsText(src.Body)) &&
        !CheckConverted(Xml, src, error))
        fail(error);
    error = ReadDocument(Xml, src, Defs, Store, Keep);
    if (!error.empty()) fail(error);
}

}  // namespace

void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store) {
    ReadPacket(Xml, Defs, Store, nullptr);
}

void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store,
                    TPacketPrefix& Last) {
    // The encoding is told by the byte-order mark and the XML declaration,
    // which end inside the text kept (the declaration before the root): a
    // document that starts with that text has the encoding of the last one.
    if (!Last.Text.empty() && Xml.size() >= Last.Text.size() &&
        Xml.size() <= static_cast<size_t>(INT32_MAX) &&
        std::memcmp(Xml.data(), Last.Text.data(), Last.Text.size()) == 0) {
        TSource src;
        src.Body = Xml.substr(Last.BodyAt);
        src.Declared = Last.Declared;
        src.AsciiOnly = Last.AsciiOnly;
        if (ReadAfterPrefix(Xml, src, Last, Defs, Store)) return;
    }
    Last.Text.clear();
    ReadPacket(Xml, Defs, Store, &Last);
}

TDataPacketWriter::TDataPacketWriter(const TFieldDefs& Defs) {
    const int n = Defs.Count();
    std::string& out = FHead;
    out.reserve(128 + static_cast<size_t>(n) * 80);
    out +=
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    const std::vector<std::string> names = AttributeNames(Defs);
    for (int i = 0; i < n; ++i) {
        const TFieldDef& d = Defs[i];
        TWireType w = WireTypeOf(d.DataType());
        out += "<FIELD attrname=\"";
        AppendEscaped(out, names[i]);
        if (names[i] != d.Name()) {
            out += "\" fieldname=\"";
            AppendEscaped(out, d.Name());
        }
        out += "\" fieldtype=\"";
        out += w.FieldType;
        out += '"';
        if ((d.Attributes() & faReadonly) || d.DataType() == ftAutoInc) out += " readonly=\"true\"";
        if (d.Required()) out += " required=\"true\"";
        if (d.Attributes() & faHiddenCol) out += " hidden=\"true\"";
        if (w.SubType) {
            out += " SUBTYPE=\"";
            out += w.SubType;
            out += '"';
        }
        int width = -1;
        switch (d.DataType()) {
            case ftString:
            case ftFixedChar: width = d.Size() > 0 ? d.Size() : 20; break;
            case ftWideString: width = (d.Size() > 0 ? d.Size() : 20) * 2; break;
            case ftBCD:
                out += " DECIMALS=\"";
                AppendInt(out, d.Precision());
                out += '"';
                width = d.Size() > 0 ? d.Size() : 18;
                break;
            default: break;
        }
        if (width >= 0) {
            out += " WIDTH=\"";
            AppendInt(out, width);
            out += '"';
        }
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    // A rough size of a row: its tag, and the column names and values.
    FRowBytes = 12;
    FColumns.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TColumn& c = FColumns[static_cast<size_t>(i)];
        c.Attribute.reserve(names[i].size() + 3);
        c.Attribute += ' ';
        c.Attribute += names[i];
        c.Attribute += "=\"";
        c.Name = Defs[i].Name();
        FRowBytes += c.Name.size() + 4 + 12;
    }
}

std::string TDataPacketWriter::Write(const TRecordStore& Store,
                                     const std::vector<uint32_t>& Rows) const {
    static constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";
    const size_t n = FColumns.size();
    if (!Rows.empty() && Store.Columns.size() < n)
        throw EDatabaseError("Cannot write a data packet of a store without its fields");
    std::string out;
    out.reserve(FHead.size() + FRowBytes * Rows.size() + kTail.size());
    out += FHead;
    char buf[40];
    for (uint32_t row : Rows) {
        out += "<ROW";
        for (size_t i = 0; i < n; ++i) {
            const TStoreColumn& c = Store.Columns[i];
            if (c.Nulls[row]) continue;
            out += FColumns[i].Attribute;
            switch (c.Type) {
                case ftBoolean: out += c.Ints[row] ? "TRUE" : "FALSE"; break;
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                case ftLargeint: AppendInt(out, c.Ints[row]); break;
                case ftFloat:
                case ftCurrency:
                case ftBCD: AppendFloat(out, c.Floats[row]); break;
                case ftDate:
                case ftTime:
                case ftDateTime: {
                    // A value no date can hold would be written as a text that
                    // no reader takes back (or not at all): refuse it instead.
                    const double v = c.Floats[row];
                    TTimeStamp ts;
                    if (!DateTimeFieldStamp(c.Type, v, ts))
                        throw EDatabaseError("Cannot write the value " + FloatToStr(v) +
                                             " of field '" + FColumns[i].Name +
                                             "' in a data packet");
                    uint16_t y, mo, d, h, mi, sec, z;
                    DecodeTimeStamp(ts, y, mo, d, h, mi, sec, z);
                    char* p = buf;
                    if (c.Type != ftTime) p = PutDate(p, y, mo, d);
                    if (c.Type == ftDateTime) *p++ = 'T';
                    if (c.Type != ftDate) p = PutTime(p, h, mi, sec, z);
                    out.append(buf, static_cast<size_t>(p - buf));
                    break;
                }
                case ftBlob:
                case ftGraphic: AppendBase64(out, c.Str(row)); break;
                default: AppendEscaped(out, c.Str(row)); break;
            }
            out += '"';
        }
        out += "/>";
    }
    out += kTail;
    return out;
}

std::string WriteDataPacket(const TFieldDefs& Defs, const TRecordStore& Store,
                            const std::vector<uint32_t>& Rows) {
    return TDataPacketWriter(Defs).Write(Store, Rows);
}

bool CopyAsDataPacket(const TFieldDefs& Defs, const TRecordStore& Store,
                      const std::vector<uint32_t>& Rows, TFieldDefs& OutDefs, TRecordStore& Out) {
    const int n = Defs.Count();
    if (static_cast<int>(Store.Columns.size()) != n) return false;
    // The definitions go the packet's way: a packet of no rows is small.
    const std::string meta = WriteDataPacket(Defs, Store, {});
    if (InvalidCharacterAt(meta) != std::string_view::npos) return false;
    try {
        ReadDataPacket(meta, OutDefs, Out);
    } catch (const EDatabaseError&) {
        return false;
    }
    if (OutDefs.Count() != n) return false;
    for (int i = 0; i < n; ++i)
        if (Store.Columns[i].Type != OutDefs[i].DataType()) return false;
    // The copy goes column by column into rows laid out at once, in the
    // order given, as the packet's reader would number them.
    const size_t rows = Rows.size();
    Out.Deleted.assign(rows, 0);
    Out.Order.resize(rows);
    for (size_t k = 0; k < rows; ++k) Out.Order[k] = static_cast<uint32_t>(k);
    TReader reader;
    std::string escaped;
    for (int i = 0; i < n; ++i) {
        const TStoreColumn& c = Store.Columns[i];
        TStoreColumn& d = Out.Columns[i];
        d.Nulls.assign(rows, 1);
        switch (d.Kind) {
            case TColumnKind::Int: d.Ints.assign(rows, 0); break;
            case TColumnKind::Float: d.Floats.assign(rows, 0); break;
            case TColumnKind::Str: {
                d.Off.assign(rows, 0);
                d.Len.assign(rows, 0);
                size_t bytes = 0;
                for (uint32_t row : Rows)
                    if (!c.Nulls[row]) bytes += c.Len[row];
                d.Pool.reserve(bytes);
                break;
            }
        }
        for (size_t k = 0; k < rows; ++k) {
            const uint32_t row = Rows[k];
            const uint32_t to = static_cast<uint32_t>(k);
            if (c.Nulls[row]) continue;
            switch (c.Type) {
                case ftBoolean: d.Ints[to] = c.Ints[row] ? 1 : 0; break;
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                case ftLargeint: {
                    const int64_t x = c.Ints[row];
                    if (!FitsIntType(c.Type, x)) return false;
                    d.Ints[to] = x;
                    break;
                }
                case ftFloat:
                case ftCurrency:
                case ftBCD: {
                    // The shortest text of a finite double reads back as the same double.
                    double x = c.Floats[row];
                    if (std::isnan(x)) x = NAN;
                    if (c.Type == ftBCD && !FitsCurrency(x)) return false;
                    d.Floats[to] = x;
                    break;
                }
                case ftDate:
                case ftTime:
                case ftDateTime: {
                    // Days and milliseconds are what the text keeps.
                    TTimeStamp ts;
                    if (!DateTimeFieldStamp(c.Type, c.Floats[row], ts)) return false;
                    d.Floats[to] = TimeStampToDateTime(ts);
                    break;
                }
                case ftBlob:
                case ftGraphic: d.SetStr(to, c.Str(row)); break;
                default: {
                    // XML characters in UTF-8 come back as they went (the
                    // writer's references are read back to the same).
                    const std::string_view s = c.Str(row);
                    if (InvalidCharacterAt(s) == std::string_view::npos) {
                        d.SetStr(to, s);
                        break;
                    }
                    // Control characters, non-characters and bytes that are
                    // no UTF-8 take the writer's and the reader's own way.
                    escaped.clear();
                    AppendEscaped(escaped, s);
                    if (InvalidCharacterAt(escaped) != std::string_view::npos) return false;
                    reader.Doc = escaped;
                    std::string_view back;
                    if (!reader.Text(escaped, back)) return false;
                    d.SetStr(to, back);
                    break;
                }
            }
            d.Nulls[to] = 0;
        }
    }
    for (auto& c : Out.Columns) c.Pool.shrink_to_fit();
    return true;
}
