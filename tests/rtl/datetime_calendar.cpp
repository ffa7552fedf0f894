// The calendar: encoding and decoding dates and times, weekdays, months.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

namespace {

struct Ymd {
    uint16_t y, m, d;
};

Ymd Decoded(TDateTime v) {
    Ymd r{};
    DecodeDate(v, r.y, r.m, r.d);
    return r;
}

std::string ConvertErrorOf(void (*f)()) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(Calendar, EncodeAndDecodeDatesRoundTrip) {
    struct Case {
        Ymd date;
        double serial;
        int weekday;  // 1 = Sunday
    };
    const Case cases[] = {
        {{1899, 12, 30}, 0, 7},       {{1900, 1, 1}, 2, 2},        {{1900, 2, 28}, 60, 4},
        {{1900, 3, 1}, 61, 5},        {{2024, 2, 29}, 45351, 5},   {{2000, 2, 29}, 36585, 3},
        {{1800, 1, 1}, -36522, 4},    {{1600, 2, 29}, -109512, 3}, {{1, 1, 1}, -693593, 2},
        {{9999, 12, 31}, 2958465, 6},
    };
    for (const auto& c : cases) {
        TDateTime v = EncodeDate(c.date.y, c.date.m, c.date.d);
        EXPECT_EQ(v, c.serial) << c.date.y << "-" << c.date.m << "-" << c.date.d;
        Ymd back = Decoded(v);
        EXPECT_EQ(back.y, c.date.y);
        EXPECT_EQ(back.m, c.date.m);
        EXPECT_EQ(back.d, c.date.d);
        EXPECT_EQ(DayOfWeek(v), c.weekday);
        // A time of day does not change the date.
        EXPECT_EQ(Decoded(c.serial >= 0 ? v + 0.75 : v - 0.75).d, c.date.d);
    }
}

TEST(Calendar, InvalidPartsRaise) {
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(2023, 4, 31, v));
    EXPECT_FALSE(TryEncodeDate(2023, 1, 0, v));
    EXPECT_EQ(v, 123);
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
    EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
    EXPECT_EQ(ConvertErrorOf([] { EncodeTime(25, 0, 0, 0); }), "Invalid argument to time encode");
    EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2023, 1, 1, 0, 0, 61, 0); }),
              "Invalid argument to time encode");
}

TEST(Calendar, TimesAndNegativeDateTimes) {
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    uint16_t h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);

    // Before 30 December 1899 the time still counts forward from midnight.
    TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_EQ(v, -1.25);
    Ymd d = Decoded(-1.25);
    EXPECT_EQ(d.d, 29);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(DateOf(-1.25), -1.0);
    DecodeTime(-0.5, h, n, s, ms);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(Decoded(-0.5).d, 30);
    EXPECT_EQ(EncodeDateTime(1800, 1, 1, 18, 0, 0, 0), -36522.75);

    // Times are rounded to whole milliseconds; a day's last half millisecond is the next day.
    DecodeTime(EncodeTime(10, 0, 0, 0) + 0.6 / MSecsPerDay, h, n, s, ms);
    EXPECT_EQ(ms, 1);
    TDateTime almost = EncodeDate(2024, 12, 31) + (MSecsPerDay - 0.4) / MSecsPerDay;
    Ymd next = Decoded(almost);
    EXPECT_EQ(next.y, 2025);
    EXPECT_EQ(next.m, 1);
    EXPECT_EQ(next.d, 1);
    uint16_t y, m, dd;
    DecodeDateTime(almost, y, m, dd, h, n, s, ms);
    EXPECT_EQ(h + n + s + ms, 0);
}

// The one split of a value into its day and milliseconds: the time of day is
// rounded alone, and one that reaches midnight starts the next day, before
// 30 December 1899 as after it. Joining the split and splitting again gives it back.
TEST(Calendar, SplitIntoDayAndMillisecondsRoundsTheTimeOfDay) {
    const double lastHalf = (MSecsPerDay - 0.4) / MSecsPerDay;
    const double lastWhole = (MSecsPerDay - 0.6) / MSecsPerDay;
    struct Case {
        const char* what;
        TDateTime value;
        Ymd date;
        int64_t ms;
    };
    const Case cases[] = {
        {"last half ms of 2024", EncodeDate(2024, 12, 31) + lastHalf, {2025, 1, 1}, 0},
        {"last ms of 2024", EncodeDate(2024, 12, 31) + lastWhole, {2024, 12, 31}, 86399999},
        {"1.6 ms after midnight", EncodeDate(2024, 1, 1) + 1.6 / MSecsPerDay, {2024, 1, 1}, 2},
        {"1.4 ms after midnight", EncodeDate(2024, 1, 1) + 1.4 / MSecsPerDay, {2024, 1, 1}, 1},
        {"29 December 1899, 06:00", -1.25, {1899, 12, 29}, 21600000},
        {"30 December 1899, 12:00 below zero", -0.5, {1899, 12, 30}, 43200000},
        {"last half ms of 29 December 1899", -1 - lastHalf, {1899, 12, 30}, 0},
        {"last ms of 29 December 1899", -1 - lastWhole, {1899, 12, 29}, 86399999},
        {"last half ms of 30 December 1899 below zero", -lastHalf, {1899, 12, 31}, 0},
        {"last half ms of 1 January 1800", EncodeDate(1800, 1, 1) - lastHalf, {1800, 1, 2}, 0},
        {"1 January 0001 at noon", -693593.5, {1, 1, 1}, 43200000},
        {"last half ms of 9999", EncodeDate(9999, 12, 31) + lastHalf, {10000, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTimeStamp ts{};
        ASSERT_TRUE(TryDateTimeToTimeStamp(c.value, ts));
        EXPECT_EQ(ts.Time, c.ms);
        uint16_t y, m, d, h, n, s, z;
        DecodeTimeStamp(ts, y, m, d, h, n, s, z);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.date.y, c.date.m, c.date.d}));
        EXPECT_EQ(h * 3600000 + n * 60000 + s * 1000 + z, c.ms);
        // The decoders and the writer of patterns take the same split.
        Ymd back = Decoded(c.value);
        EXPECT_EQ((std::vector<int>{back.y, back.m, back.d}), (std::vector<int>{y, m, d}));
        EXPECT_EQ(IsValidTimeStampDate(ts), c.date.y <= 9999);
        TTimeStamp again{};
        ASSERT_TRUE(TryDateTimeToTimeStamp(TimeStampToDateTime(ts), again));
        EXPECT_EQ(again.Date, ts.Date);
        EXPECT_EQ(again.Time, ts.Time);
    }
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", -1 - lastHalf), "1899-12-30 00:00:00.000");
    TTimeStamp ts{};
    for (double v : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1.1e10})
        EXPECT_FALSE(TryDateTimeToTimeStamp(v, ts)) << v;
    ASSERT_TRUE(TryDateTimeToTimeStamp(-693594.0, ts));
    EXPECT_FALSE(IsValidTimeStampDate(ts));
}

TEST(Calendar, OutOfRangeValuesDecodeAsZero) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e300, -1e300, -700000};
    for (double v : values) {
        Ymd d = Decoded(v);
        EXPECT_EQ(d.y + d.m + d.d, 0) << v;
    }
}

TEST(Calendar, LeapYearsMonthsAndParts) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    EXPECT_EQ(DaysInAMonth(2023, 12), 31);

    TDateTime v = EncodeDateTime(2024, 1, 31, 10, 30, 0, 0);
    EXPECT_EQ(DateOf(v), EncodeDate(2024, 1, 31));
    EXPECT_DOUBLE_EQ(TimeOf(v), EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(IncMonth(v), EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(IncMonth(v, 13), EncodeDateTime(2025, 2, 28, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(IncMonth(v, -2), EncodeDateTime(2023, 11, 30, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 3, 15), -12 * 125), EncodeDate(1899, 3, 15));
    EXPECT_DOUBLE_EQ(IncMonth(-1.25, 1), EncodeDateTime(1900, 1, 29, 6, 0, 0, 0));
}

TEST(Calendar, ClockAndUnixTime) {
    TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_EQ(Date(), std::trunc(Date()));
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);

    EXPECT_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
    EXPECT_DOUBLE_EQ(UnixToDateTime(86400 + 3600), EncodeDateTime(1970, 1, 2, 1, 0, 0, 0));
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 2, 29, 12, 0, 0, 0)), 1709208000);
    const int64_t stamps[] = {0, 1, 1709208000, -1, -2209161600 - 3600 * 18, 253402300799};
    for (int64_t t : stamps) EXPECT_EQ(DateTimeToUnix(UnixToDateTime(t)), t) << t;
}

}  // namespace
