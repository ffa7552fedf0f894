#include "Format.h"

#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Exceptions.h"
#include "Text.h"

// ---------------------------------------------------------------------------
// Decimal digits of a float.

namespace fmtdetail {

constexpr int kMaxPrecision = 18;         // digits the widest float holds
constexpr int kNoDecimalLimit = 1 << 20;  // round by significant digits only

// A float as decimal digits: 0.Digits x 10^Exponent; Count = 0 for zero.
// Digits carry no trailing zeros.
struct TFloatRec {
    int Exponent = 0;
    int Count = 0;
    bool Negative = false;
    char Digits[24] = {};
};

namespace {

constexpr long double kPow10[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L};

// Digits of an unsigned value into r, with the decimal point Decimals places
// from the right.
void FromScaledInteger(TFloatRec& r, uint64_t n, int decimals) {
    if (n == 0) {
        r.Count = 0;
        r.Exponent = 0;
        r.Negative = false;
        return;
    }
    char tmp[24];
    int len = 0;
    while (n) {
        tmp[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    for (int i = 0; i < len; ++i) r.Digits[i] = tmp[len - 1 - i];
    r.Exponent = len - decimals;
    while (len > 0 && r.Digits[len - 1] == '0') --len;
    r.Count = len;
}

// The platform rounds a value to 18 significant digits first and then, on
// the decimal digits, halves away from zero. Away from a near tie this equals
// rounding the scaled value once, which needs no text conversion.
bool FastDecimal(TFloatRec& r, long double a, int decimals) {
    if (decimals < 0 || decimals > 9) return false;
    long double scaled = a * kPow10[decimals];
    if (!(scaled < 1e17L)) return false;
    uint64_t n = static_cast<uint64_t>(scaled);
    long double f = scaled - static_cast<long double>(n);
    long double tol = scaled * 1e-16L;
    long double d = f - 0.5L;
    if (d < 0 ? -d <= tol : d <= tol) return false;
    if (d > 0) ++n;
    FromScaledInteger(r, n, decimals);
    return true;
}

// Powers of ten that the widest float holds exactly.
constexpr long double kPow10Exactos[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                         1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                         1e14L, 1e15L, 1e16L, 1e17L, 1e18L};

// Precision significant digits of a value from 1 up to 10^Precision, the
// way FastDecimal finds decimals: the integer digits give the scale, and away
// from a near tie one rounding of the scaled value is what the 18-digit text
// gives (its own rounding moves the value far less than the tolerance).
bool FastSignificant(TFloatRec& r, long double a, int precision) {
    if (!(a >= 1 && a < kPow10Exactos[precision])) return false;
    int integerDigits = 0;
    for (uint64_t i = static_cast<uint64_t>(a); i; i /= 10) ++integerDigits;
    const int decimals = precision - integerDigits;
    const long double scaled = a * kPow10Exactos[decimals];
    uint64_t n = static_cast<uint64_t>(scaled);
    const long double f = scaled - static_cast<long double>(n);
    const long double tol = scaled * 1e-16L;
    const long double d = f - 0.5L;
    if (d < 0 ? -d <= tol : d <= tol) return false;
    if (d > 0) ++n;
    FromScaledInteger(r, n, decimals);
    return true;
}

}  // namespace

void FloatToDecimal(TFloatRec& r, long double v, int precision, int decimals) {
    r.Negative = std::signbit(v);
    r.Count = 0;
    r.Exponent = 0;
    long double a = std::fabs(v);
    if (precision < 1) precision = 1;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    if (a == 0 || !std::isfinite(a)) {
        r.Negative = false;
        return;
    }
    if (decimals != kNoDecimalLimit && FastDecimal(r, a, decimals)) {
        bool neg = std::signbit(v);
        // The fast path only applies below 1e17, which keeps 18 digits.
        if (r.Count <= precision) {
            r.Negative = r.Count != 0 && neg;
            return;
        }
    }
    if (decimals == kNoDecimalLimit && FastSignificant(r, a, precision)) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", a);
    char d[kMaxPrecision];
    d[0] = buf[0];
    std::memcpy(d + 1, buf + 2, kMaxPrecision - 1);
    const char* e = std::strchr(buf, 'e');
    int exp = (e ? std::atoi(e + 1) : 0) + 1;

    int limit = precision;
    if (decimals != kNoDecimalLimit && exp + decimals < limit) limit = exp + decimals;
    if (limit < 0) {
        r.Negative = false;
        return;
    }
    if (limit == 0) {
        if (d[0] >= '5') {
            r.Digits[0] = '1';
            r.Count = 1;
            r.Exponent = exp + 1;
        } else {
            r.Negative = false;
        }
        return;
    }
    if (limit < kMaxPrecision && d[limit] >= '5') {
        int i = limit - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i < 0) {
            d[0] = '1';
            ++exp;
        } else {
            ++d[i];
        }
    }
    int count = limit;
    while (count > 0 && d[count - 1] == '0') --count;
    std::memcpy(r.Digits, d, static_cast<size_t>(count));
    r.Count = count;
    r.Exponent = count ? exp : 0;
    if (!count) r.Negative = false;
}

}  // namespace fmtdetail

using fmtdetail::FloatToDecimal;
using fmtdetail::kMaxPrecision;
using fmtdetail::kNoDecimalLimit;
using fmtdetail::TFloatRec;

namespace {

[[noreturn]] void RaiseConvert(const std::string& message) { throw EConvertError(message); }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void AppendUInt(std::string& out, uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Integer digits Digits[0..n) of r, zeros past its significant digits.
char DigitAt(const TFloatRec& r, int i) { return (i >= 0 && i < r.Count) ? r.Digits[i] : '0'; }

// Appends the integer digits with optional grouping.
void AppendIntegerPart(std::string& out, const TFloatRec& r, bool grouped,
                       const std::string& thousand) {
    int n = r.Count ? r.Exponent : 0;
    if (n <= 0) {
        out += '0';
        return;
    }
    for (int i = 0; i < n; ++i) {
        out += DigitAt(r, i);
        int left = n - 1 - i;
        if (grouped && left > 0 && left % 3 == 0) out += thousand;
    }
}

void AppendFixedDecimals(std::string& out, const TFloatRec& r, int digits,
                         const std::string& decimal) {
    if (digits <= 0) return;
    out += decimal;
    for (int j = 0; j < digits; ++j) out += DigitAt(r, r.Exponent + j);
}

void AppendExponentDigits(std::string& out, int e, int minDigits) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
    int len = static_cast<int>(res.ptr - buf);
    for (int i = len; i < minDigits; ++i) out += '0';
    out.append(buf, res.ptr);
}

bool NonFinite(long double v, std::string& out) {
    if (std::isnan(v)) {
        out = "NAN";
        return true;
    }
    if (std::isinf(v)) {
        out = v < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

std::string FormatGeneral(long double v, int precision, int digits, const TFormatSettings& fs) {
    std::string out;
    if (NonFinite(v, out)) return out;
    TFloatRec r;
    FloatToDecimal(r, v, precision, kNoDecimalLimit);
    if (r.Count == 0) return "0";
    if (r.Negative) out += '-';
    // Scientific below 0.00001 and beyond Precision integer digits.
    if (r.Exponent > precision || r.Exponent < -4) {
        out += r.Digits[0];
        if (r.Count > 1) {
            out += fs.DecimalSeparator;
            out.append(r.Digits + 1, static_cast<size_t>(r.Count - 1));
        }
        out += 'E';
        int e = r.Exponent - 1;
        if (e < 0) out += '-';
        AppendExponentDigits(out, e, digits);
        return out;
    }
    if (r.Exponent <= 0) {
        out += '0';
        out += fs.DecimalSeparator;
        out.append(static_cast<size_t>(-r.Exponent), '0');
        out.append(r.Digits, static_cast<size_t>(r.Count));
        return out;
    }
    for (int i = 0; i < r.Exponent; ++i) out += DigitAt(r, i);
    if (r.Count > r.Exponent) {
        out += fs.DecimalSeparator;
        out.append(r.Digits + r.Exponent, static_cast<size_t>(r.Count - r.Exponent));
    }
    return out;
}

std::string FormatExponent(long double v, int precision, int digits, const TFormatSettings& fs) {
    std::string out;
    if (NonFinite(v, out)) return out;
    TFloatRec r;
    FloatToDecimal(r, v, precision, kNoDecimalLimit);
    if (r.Negative) out += '-';
    out += r.Count ? r.Digits[0] : '0';
    if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) out += DigitAt(r, i);
    }
    int e = r.Count ? r.Exponent - 1 : 0;
    out += 'E';
    out += e < 0 ? '-' : '+';
    AppendExponentDigits(out, e, digits);
    return out;
}

// ffFixed, ffNumber: the digits of r with Digits decimals; falls back to
// the general text when the integer part has more digits than Precision.
bool FormatFixedDigits(std::string& out, const TFloatRec& r, int precision, int digits,
                       bool grouped, const TFormatSettings& fs) {
    if (r.Count && r.Exponent > precision) return false;
    AppendIntegerPart(out, r, grouped, fs.ThousandSeparator);
    AppendFixedDecimals(out, r, digits, fs.DecimalSeparator);
    return true;
}

std::string FormatFixed(long double v, int precision, int digits, bool grouped,
                        const TFormatSettings& fs) {
    std::string out;
    if (NonFinite(v, out)) return out;
    TFloatRec r;
    FloatToDecimal(r, v, precision, digits);
    if (r.Negative) out += '-';
    if (!FormatFixedDigits(out, r, precision, digits, grouped, fs))
        return FormatGeneral(v, precision, 0, fs);
    return out;
}

std::string FormatCurrency(long double v, int precision, int digits, const TFormatSettings& fs) {
    std::string out;
    if (NonFinite(v, out)) return out;
    TFloatRec r;
    FloatToDecimal(r, v, precision, digits);
    std::string num;
    if (!FormatFixedDigits(num, r, precision, digits, true, fs))
        return FormatGeneral(v, precision, 0, fs);
    const std::string& c = fs.CurrencyString;
    if (!r.Negative) {
        switch (fs.CurrencyFormat) {
            case 1: return num + c;
            case 2: return c + " " + num;
            case 3: return num + " " + c;
            default: return c + num;
        }
    }
    switch (fs.NegCurrFormat) {
        case 1: return "-" + c + num;
        case 2: return c + "-" + num;
        case 3: return c + num + "-";
        case 4: return "(" + num + c + ")";
        case 5: return "-" + num + c;
        case 6: return num + "-" + c;
        case 7: return num + c + "-";
        case 8: return "-" + num + " " + c;
        case 9: return "-" + c + " " + num;
        case 10: return num + " " + c + "-";
        case 11: return c + " " + num + "-";
        case 12: return c + " -" + num;
        case 13: return num + "- " + c;
        case 14: return "(" + c + " " + num + ")";
        case 15: return "(" + num + " " + c + ")";
        default: return "(" + c + num + ")";
    }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---------------------------------------------------------------------------
// Integers.

std::string IntToStr(int64_t Value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, res.ptr);
}

std::string UIntToStr(uint64_t Value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, res.ptr);
}

std::string IntToHex(int64_t Value, int Digits) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(Value), 16);
    std::string hex(buf, res.ptr);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (Digits > 32) Digits = 32;
    if (static_cast<int>(hex.size()) < Digits)
        hex.insert(0, static_cast<size_t>(Digits) - hex.size(), '0');
    return hex;
}

namespace {

// Blanks, a sign, "$", "x" or "0x" for hexadecimal, then digits. Hexadecimal
// may fill all bits of the width (so "$FFFFFFFF" is -1 for 32 bits).
bool ParseInteger(const std::string& s, int64_t& value, int bits) {
    size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    size_t start = i;
    uint64_t acc = 0;
    const uint64_t maxMagnitude =
        hex ? (bits == 32 ? 0xFFFFFFFFull : ~0ull)
            : (bits == 32 ? (neg ? 2147483648ull : 2147483647ull)
                          : (neg ? 9223372036854775808ull : 9223372036854775807ull));
    while (i < n) {
        char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        unsigned base = hex ? 16 : 10;
        if (acc > (maxMagnitude - digit) / base) return false;
        acc = acc * base + digit;
        ++i;
    }
    if (i == start) return false;
    while (i < n && IsBlank(s[i])) ++i;
    if (i != n) return false;
    if (hex) {
        int64_t v = bits == 32
                        ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(acc)))
                        : static_cast<int64_t>(acc);
        value = neg ? static_cast<int64_t>(0ull - static_cast<uint64_t>(v)) : v;
        if (bits == 32)
            value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        return true;
    }
    value = neg ? static_cast<int64_t>(0ull - acc) : static_cast<int64_t>(acc);
    return true;
}

std::string InvalidInteger(const std::string& s) {
    return "'" + s + "' is not a valid integer value";
}

}  // namespace

int64_t Trunc(long double X) {
    const long double t = std::trunc(X);
    // -2^63 is held exactly; 2^63 is the first value past the range.
    constexpr long double lo = -9223372036854775808.0L;
    constexpr long double hi = 9223372036854775808.0L;
    if (!(t >= lo && t < hi)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(t);
}

bool TryStrToInt(const std::string& S, int32_t& Value) {
    int64_t v;
    if (!ParseInteger(S, v, 32)) return false;
    Value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(const std::string& S, int64_t& Value) { return ParseInteger(S, Value, 64); }

int32_t StrToInt(const std::string& S) {
    int32_t v;
    if (!TryStrToInt(S, v)) RaiseConvert(InvalidInteger(S));
    return v;
}

int64_t StrToInt64(const std::string& S) {
    int64_t v;
    if (!TryStrToInt64(S, v)) RaiseConvert(InvalidInteger(S));
    return v;
}

int32_t StrToIntDef(const std::string& S, int32_t Default) {
    int32_t v;
    return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(const std::string& S, int64_t Default) {
    int64_t v;
    return TryStrToInt64(S, v) ? v : Default;
}

// ---------------------------------------------------------------------------
// Reading floats.

namespace {

locale_t CLocale() {
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// A whole number of up to 18 digits, signed and blank-padded: exact in a
// long double, so it needs no general conversion.
bool ParseWhole(const std::string& s, long double& value) {
    size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    const bool negative = i < n && s[i] == '-';
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t first = i;
    uint64_t whole = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9' && i - first < 18)
        whole = whole * 10 + static_cast<uint64_t>(s[i++] - '0');
    if (i == first) return false;
    while (i < n && IsBlank(s[i])) ++i;
    if (i != n) return false;
    value = negative ? -static_cast<long double>(whole) : static_cast<long double>(whole);
    return true;
}

bool ParseFloat(const std::string& s, long double& value, const TFormatSettings& fs) {
    if (ParseWhole(s, value)) return true;
    size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    std::string buf;
    buf.reserve(n + 2);
    if (i < n && (s[i] == '+' || s[i] == '-')) buf += s[i++];
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        buf += s[i++];
        ++digits;
    }
    const std::string& dec = fs.DecimalSeparator.empty() ? std::string(".") : fs.DecimalSeparator;
    if (s.compare(i, dec.size(), dec) == 0) {
        i += dec.size();
        buf += '.';
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            buf += s[i++];
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        buf += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) buf += s[i++];
        int expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            buf += s[i++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    while (i < n && IsBlank(s[i])) ++i;
    if (i != n) return false;
    errno = 0;
    char* end = nullptr;
    long double v = strtold_l(buf.c_str(), &end, CLocale());
    if (errno == ERANGE && std::isinf(v)) return false;
    value = v;
    return true;
}

std::string InvalidFloat(const std::string& s) {
    return "'" + s + "' is not a valid floating point value";
}

}  // namespace

bool TryStrToFloat(const std::string& S, long double& Value, const TFormatSettings& Settings) {
    return ParseFloat(S, Value, Settings);
}

bool TryStrToFloat(const std::string& S, long double& Value) {
    return ParseFloat(S, Value, FormatSettings());
}

bool TryStrToFloat(const std::string& S, double& Value) {
    long double v;
    if (!ParseFloat(S, v, FormatSettings())) return false;
    if (std::fabs(v) > static_cast<long double>(DBL_MAX)) return false;
    Value = static_cast<double>(v);
    return true;
}

long double StrToFloat(const std::string& S, const TFormatSettings& Settings) {
    long double v;
    if (!ParseFloat(S, v, Settings)) RaiseConvert(InvalidFloat(S));
    return v;
}

long double StrToFloat(const std::string& S) { return StrToFloat(S, FormatSettings()); }

long double StrToFloatDef(const std::string& S, long double Default) {
    long double v;
    return ParseFloat(S, v, FormatSettings()) ? v : Default;
}

// ---------------------------------------------------------------------------
// Float text.

std::string FloatToStr(long double Value, const TFormatSettings& Settings) {
    return FormatGeneral(Value, 15, 0, Settings);
}

std::string FloatToStr(long double Value) { return FloatToStr(Value, FormatSettings()); }

std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings) {
    Precision = Clamp(Precision, 1, kMaxPrecision);
    switch (Format) {
        case TFloatFormat::ffGeneral:
            return FormatGeneral(Value, Precision, Clamp(Digits, 0, 4), Settings);
        case TFloatFormat::ffExponent:
            return FormatExponent(Value, Precision, Clamp(Digits, 0, 4), Settings);
        case TFloatFormat::ffFixed:
            return FormatFixed(Value, Precision, Clamp(Digits, 0, 18), false, Settings);
        case TFloatFormat::ffNumber:
            return FormatFixed(Value, Precision, Clamp(Digits, 0, 18), true, Settings);
        case TFloatFormat::ffCurrency:
            return FormatCurrency(Value, Precision, Clamp(Digits, 0, 18), Settings);
    }
    return FormatGeneral(Value, Precision, 0, Settings);
}

std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits) {
    return FloatToStrF(Value, Format, Precision, Digits, FormatSettings());
}

// ---------------------------------------------------------------------------
// Number patterns.

namespace {

enum class TokKind : unsigned char { Literal, IntDigit, Point, DecDigit, Exponent };

struct TToken {
    TokKind Kind;
    int Start = 0;  // literal text in the pattern
    int Len = 0;
};

struct TSection {
    bool Empty = true;
    int IntPlaceholders = 0;
    int MinInt = 0;
    int DecPlaceholders = 0;
    int MinDec = 0;
    bool Thousands = false;
    bool Scientific = false;
    char ExpChar = 'E';
    bool ExpPlus = false;
    int ExpDigits = 0;
    int FirstToken = 0;
    int TokenCount = 0;
};

struct TParsedPattern {
    std::string Pattern;
    bool Valid = false;
    int SectionCount = 0;
    TSection Sections[3];
    std::vector<TToken> Tokens;
};

void ParseSection(TParsedPattern& p, TSection& sec, int begin, int end) {
    const std::string& f = p.Pattern;
    sec = TSection{};
    sec.Empty = begin >= end;
    sec.FirstToken = static_cast<int>(p.Tokens.size());
    bool afterPoint = false;
    int firstZeroInt = -1;
    int i = begin;
    auto addLiteral = [&](int start, int len) {
        if (len <= 0) return;
        if (!p.Tokens.empty() && p.Tokens.size() > static_cast<size_t>(sec.FirstToken) &&
            p.Tokens.back().Kind == TokKind::Literal &&
            p.Tokens.back().Start + p.Tokens.back().Len == start) {
            p.Tokens.back().Len += len;
            return;
        }
        p.Tokens.push_back({TokKind::Literal, start, len});
    };
    while (i < end) {
        char c = f[static_cast<size_t>(i)];
        if (c == '"' || c == '\'') {
            int j = i + 1;
            while (j < end && f[static_cast<size_t>(j)] != c) ++j;
            p.Tokens.push_back({TokKind::Literal, i + 1, j - i - 1});
            i = j < end ? j + 1 : end;
            continue;
        }
        if (c == '0' || c == '#') {
            if (!afterPoint) {
                if (c == '0' && firstZeroInt < 0) firstZeroInt = sec.IntPlaceholders;
                p.Tokens.push_back({TokKind::IntDigit, sec.IntPlaceholders, 0});
                ++sec.IntPlaceholders;
            } else {
                p.Tokens.push_back({TokKind::DecDigit, sec.DecPlaceholders, 0});
                ++sec.DecPlaceholders;
                if (c == '0') sec.MinDec = sec.DecPlaceholders;
            }
            ++i;
            continue;
        }
        if (c == '.') {
            if (!afterPoint) {
                afterPoint = true;
                p.Tokens.push_back({TokKind::Point, 0, 0});
            }
            ++i;
            continue;
        }
        if (c == ',') {
            sec.Thousands = true;
            ++i;
            continue;
        }
        if ((c == 'E' || c == 'e') && !sec.Scientific && i + 1 < end &&
            (f[static_cast<size_t>(i + 1)] == '+' || f[static_cast<size_t>(i + 1)] == '-')) {
            sec.Scientific = true;
            sec.ExpChar = c;
            sec.ExpPlus = f[static_cast<size_t>(i + 1)] == '+';
            int j = i + 2;
            int zeros = 0;
            while (j < end && f[static_cast<size_t>(j)] == '0') {
                ++zeros;
                ++j;
            }
            sec.ExpDigits = zeros > 4 ? 4 : zeros;
            p.Tokens.push_back({TokKind::Exponent, 0, 0});
            i = j;
            continue;
        }
        addLiteral(i, 1);
        ++i;
    }
    sec.MinInt = firstZeroInt < 0 ? 0 : sec.IntPlaceholders - firstZeroInt;
    sec.TokenCount = static_cast<int>(p.Tokens.size()) - sec.FirstToken;
}

void ParsePattern(TParsedPattern& p, std::string_view format) {
    p.Pattern.assign(format.data(), format.size());
    p.Tokens.clear();
    p.SectionCount = 0;
    const std::string& f = p.Pattern;
    int n = static_cast<int>(f.size());
    int begin = 0;
    char quote = 0;
    for (int i = 0; i <= n && p.SectionCount < 3; ++i) {
        char c = i < n ? f[static_cast<size_t>(i)] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            if (i < n) continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == ';' || i == n) {
            ParseSection(p, p.Sections[p.SectionCount], begin, i);
            ++p.SectionCount;
            begin = i + 1;
        }
    }
    for (int s = p.SectionCount; s < 3; ++s) p.Sections[s] = TSection{};
    p.Valid = true;
}

// The last pattern of this thread stays parsed: patterns repeat in loops.
const TParsedPattern& Parsed(std::string_view format) {
    thread_local TParsedPattern cache;
    if (!cache.Valid || cache.Pattern.size() != format.size() ||
        std::memcmp(cache.Pattern.data(), format.data(), format.size()) != 0)
        ParsePattern(cache, format);
    return cache;
}

void RoundForSection(TFloatRec& r, const TSection& sec, long double v) {
    if (sec.Scientific) {
        int precision = sec.IntPlaceholders + sec.DecPlaceholders;
        FloatToDecimal(r, v, precision < 1 ? 1 : precision, kNoDecimalLimit);
    } else {
        // No float has digits beyond 5000 decimals; longer patterns only pad.
        FloatToDecimal(r, v, kMaxPrecision,
                       sec.DecPlaceholders > 5000 ? 5000 : sec.DecPlaceholders);
    }
}

void ApplySection(std::string& out, const TParsedPattern& p, const TSection& sec,
                  const TFloatRec& r, bool minus, const TFormatSettings& fs) {
    if (minus) out += '-';
    bool anyPlaceholder = sec.IntPlaceholders + sec.DecPlaceholders > 0;
    // Integer digits: L significant, padded with zeros to MinInt.
    int intLen;        // digits of the value's integer part
    int exponent = 0;  // the scientific exponent
    int decStart;      // index in r.Digits of the first decimal digit
    if (sec.Scientific) {
        intLen = r.Count ? sec.IntPlaceholders : 0;
        exponent = r.Count ? r.Exponent - sec.IntPlaceholders : 0;
        decStart = sec.IntPlaceholders;
    } else {
        intLen = (r.Count && r.Exponent > 0) ? r.Exponent : 0;
        decStart = r.Exponent;
    }
    int total = intLen > sec.MinInt ? intLen : sec.MinInt;
    int zeros = total - intLen;
    int present = r.Count ? r.Count - decStart : 0;
    if (present > sec.DecPlaceholders) present = sec.DecPlaceholders;
    int kept = present > sec.MinDec ? present : sec.MinDec;

    auto intDigit = [&](int q) {
        out += q < zeros ? '0' : DigitAt(r, q - zeros);
        int left = total - 1 - q;
        if (sec.Thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    };
    auto allIntDigits = [&]() {
        for (int q = 0; q < total; ++q) intDigit(q);
    };
    bool intWritten = sec.IntPlaceholders > 0;
    int n = sec.IntPlaceholders;
    for (int t = 0; t < sec.TokenCount; ++t) {
        const TToken& tok = p.Tokens[static_cast<size_t>(sec.FirstToken + t)];
        switch (tok.Kind) {
            case TokKind::Literal:
                out.append(p.Pattern, static_cast<size_t>(tok.Start), static_cast<size_t>(tok.Len));
                break;
            case TokKind::IntDigit: {
                int k = tok.Start;
                if (k == 0) {
                    for (int q = 0; q < total - n + 1; ++q) intDigit(q);
                } else {
                    int q = total - n + k;
                    if (q >= 0) intDigit(q);
                }
                break;
            }
            case TokKind::Point:
                if (!intWritten && anyPlaceholder) {
                    allIntDigits();
                    intWritten = true;
                }
                if (kept > 0) out += fs.DecimalSeparator;
                break;
            case TokKind::DecDigit:
                if (!intWritten) {
                    allIntDigits();
                    intWritten = true;
                }
                if (tok.Start < kept) {
                    int idx = decStart + tok.Start;
                    out += idx < 0 ? '0' : DigitAt(r, idx);
                }
                break;
            case TokKind::Exponent:
                if (!intWritten && anyPlaceholder) {
                    allIntDigits();
                    intWritten = true;
                }
                out += sec.ExpChar;
                if (exponent < 0) out += '-';
                else if (sec.ExpPlus) out += '+';
                AppendExponentDigits(out, exponent, sec.ExpDigits);
                break;
        }
    }
}

}  // namespace

std::string FormatFloat(std::string_view Format, long double Value,
                        const TFormatSettings& Settings) {
    std::string out;
    if (NonFinite(Value, out)) return out;
    const TParsedPattern& p = Parsed(Format);
    if (p.SectionCount == 0 || p.Sections[0].Empty) return FloatToStr(Value, Settings);
    int s = 0;
    if (Value < 0 && p.SectionCount > 1 && !p.Sections[1].Empty) s = 1;
    else if (Value == 0 && p.SectionCount > 2 && !p.Sections[2].Empty) s = 2;
    const TSection* sec = &p.Sections[s];
    // More than 18 integer digits cannot be shown by digit placeholders.
    if (!sec->Scientific && std::fabs(Value) >= 1e18L) return FloatToStr(Value, Settings);
    TFloatRec r;
    RoundForSection(r, *sec, Value);
    if (r.Count == 0 && s != 2) {
        // A value that rounds to zero is shown as zero, without a sign.
        int z = (p.SectionCount > 2 && !p.Sections[2].Empty) ? 2 : 0;
        if (z != s) {
            s = z;
            sec = &p.Sections[s];
            RoundForSection(r, *sec, 0);
        }
    }
    bool minus = s == 0 && r.Count != 0 && Value < 0;
    ApplySection(out, p, *sec, r, minus, Settings);
    return out;
}

std::string FormatFloat(std::string_view Format, long double Value) {
    return FormatFloat(Format, Value, FormatSettings());
}

// ---------------------------------------------------------------------------
// Format.

namespace {

[[noreturn]] void RaiseFormat(std::string_view fmt) {
    RaiseConvert("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

void AppendPadded(std::string& out, const std::string& text, int width, bool left) {
    int len = Length(text);
    if (width <= len) {
        out += text;
        return;
    }
    if (left) {
        out += text;
        out.append(static_cast<size_t>(width - len), ' ');
    } else {
        out.append(static_cast<size_t>(width - len), ' ');
        out += text;
    }
}

std::string ZeroPadded(std::string digits, int precision) {
    if (static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

// The unsigned view of an integer argument: negative 32-bit values wrap at 32 bits.
uint64_t AsUnsigned(const TVarRec& a) {
    if (a.kind == TVarRec::Kind::UInteger) return a.u;
    if (a.i >= INT32_MIN && a.i <= INT32_MAX)
        return static_cast<uint32_t>(static_cast<int32_t>(a.i));
    return static_cast<uint64_t>(a.i);
}

bool IsIntegerArg(const TVarRec& a) {
    return a.kind == TVarRec::Kind::Integer || a.kind == TVarRec::Kind::UInteger;
}

}  // namespace

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args,
                   const TFormatSettings& Settings) {
    const TVarRec* args = Args.begin();
    const int argc = static_cast<int>(Args.size());
    std::string out;
    out.reserve(Fmt.size() + 16);
    int next = 0;
    size_t i = 0, n = Fmt.size();

    auto readNumber = [&](int& value) -> bool {
        if (i < n && Fmt[i] == '*') {
            ++i;
            if (next < 0 || next >= argc || !IsIntegerArg(args[next])) RaiseFormat(Fmt);
            const TVarRec& a = args[next++];
            int64_t v = a.kind == TVarRec::Kind::Integer ? a.i : static_cast<int64_t>(a.u);
            value = v > 100000 ? 100000 : static_cast<int>(v);
            return true;
        }
        if (i < n && Fmt[i] >= '0' && Fmt[i] <= '9') {
            int64_t v = 0;
            while (i < n && Fmt[i] >= '0' && Fmt[i] <= '9') {
                if (v < 100000) v = v * 10 + (Fmt[i] - '0');
                ++i;
            }
            value = static_cast<int>(v > 100000 ? 100000 : v);
            return true;
        }
        return false;
    };

    while (i < n) {
        char c = Fmt[i];
        if (c != '%') {
            size_t j = Fmt.find('%', i);
            if (j == std::string_view::npos) j = n;
            out.append(Fmt.substr(i, j - i));
            i = j;
            continue;
        }
        ++i;
        if (i >= n) RaiseFormat(Fmt);
        if (Fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int width = -1, precision = -1;
        bool left = false;
        int first = -1;
        if (readNumber(first)) {
            if (i < n && Fmt[i] == ':') {
                ++i;
                next = first;
                if (i < n && Fmt[i] == '-') {
                    left = true;
                    ++i;
                }
                readNumber(width);
            } else {
                width = first;
            }
        } else {
            if (i < n && Fmt[i] == ':') {
                // "%:" reuses the index 0, as the platform reads it.
                ++i;
                next = 0;
            }
            if (i < n && Fmt[i] == '-') {
                left = true;
                ++i;
            }
            readNumber(width);
        }
        if (i < n && Fmt[i] == '.') {
            ++i;
            if (!readNumber(precision)) precision = 0;
        }
        if (i >= n) RaiseFormat(Fmt);
        char type = Fmt[i++];
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
        if (next < 0 || next >= argc) RaiseFormat(Fmt);
        const TVarRec& a = args[next++];
        std::string text;
        switch (type) {
            case 'd':
                if (a.kind == TVarRec::Kind::Integer) {
                    uint64_t mag =
                        a.i < 0 ? 0ull - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i);
                    std::string digits;
                    AppendUInt(digits, mag);
                    text = (a.i < 0 ? "-" : "") + ZeroPadded(digits, precision);
                } else if (a.kind == TVarRec::Kind::UInteger) {
                    std::string digits;
                    AppendUInt(digits, a.u);
                    text = ZeroPadded(digits, precision);
                } else {
                    RaiseFormat(Fmt);
                }
                break;
            case 'u': {
                if (!IsIntegerArg(a)) RaiseFormat(Fmt);
                std::string digits;
                AppendUInt(digits, AsUnsigned(a));
                text = ZeroPadded(digits, precision);
                break;
            }
            case 'x': {
                if (!IsIntegerArg(a)) RaiseFormat(Fmt);
                char buf[24];
                auto res = std::to_chars(buf, buf + sizeof buf, AsUnsigned(a), 16);
                std::string digits(buf, res.ptr);
                for (char& ch : digits)
                    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
                text = ZeroPadded(digits, precision);
                break;
            }
            case 'e':
                if (a.kind != TVarRec::Kind::Float) RaiseFormat(Fmt);
                text = FormatExponent(a.f, Clamp(precision < 0 ? 15 : precision, 1, kMaxPrecision),
                                      3, Settings);
                break;
            case 'f':
                if (a.kind != TVarRec::Kind::Float) RaiseFormat(Fmt);
                text = FormatFixed(a.f, kMaxPrecision, Clamp(precision < 0 ? 2 : precision, 0, 18),
                                   false, Settings);
                break;
            case 'g':
                if (a.kind != TVarRec::Kind::Float) RaiseFormat(Fmt);
                text = FormatGeneral(a.f, Clamp(precision < 0 ? 15 : precision, 1, kMaxPrecision),
                                     3, Settings);
                break;
            case 'n':
                if (a.kind != TVarRec::Kind::Float) RaiseFormat(Fmt);
                text = FormatFixed(a.f, kMaxPrecision, Clamp(precision < 0 ? 2 : precision, 0, 18),
                                   true, Settings);
                break;
            case 'm':
                if (a.kind != TVarRec::Kind::Float) RaiseFormat(Fmt);
                text = FormatCurrency(
                    a.f, kMaxPrecision,
                    Clamp(precision < 0 ? Settings.CurrencyDecimals : precision, 0, 18), Settings);
                break;
            case 's':
                if (a.kind != TVarRec::Kind::String && a.kind != TVarRec::Kind::Char)
                    RaiseFormat(Fmt);
                if (precision >= 0) text = Copy(a.s, 1, precision);
                else text = a.s;
                break;
            default: RaiseFormat(Fmt);
        }
        AppendPadded(out, text, width, left);
    }
    return out;
}

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    return Format(Fmt, Args, FormatSettings());
}
