#include "variant/Variant.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"

// Shared storage of texts and arrays. Copies of a variant share one Rep; the
// count is atomic so that a copy may travel to another thread. A Rep is never
// changed while shared: the mutable array access copies it first.
struct Variant::Rep {
    std::atomic<int32_t> Refs{1};
    virtual ~Rep() = default;
};

namespace {

using i128 = __int128;

struct TextRep final : Variant::Rep {
    explicit TextRep(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

struct ArrayRep final : Variant::Rep {
    ArrayRep(int low, std::vector<Variant> items, bool mayNest)
        : Low(low), Items(std::move(items)), MayNest(mayNest) {}
    int Low;
    std::vector<Variant> Items;
    // False only when no element is an array. Set whenever an element is
    // handed out for writing; cleared by the walk that finds no array inside.
    mutable std::atomic<bool> MayNest;
};

constexpr TVarType varArrayOfVariant = varArray | varVariant;

[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(from) +
                                ") into type (" + VarTypeAsText(to) + ")");
}

[[noreturn]] void OverflowError(TVarType from, TVarType to) {
    throw EVariantOverflowError("Overflow while converting variant of type (" +
                                VarTypeAsText(from) + ") into type (" + VarTypeAsText(to) + ")");
}

[[noreturn]] void NotAnArray() { throw EVariantError("Variant is not an array"); }

[[noreturn]] void BadIndex() {
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
}

[[noreturn]] void InvalidOp() { throw EVariantError("Invalid variant operation"); }

bool IsTextType(TVarType t) { return t == varOleStr || t == varString || t == varUString; }

bool IsSignedType(TVarType t) {
    return t == varSmallint || t == varInteger || t == varShortInt || t == varInt64;
}

bool IsUnsignedType(TVarType t) {
    return t == varByte || t == varWord || t == varLongWord || t == varUInt64;
}

bool IsFloatStorage(TVarType t) { return t == varSingle || t == varDouble || t == varDate; }

// Range of each integer kind, as the wide integer the conversions work in.
void IntRange(TVarType t, i128& lo, i128& hi) {
    switch (t) {
        case varShortInt:
            lo = INT8_MIN;
            hi = INT8_MAX;
            return;
        case varSmallint:
            lo = INT16_MIN;
            hi = INT16_MAX;
            return;
        case varInteger:
            lo = INT32_MIN;
            hi = INT32_MAX;
            return;
        case varInt64:
            lo = INT64_MIN;
            hi = INT64_MAX;
            return;
        case varByte:
            lo = 0;
            hi = UINT8_MAX;
            return;
        case varWord:
            lo = 0;
            hi = UINT16_MAX;
            return;
        case varLongWord:
            lo = 0;
            hi = UINT32_MAX;
            return;
        case varUInt64:
            lo = 0;
            hi = static_cast<i128>(UINT64_MAX);
            return;
        default:
            lo = 0;
            hi = 0;
            return;
    }
}

// Halves to even, as the platform's Round does with the default FPU mode.
// Written out rather than left to the current rounding mode.
long double RoundHalfEven(long double v) {
    long double f = std::floor(v);
    long double diff = v - f;
    if (diff > 0.5L) return f + 1;
    if (diff < 0.5L) return f;
    return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}

// value * 10,000 rounded halves to even, within the range of currency.
int64_t ScaleToCurrency(long double value, TVarType from) {
    long double scaled = value * 10000.0L;
    if (!std::isfinite(scaled)) OverflowError(from, varCurrency);
    scaled = RoundHalfEven(scaled);
    if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L)
        OverflowError(from, varCurrency);
    return static_cast<int64_t>(scaled);
}

// Currency / 10,000 rounded halves to even.
int64_t CurrencyRound(int64_t scaled) {
    int64_t q = scaled / 10000;
    int64_t r = scaled % 10000;
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    else if (r < -5000 || (r == -5000 && (q & 1))) --q;
    return q;
}

std::string CurrencyToText(int64_t scaled) {
    bool neg = scaled < 0;
    uint64_t mag =
        neg ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string text = neg ? "-" : "";
    text += UIntToStr(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac != 0) {
        std::string digits(4, '0');
        for (int i = 3; i >= 0; --i) {
            digits[i] = char('0' + frac % 10);
            frac /= 10;
        }
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        text += FormatSettings().DecimalSeparator;
        text += digits;
    }
    return text;
}

bool ReadBooleanText(const std::string& s, bool& value) {
    std::string t = Trim(s);
    if (SameText(t, "True")) {
        value = true;
        return true;
    }
    if (SameText(t, "False")) {
        value = false;
        return true;
    }
    return false;
}

// Text read as a number: an integer (hexadecimal included), else a float
// with the user's locale. "True" and "False" are no numbers.
bool ReadNumberText(const std::string& s, long double& value) {
    int64_t i = 0;
    if (TryStrToInt64(s, i)) {
        value = static_cast<long double>(i);
        return true;
    }
    return TryStrToFloat(s, value);
}

}  // namespace

// Private access for the free helpers below.
struct VariantAccess {
    static TVarType Type(const Variant& v) { return v.FType; }
    static int64_t Int(const Variant& v) { return v.FInt; }
    static uint64_t UInt(const Variant& v) { return v.FUInt; }
    static double Dbl(const Variant& v) { return v.FDouble; }
    static bool Bool(const Variant& v) { return v.FBool; }
    static const std::string& Text(const Variant& v) {
        return static_cast<const TextRep*>(v.FRep)->Text;
    }
    static const ArrayRep& Array(const Variant& v) { return *static_cast<const ArrayRep*>(v.FRep); }
    static ArrayRep& MutableArray(Variant& v) {
        auto* rep = static_cast<ArrayRep*>(v.FRep);
        if (rep->Refs.load(std::memory_order_acquire) != 1) {
            auto* copy =
                new ArrayRep(rep->Low, rep->Items, rep->MayNest.load(std::memory_order_relaxed));
            Variant::ReleaseRep(rep);
            v.FRep = copy;
            rep = copy;
        }
        return *rep;
    }
    static ArrayRep& WritableArray(Variant& v) {
        ArrayRep& rep = MutableArray(v);
        rep.MayNest.store(true, std::memory_order_relaxed);
        return rep;
    }
    // True when p is an element of the array v or of an array nested in it.
    static bool Holds(const Variant& v, const Variant* p) {
        const ArrayRep& rep = Array(v);
        std::less<const Variant*> before;
        const Variant* begin = rep.Items.data();
        if (!before(p, begin) && before(p, begin + rep.Items.size())) return true;
        if (!rep.MayNest.load(std::memory_order_relaxed)) return false;
        bool nested = false;
        for (const Variant& item : rep.Items) {
            if (item.FType & varArray) {
                nested = true;
                if (Holds(item, p)) return true;
            }
        }
        if (!nested) rep.MayNest.store(false, std::memory_order_relaxed);
        return false;
    }
    // A copy that shares no array storage with v (texts stay shared).
    static Variant DeepCopy(const Variant& v) {
        if (!(v.FType & varArray)) return v;
        const ArrayRep& rep = Array(v);
        std::vector<Variant> items;
        items.reserve(rep.Items.size());
        for (const Variant& item : rep.Items) items.push_back(DeepCopy(item));
        return MakeArray(rep.Low, std::move(items));
    }
    static Variant Make(TVarType type, int64_t bits) {
        Variant v;
        v.FType = type;
        v.FInt = bits;
        return v;
    }
    static Variant MakeDouble(TVarType type, double d) {
        Variant v;
        v.FType = type;
        v.FDouble = d;
        return v;
    }
    static Variant MakeText(TVarType type, std::string text) {
        Variant v;
        v.FType = type;
        v.FRep = new TextRep(std::move(text));
        return v;
    }
    static Variant MakeArray(int low, std::vector<Variant> items) {
        bool nested = false;
        for (const Variant& item : items) nested = nested || (item.FType & varArray);
        Variant v;
        v.FType = varArrayOfVariant;
        v.FRep = new ArrayRep(low, std::move(items), nested);
        return v;
    }
};

void Variant::ReleaseRep(Rep* rep) noexcept {
    if (rep && rep->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep;
}

namespace {

using VA = VariantAccess;

// Any integer kind, Boolean (True = -1), float, currency or text as a wide
// integer, rounded halves to even; range-checked against the target kind.
i128 ToWideInt(const Variant& v, TVarType target) {
    TVarType t = VA::Type(v);
    i128 value = 0;
    auto fromFloat = [&](long double d) {
        if (!std::isfinite(d)) OverflowError(t, target);
        long double r = RoundHalfEven(d);
        if (r < -18446744073709551616.0L || r > 18446744073709551615.0L) OverflowError(t, target);
        return static_cast<i128>(r);
    };
    if (t == varEmpty) {
        value = 0;
    } else if (IsSignedType(t)) {
        value = VA::Int(v);
    } else if (IsUnsignedType(t)) {
        value = VA::UInt(v);
    } else if (t == varBoolean) {
        value = VA::Bool(v) ? -1 : 0;
    } else if (IsFloatStorage(t)) {
        value = fromFloat(VA::Dbl(v));
    } else if (t == varCurrency) {
        value = CurrencyRound(VA::Int(v));
    } else if (IsTextType(t)) {
        const std::string& s = VA::Text(v);
        int64_t i = 0;
        long double d = 0;
        if (TryStrToInt64(s, i)) value = i;
        else if (TryStrToFloat(s, d)) value = fromFloat(d);
        else CastError(t, target);
    } else {
        CastError(t, target);
    }
    i128 lo, hi;
    IntRange(target, lo, hi);
    if (value < lo || value > hi) OverflowError(t, target);
    return value;
}

long double ToFloat(const Variant& v, TVarType target) {
    TVarType t = VA::Type(v);
    if (t == varEmpty) return 0;
    if (IsSignedType(t)) return static_cast<long double>(VA::Int(v));
    if (IsUnsignedType(t)) return static_cast<long double>(VA::UInt(v));
    if (IsFloatStorage(t)) return VA::Dbl(v);
    if (t == varCurrency) return Currency::FromScaled(VA::Int(v)).ToDouble();
    if (t == varBoolean) return VA::Bool(v) ? -1.0L : 0.0L;
    if (IsTextType(t)) {
        long double d = 0;
        if (!ReadNumberText(VA::Text(v), d)) CastError(t, target);
        return d;
    }
    CastError(t, target);
}

double ToDoubleChecked(const Variant& v, TVarType target) {
    long double d = ToFloat(v, target);
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<double>::max())
        OverflowError(VA::Type(v), target);
    return static_cast<double>(d);
}

int64_t ToCurrencyScaled(const Variant& v) {
    TVarType t = VA::Type(v);
    if (t == varCurrency) return VA::Int(v);
    if (t == varEmpty) return 0;
    if (IsSignedType(t) || IsUnsignedType(t) || t == varBoolean) {
        i128 i = t == varBoolean   ? i128(VA::Bool(v) ? -1 : 0)
                 : IsSignedType(t) ? i128(VA::Int(v))
                                   : i128(VA::UInt(v));
        i128 s = i * 10000;
        if (s < INT64_MIN || s > INT64_MAX) OverflowError(t, varCurrency);
        return static_cast<int64_t>(s);
    }
    return ScaleToCurrency(ToFloat(v, varCurrency), t);
}

bool ToBool(const Variant& v) {
    TVarType t = VA::Type(v);
    if (t == varEmpty) return false;
    if (t == varBoolean) return VA::Bool(v);
    if (IsSignedType(t) || t == varCurrency) return VA::Int(v) != 0;
    if (IsUnsignedType(t)) return VA::UInt(v) != 0;
    if (IsFloatStorage(t)) return VA::Dbl(v) != 0;
    if (IsTextType(t)) {
        bool b = false;
        if (ReadBooleanText(VA::Text(v), b)) return b;
        long double d = 0;
        if (ReadNumberText(VA::Text(v), d)) return d != 0;
    }
    CastError(t, varBoolean);
}

TDateTime ToDate(const Variant& v) {
    TVarType t = VA::Type(v);
    if (t == varEmpty) return 0;
    if (t == varDate) return VA::Dbl(v);
    if (IsTextType(t)) {
        TDateTime d = 0;
        if (TryStrToDateTime(VA::Text(v), d)) return d;
        CastError(t, varDate);
    }
    if (t == varNull || t == varError || (t & varArray)) CastError(t, varDate);
    return ToDoubleChecked(v, varDate);
}

std::string ToText(const Variant& v, TVarType target) {
    TVarType t = VA::Type(v);
    if (IsTextType(t)) return VA::Text(v);
    switch (t) {
        case varEmpty: return std::string();
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varInt64: return IntToStr(VA::Int(v));
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64: return UIntToStr(VA::UInt(v));
        case varSingle: return FloatToStr(static_cast<long double>(static_cast<float>(VA::Dbl(v))));
        case varDouble: return FloatToStr(static_cast<long double>(VA::Dbl(v)));
        case varCurrency: return CurrencyToText(VA::Int(v));
        case varDate: return DateTimeToStr(VA::Dbl(v));
        case varBoolean: return VA::Bool(v) ? "True" : "False";
        default: CastError(t, target);
    }
}

// Kinds of the comparison, by how their values compare.
enum class Cat { Empty, Null, Int, Flt, Cur, Dat, Bol, Str, Other };

Cat CatOf(TVarType t) {
    if (t == varEmpty) return Cat::Empty;
    if (t == varNull) return Cat::Null;
    if (IsSignedType(t) || IsUnsignedType(t)) return Cat::Int;
    if (t == varSingle || t == varDouble) return Cat::Flt;
    if (t == varCurrency) return Cat::Cur;
    if (t == varDate) return Cat::Dat;
    if (t == varBoolean) return Cat::Bol;
    if (IsTextType(t)) return Cat::Str;
    return Cat::Other;
}

constexpr int kUnordered = 2;

template <class T>
int Order(T a, T b) {
    if (a < b) return -1;
    if (b < a) return 1;
    if (a == b) return 0;
    return kUnordered;  // NaN
}

i128 ExactInt(const Variant& v) {
    return IsSignedType(VA::Type(v)) ? i128(VA::Int(v)) : i128(VA::UInt(v));
}

// The zero of the other operand's kind, which unassigned stands for.
Variant ZeroLike(Cat c) {
    switch (c) {
        case Cat::Str: return Variant(std::string());
        case Cat::Flt: return Variant(0.0);
        case Cat::Cur: return Variant(Currency{});
        case Cat::Dat: return Variant::FromDate(0);
        case Cat::Bol: return Variant(false);
        default: return Variant(int32_t(0));
    }
}

// -1, 0, 1 or kUnordered for two values that are neither Null nor both
// unassigned. Raises for arrays, errors and texts that do not read as the
// other operand's kind.
int CompareValues(const Variant& a, const Variant& b) {
    Cat ca = CatOf(VA::Type(a)), cb = CatOf(VA::Type(b));
    if (ca == Cat::Other || cb == Cat::Other || ca == Cat::Null || cb == Cat::Null) InvalidOp();
    if (ca == Cat::Empty && cb == Cat::Empty) return 0;
    if (ca == Cat::Empty) return CompareValues(ZeroLike(cb), b);
    if (cb == Cat::Empty) return CompareValues(a, ZeroLike(ca));

    if (ca == Cat::Str && cb == Cat::Str) {
        int c = VA::Text(a).compare(VA::Text(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ca == Cat::Bol || cb == Cat::Bol) {
        Cat other = ca == Cat::Bol ? cb : ca;
        if (other == Cat::Bol || other == Cat::Int || other == Cat::Str)
            return Order(int(ToBool(a)), int(ToBool(b)));
        if (other == Cat::Cur) return Order(ToCurrencyScaled(a), ToCurrencyScaled(b));
        if (other == Cat::Dat) return Order(ToDate(a), ToDate(b));
        return Order(ToFloat(a, varDouble), ToFloat(b, varDouble));
    }
    if (ca == Cat::Dat || cb == Cat::Dat) return Order(ToDate(a), ToDate(b));
    if (ca == Cat::Cur || cb == Cat::Cur) {
        Cat other = ca == Cat::Cur ? cb : ca;
        if (other == Cat::Int) {
            auto scaled = [](const Variant& v) {
                return VA::Type(v) == varCurrency ? i128(VA::Int(v)) : ExactInt(v) * 10000;
            };
            return Order(scaled(a), scaled(b));
        }
        if (other == Cat::Flt) {
            // A float meets currency at currency precision, when it fits.
            const Variant& f = ca == Cat::Flt ? a : b;
            long double s = static_cast<long double>(VA::Dbl(f)) * 10000.0L;
            if (!(s > -9223372036854775807.0L && s < 9223372036854775807.0L))
                return Order(ToFloat(a, varDouble), ToFloat(b, varDouble));
        }
        return Order(ToCurrencyScaled(a), ToCurrencyScaled(b));
    }
    if (ca == Cat::Int && cb == Cat::Int) return Order(ExactInt(a), ExactInt(b));
    return Order(ToFloat(a, varDouble), ToFloat(b, varDouble));
}

}  // namespace

// ---- Currency ----

Currency Currency::FromDouble(long double value) {
    return Currency{ScaleToCurrency(value, varDouble)};
}

// ---- Construction and copying ----

Variant::Variant() noexcept : FInt(0) {}

Variant::Variant(const Variant& other) noexcept
    : FType(other.FType), FInt(other.FInt), FRep(other.FRep) {
    if (FRep) FRep->Refs.fetch_add(1, std::memory_order_relaxed);
}

Variant::Variant(Variant&& other) noexcept
    : FType(other.FType), FInt(other.FInt), FRep(other.FRep) {
    other.FType = varEmpty;
    other.FInt = 0;
    other.FRep = nullptr;
}

Variant& Variant::operator=(const Variant& other) noexcept {
    // An array written into one of its own elements (at any depth) takes a
    // copy of its value, as it was; sharing would close a loop of references.
    if ((other.FType & varArray) && VA::Holds(other, this)) return *this = VA::DeepCopy(other);
    if (other.FRep) other.FRep->Refs.fetch_add(1, std::memory_order_relaxed);
    Rep* old = FRep;
    FType = other.FType;
    FInt = other.FInt;
    FRep = other.FRep;
    ReleaseRep(old);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if ((other.FType & varArray) && VA::Holds(other, this)) {
        Variant copy = VA::DeepCopy(other);
        return *this = std::move(copy);
    }
    if (this != &other) {
        Rep* old = FRep;
        FType = other.FType;
        FInt = other.FInt;
        FRep = other.FRep;
        other.FType = varEmpty;
        other.FInt = 0;
        other.FRep = nullptr;
        ReleaseRep(old);
    }
    return *this;
}

Variant::~Variant() { ReleaseRep(FRep); }

Variant::Variant(bool v) : FType(varBoolean), FInt(0) { FBool = v; }
Variant::Variant(int8_t v) : FType(varShortInt), FInt(v) {}
Variant::Variant(uint8_t v) : FType(varByte), FUInt(v) {}
Variant::Variant(int16_t v) : FType(varSmallint), FInt(v) {}
Variant::Variant(uint16_t v) : FType(varWord), FUInt(v) {}
Variant::Variant(int32_t v) : FType(varInteger), FInt(v) {}
Variant::Variant(uint32_t v) : FType(varLongWord), FUInt(v) {}
Variant::Variant(long v) : FType(varInt64), FInt(v) {}
Variant::Variant(unsigned long v) : FType(varUInt64), FUInt(v) {}
Variant::Variant(long long v) : FType(varInt64), FInt(v) {}
Variant::Variant(unsigned long long v) : FType(varUInt64), FUInt(v) {}
Variant::Variant(float v) : FType(varSingle), FDouble(v) {}
Variant::Variant(double v) : FType(varDouble), FDouble(v) {}
Variant::Variant(long double v) : FType(varDouble), FDouble(static_cast<double>(v)) {}
Variant::Variant(Currency v) : FType(varCurrency), FInt(v.Scaled) {}
Variant::Variant(const char* v)
    : FType(varUString), FInt(0), FRep(new TextRep(v ? std::string(v) : std::string())) {}
Variant::Variant(std::string v) : FType(varUString), FInt(0), FRep(new TextRep(std::move(v))) {}
Variant::Variant(std::string_view v)
    : FType(varUString), FInt(0), FRep(new TextRep(std::string(v))) {}

Variant Variant::Null() { return VA::Make(varNull, 0); }
Variant Variant::FromDate(TDateTime v) { return VA::MakeDouble(varDate, v); }
Variant Variant::FromOleStr(std::string v) { return VA::MakeText(varOleStr, std::move(v)); }
Variant Variant::FromAnsiStr(std::string v) { return VA::MakeText(varString, std::move(v)); }
Variant Variant::FromError(int32_t code) { return VA::Make(varError, code); }

Variant Variant::CreateArray(int Low, int High) {
    int64_t count = int64_t(High) - int64_t(Low) + 1;
    if (count < 0) throw EVariantError("Error creating variant or safe array");
    return VA::MakeArray(Low, std::vector<Variant>(static_cast<size_t>(count)));
}

Variant Variant::ArrayOf(std::initializer_list<Variant> values) {
    return VA::MakeArray(0, std::vector<Variant>(values));
}

Variant Variant::ArrayOf(std::vector<Variant> values) {
    return VA::MakeArray(0, std::move(values));
}

// ---- Kind tests ----

TVarType Variant::VType() const noexcept { return FType; }
bool Variant::IsEmpty() const noexcept { return FType == varEmpty; }
bool Variant::IsNull() const noexcept { return FType == varNull; }
bool Variant::IsClear() const noexcept { return FType == varEmpty; }
bool Variant::IsArray() const noexcept { return (FType & varArray) != 0; }
bool Variant::IsStr() const noexcept { return IsTextType(FType); }
bool Variant::IsOrdinal() const noexcept {
    return IsSignedType(FType) || IsUnsignedType(FType) || FType == varBoolean;
}
bool Variant::IsFloat() const noexcept {
    return FType == varSingle || FType == varDouble || FType == varCurrency;
}
bool Variant::IsNumeric() const noexcept { return IsOrdinal() || IsFloat(); }

// ---- Arrays ----

int Variant::ArrayLowBound() const {
    if (!IsArray()) NotAnArray();
    return VA::Array(*this).Low;
}

int Variant::ArrayHighBound() const {
    if (!IsArray()) NotAnArray();
    const ArrayRep& a = VA::Array(*this);
    return static_cast<int>(a.Low + int64_t(a.Items.size()) - 1);
}

int Variant::ArrayCount() const noexcept {
    if (!IsArray()) return 0;
    return static_cast<int>(VA::Array(*this).Items.size());
}

const Variant& Variant::operator[](int Index) const {
    if (!IsArray()) NotAnArray();
    const ArrayRep& a = VA::Array(*this);
    int64_t i = int64_t(Index) - a.Low;
    if (i < 0 || i >= int64_t(a.Items.size())) BadIndex();
    return a.Items[static_cast<size_t>(i)];
}

Variant& Variant::operator[](int Index) {
    if (!IsArray()) NotAnArray();
    {
        const ArrayRep& a = VA::Array(*this);
        int64_t i = int64_t(Index) - a.Low;
        if (i < 0 || i >= int64_t(a.Items.size())) BadIndex();
    }
    ArrayRep& a = VA::WritableArray(*this);
    return a.Items[static_cast<size_t>(int64_t(Index) - a.Low)];
}

void Variant::ArrayRedim(int High) {
    if (!IsArray()) NotAnArray();
    int64_t count = int64_t(High) - int64_t(VA::Array(*this).Low) + 1;
    if (count < 0) BadIndex();
    ArrayRep& a = VA::MutableArray(*this);
    a.Items.resize(static_cast<size_t>(count));
}

// ---- Conversions ----

std::string Variant::AsString() const {
    if (FType == varNull) CastError(varNull, varUString);
    return ToText(*this, varUString);
}

int32_t Variant::AsInteger() const {
    if (FType == varInteger) return static_cast<int32_t>(FInt);
    if (FType == varNull) CastError(varNull, varInteger);
    return static_cast<int32_t>(ToWideInt(*this, varInteger));
}

int64_t Variant::AsInt64() const {
    if (FType == varNull) CastError(varNull, varInt64);
    return static_cast<int64_t>(ToWideInt(*this, varInt64));
}

uint64_t Variant::AsUInt64() const {
    if (FType == varNull) CastError(varNull, varUInt64);
    return static_cast<uint64_t>(ToWideInt(*this, varUInt64));
}

double Variant::AsDouble() const {
    if (FType == varNull) CastError(varNull, varDouble);
    return ToDoubleChecked(*this, varDouble);
}

long double Variant::AsExtended() const {
    if (FType == varNull) CastError(varNull, varDouble);
    return ToFloat(*this, varDouble);
}

Currency Variant::AsCurrency() const {
    if (FType == varNull) CastError(varNull, varCurrency);
    return Currency::FromScaled(ToCurrencyScaled(*this));
}

bool Variant::AsBoolean() const {
    if (FType == varNull) CastError(varNull, varBoolean);
    return ToBool(*this);
}

TDateTime Variant::AsDateTime() const {
    if (FType == varNull) CastError(varNull, varDate);
    return ToDate(*this);
}

Variant Variant::AsType(TVarType type) const {
    if (type == FType) return *this;
    if (type == varEmpty) return Variant();
    if (type == varNull) return Null();
    if (FType == varNull) CastError(varNull, type);
    if (IsArray() || (type & varArray)) CastError(FType, type);
    switch (type) {
        case varShortInt: return Variant(static_cast<int8_t>(ToWideInt(*this, type)));
        case varSmallint: return Variant(static_cast<int16_t>(ToWideInt(*this, type)));
        case varInteger: return Variant(static_cast<int32_t>(ToWideInt(*this, type)));
        case varInt64: return Variant(static_cast<int64_t>(ToWideInt(*this, type)));
        case varByte: return Variant(static_cast<uint8_t>(ToWideInt(*this, type)));
        case varWord: return Variant(static_cast<uint16_t>(ToWideInt(*this, type)));
        case varLongWord: return Variant(static_cast<uint32_t>(ToWideInt(*this, type)));
        case varUInt64: return Variant(static_cast<uint64_t>(ToWideInt(*this, type)));
        case varSingle: {
            double d = ToDoubleChecked(*this, type);
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                OverflowError(FType, type);
            return Variant(static_cast<float>(d));
        }
        case varDouble: return Variant(ToDoubleChecked(*this, type));
        case varCurrency: return Variant(Currency::FromScaled(ToCurrencyScaled(*this)));
        case varDate: return FromDate(ToDate(*this));
        case varBoolean: return Variant(ToBool(*this));
        case varOleStr:
        case varString:
        case varUString: return VA::MakeText(type, ToText(*this, type));
        default: CastError(FType, type);
    }
}

// ---- Comparison ----

TVariantRelationship Variant::Compare(const Variant& other) const {
    if (FType == varEmpty)
        return other.FType == varEmpty ? TVariantRelationship::vrEqual
                                       : TVariantRelationship::vrNotEqual;
    if (FType == varNull)
        return other.FType == varNull ? TVariantRelationship::vrEqual
                                      : TVariantRelationship::vrNotEqual;
    if (other.FType == varEmpty || other.FType == varNull) return TVariantRelationship::vrNotEqual;
    int c = CompareValues(*this, other);
    if (c == 0) return TVariantRelationship::vrEqual;
    if (c < 0) return TVariantRelationship::vrLessThan;
    return TVariantRelationship::vrGreaterThan;
}

bool operator==(const Variant& a, const Variant& b) {
    if (a.FType == varNull || b.FType == varNull) return a.FType == b.FType;
    return CompareValues(a, b) == 0;
}

// ---- Free functions ----

TVarType VarType(const Variant& v) { return v.VType(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsClear(const Variant& v) { return v.IsClear(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsStr(const Variant& v) { return v.IsStr(); }
bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }
bool VarIsOrdinal(const Variant& v) { return v.IsOrdinal(); }
bool VarIsFloat(const Variant& v) { return v.IsFloat(); }

std::string VarToStr(const Variant& v) {
    if (v.IsNull()) return std::string();
    return v.AsString();
}

std::string VarToStrDef(const Variant& v, const std::string& Default) {
    if (v.IsNull()) return Default;
    return v.AsString();
}

TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }

Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }

Variant VarArrayCreate(int Low, int High, TVarType type) {
    if (type != varVariant) throw EVariantError("Invalid variant type");
    return Variant::CreateArray(Low, High);
}

Variant VarArrayOf(std::initializer_list<Variant> values) { return Variant::ArrayOf(values); }

int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& v, int Dim) {
    if (!v.IsArray()) NotAnArray();
    if (Dim != 1) BadIndex();
    return v.ArrayLowBound();
}

int VarArrayHighBound(const Variant& v, int Dim) {
    if (!v.IsArray()) NotAnArray();
    if (Dim != 1) BadIndex();
    return v.ArrayHighBound();
}

void VarArrayRedim(Variant& v, int HighBound) { v.ArrayRedim(HighBound); }

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) { return a.Compare(b); }

bool VarSameValue(const Variant& a, const Variant& b) {
    return a.Compare(b) == TVariantRelationship::vrEqual;
}

std::string VarTypeAsText(TVarType type) {
    static const char* const names[] = {
        "Empty",    "Null",     "Smallint", "Integer",  "Single",  "Double",  "Currency", "Date",
        "OleStr",   "Dispatch", "Error",    "Boolean",  "Variant", "Unknown", "Decimal",  "$0F",
        "ShortInt", "Byte",     "Word",     "LongWord", "Int64",   "UInt64"};
    TVarType base = type & varTypeMask;
    std::string name;
    if (base < sizeof(names) / sizeof(names[0])) name = names[base];
    else if (base == varString) name = "String";
    else if (base == varUString) name = "UnicodeString";
    else name = "$" + IntToHex(base, 4);
    if (type & varArray) name = "Array " + name;
    return name;
}
