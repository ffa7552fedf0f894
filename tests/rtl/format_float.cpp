// Number patterns and the general float text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace {

class FloatText : public ::testing::Test {
protected:
    TFormatSettingsScope pin{TFormatSettings::Invariant()};
};

struct GeneralCase {
    long double value;
    const char* text;
};

TEST_F(FloatText, GeneralTextUsesFifteenDigitsAndSwitchesToExponent) {
    const GeneralCase cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {1, "1"},
        {0.1, "0.1"},
        {0.3, "0.3"},  // the double is 0.2999...; 15 digits give 0.3
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-2.5, "-2.5"},
        {1234.565, "1234.565"},
        {999999999999999.0L, "999999999999999"},
        {1e15L, "1E15"},
        {999999999999999.9L, "1E15"},  // rounds up to 16 integer digits
        {123456789012345678.0L, "1.23456789012346E17"},
        {1234567890123455.0L, "1.23456789012346E15"},  // half of the last digit goes up
        {0.0001L, "0.0001"},
        {0.00012345L, "0.00012345"},
        {1e-5L, "0.00001"},
        {1.5e-5L, "0.000015"},
        {9.9999999999999999e-6L, "0.00001"},  // decided after rounding
        {9.99e-6L, "9.99E-6"},
        {1e-6L, "1E-6"},
        {-1.25e-7L, "-1.25E-7"},
        {1e300L, "1E300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << static_cast<double>(c.value);
}

TEST_F(FloatText, GeneralTextOfNonFiniteValues) {
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
    EXPECT_EQ(FormatFloat("#,##0.00", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FormatFloat("0", std::nan("")), "NAN");
}

TEST_F(FloatText, GeneralTextUsesTheGivenDecimalSeparator) {
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_EQ(FloatToStr(1234.5, es), "1234,5");
    EXPECT_EQ(FloatToStr(1.5e-6L, es), "1,5E-6");
    EXPECT_EQ(FloatToStr(-0.25, es), "-0,25");
}

TEST_F(FloatText, FloatToStrFFormats) {
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 15, 2), "1234.57");
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 4, 2), "1235.00");
    EXPECT_EQ(FloatToStrF(2, TFloatFormat::ffFixed, 15, 0), "2");
    EXPECT_EQ(FloatToStrF(-0.001, TFloatFormat::ffFixed, 15, 2), "0.00");
    EXPECT_EQ(FloatToStrF(1e20, TFloatFormat::ffFixed, 15, 2), "1E20");
    EXPECT_EQ(FloatToStrF(1234567.891, TFloatFormat::ffNumber, 15, 2), "1,234,567.89");
    EXPECT_EQ(FloatToStrF(-999.995L, TFloatFormat::ffNumber, 18, 2), "-1,000.00");
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2), "1.235E+03");
    EXPECT_EQ(FloatToStrF(0.00012, TFloatFormat::ffExponent, 3, 0), "1.20E-4");
    EXPECT_EQ(FloatToStrF(0, TFloatFormat::ffExponent, 3, 2), "0.00E+00");
    EXPECT_EQ(FloatToStrF(1e20, TFloatFormat::ffGeneral, 15, 2), "1E20");
    EXPECT_EQ(FloatToStrF(1e-7, TFloatFormat::ffGeneral, 15, 3), "1E-007");
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffCurrency, 15, 2), "$1,234.50");
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2), "($1,234.50)");
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2, es), "($ 1.234,50)");
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 1, es), "1.234,5");
}

struct PatternCase {
    const char* pattern;
    long double value;
    const char* text;
};

TEST_F(FloatText, PatternsByValues) {
    const PatternCase cases[] = {
        // "0": whole numbers, halves away from zero
        {"0", 0, "0"},
        {"0", 0.5, "1"},
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", -0.4, "0"},  // rounds to zero: no sign
        {"0", 1234567, "1234567"},
        // "00#": at least three digits (the "#" after a "0" behaves as one)
        {"00#", 0, "000"},
        {"00#", 5, "005"},
        {"00#", 42, "042"},
        {"00#", 99, "099"},
        {"00#", 1234, "1234"},
        // optional digits
        {"#", 0, ""},
        {"#", 7, "7"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {".00", 1.5, "1.50"},
        // "#,##0.##": grouping, at most two decimals, no trailing zeros
        {"#,##0.##", 0, "0"},
        {"#,##0.##", 0.1, "0.1"},
        {"#,##0.##", 12.5, "12.5"},
        {"#,##0.##", 999.999, "1,000"},
        {"#,##0.##", 1234.565, "1,234.57"},
        {"#,##0.##", 1234567.891, "1,234,567.89"},
        {"#,##0.##", -1234567.891, "-1,234,567.89"},
        {"#,##0.##", -0.004, "0"},
        {"#,##0.##", 123456789012.345, "123,456,789,012.35"},
        // "0.00": fixed decimals
        {"0.00", 0, "0.00"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", 1.005L, "1.01"},
        {"0.00", 2.675L, "2.68"},
        {"0.00", -0.001, "0.00"},
        {"0.00", 1e17L, "100000000000000000.00"},
        {"0.#0", 1.5, "1.50"},
        // "#,##0"
        {"#,##0", 999.5, "1,000"},
        {"#,##0", -1000000, "-1,000,000"},
        {"#,##0", 100, "100"},
        // exponents
        {"0.###E+00", 0, "0E+00"},
        {"0.###E+00", 1, "1E+00"},
        {"0.###E+00", 12345, "1.235E+04"},
        {"0.###E+00", -0.000123456, "-1.235E-04"},
        {"0.000E-0", 12345, "1.235E4"},
        {"0.000e-0", 0.0012346, "1.235e-3"},
        {"00.0E+0", 12345, "12.3E+3"},
        // sections
        {"#;(#);zero", 5, "5"},
        {"#;(#);zero", -5, "(5)"},
        {"#;(#);zero", 0, "zero"},
        {"#;(#);zero", -0.4, "zero"},
        {"#;(#);zero", 0.4, "zero"},
        {"0.0;(0.0)", -0.04, "0.0"},
        {"0;;zero", -3, "-3"},  // empty negative section: the first, with a sign
        {"0;(0);", 0, "0"},     // empty zero section: the first
        {";(0)", 5, "5"},       // empty first section: the general text
        {"$#,##0.00;($#,##0.00)", -1234.5, "($1,234.50)"},
        {"$#,##0.00", -5, "-$5.00"},
        // literals
        {"'#'0", 7, "#7"},
        {"\"Total: \"#,##0", 1500, "Total: 1,500"},
        {"0 'kg'", 3, "3 kg"},
        {"0x", 3, "3x"},
        {"00-00", 1234, "12-34"},
        {"'unterminated", 5, "unterminated"},
        {"abc", 5, "abc"},
        // an empty pattern and huge values give the general text
        {"", 1.5, "1.5"},
        {"0", 1e20L, "1E20"},
        {"#,##0", 123456789012345678901.0L, "1.23456789012346E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text)
            << "pattern '" << c.pattern << "' value " << static_cast<double>(c.value);
}

TEST_F(FloatText, DoublesRoundOnTheirEighteenDigitsNotOnTheirLiteral) {
    // Amounts come from datasets as doubles: 1.005 is 1.00499999999999989...,
    // whose 18 digits round down, while a 15-digit rounding would give 1.01.
    struct DoubleCase {
        const char* pattern;
        double value;
        const char* text;
    };
    const DoubleCase cases[] = {
        {"0.00", 1.005, "1.00"},
        {"0.00", 2.675, "2.67"},
        {"0.00", 8.325, "8.32"},
        {"0.00", 1.455, "1.46"},  // 1.4550000000000000710...
        {"0.00", 0.125, "0.13"},  // an exact half goes away from zero
        {",0.00", 129809.495, "129,809.49"},
        {"#,##0.##", 1234.565, "1,234.57"},
        {"0", 0.49999999999999994, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
        if (std::string(c.pattern) == "0.00") {
            EXPECT_EQ(Format("%.2f", {c.value}), c.text) << c.value;
        }
    }
}

TEST_F(FloatText, PatternsUseTheSettingsSeparators) {
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_EQ(FormatFloat("#,##0.##", 1234567.891, es), "1.234.567,89");
    EXPECT_EQ(FormatFloat("0.00", 3.5, es), "3,50");
    TFormatSettings noGroups = TFormatSettings::Invariant();
    noGroups.ThousandSeparator = "";
    EXPECT_EQ(FormatFloat("#,##0.##", 1234567.5, noGroups), "1234567.5");
    TFormatSettings wide = TFormatSettings::Invariant();
    wide.ThousandSeparator = "\xE2\x80\xAF";  // narrow no-break space
    wide.DecimalSeparator = "·";              // middle dot
    EXPECT_EQ(FormatFloat("#,##0.0", 1234.5, wide),
              "1\xE2\x80\xAF"
              "234·5");
    // The global settings are read when no settings are given.
    TFormatSettingsScope scope(es);
    EXPECT_EQ(FormatFloat("#,##0.##", 1234.5), "1.234,5");
}

TEST_F(FloatText, AlternatingPatternsAndThreadsGiveTheirOwnResults) {
    // The parsed form of the last pattern is kept per thread; it must never
    // leak into another pattern or another thread.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FormatFloat("0.00", 1.5), "1.50");
        EXPECT_EQ(FormatFloat("0.0", 1.5), "1.5");
        EXPECT_EQ(FormatFloat("0.00;(0.00)", -1.5), "(1.50)");
    }
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    const char* patterns[] = {"#,##0.##", "00#", "0.###E+00", "#;(#);zero"};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::string r;
            for (int k = 0; k < 2000; ++k)
                r = FormatFloat(patterns[t], -1234.5, TFormatSettings::Invariant());
            results[static_cast<size_t>(t)] = r;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(results[0], "-1,234.5");
    EXPECT_EQ(results[1], "-1235");
    EXPECT_EQ(results[2], "-1.235E+03");
    EXPECT_EQ(results[3], "(1235)");
}

TEST_F(FloatText, OddPatternsNeverCrash) {
    const char* patterns[] = {";",         ";;",
                              ";;;;",      "E+",
                              "0E+",       "E+00000000",
                              ".",         "....",
                              ",,,",       "\"",
                              "'",         "0.0.0",
                              "#,#,#.#,#", "0000000000000000000000000.00000000000000000000000",
                              "0;\"",      "\xFF\xFE",
                              "0E-0E+0"};
    const long double values[] = {0, 1, -1, 0.5, 1e-30L, 1e30L, -1e17L, 123456.789L};
    for (const char* p : patterns)
        for (long double v : values) {
            std::string out = FormatFloat(p, v);
            SUCCEED() << out;
        }
    EXPECT_EQ(FormatFloat("0000000000000000000000000.00000000000000000000000", 1.5),
              "0000000000000000000000001.50000000000000000000000");
}

}  // namespace

namespace {

// Cutting a float to a whole number: toward zero inside the 64-bit range;
// outside it, or for no number, the run time's invalid-operation error
// rather than whatever the processor leaves behind.
TEST(FloatToInteger, TruncCutsTowardZeroOrRaises) {
    const struct {
        long double x;
        int64_t expect;
    } inside[] = {
        {0.0L, 0},
        {-0.0L, 0},
        {1.9L, 1},
        {-1.9L, -1},
        {-0.5L, 0},
        {4503599627370497.5L, 4503599627370497},
        {-9223372036854775808.0L, std::numeric_limits<int64_t>::min()},
        {9223372036854775807.0L, std::numeric_limits<int64_t>::max()},
        {9223372036854775807.5L, std::numeric_limits<int64_t>::max()},
        {static_cast<long double>(9223372036854774784.0), 9223372036854774784},
    };
    for (const auto& c : inside) EXPECT_EQ(Trunc(c.x), c.expect) << static_cast<double>(c.x);

    const long double outside[] = {9223372036854775808.0L,
                                   -9223372036854775809.0L,
                                   1e19L,
                                   -1e300L,
                                   std::numeric_limits<long double>::infinity(),
                                   -std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN()};
    for (long double x : outside) {
        try {
            Trunc(x);
            ADD_FAILURE() << "no error for " << static_cast<double>(x);
        } catch (const EInvalidOp& e) {
            EXPECT_EQ(e.Message(), "Invalid floating point operation");
            EXPECT_EQ(e.ClassName(), "EInvalidOp");
        }
    }
}

}  // namespace

namespace {

// The general text of a value from 1 below 1E15 as the 18-digit text of the
// value rounded to 15 digits (halves up) gives it.
std::string GeneralFromEighteenDigits(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", static_cast<long double>(std::fabs(v)));
    std::string d = std::string(1, buf[0]) + std::string(buf + 2, 17);
    int exp = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    std::string digits = d.substr(0, 15);
    if (d[15] >= '5') {
        int i = 14;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exp;
        } else {
            ++digits[static_cast<size_t>(i)];
        }
    }
    if (exp > 15) return v < 0 ? "-1E15" : "1E15";
    std::string text = (v < 0 ? "-" : "") + digits.substr(0, static_cast<size_t>(exp));
    std::string rest = digits.substr(static_cast<size_t>(exp));
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    return rest.empty() ? text : text + "." + rest;
}

}  // namespace

// Values of every size, amounts of money and values at a hair from the tie
// of their fifteenth digit (where the 18-digit text decides) give the text
// the 18-digit way gives.
TEST_F(FloatText, GeneralTextOfEverySizeMatchesTheEighteenDigitRounding) {
    std::vector<double> values = {1.0,
                                  250.5,
                                  1234.565,
                                  0.1 + 0.2 + 1,
                                  999999999999999.0,
                                  999999999999999.4,
                                  999999999999999.5,
                                  99999.999999999995,
                                  12345678901234.55,
                                  1.00000000000000055,
                                  4503599627370495.5 / 10,
                                  123456.7890123450,
                                  123456.7890123455,
                                  7.000000000000005,
                                  2.675,
                                  1.005,
                                  100.00000000000001};
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double mantissa = 1 + static_cast<double>(x >> 11) / 9007199254740992.0;
        const int scale = static_cast<int>(x % 15);
        double v = mantissa * std::pow(10.0, scale);
        if (i % 3 == 0) v = std::round(v * 100) / 100;  // amounts with cents
        if (i % 5 == 0) v = -v;
        values.push_back(v);
        // The neighbours of a fifteenth-digit tie.
        const double tie = (std::floor(std::fabs(v) * std::pow(10.0, 14 - scale)) + 0.5) /
                           std::pow(10.0, 14 - scale);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 1e300));
    }
    for (double v : values) {
        if (!(std::fabs(v) >= 1 && std::fabs(v) < 1e15)) continue;
        ASSERT_EQ(FloatToStr(static_cast<long double>(v)), GeneralFromEighteenDigits(v))
            << std::hexfloat << v;
    }
}
