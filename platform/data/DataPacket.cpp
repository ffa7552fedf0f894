#include "data/DataPacket.h"

#include <expat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "rtl/Format.h"
#include "rtl/Text.h"
#include "variant/Variant.h"

namespace {

// ---------------------------------------------------------------------------
// Dates: the packet writes dates as YYYYMMDD, times as HH:MM:SSmmm and
// date-times as YYYYMMDDTHH:MM:SSmmm.

constexpr int64_t kUnixToOle = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;
// The run time's dates: 1 January 0001 to 31 December 9999.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Splits an OLE date into its day (counted from 1899-12-30) and the
// milliseconds of its time of day; the fraction of a negative date counts
// forward from the day's midnight.
void SplitDate(double v, int64_t& day, int64_t& ms) {
    double whole = std::trunc(v);
    double frac = std::fabs(v - whole);
    day = static_cast<int64_t>(whole);
    ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
}

double JoinDate(int64_t day, int64_t ms) {
    double t = static_cast<double>(ms) / kMsPerDay;
    return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

inline char* Put2(char* p, unsigned v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* PutDate(char* p, int64_t day) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(day - kUnixToOle, y, m, d);
    if (y < 0 || y > 9999) {
        auto r = std::to_chars(p, p + 12, y);
        p = r.ptr;
    } else {
        unsigned uy = static_cast<unsigned>(y);
        p = Put2(p, uy / 100);
        p = Put2(p, uy % 100);
    }
    p = Put2(p, m);
    return Put2(p, d);
}

char* PutTime(char* p, int64_t ms) {
    unsigned h = static_cast<unsigned>(ms / 3600000), n = static_cast<unsigned>(ms / 60000 % 60),
             s = static_cast<unsigned>(ms / 1000 % 60), z = static_cast<unsigned>(ms % 1000);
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

bool ParseDatePart(const char* s, size_t n, int64_t& day) {
    unsigned y, m, d;
    if (n != 8 || !Digits(s, 4, y) || !Digits(s + 4, 2, m) || !Digits(s + 6, 2, d)) return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    day = DaysFromCivil(y, m, d) + kUnixToOle;
    return true;
}

// HH:MM:SS followed by optional milliseconds (up to three digits).
bool ParseTimePart(const char* s, size_t n, int64_t& ms) {
    unsigned h, m, sec, z = 0;
    if (n < 8 || s[2] != ':' || s[5] != ':' || !Digits(s, 2, h) || !Digits(s + 3, 2, m) ||
        !Digits(s + 6, 2, sec))
        return false;
    size_t rest = n - 8;
    if (rest > 3 || !Digits(s + 8, rest, z)) return false;
    for (size_t i = rest; i < 3; ++i) z *= 10;
    if (h > 23 || m > 59 || sec > 59) return false;
    ms = ((static_cast<int64_t>(h) * 60 + m) * 60 + sec) * 1000 + z;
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

bool SameAscii(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb + 32);
        if (ca != cb) return false;
    }
    return *a == *b;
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
// Reading.

// Character references to control characters that XML 1.0 forbids are mapped
// to private-use characters before parsing and back afterwards.
constexpr char32_t kControlBase = 0xF700;

bool IsForbiddenControl(unsigned v) { return v < 0x20 && v != 9 && v != 10 && v != 13; }

// Returns true when something was replaced.
bool MapControlReferences(std::string_view in, std::string& out) {
    size_t pos = in.find("&#");
    if (pos == std::string_view::npos) return false;
    bool changed = false;
    size_t last = 0;
    while (pos != std::string_view::npos) {
        size_t i = pos + 2;
        bool hex = i < in.size() && (in[i] == 'x' || in[i] == 'X');
        if (hex) ++i;
        unsigned v = 0;
        size_t start = i;
        while (i < in.size() && i - start < 6) {
            char c = in[i];
            int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            if (d < 0) break;
            v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
            ++i;
        }
        if (i > start && i < in.size() && in[i] == ';' && IsForbiddenControl(v)) {
            if (!changed) out.reserve(in.size() + 64);
            out.append(in.substr(last, pos - last));
            out += "&#";
            AppendInt(out, static_cast<int64_t>(kControlBase + v));
            out += ';';
            last = i + 1;
            changed = true;
        }
        pos = in.find("&#", pos + 2);
    }
    if (changed) out.append(in.substr(last));
    return changed;
}

void UnmapControls(std::string& s) {
    // U+F700..U+F71F are EF 9C 80 .. EF 9C 9F in UTF-8.
    size_t pos = s.find("\xEF\x9C");
    if (pos == std::string::npos) return;
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF &&
            static_cast<unsigned char>(s[i + 1]) == 0x9C) {
            unsigned char b = static_cast<unsigned char>(s[i + 2]);
            if (b >= 0x80 && b <= 0x9F) {
                r += static_cast<char>(b - 0x80);
                i += 3;
                continue;
            }
        }
        r += s[i++];
    }
    s.swap(r);
}

struct TReader {
    XML_Parser Parser = nullptr;
    TFieldDefs* Defs = nullptr;
    TRecordStore* Store = nullptr;
    std::string Error;
    bool ControlsMapped = false;
    // Where the parser stands.
    int Depth = 0;
    bool InPacket = false, InMetadata = false, InFields = false, InRowData = false;
    bool SawMetadata = false, StoreReady = false;
    int FieldDepth = 0;
    std::vector<std::string> Names;
    std::unordered_map<std::string, int> ByName;
    std::vector<int> Predict;  // attribute position -> column, from the previous row

    void Fail(std::string message) {
        if (Error.empty()) Error = std::move(message);
        XML_StopParser(Parser, XML_FALSE);
    }

    int Column(int position, const char* name) {
        if (position < static_cast<int>(Predict.size())) {
            int c = Predict[position];
            if (c >= 0 && Names[c] == name) return c;
        } else {
            Predict.resize(position + 1, -1);
        }
        auto it = ByName.find(name);
        int c = it == ByName.end() ? -1 : it->second;
        Predict[position] = c;
        return c;
    }

    void StartField(const XML_Char** atts) {
        std::string name, fieldName, type, sub;
        int width = -1, decimals = 0;
        bool required = false, readOnly = false, hidden = false;
        for (int i = 0; atts[i]; i += 2) {
            const char* a = atts[i];
            const char* v = atts[i + 1];
            if (std::strcmp(a, "attrname") == 0) name = v;
            else if (std::strcmp(a, "fieldname") == 0) fieldName = v;
            else if (std::strcmp(a, "fieldtype") == 0) type = v;
            else if (SameAscii(a, "SUBTYPE")) sub = v;
            else if (SameAscii(a, "WIDTH")) width = std::atoi(v);
            else if (SameAscii(a, "DECIMALS")) decimals = std::atoi(v);
            else if (SameAscii(a, "required")) required = SameAscii(v, "true");
            else if (SameAscii(a, "readonly")) readOnly = SameAscii(v, "true");
            else if (SameAscii(a, "hidden")) hidden = SameAscii(v, "true");
        }
        if (name.empty()) return Fail("Invalid data packet: a field has no name");
        if (ByName.count(name)) return Fail("Invalid data packet: field '" + name + "' is defined twice");
        // attrname is the row attribute; a name that is no XML name comes in fieldname.
        if (fieldName.empty()) fieldName = name;
        else if (Defs->IndexOf(fieldName) >= 0)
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
    }

    bool SetValue(uint32_t row, int col, const char* v) {
        TStoreColumn& c = Store->Columns[col];
        size_t n = std::strlen(v);
        switch (c.Type) {
            case ftBoolean: {
                if (SameAscii(v, "TRUE") || std::strcmp(v, "1") == 0) c.Ints[row] = 1;
                else if (SameAscii(v, "FALSE") || std::strcmp(v, "0") == 0) c.Ints[row] = 0;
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
                if ((c.Type == ftSmallint && (x < -32768 || x > 32767)) ||
                    (c.Type == ftWord && (x < 0 || x > 65535)) ||
                    ((c.Type == ftInteger || c.Type == ftAutoInc) && (x < INT32_MIN || x > INT32_MAX)))
                    return false;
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
                    if (SameAscii(v, "NAN")) x = NAN;
                    else if (SameAscii(v, "INF")) x = INFINITY;
                    else if (SameAscii(v, "-INF")) x = -INFINITY;
                    else return false;
                }
                // Decimal fields hold what a currency holds; reject the rest
                // here rather than fail on every later read of the record.
                if (c.Type == ftBCD) {
                    try {
                        (void)Currency::FromDouble(x);
                    } catch (const Exception&) {
                        return false;
                    }
                }
                c.Floats[row] = x;
                break;
            }
            case ftDate: {
                int64_t day;
                if (!ParseDatePart(v, n, day)) return false;
                c.Floats[row] = static_cast<double>(day);
                break;
            }
            case ftTime: {
                int64_t ms;
                if (!ParseTimePart(v, n, ms)) return false;
                c.Floats[row] = JoinDate(0, ms);
                break;
            }
            case ftDateTime: {
                int64_t day, ms = 0;
                const char* t = static_cast<const char*>(std::memchr(v, 'T', n));
                size_t dn = t ? static_cast<size_t>(t - v) : n;
                if (!ParseDatePart(v, dn, day)) return false;
                if (t && !ParseTimePart(t + 1, n - dn - 1, ms)) return false;
                c.Floats[row] = JoinDate(day, ms);
                break;
            }
            case ftBlob:
            case ftGraphic: {
                std::string bytes;
                if (!DecodeBase64(v, n, bytes)) return false;
                c.SetStr(row, bytes);
                break;
            }
            default: {
                if (ControlsMapped) {
                    std::string s(v, n);
                    UnmapControls(s);
                    c.SetStr(row, s);
                } else {
                    c.SetStr(row, std::string_view(v, n));
                }
                break;
            }
        }
        c.Nulls[row] = 0;
        return true;
    }

    void StartRow(const XML_Char** atts) {
        if (!StoreReady) {
            Store->Init(*Defs);
            StoreReady = true;
        }
        // A change log may carry deleted rows and the changed values of a
        // modified row right after it: deleted rows are left out, changes
        // merged into the row they follow.
        unsigned state = 0;
        for (int i = 0; atts[i]; i += 2)
            if (std::strcmp(atts[i], "RowState") == 0) state = static_cast<unsigned>(std::atoi(atts[i + 1]));
        if (state & 2) return;
        uint32_t row;
        if ((state & 8) && !Store->Order.empty()) {
            row = Store->Order.back();
        } else {
            row = Store->AppendRow();
            Store->Order.push_back(row);
        }
        for (int i = 0, k = 0; atts[i]; i += 2, ++k) {
            int col = Column(k, atts[i]);
            if (col < 0) continue;
            if (!SetValue(row, col, atts[i + 1])) {
                std::string v = atts[i + 1];
                if (v.size() > 60) v = v.substr(0, 60) + "...";
                return Fail("Invalid data packet: '" + v + "' is not a valid value for field '" +
                            (*Defs)[col].Name() + "'");
            }
        }
    }

    void Start(const XML_Char* name, const XML_Char** atts) {
        ++Depth;
        if (Depth == 1) {
            if (std::strcmp(name, "DATAPACKET") != 0)
                return Fail(std::string("Invalid data packet: the document is a <") + name +
                            ">, not a DATAPACKET");
            InPacket = true;
            return;
        }
        if (InRowData) {
            if (Depth == 3 && std::strcmp(name, "ROW") == 0) return StartRow(atts);
            return;
        }
        if (Depth == 2) {
            if (std::strcmp(name, "METADATA") == 0) {
                // The store is laid out from the first field list; a second
                // one would add columns that the rows read so far lack.
                if (SawMetadata) return Fail("Invalid data packet: more than one METADATA");
                InMetadata = SawMetadata = true;
            } else if (std::strcmp(name, "ROWDATA") == 0) {
                if (!SawMetadata) return Fail("Invalid data packet: ROWDATA comes before METADATA");
                InRowData = true;
            }
            return;
        }
        if (InMetadata && Depth == 3 && std::strcmp(name, "FIELDS") == 0) {
            InFields = true;
            return;
        }
        if (InFields && Depth == 4 && std::strcmp(name, "FIELD") == 0) return StartField(atts);
        if (InFields && Depth > 4 && std::strcmp(name, "FIELDS") == 0)
            return Fail("Invalid data packet: nested datasets are not supported");
    }

    void End(const XML_Char* name) {
        if (Depth == 2) {
            InMetadata = false;
            InRowData = false;
        } else if (Depth == 3 && InFields) {
            InFields = false;
        }
        --Depth;
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    static_cast<TReader*>(data)->Start(name, atts);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<TReader*>(data)->End(name); }

bool HasEncodingDeclaration(std::string_view xml) {
    size_t end = xml.find("?>");
    if (xml.substr(0, 5) != "<?xml" || end == std::string_view::npos) return false;
    return xml.substr(0, end).find("encoding") != std::string_view::npos;
}

// The expat parser knows UTF-8, UTF-16, ISO-8859-1 and ASCII; packets that
// declare the Windows code page are mapped through the system's ANSI table.
bool IsAnsiEncodingName(const XML_Char* name) {
    return SameAscii(name, "windows-1252") || SameAscii(name, "cp1252") || SameAscii(name, "x-cp1252");
}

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

int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (!IsAnsiEncodingName(name)) return XML_STATUS_ERROR;
    std::memcpy(info->map, AnsiEncodingMap(), sizeof info->map);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// One parse; false with Error set when it failed.
bool ParseOnce(std::string_view xml, TFieldDefs& defs, TRecordStore& store, bool mapped,
               std::string& error, bool& encodingError) {
    TReader r;
    r.Parser = XML_ParserCreate(nullptr);
    if (!r.Parser) {
        error = "Invalid data packet: out of memory";
        return false;
    }
    r.Defs = &defs;
    r.Store = &store;
    r.ControlsMapped = mapped;
    defs.Clear();
    store.Clear();
    store.Columns.clear();
    XML_SetUserData(r.Parser, &r);
    XML_SetElementHandler(r.Parser, OnStart, OnEnd);
    XML_SetUnknownEncodingHandler(r.Parser, OnUnknownEncoding, nullptr);
    XML_Status st = XML_Parse(r.Parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    encodingError = false;
    if (st != XML_STATUS_OK && r.Error.empty()) {
        XML_Error code = XML_GetErrorCode(r.Parser);
        encodingError = code == XML_ERROR_INVALID_TOKEN || code == XML_ERROR_PARTIAL_CHAR;
        r.Error = std::string("Invalid XML data packet: ") + XML_ErrorString(code) + " at line " +
                  std::to_string(XML_GetCurrentLineNumber(r.Parser)) + ", column " +
                  std::to_string(XML_GetCurrentColumnNumber(r.Parser) + 1);
    }
    XML_ParserFree(r.Parser);
    if (r.Error.empty() && !r.InPacket) r.Error = "Invalid data packet: no DATAPACKET";
    if (r.Error.empty() && !r.SawMetadata) r.Error = "Invalid data packet: no METADATA";
    if (!r.Error.empty()) {
        error = r.Error;
        return false;
    }
    if (!r.StoreReady) store.Init(defs);
    for (auto& c : store.Columns) c.Pool.shrink_to_fit();
    return true;
}

}  // namespace

void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store) {
    if (Xml.size() > static_cast<size_t>(INT32_MAX)) throw EDatabaseError("Invalid data packet: too large");
    std::string mapped;
    bool isMapped = MapControlReferences(Xml, mapped);
    std::string_view doc = isMapped ? std::string_view(mapped) : Xml;
    std::string error;
    bool encodingError = false;
    if (ParseOnce(doc, Defs, Store, isMapped, error, encodingError)) return;
    // Packets written in the ANSI code page without declaring it.
    if (encodingError && !HasEncodingDeclaration(doc)) {
        std::string converted = AnsiToUtf8(doc);
        std::string retryError;
        bool again = false;
        if (ParseOnce(converted, Defs, Store, isMapped, retryError, again)) return;
    }
    Defs.Clear();
    Store.Clear();
    throw EDatabaseError(error);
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
                    if (c.Type == ftTime ? !std::isfinite(v) : !(v > kFirstDay - 1 && v < kLastDay + 1))
                        throw EDatabaseError("Cannot write the value " + FloatToStr(v) + " of field '" +
                                             Defs[i].Name() + "' in a data packet");
                    int64_t day, ms;
                    SplitDate(v, day, ms);
                    char* p = buf;
                    if (c.Type != ftTime) p = PutDate(p, day);
                    if (c.Type == ftDateTime) *p++ = 'T';
                    if (c.Type != ftDate) p = PutTime(p, ms);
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
