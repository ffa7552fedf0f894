#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "variant/Variant.h"

namespace {

// Conversions read the global settings; every test here pins them.
class VariantConversion : public ::testing::Test {
protected:
    TFormatSettingsScope FSettings{TFormatSettings::Invariant()};
};

struct ConvCase {
    const char* Name;
    Variant Source;
    TVarType Target;
    Variant Expected;  // kind and value of the result
};

TEST_F(VariantConversion, AsTypeGivesTheKindAndValue) {
    const std::vector<ConvCase> cases = {
        {"empty to integer", Variant(), varInteger, Variant(int32_t(0))},
        {"empty to double", Variant(), varDouble, Variant(0.0)},
        {"empty to boolean", Variant(), varBoolean, Variant(false)},
        {"empty to text", Variant(), varUString, Variant("")},
        {"empty to currency", Variant(), varCurrency, Variant(Currency{})},
        {"empty to date", Variant(), varDate, Variant::FromDate(0)},
        {"integer to text", Variant(int32_t(-42)), varUString, Variant("-42")},
        {"integer to double", Variant(int32_t(42)), varDouble, Variant(42.0)},
        {"integer to boolean", Variant(int32_t(7)), varBoolean, Variant(true)},
        {"zero to boolean", Variant(int32_t(0)), varBoolean, Variant(false)},
        {"integer to currency", Variant(int32_t(3)), varCurrency,
         Variant(Currency::FromScaled(30000))},
        {"int64 fitting smallint", Variant(int64_t(-32768)), varSmallint, Variant(int16_t(-32768))},
        {"uint64 max to text", Variant(UINT64_MAX), varUString, Variant("18446744073709551615")},
        {"int64 min to text", Variant(INT64_MIN), varUString, Variant("-9223372036854775808")},
        {"true to integer", Variant(true), varInteger, Variant(int32_t(-1))},
        {"true to smallint", Variant(true), varSmallint, Variant(int16_t(-1))},
        {"true to double", Variant(true), varDouble, Variant(-1.0)},
        {"true to text", Variant(true), varUString, Variant("True")},
        {"false to text", Variant(false), varUString, Variant("False")},
        {"false to integer", Variant(false), varInteger, Variant(int32_t(0))},
        {"text to integer", Variant("123"), varInteger, Variant(int32_t(123))},
        {"text with blanks to integer", Variant(" -123 "), varInteger, Variant(int32_t(-123))},
        {"hex text to integer", Variant("$1F"), varInteger, Variant(int32_t(31))},
        {"float text to integer rounds half to even", Variant("2.5"), varInteger,
         Variant(int32_t(2))},
        {"float text to integer rounds half to even up", Variant("3.5"), varInteger,
         Variant(int32_t(4))},
        {"float text to integer, negative half", Variant("-2.5"), varInteger, Variant(int32_t(-2))},
        {"text to double", Variant("1.5"), varDouble, Variant(1.5)},
        {"exponent text to double", Variant("-2.5E3"), varDouble, Variant(-2500.0)},
        {"text to uint64 beyond int64", Variant("9223372036854775808"), varUInt64,
         Variant(uint64_t(9223372036854775808ULL))},
        {"text True to boolean", Variant("True"), varBoolean, Variant(true)},
        {"text false to boolean, any case", Variant("false"), varBoolean, Variant(false)},
        {"numeric text to boolean", Variant("0"), varBoolean, Variant(false)},
        {"text to currency", Variant("12.3456"), varCurrency,
         Variant(Currency::FromScaled(123456))},
        {"text to date", Variant("1/2/1900"), varDate, Variant::FromDate(3)},
        {"ole text to integer", Variant::FromOleStr("7"), varInteger, Variant(int32_t(7))},
        {"ansi text to integer", Variant::FromAnsiStr("8"), varInteger, Variant(int32_t(8))},
        {"text to ole text", Variant("x"), varOleStr, Variant::FromOleStr("x")},
        {"double to integer rounds half to even", Variant(2.5), varInteger, Variant(int32_t(2))},
        {"double to integer", Variant(-3.7), varInteger, Variant(int32_t(-4))},
        {"double to text", Variant(1.5), varUString, Variant("1.5")},
        {"single to text keeps the single's value", Variant(0.1f), varUString,
         Variant("0.100000001490116")},
        {"double to currency", Variant(0.1), varCurrency, Variant(Currency::FromScaled(1000))},
        {"double to currency rounds half to even", Variant(0.03125), varCurrency,
         Variant(Currency::FromScaled(312))},
        {"double to currency rounds half to even up", Variant(0.09375), varCurrency,
         Variant(Currency::FromScaled(938))},
        {"double to date", Variant(3.75), varDate, Variant::FromDate(3.75)},
        {"currency to integer rounds half to even", Variant(Currency::FromScaled(25000)),
         varInteger, Variant(int32_t(2))},
        {"currency to integer", Variant(Currency::FromScaled(35000)), varInteger,
         Variant(int32_t(4))},
        {"currency to text", Variant(Currency::FromScaled(-32500)), varUString, Variant("-3.25")},
        {"smallest currency to text", Variant(Currency::FromScaled(1)), varUString,
         Variant("0.0001")},
        {"largest currency to text", Variant(Currency::FromScaled(INT64_MAX)), varUString,
         Variant("922337203685477.5807")},
        {"currency to double", Variant(Currency::FromScaled(15000)), varDouble, Variant(1.5)},
        {"date to double", Variant::FromDate(3.75), varDouble, Variant(3.75)},
        {"date to text", Variant::FromDate(3.75), varUString, Variant("1/2/1900 6:00:00 PM")},
        {"date at midnight to text", Variant::FromDate(3), varUString, Variant("1/2/1900")},
        {"date to integer", Variant::FromDate(3.75), varInteger, Variant(int32_t(4))},
        {"null to null", Variant::Null(), varNull, Variant::Null()},
    };
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Variant result;
        ASSERT_NO_THROW(result = c.Source.AsType(c.Target));
        EXPECT_EQ(result.VType(), c.Expected.VType());
        EXPECT_TRUE(result == c.Expected) << VarToStr(result);
    }
}

struct ErrorCase {
    const char* Name;
    Variant Source;
    TVarType Target;
    bool Overflow;  // EVariantOverflowError, else EVariantTypeCastError
    const char* Message;
};

TEST_F(VariantConversion, AsTypeFailuresRaiseThePlatformsErrors) {
    Variant array = Variant::ArrayOf({1, 2});
    const std::vector<ErrorCase> cases = {
        {"null to integer", Variant::Null(), varInteger, false,
         "Could not convert variant of type (Null) into type (Integer)"},
        {"null to text", Variant::Null(), varUString, false,
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"null to boolean", Variant::Null(), varBoolean, false,
         "Could not convert variant of type (Null) into type (Boolean)"},
        {"null to date", Variant::Null(), varDate, false,
         "Could not convert variant of type (Null) into type (Date)"},
        {"word text to integer", Variant("abc"), varInteger, false,
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"empty text to integer", Variant(""), varInteger, false,
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"empty text to double", Variant(""), varDouble, false,
         "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"Boolean text to integer", Variant("True"), varInteger, false,
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"word text to boolean", Variant("yes"), varBoolean, false,
         "Could not convert variant of type (UnicodeString) into type (Boolean)"},
        {"word text to date", Variant("someday"), varDate, false,
         "Could not convert variant of type (UnicodeString) into type (Date)"},
        {"ole text names its kind", Variant::FromOleStr("x"), varInteger, false,
         "Could not convert variant of type (OleStr) into type (Integer)"},
        {"ansi text names its kind", Variant::FromAnsiStr("x"), varInteger, false,
         "Could not convert variant of type (String) into type (Integer)"},
        {"error to integer", Variant::FromError(static_cast<int32_t>(0x80020004)), varInteger,
         false, "Could not convert variant of type (Error) into type (Integer)"},
        {"array to text", array, varUString, false,
         "Could not convert variant of type (Array Variant) into type (UnicodeString)"},
        {"number to array", Variant(1), varArray | varVariant, false,
         "Could not convert variant of type (Integer) into type (Array Variant)"},
        {"int64 into smallint", Variant(int64_t(100000)), varSmallint, true,
         "Overflow while converting variant of type (Int64) into type (Smallint)"},
        {"integer into byte", Variant(int32_t(256)), varByte, true,
         "Overflow while converting variant of type (Integer) into type (Byte)"},
        {"negative into byte", Variant(int32_t(-1)), varByte, true,
         "Overflow while converting variant of type (Integer) into type (Byte)"},
        {"uint64 into int64", Variant(UINT64_MAX), varInt64, true,
         "Overflow while converting variant of type (UInt64) into type (Int64)"},
        {"true into word", Variant(true), varWord, true,
         "Overflow while converting variant of type (Boolean) into type (Word)"},
        {"double into integer", Variant(1e10), varInteger, true,
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"nan into integer", Variant(std::nan("")), varInteger, true,
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"text into int64", Variant("9223372036854775808"), varInt64, true,
         "Overflow while converting variant of type (UnicodeString) into type (Int64)"},
        {"text into double", Variant("1E400"), varDouble, true,
         "Overflow while converting variant of type (UnicodeString) into type (Double)"},
        {"double into single", Variant(1e300), varSingle, true,
         "Overflow while converting variant of type (Double) into type (Single)"},
        {"double into currency", Variant(1e15), varCurrency, true,
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {"int64 into currency", Variant(INT64_MAX), varCurrency, true,
         "Overflow while converting variant of type (Int64) into type (Currency)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Source.AsType(c.Target);
            ADD_FAILURE() << "no error";
        } catch (const EVariantOverflowError& e) {
            EXPECT_TRUE(c.Overflow);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ClassName(), "EVariantOverflowError");
        } catch (const EVariantTypeCastError& e) {
            EXPECT_FALSE(c.Overflow);
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST_F(VariantConversion, TypedReadingsFollowTheSameRules) {
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(int16_t(-5)).AsInt64(), -5);
    EXPECT_EQ(Variant("18446744073709551615").AsUInt64(), UINT64_MAX);
    EXPECT_DOUBLE_EQ(Variant("0.25").AsDouble(), 0.25);
    EXPECT_EQ(Variant(Currency::FromScaled(12345)).AsExtended(), 1.2345L);
    EXPECT_EQ(Variant(1.23456).AsCurrency().Scaled, 12346);
    EXPECT_TRUE(Variant(-0.5).AsBoolean());
    EXPECT_EQ(Variant("1/2/1900 6:00:00 PM").AsDateTime(), 3.75);
    EXPECT_EQ(Variant(uint8_t(200)).AsString(), "200");

    // Unassigned reads as the empty value of each kind; Null raises in every one.
    Variant empty;
    EXPECT_EQ(empty.AsString(), "");
    EXPECT_EQ(empty.AsInteger(), 0);
    EXPECT_EQ(empty.AsDouble(), 0.0);
    EXPECT_FALSE(empty.AsBoolean());
    EXPECT_EQ(empty.AsDateTime(), 0.0);
    Variant null = Variant::Null();
    EXPECT_THROW(null.AsString(), EVariantTypeCastError);
    EXPECT_THROW(null.AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(null.AsInt64(), EVariantTypeCastError);
    EXPECT_THROW(null.AsUInt64(), EVariantTypeCastError);
    EXPECT_THROW(null.AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(null.AsExtended(), EVariantTypeCastError);
    EXPECT_THROW(null.AsCurrency(), EVariantTypeCastError);
    EXPECT_THROW(null.AsBoolean(), EVariantTypeCastError);
    EXPECT_THROW(null.AsDateTime(), EVariantTypeCastError);

    try {
        Variant(int64_t(1) << 40).AsInteger();
        ADD_FAILURE() << "no error";
    } catch (const EVariantOverflowError& e) {
        EXPECT_EQ(e.Message(),
                  "Overflow while converting variant of type (Int64) into type (Integer)");
    }
}

TEST_F(VariantConversion, VarToStrGivesEmptyTextForNullAndUnassigned) {
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToStr(Variant()), "");
    EXPECT_EQ(VarToStr(Variant(int32_t(5))), "5");
    EXPECT_EQ(VarToStrDef(Variant::Null(), "none"), "none");
    EXPECT_EQ(VarToStrDef(Variant(), "none"), "");
    EXPECT_EQ(VarToStrDef(Variant("x"), "none"), "x");
    EXPECT_THROW(VarToStr(Variant::ArrayOf({1})), EVariantTypeCastError);
    EXPECT_EQ(VarToDateTime(Variant("1/2/1900")), 3.0);
    EXPECT_EQ(VarToDateTime(Variant()), 0.0);
    EXPECT_THROW(VarToDateTime(Variant::Null()), EVariantTypeCastError);
}

TEST_F(VariantConversion, NumbersAndTextFollowTheUsersLocale) {
    TFormatSettingsScope spanish(TFormatSettings::SpanishColombia());
    EXPECT_EQ(Variant(1.5).AsString(), "1,5");
    EXPECT_EQ(Variant(Currency::FromScaled(-15000)).AsString(), "-1,5");
    EXPECT_DOUBLE_EQ(Variant("1,5").AsDouble(), 1.5);
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);
    // The point is no decimal separator here, and no thousands separator is read.
    EXPECT_THROW(Variant("1.5").AsDouble(), EVariantTypeCastError);
}

TEST_F(VariantConversion, ConstructorsPickThePlatformsKinds) {
    struct KindCase {
        Variant Value;
        TVarType Type;
    };
    const std::vector<KindCase> cases = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(int8_t(1)), varShortInt},
        {Variant(uint8_t(1)), varByte},
        {Variant(int16_t(1)), varSmallint},
        {Variant(uint16_t(1)), varWord},
        {Variant(int32_t(1)), varInteger},
        {Variant(uint32_t(1)), varLongWord},
        {Variant(1L), varInt64},
        {Variant(1UL), varUInt64},
        {Variant(1LL), varInt64},
        {Variant(1ULL), varUInt64},
        {Variant(1.0f), varSingle},
        {Variant(1.0), varDouble},
        {Variant(1.0L), varDouble},
        {Variant(Currency{}), varCurrency},
        {Variant::FromDate(1), varDate},
        {Variant("a"), varUString},
        {Variant(std::string("a")), varUString},
        {Variant(std::string_view("a")), varUString},
        {Variant::FromOleStr("a"), varOleStr},
        {Variant::FromAnsiStr("a"), varString},
        {Variant::FromError(1), varError},
        {Variant::CreateArray(0, -1), varArray | varVariant},
    };
    for (const KindCase& c : cases) EXPECT_EQ(c.Value.VType(), c.Type) << VarTypeAsText(c.Type);

    EXPECT_TRUE(Variant(true).IsNumeric());
    EXPECT_TRUE(Variant(true).IsOrdinal());
    EXPECT_TRUE(Variant(Currency{}).IsFloat());
    EXPECT_FALSE(Variant::FromDate(1).IsNumeric());
    EXPECT_FALSE(Variant("1").IsNumeric());
    EXPECT_TRUE(Variant::FromAnsiStr("a").IsStr());
    EXPECT_TRUE(VarIsClear(Variant()));
    EXPECT_FALSE(VarIsClear(Variant::Null()));
    EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).AsString(), "");
}

TEST_F(VariantConversion, TypeNamesAsThePlatformSpellsThem) {
    EXPECT_EQ(VarTypeAsText(varEmpty), "Empty");
    EXPECT_EQ(VarTypeAsText(varSmallint), "Smallint");
    EXPECT_EQ(VarTypeAsText(varLongWord), "LongWord");
    EXPECT_EQ(VarTypeAsText(varUInt64), "UInt64");
    EXPECT_EQ(VarTypeAsText(varString), "String");
    EXPECT_EQ(VarTypeAsText(varUString), "UnicodeString");
    EXPECT_EQ(VarTypeAsText(varArray | varVariant), "Array Variant");
}

}  // namespace
