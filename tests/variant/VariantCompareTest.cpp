#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "variant/Variant.h"

namespace {

using R = TVariantRelationship;

const char* Name(R r) {
    switch (r) {
        case R::vrEqual: return "vrEqual";
        case R::vrLessThan: return "vrLessThan";
        case R::vrGreaterThan: return "vrGreaterThan";
        case R::vrNotEqual: return "vrNotEqual";
    }
    return "?";
}

class VariantCompare : public ::testing::Test {
protected:
    TFormatSettingsScope FSettings{TFormatSettings::Invariant()};
};

struct CompareCase {
    const char* Name;
    Variant A;
    Variant B;
    R Relation;   // VarCompareValue(A, B)
    bool Equals;  // A = B
};

TEST_F(VariantCompare, RelationAndEqualityOfPairs) {
    const std::vector<CompareCase> cases = {
        {"unassigned with unassigned", Variant(), Variant(), R::vrEqual, true},
        {"null with null", Variant::Null(), Variant::Null(), R::vrEqual, true},
        {"unassigned with null", Variant(), Variant::Null(), R::vrNotEqual, false},
        {"null with unassigned", Variant::Null(), Variant(), R::vrNotEqual, false},
        {"null with zero", Variant::Null(), Variant(0), R::vrNotEqual, false},
        {"text with null", Variant(""), Variant::Null(), R::vrNotEqual, false},
        // The "=" operator reads unassigned as the other side's zero;
        // VarCompareValue keeps unassigned apart.
        {"unassigned with zero", Variant(), Variant(0), R::vrNotEqual, true},
        {"zero with unassigned", Variant(0.0), Variant(), R::vrNotEqual, true},
        {"unassigned with empty text", Variant(), Variant(""), R::vrNotEqual, true},
        {"unassigned with false", Variant(), Variant(false), R::vrNotEqual, true},
        {"unassigned with text", Variant(), Variant("a"), R::vrNotEqual, false},
        {"unassigned with one", Variant(), Variant(1), R::vrNotEqual, false},
        {"integer with double", Variant(1), Variant(1.0), R::vrEqual, true},
        {"smallint below int64", Variant(int16_t(2)), Variant(int64_t(3)), R::vrLessThan, false},
        {"byte above shortint", Variant(uint8_t(200)), Variant(int8_t(-1)), R::vrGreaterThan,
         false},
        {"uint64 max above int64 -1", Variant(UINT64_MAX), Variant(int64_t(-1)), R::vrGreaterThan,
         false},
        {"large int64s differing by one", Variant(INT64_MAX), Variant(INT64_MAX - 1),
         R::vrGreaterThan, false},
        {"double with single", Variant(0.5), Variant(0.5f), R::vrEqual, true},
        {"currency with double", Variant(Currency::FromScaled(15000)), Variant(1.5), R::vrEqual,
         true},
        {"currency with integer", Variant(Currency::FromScaled(20000)), Variant(3), R::vrLessThan,
         false},
        {"date with double", Variant::FromDate(3.75), Variant(3.75), R::vrEqual, true},
        {"date with later date", Variant::FromDate(3), Variant::FromDate(4), R::vrLessThan, false},
        {"date with its text", Variant::FromDate(3), Variant("1/2/1900"), R::vrEqual, true},
        {"number text with number compares as numbers", Variant("10"), Variant(9), R::vrGreaterThan,
         false},
        {"number with float text", Variant(1.5), Variant("1.5"), R::vrEqual, true},
        {"texts compare as texts", Variant("10"), Variant("9"), R::vrLessThan, false},
        {"texts are case-sensitive", Variant("a"), Variant("A"), R::vrGreaterThan, false},
        {"equal texts", Variant("abc"), Variant("abc"), R::vrEqual, true},
        {"texts of different kinds", Variant::FromOleStr("x"), Variant::FromAnsiStr("x"),
         R::vrEqual, true},
        {"accented text after plain", Variant("é"), Variant("z"), R::vrGreaterThan, false},
        {"true with false", Variant(true), Variant(false), R::vrGreaterThan, false},
        {"true with its text", Variant(true), Variant("True"), R::vrEqual, true},
        {"true with minus one", Variant(true), Variant(-1), R::vrEqual, true},
        {"false with zero", Variant(false), Variant(0), R::vrEqual, true},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_STREQ(Name(VarCompareValue(c.A, c.B)), Name(c.Relation));
        EXPECT_EQ(c.A == c.B, c.Equals);
        EXPECT_EQ(c.A != c.B, !c.Equals);
        EXPECT_EQ(VarSameValue(c.A, c.B), c.Relation == R::vrEqual);
    }
}

TEST_F(VariantCompare, NanEqualsNothing) {
    Variant nan(std::nan(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_NE(VarCompareValue(nan, Variant(1.0)), R::vrEqual);
}

TEST_F(VariantCompare, ValuesThatCannotMeetRaise) {
    // A text that does not read as the number it meets.
    try {
        (void)(Variant("abc") == Variant(1));
        ADD_FAILURE() << "no error";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(),
                  "Could not convert variant of type (UnicodeString) into type (Double)");
    }
    EXPECT_THROW(VarCompareValue(Variant(1), Variant("x")), EVariantTypeCastError);
    EXPECT_THROW(VarCompareValue(Variant::FromDate(1), Variant("x")), EVariantTypeCastError);
    // Arrays and error values have no order.
    try {
        VarCompareValue(Variant::ArrayOf({1}), Variant::ArrayOf({1}));
        ADD_FAILURE() << "no error";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Invalid variant operation");
    }
    EXPECT_THROW((void)(Variant::FromError(1) == Variant(1)), EVariantError);
    // Null and unassigned are settled before any conversion.
    EXPECT_EQ(VarCompareValue(Variant::Null(), Variant::ArrayOf({1})), R::vrNotEqual);
    EXPECT_FALSE(Variant::ArrayOf({1}) == Variant::Null());
}

}  // namespace
