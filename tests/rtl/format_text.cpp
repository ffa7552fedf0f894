// Integer and float text conversions and the printf-like Format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace {

class TextConversions : public ::testing::Test {
protected:
    TFormatSettingsScope pin{TFormatSettings::Invariant()};
};

template <typename F>
std::string ConvertErrorOf(F&& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST_F(TextConversions, IntegersToText) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UIntToStr(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFFFFFFFFFF");
}

TEST_F(TextConversions, TextToIntegers) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case good[] = {{"0", 0},
                         {"123", 123},
                         {"-17", -17},
                         {"+5", 5},
                         {"  42  ", 42},
                         {"$FF", 255},
                         {"0x1f", 31},
                         {"-$10", -16},
                         {"2147483647", INT32_MAX},
                         {"-2147483648", INT32_MIN},
                         {"$FFFFFFFF", -1},
                         {"007", 7}};
    for (const auto& c : good) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;

    const char* bad[] = {"",  " ",  "abc", "12a",        "1 2", "2147483648", "-2147483649",
                         "$", "0x", "1.5", "$100000000", "--1"};
    for (const char* b : bad) {
        int32_t v = 99;
        EXPECT_FALSE(TryStrToInt(b, v)) << b;
        EXPECT_EQ(v, 99) << b;
        EXPECT_EQ(ConvertErrorOf([&] { StrToInt(b); }),
                  "'" + std::string(b) + "' is not a valid integer value");
    }
    EXPECT_EQ(StrToIntDef("x", -7), -7);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
    EXPECT_EQ(ConvertErrorOf([] { StrToInt64("abc"); }), "'abc' is not a valid integer value");
}

TEST_F(TextConversions, TextToFloats) {
    EXPECT_EQ(StrToFloat("1.5"), 1.5L);
    EXPECT_EQ(StrToFloat("  -2.25e2 "), -225.0L);
    EXPECT_EQ(StrToFloat(".5"), 0.5L);
    EXPECT_EQ(StrToFloat("5."), 5.0L);
    EXPECT_EQ(StrToFloat("1E-3"), 1e-3L);
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_EQ(StrToFloat("1234,5", es), 1234.5L);

    const char* bad[] = {"",  "abc", "1,5",   "1.2.3", "1e",  "1e+",
                         ".", "-",   "1 000", "1.5x",  "INF", "1,234.5"};
    for (const char* b : bad) {
        long double v = 9;
        EXPECT_FALSE(TryStrToFloat(b, v)) << b;
        EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(b); }),
                  "'" + std::string(b) + "' is not a valid floating point value");
    }
    EXPECT_EQ(ConvertErrorOf([&] { StrToFloat("1.5", es); }),
              "'1.5' is not a valid floating point value");
    EXPECT_EQ(StrToFloatDef("x", 2.5L), 2.5L);
    // Out of range is not a number: neither for the widest float nor for a double.
    long double wide;
    EXPECT_FALSE(TryStrToFloat("1e99999", wide));
    double narrow = 0;
    EXPECT_FALSE(TryStrToFloat("1e400", narrow));
    EXPECT_TRUE(TryStrToFloat("0.1", narrow));
    EXPECT_EQ(narrow, 0.1);
}

// Whole numbers take a shorter way than the general conversion; both must
// give the C library's value, sign of zero included.
TEST_F(TextConversions, WholeNumbersReadAsTheGeneralConversionReadsThem) {
    const char* whole[] = {"0",   "-0",    "+7",   " 42 ",   "\t-15\n",
                           "007", "99999", "123456789012345678", "-999999999999999999",
                           "1234567890123456789", "18446744073709551617", "12 5"};
    for (const char* w : whole) {
        long double got = 1, want = 2;
        const bool ok = TryStrToFloat(w, got);
        std::string trimmed = w;
        while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ')
            trimmed.pop_back();
        const char* begin = trimmed.c_str();
        while (*begin && static_cast<unsigned char>(*begin) <= ' ') ++begin;
        char* end = nullptr;
        want = std::strtold(begin, &end);
        if (*end != '\0') {
            EXPECT_FALSE(ok) << w;
            continue;
        }
        ASSERT_TRUE(ok) << w;
        EXPECT_EQ(got, want) << w;
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << w;
    }
}

TEST_F(TextConversions, GeneralTextReadsBack) {
    const long double values[] = {0.1L, 1.0L / 3, -1234.5L, 1e-7L, 123456789012345678.0L};
    for (long double v : values) {
        long double back = StrToFloat(FloatToStr(v));
        EXPECT_NEAR(static_cast<double>(back), static_cast<double>(v),
                    std::fabs(static_cast<double>(v)) * 1e-14);
    }
}

TEST_F(TextConversions, FormatSpecifiers) {
    EXPECT_EQ(Format("%.3d", {1}), "001");
    EXPECT_EQ(Format("%.3d", {999}), "999");
    EXPECT_EQ(Format("%.3d", {1000}), "1000");
    EXPECT_EQ(Format("%.3d", {-7}), "-007");
    EXPECT_EQ(Format("%s%s_%s%s", {"/tmp/", "base", Format("%.3d", {12}), ".txt"}),
              "/tmp/base_012.txt");
    EXPECT_EQ(Format("%5.2f", {3.14159}), " 3.14");
    EXPECT_EQ(Format("%f", {2.5}), "2.50");
    EXPECT_EQ(Format("%.0f", {2.5}), "3");
    EXPECT_EQ(Format("%.2f", {-0.001}), "0.00");
    EXPECT_EQ(Format("%d|%5d|%-5d|%05d", {42, 42, 42, 42}), "42|   42|42   |   42");
    EXPECT_EQ(Format("%x %.4x %X", {255, 255, -1}), "FF 00FF FFFFFFFF");
    EXPECT_EQ(Format("%u", {-1}), "4294967295");
    EXPECT_EQ(Format("%s|%5s|%-5s|%.2s", {"abc", "abc", "abc", "abc"}), "abc|  abc|abc  |ab");
    EXPECT_EQ(Format("%.2s|%4s", {"ñandú", "ñu"}), "ña|  ñu");  // code points, not bytes
    // Bytes that are no UTF-8 count one each, as Length counts them.
    EXPECT_EQ(Format("%4s|%.2s", {"\x80\xBF", "\x80\xBFz"}), "  \x80\xBF|\x80\xBF");
    EXPECT_EQ(Format("%s", {'x'}), "x");
    EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b", "c"}), "b a b");
    EXPECT_EQ(Format("%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}), "   7|8  |2.3");
    EXPECT_EQ(Format("100%%", {}), "100%");
    EXPECT_EQ(Format("%e", {1234.5}), "1.23450000000000E+003");
    EXPECT_EQ(Format("%g", {0.5}), "0.5");
    EXPECT_EQ(Format("%n", {1234567.891}), "1,234,567.89");
    EXPECT_EQ(Format("%m", {-5.0}), "($5.00)");
    EXPECT_EQ(Format("%.2f", {1.5}, TFormatSettings::SpanishColombia()), "1,50");
    EXPECT_EQ(Format("%d", {static_cast<unsigned long long>(UINT64_MAX)}), "18446744073709551615");
}

TEST_F(TextConversions, FormatMismatchRaises) {
    struct Bad {
        const char* fmt;
        std::initializer_list<TVarRec> args;
    };
    const Bad cases[] = {
        {"%d", {"x"}},     {"%d", {1.5}}, {"%f", {1}},   {"%s", {1}}, {"%d", {}},
        {"%d %d", {1}},    {"%", {1}},    {"%5", {1}},   {"%q", {1}}, {"%3:d", {1, 2}},
        {"%*d", {"x", 1}}, {"%.", {1}},   {"%d", {'c'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertErrorOf([&] { Format(c.fmt, c.args); }),
                  "Format '" + std::string(c.fmt) + "' invalid or incompatible with argument")
            << c.fmt;
}

}  // namespace
