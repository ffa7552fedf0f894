#pragma once
// The automation-style variant: unassigned, Null, signed and unsigned integers
// of each width, single, double, currency, date, Boolean, texts and
// one-dimensional arrays of variants (low bound 0 in every array the system
// makes). Copies are cheap: texts and arrays are shared and copied on write.
// Conversions and comparisons follow the platform's rules; failures raise
// EVariantTypeCastError ("Could not convert variant of type (Null) into type
// (Integer)") and its relatives.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

using TVarType = uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;   // 8-bit (ANSI) text
inline constexpr TVarType varUString = 0x0102;  // the system's text
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

// Fixed-point money: the value times 10,000.
struct Currency {
    int64_t Scaled = 0;
    static Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
    static Currency FromDouble(long double value);  // rounds halves to even, as the platform does
    long double ToDouble() const { return static_cast<long double>(Scaled) / 10000.0L; }
    friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
    Variant() noexcept;  // unassigned
    Variant(const Variant&) noexcept;
    Variant(Variant&&) noexcept;
    Variant& operator=(const Variant&) noexcept;
    Variant& operator=(Variant&&) noexcept;
    ~Variant();

    Variant(bool v);
    Variant(int8_t v);
    Variant(uint8_t v);
    Variant(int16_t v);
    Variant(uint16_t v);
    Variant(int32_t v);
    Variant(uint32_t v);
    Variant(long v);           // varInt64 on this platform
    Variant(unsigned long v);  // varUInt64
    Variant(long long v);
    Variant(unsigned long long v);
    Variant(float v);
    Variant(double v);
    Variant(long double v);  // stored as a double
    Variant(Currency v);
    Variant(const char* v);  // varUString
    Variant(std::string v);  // varUString
    Variant(std::string_view v);

    static Variant Null();
    static Variant FromDate(TDateTime v);
    static Variant FromOleStr(std::string v);   // varOleStr
    static Variant FromAnsiStr(std::string v);  // varString
    static Variant FromError(int32_t code);     // varError (an omitted parameter)
    // A one-dimensional array of variants with bounds Low .. High, every
    // element unassigned; High = Low - 1 makes an empty array.
    static Variant CreateArray(int Low, int High);
    // An array with bounds 0 .. n - 1 holding copies of the values.
    static Variant ArrayOf(std::initializer_list<Variant> values);
    static Variant ArrayOf(std::vector<Variant> values);

    TVarType VType() const noexcept;
    bool IsEmpty() const noexcept;  // unassigned
    bool IsNull() const noexcept;
    bool IsClear() const noexcept;  // unassigned (no object references here)
    bool IsArray() const noexcept;
    bool IsStr() const noexcept;  // any text kind
    bool IsNumeric()
        const noexcept;  // integers, floats, currency (Boolean too, as the platform counts it)
    bool IsOrdinal() const noexcept;
    bool IsFloat() const noexcept;

    // Arrays. Raise EVariantError ("Variant is not an array") for other kinds,
    // EVariantBadIndexError ("Variant or safe array index out of bounds") for
    // an index outside the bounds. The mutable access copies a shared array
    // first, so read through a const variant to keep sharing; a reference it
    // hands out is for writing at once, before the array is copied again.
    // An array written into one of its own elements stores a copy of itself.
    int ArrayLowBound() const;
    int ArrayHighBound() const;
    int ArrayCount() const noexcept;  // High - Low + 1; 0 for no array
    const Variant& operator[](int Index) const;
    Variant& operator[](int Index);
    // Keeps the low bound and the elements that still fit.
    void ArrayRedim(int High);

    // Strict conversions, as assigning a variant to a typed variable does.
    // Unassigned converts to "" / 0 / False; Null raises.
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    double AsDouble() const;
    long double AsExtended() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    // The same value converted to another kind (VarAsType).
    Variant AsType(TVarType type) const;

    // The platform's variant comparison (VarCompareValue). Unassigned and Null
    // compare equal to their own kind only (vrNotEqual otherwise); numbers of
    // any kind compare by value; a text meeting a number, a date or a Boolean
    // is read as that kind (EVariantTypeCastError when it does not read as
    // one); texts compare case-sensitively, by code point. Arrays and error
    // values raise EVariantError ("Invalid variant operation").
    TVariantRelationship Compare(const Variant& other) const;
    // The "=" operator of variants: Null = Null is True, Null = anything else
    // False; unassigned equals unassigned and the other kind's zero ("", 0,
    // False); otherwise the values compare as Compare() does.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

    struct Rep;  // implementation detail

private:
    // Integers, currency (scaled) and error codes live in FInt / FUInt;
    // single, double and date in FDouble (a single keeps its float value).
    TVarType FType = varEmpty;
    union {
        int64_t FInt;
        uint64_t FUInt;
        double FDouble;
        bool FBool;
    };
    // Text or array storage, shared between copies (atomic reference count).
    Rep* FRep = nullptr;
    static void ReleaseRep(Rep* rep) noexcept;
    friend struct VariantAccess;
};

// The platform's free functions on variants.
TVarType VarType(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
bool VarIsStr(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsOrdinal(const Variant& v);
bool VarIsFloat(const Variant& v);
// Null and unassigned give ""; everything else its text.
std::string VarToStr(const Variant& v);
// Null gives Default; unassigned gives "".
std::string VarToStrDef(const Variant& v, const std::string& Default);
TDateTime VarToDateTime(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
Variant VarArrayCreate(int Low, int High, TVarType type = varVariant);
Variant VarArrayOf(std::initializer_list<Variant> values);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int Dim);
int VarArrayHighBound(const Variant& v, int Dim);
void VarArrayRedim(Variant& v, int HighBound);
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);
// The kind's name as the platform spells it in messages ("Empty", "Null",
// "Integer", "Double", "Date", "UnicodeString" (varUString), "String"
// (varString), "OleStr", "Boolean", "Array Variant", ...).
std::string VarTypeAsText(TVarType type);
