#include "data/DataPacket.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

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

bool Digits(const char* s, size_t n, unsigned& v) {
    v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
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

bool SameAscii(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb + 32);
        if (ca != cb) return false;
    }
    return i == a.size() && !b[i];
}

// ftUnknown when the type cannot be held.
TFieldType FieldTypeOfWire(const std::string& type, const std::string& sub) {
    const char* t = type.c_str();
    const char* s = sub.c_str();
    if (SameAscii(t, "string")) return SameAscii(s, "FixedChar") ? ftFixedChar : ftString;
    if (SameAscii(t, "string.uni")) return ftWideString;
    if (SameAscii(t, "i1") || SameAscii(t, "ui1") || SameAscii(t, "i2")) return ftSmallint;
    if (SameAscii(t, "ui2")) return ftWord;
    if (SameAscii(t, "i4")) return SameAscii(s, "Autoinc") ? ftAutoInc : ftInteger;
    if (SameAscii(t, "ui4") || SameAscii(t, "i8")) return ftLargeint;
    if (SameAscii(t, "boolean")) return ftBoolean;
    if (SameAscii(t, "r8") || SameAscii(t, "r4")) return SameAscii(s, "Money") ? ftCurrency : ftFloat;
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
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64[i])] = static_cast<signed char>(i);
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

// ---------------------------------------------------------------------------
// Writing.

// Control characters become character references (the attribute value would
// otherwise lose them); invalid UTF-8 bytes become "?".
void AppendEscaped(std::string& out, std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* e = p + s.size();
    while (p < e) {
        const unsigned char* run = p;
        while (p < e && *p >= 0x20 && *p < 0x80 && *p != '&' && *p != '<' && *p != '>' && *p != '"')
            ++p;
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
        int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool ok = len > 0 && e - p >= len;
        for (int i = 1; ok && i < len; ++i) ok = (p[i] & 0xC0) == 0x80;
        if (ok && len == 3) {
            unsigned cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6);
            ok = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok && len == 4) {
            unsigned cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12);
            ok = cp >= 0x10000 && cp <= 0x10FFFF;
        }
        if (!ok) {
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
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        if (!start && (i == 0 || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::vector<std::string> AttributeNames(const TFieldDefs& Defs) {
    const int n = Defs.Count();
    std::vector<std::string> names(static_cast<size_t>(n));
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
            const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '-' || c == '.' || c >= 0x80;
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
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// ---------------------------------------------------------------------------
// Reading. The document is checked and brought to UTF-8 first, then parsed in
// place into a tree whose attribute values are the raw text between their
// quotes (blanks and line breaks already made spaces); references are read
// here, so that values without any cost nothing more than their length.

std::string Where(std::string_view doc, size_t offset) {
    if (offset > doc.size()) offset = doc.size();
    size_t line = 1, start = 0;
    for (size_t i = 0; i < offset; ++i)
        if (doc[i] == '\n') ++line, start = i + 1;
    return " at line " + std::to_string(line) + ", column " + std::to_string(offset - start + 1);
}

// The offset of the first byte that is no UTF-8 or no XML character, or npos.
size_t InvalidCharacterAt(std::string_view doc) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(doc.data());
    const size_t n = doc.size();
    constexpr uint64_t kHigh = 0x8080808080808080ull, kBlanks = 0x2020202020202020ull;
    size_t i = 0;
    while (i < n) {
        // Eight plain characters at a time: no byte above 0x7F or below a blank.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (((w | ((w - kBlanks) & ~w)) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != 9 && c != 10 && c != 13) return i;
            ++i;
            continue;
        }
        const size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (len == 0 || n - i < len) return i;
        unsigned cp = c & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return i;
        i += len;
    }
    return std::string_view::npos;
}

// The Windows code page as code points, from the system's ANSI table.
const int* AnsiEncodingMap() {
    static const std::vector<int> map = [] {
        std::vector<int> m(256);
        for (int b = 0; b < 256; ++b) {
            m[b] = b;
            if (b < 0x80) continue;
            const std::string u = AnsiToUtf8(std::string(1, static_cast<char>(b)));
            const unsigned char* q = reinterpret_cast<const unsigned char*>(u.data());
            if (u.size() == 2 && (q[0] & 0xE0) == 0xC0) m[b] = ((q[0] & 0x1F) << 6) | (q[1] & 0x3F);
            else if (u.size() == 3 && (q[0] & 0xF0) == 0xE0)
                m[b] = ((q[0] & 0x0F) << 12) | ((q[1] & 0x3F) << 6) | (q[2] & 0x3F);
        }
        return m;
    }();
    return map.data();
}

// An 8-bit document as UTF-8; map == nullptr: ISO-8859-1.
std::string EightBitToUtf8(std::string_view in, const int* map) {
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (unsigned char c : in) out += CharToUtf8(map ? static_cast<char32_t>(map[c]) : c);
    return out;
}

// A UTF-16 document as UTF-8; false when a surrogate has no partner.
bool Utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out) {
    out.reserve(in.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size() / 2 * 2;
    auto unit = [&](size_t i) { return bigEndian ? unsigned(p[i] << 8 | p[i + 1]) : unsigned(p[i + 1] << 8 | p[i]); };
    for (size_t i = 0; i < n; i += 2) {
        unsigned u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > n) return false;
            const unsigned lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        out += CharToUtf8(u);
    }
    return n == in.size();
}

// The encoding named in the XML declaration; empty without one.
std::string DeclaredEncoding(std::string_view xml) {
    if (xml.substr(0, 5) != "<?xml") return {};
    const size_t end = xml.find("?>");
    const std::string_view decl = xml.substr(0, end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(i + 1, close - i - 1));
}

// The document in UTF-8, in a buffer of its own that the parser may change.
// Returns false with the error set.
bool ToUtf8(std::string_view xml, std::string& doc, std::string& error) {
    const auto* u = reinterpret_cast<const unsigned char*>(xml.data());
    const size_t n = xml.size();
    if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF) ||
                   (u[0] == '<' && u[1] == 0) || (u[0] == 0 && u[1] == '<'))) {
        const bool big = u[0] == 0xFE || u[0] == 0;
        const bool bom = u[0] == 0xFF || u[0] == 0xFE;
        if (!Utf16ToUtf8(xml.substr(bom ? 2 : 0), big, doc)) {
            error = "Invalid XML data packet: partial character" + Where(xml, n);
            return false;
        }
    } else {
        const bool bom = n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
        const std::string_view body = xml.substr(bom ? 3 : 0);
        const std::string enc = DeclaredEncoding(body);
        const char* e = enc.c_str();
        if (enc.empty() || SameAscii(e, "UTF-8") || SameAscii(e, "US-ASCII")) {
            doc.assign(body);
            size_t bad = InvalidCharacterAt(doc);
            if (SameAscii(e, "US-ASCII"))
                for (size_t i = 0; i < std::min(bad, doc.size()); ++i)
                    if (static_cast<unsigned char>(doc[i]) >= 0x80) {
                        bad = i;
                        break;
                    }
            if (bad != std::string_view::npos) {
                error = "Invalid XML data packet: not well-formed (invalid token)" + Where(doc, bad);
                // Packets written in the ANSI code page without declaring it.
                if (!enc.empty()) return false;
                std::string converted = AnsiToUtf8(body);
                if (InvalidCharacterAt(converted) != std::string_view::npos) return false;
                doc.swap(converted);
                error.clear();
            }
            return true;
        }
        if (SameAscii(e, "ISO-8859-1")) doc = EightBitToUtf8(body, nullptr);
        else if (SameAscii(e, "windows-1252") || SameAscii(e, "cp1252") || SameAscii(e, "x-cp1252"))
            doc = EightBitToUtf8(body, AnsiEncodingMap());
        else if (SameAscii(e, "UTF-16")) {
            error = "Invalid XML data packet: encoding specified in XML declaration is incorrect" + Where(xml, 0);
            return false;
        } else {
            error = "Invalid XML data packet: unknown encoding" + Where(xml, body.find(enc) + (bom ? 3 : 0));
            return false;
        }
    }
    const size_t bad = InvalidCharacterAt(doc);
    if (bad == std::string_view::npos) return true;
    error = "Invalid XML data packet: not well-formed (invalid token)" + Where(doc, bad);
    return false;
}

// Whether an integer fits the column's type.
bool FitsIntType(TFieldType t, int64_t x) {
    return !((t == ftSmallint && (x < -32768 || x > 32767)) || (t == ftWord && (x < 0 || x > 65535)) ||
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

struct TReader {
    std::string_view Doc;  // the parsed buffer, for the places of errors
    TFieldDefs* Defs = nullptr;
    TRecordStore* Store = nullptr;
    std::string Error;
    bool SawMetadata = false, StoreReady = false;
    std::vector<std::string> Names;
    std::unordered_map<std::string, int> ByName;
    std::vector<int> Predict;      // attribute position -> column, from the previous row
    std::vector<uint32_t> SeenIn;  // column -> the last ROW element that set it
    uint32_t RowElement = 0;
    std::string Scratch;

    bool Fail(std::string message) {
        if (Error.empty()) Error = std::move(message);
        return false;
    }
    size_t OffsetOf(const char* p) const {
        return p >= Doc.data() && p <= Doc.data() + Doc.size() ? static_cast<size_t>(p - Doc.data()) : 0;
    }

    // The value of an attribute with its references read. The view stays
    // valid until the next call.
    bool Text(const char* v, std::string_view& out) {
        // Most values hold no reference: one pass finds their end.
        static const auto stops = [] {
            std::array<bool, 256> t{};
            t[0] = t['&'] = t['<'] = true;
            return t;
        }();
        size_t n = 0;
        while (!stops[static_cast<unsigned char>(v[n])]) ++n;
        if (!v[n]) {
            out = std::string_view(v, n);
            return true;
        }
        Scratch.assign(v, n);
        const char* p = v + n;
        while (*p) {
            if (*p == '<') return Fail("Invalid XML data packet: not well-formed (invalid token)" + Where(Doc, OffsetOf(p)));
            if (*p != '&') {
                const size_t run = std::strcspn(p, "&<");
                Scratch.append(p, run);
                p += run;
                continue;
            }
            const char* semi = std::strchr(p, ';');
            if (!semi || semi - p > 12)
                return Fail("Invalid XML data packet: not well-formed (invalid token)" + Where(Doc, OffsetOf(p)));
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
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
                // Control characters are taken: the writer turns them into references.
                if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
                    return Fail("Invalid XML data packet: reference to invalid character number" +
                                Where(Doc, OffsetOf(p)));
                Scratch += CharToUtf8(cp);
            } else {
                return Fail("Invalid XML data packet: undefined entity" + Where(Doc, OffsetOf(p)));
            }
            p = semi + 1;
        }
        out = Scratch;
        return true;
    }

    int Column(int position, const char* name) {
        if (position < static_cast<int>(Predict.size())) {
            // Rows mostly repeat the attributes of the row before.
            int c = Predict[position];
            if (c >= 0) {
                const std::string& known = Names[c];
                if (std::strncmp(known.c_str(), name, known.size() + 1) == 0) return c;
            }
        } else {
            Predict.resize(position + 1, -1);
        }
        auto it = ByName.find(name);
        int c = it == ByName.end() ? -1 : it->second;
        Predict[position] = c;
        return c;
    }

    bool StartField(pugi::xml_node field) {
        std::string name, fieldName, type, sub;
        int width = -1, decimals = 0;
        bool required = false, readOnly = false, hidden = false;
        for (pugi::xml_attribute at = field.first_attribute(); at; at = at.next_attribute()) {
            const char* a = at.name();
            std::string_view view;
            if (!Text(at.value(), view)) return false;
            const std::string v(view);
            if (std::strcmp(a, "attrname") == 0) name = v;
            else if (std::strcmp(a, "fieldname") == 0) fieldName = v;
            else if (std::strcmp(a, "fieldtype") == 0) type = v;
            else if (SameAscii(a, "SUBTYPE")) sub = v;
            else if (SameAscii(a, "WIDTH")) width = std::atoi(v.c_str());
            else if (SameAscii(a, "DECIMALS")) decimals = std::atoi(v.c_str());
            else if (SameAscii(a, "required")) required = SameAscii(v.c_str(), "true");
            else if (SameAscii(a, "readonly")) readOnly = SameAscii(v.c_str(), "true");
            else if (SameAscii(a, "hidden")) hidden = SameAscii(v.c_str(), "true");
        }
        if (name.empty()) return Fail("Invalid data packet: a field has no name");
        if (ByName.count(name)) return Fail("Invalid data packet: field '" + name + "' is defined twice");
        // attrname is the row attribute; a name that is no XML name comes in
        // fieldname. Field names are the same whatever their case.
        if (fieldName.empty()) fieldName = name;
        if (Defs->IndexOf(fieldName) >= 0)
            return Fail("Invalid data packet: field '" + fieldName + "' is defined twice");
        TFieldType ft = FieldTypeOfWire(type, sub);
        if (ft == ftUnknown)
            return Fail("Invalid data packet: field '" + name + "' has the unsupported type '" + type +
                        (sub.empty() ? "" : "' SUBTYPE '" + sub) + "'");
        int size = 0;
        if (ft == ftString || ft == ftFixedChar) size = width > 0 ? width : 20;
        else if (ft == ftWideString) size = width > 0 ? width / 2 : 20;
        else if (ft == ftBCD) size = width > 0 ? width : 18;
        TFieldDef& def = Defs->Add(fieldName, ft, size, required);
        if (ft == ftBCD) def.SetPrecision(decimals);
        TFieldAttributes at = def.Attributes();
        if (readOnly) at |= faReadonly;
        if (hidden) at |= faHiddenCol;
        if (ft == ftFixedChar) at |= faFixed;
        def.SetAttributes(at);
        ByName.emplace(name, static_cast<int>(Names.size()));
        Names.push_back(std::move(name));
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
                auto r = std::from_chars(b, v + n, x);
                if (r.ec != std::errc() || r.ptr != v + n) {
                    if (SameAscii(s, "NAN")) x = NAN;
                    else if (SameAscii(s, "INF")) x = INFINITY;
                    else if (SameAscii(s, "-INF")) x = -INFINITY;
                    else return false;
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
                    const char* t =
                        c.Type == ftDateTime ? static_cast<const char*>(std::memchr(v, 'T', n)) : nullptr;
                    const size_t dn = t ? static_cast<size_t>(t - v) : n;
                    if (!ParseDatePart(v, dn, y, mo, d)) return false;
                    time = t ? t + 1 : nullptr;
                    timeLength = t ? n - dn - 1 : 0;
                }
                if (time && !ParseTimePart(time, timeLength, h, mi, sec, z)) return false;
                TDateTime x;
                if (!TryEncodeDateTime(static_cast<uint16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                                       static_cast<uint16_t>(h), static_cast<uint16_t>(mi),
                                       static_cast<uint16_t>(sec), static_cast<uint16_t>(z), x))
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
            default: c.SetStr(row, s); break;
        }
        c.Nulls[row] = 0;
        return true;
    }

    bool StartRow(pugi::xml_node rowNode) {
        if (!StoreReady) {
            Store->Init(*Defs);
            SeenIn.assign(static_cast<size_t>(Defs->Count()), UINT32_MAX);
            StoreReady = true;
        }
        ++RowElement;
        // A change log may carry deleted rows and the changed values of a
        // modified row right after it: deleted rows are left out, changes
        // merged into the row they follow.
        unsigned state = 0;
        for (pugi::xml_attribute at = rowNode.first_attribute(); at; at = at.next_attribute()) {
            const char* name = at.name();
            if (name[0] == 'R' && std::strcmp(name, "RowState") == 0) state = static_cast<unsigned>(std::atoi(at.value()));
        }
        if (state & 2) return true;
        uint32_t row;
        if ((state & 8) && !Store->Order.empty()) {
            row = Store->Order.back();
        } else {
            row = Store->AppendRow();
            Store->Order.push_back(row);
        }
        int k = 0;
        for (pugi::xml_attribute at = rowNode.first_attribute(); at; at = at.next_attribute(), ++k) {
            int col = Column(k, at.name());
            if (col < 0) continue;
            if (SeenIn[col] == RowElement)
                return Fail("Invalid XML data packet: duplicate attribute" + Where(Doc, OffsetOf(at.name())));
            SeenIn[col] = RowElement;
            std::string_view value;
            if (!Text(at.value(), value)) return false;
            if (!SetValue(row, col, value)) {
                std::string v(value);
                if (v.size() > 60) v = v.substr(0, 60) + "...";
                return Fail("Invalid data packet: '" + v + "' is not a valid value for field '" +
                            (*Defs)[col].Name() + "'");
            }
        }
        return true;
    }

    static bool Named(pugi::xml_node n, const char* name) {
        return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
    }

    // Field lists inside a field describe nested datasets. The walk keeps
    // no stack: a packet may nest elements as deep as its length allows.
    static bool HasNestedFields(pugi::xml_node top) {
        pugi::xml_node n = top.first_child();
        while (n) {
            if (Named(n, "FIELDS")) return true;
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n != top && !n.next_sibling()) n = n.parent();
            if (n == top) break;
            n = n.next_sibling();
        }
        return false;
    }

    bool Metadata(pugi::xml_node meta) {
        for (pugi::xml_node fields = meta.first_child(); fields; fields = fields.next_sibling()) {
            if (!Named(fields, "FIELDS")) continue;
            for (pugi::xml_node f = fields.first_child(); f; f = f.next_sibling()) {
                if (Named(f, "FIELD") && !StartField(f)) return false;
                if (f.type() == pugi::node_element && HasNestedFields(f))
                    return Fail("Invalid data packet: nested datasets are not supported");
            }
        }
        return true;
    }

    bool Packet(const pugi::xml_document& doc) {
        pugi::xml_node root;
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element) continue;
            if (root) return Fail("Invalid XML data packet: junk after document element" + Where(Doc, OffsetOf(n.name())));
            root = n;
        }
        if (!root) return Fail("Invalid XML data packet: no element found" + Where(Doc, Doc.size()));
        if (std::strcmp(root.name(), "DATAPACKET") != 0)
            return Fail(std::string("Invalid data packet: the document is a <") + root.name() + ">, not a DATAPACKET");
        for (pugi::xml_node part = root.first_child(); part; part = part.next_sibling()) {
            if (Named(part, "METADATA")) {
                // The store is laid out from the first field list; a second
                // one would add columns that the rows read so far lack.
                if (SawMetadata) return Fail("Invalid data packet: more than one METADATA");
                SawMetadata = true;
                if (!Metadata(part)) return false;
            } else if (Named(part, "ROWDATA")) {
                if (!SawMetadata) return Fail("Invalid data packet: ROWDATA comes before METADATA");

                for (pugi::xml_node r = part.first_child(); r; r = r.next_sibling())
                    if (Named(r, "ROW") && !StartRow(r)) return false;
            }
        }
        if (!SawMetadata) return Fail("Invalid data packet: no METADATA");
        return true;
    }
};

}  // namespace

void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store) {
    if (Xml.size() > static_cast<size_t>(INT32_MAX)) throw EDatabaseError("Invalid data packet: too large");
    auto fail = [&](const std::string& error) {
        Defs.Clear();
        Store.Clear();
        throw EDatabaseError(error);
    };
    std::string doc, error;
    if (!ToUtf8(Xml, doc, error)) fail(error);
    Defs.Clear();
    Store.Clear();
    Store.Columns.clear();
    pugi::xml_document tree;
    // Attribute values keep their references; the reader resolves them.
    const pugi::xml_parse_result parsed =
        tree.load_buffer_inplace(doc.data(), doc.size(), pugi::parse_wconv_attribute, pugi::encoding_utf8);
    if (!parsed) {
        // The buffer now holds the parser's marks; the original text tells the place.
        std::string original;
        ToUtf8(Xml, original, error);
        fail(std::string("Invalid XML data packet: ") + parsed.description() +
             Where(original, static_cast<size_t>(parsed.offset)));
    }
    TReader r;
    r.Doc = doc;
    r.Defs = &Defs;
    r.Store = &Store;
    if (!r.Packet(tree)) fail(r.Error);
    if (!r.StoreReady) Store.Init(Defs);
    for (auto& c : Store.Columns) c.Pool.shrink_to_fit();
}

std::string WriteDataPacket(const TFieldDefs& Defs, const TRecordStore& Store,
                            const std::vector<uint32_t>& Rows) {
    std::string out;
    const int n = Defs.Count();
    // A rough size: the metadata plus the column names and values of each row.
    size_t perRow = 12;
    for (int i = 0; i < n; ++i) perRow += Defs[i].Name().size() + 4 + 12;
    out.reserve(512 + static_cast<size_t>(n) * 80 + perRow * Rows.size());
    out += "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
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
    std::vector<std::string> attr(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        attr[i] = " ";
        attr[i] += names[i];
        attr[i] += "=\"";
    }
    char buf[40];
    for (uint32_t row : Rows) {
        out += "<ROW";
        for (int i = 0; i < n; ++i) {
            const TStoreColumn& c = Store.Columns[i];
            if (c.Nulls[row]) continue;
            out += attr[i];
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
                        throw EDatabaseError("Cannot write the value " + FloatToStr(v) + " of field '" +
                                             Defs[i].Name() + "' in a data packet");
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
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

bool CopyAsDataPacket(const TFieldDefs& Defs, const TRecordStore& Store, const std::vector<uint32_t>& Rows,
                      TFieldDefs& OutDefs, TRecordStore& Out) {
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
    Out.Reserve(Rows.size());
    TReader reader;
    std::string escaped;
    for (uint32_t row : Rows) {
        const uint32_t to = Out.AppendRow();
        Out.Order.push_back(to);
        for (int i = 0; i < n; ++i) {
            const TStoreColumn& c = Store.Columns[i];
            if (c.Nulls[row]) continue;
            TStoreColumn& d = Out.Columns[i];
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
                    const std::string_view s = c.Str(row);
                    bool plain = true;
                    for (unsigned char ch : s)
                        if (ch < 0x20 || ch >= 0x80) {
                            plain = false;
                            break;
                        }
                    if (plain) {
                        d.SetStr(to, s);
                        break;
                    }
                    // Control characters, other code points and bytes that are
                    // no UTF-8 take the writer's and the reader's own way.
                    escaped.clear();
                    AppendEscaped(escaped, s);
                    if (InvalidCharacterAt(escaped) != std::string_view::npos) return false;
                    reader.Doc = escaped;
                    std::string_view back;
                    if (!reader.Text(escaped.c_str(), back)) return false;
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
