// Date-time patterns, and reading dates and times back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

namespace {

class DateText : public ::testing::Test {
protected:
    TFormatSettingsScope pin{TFormatSettings::Invariant()};
    // Thursday 29 February 2024, 13:05:09.045
    TDateTime leapAfternoon = EncodeDateTime(2024, 2, 29, 13, 5, 9, 45);
    // Monday 1 January 2024, 00:07:03.004
    TDateTime newYearNight = EncodeDateTime(2024, 1, 1, 0, 7, 3, 4);
};

TEST_F(DateText, PatternLetters) {
    struct Case {
        const char* pattern;
        const char* afternoon;
        const char* night;
    };
    const Case cases[] = {
        {"d dd ddd dddd", "29 29 Thu Thursday", "1 01 Mon Monday"},
        {"m mm mmm mmmm", "2 02 Feb February", "1 01 Jan January"},
        {"yy yyyy y", "24 2024 24", "24 2024 24"},
        {"h hh n nn s ss", "13 13 5 05 9 09", "0 00 7 07 3 03"},
        {"z zzz", "45 045", "4 004"},
        {"h:m:s", "13:5:9", "0:7:3"},
        {"hh:mm:ss", "13:05:09", "00:07:03"},  // "m" after the hour is the minute
        {"HH:MM:SS", "13:05:09", "00:07:03"},
        {"hh \"h\" mm", "13 h 05", "00 h 07"},  // a literal does not break the rule
        {"mm/dd hh:nn", "02/29 13:05", "01/01 00:07"},
        {"dd mm", "29 02", "01 01"},  // after the day "mm" is the month
        {"h:nn am/pm", "1:05 pm", "12:07 am"},
        {"h:nn AM/PM", "1:05 PM", "12:07 AM"},
        {"h:nn a/p", "1:05 p", "12:07 a"},
        {"hh:nn ampm", "01:05 PM", "12:07 AM"},
        {"t|tt", "1:05 PM|1:05:09 PM", "12:07 AM|12:07:03 AM"},
        {"c", "2/29/2024 1:05:09 PM", "1/1/2024 12:07:03 AM"},
        {"ddddd|dddddd", "2/29/2024|Thursday, February 29, 2024",
         "1/1/2024|Monday, January 1, 2024"},
        {"yyyymmdd", "20240229", "20240101"},
        {"YYYYMMDD", "20240229", "20240101"},
        {"YYYY-MM-DD HH:NN:SS", "2024-02-29 13:05:09", "2024-01-01 00:07:03"},
        {"yyyymmddhhnnss", "20240229130509", "20240101000703"},
        {"d\"/\"m\"/\"yy", "29/2/24", "1/1/24"},
        {"d\"\"m", "292", "11"},
        {"'day' d 'of' mmmm", "day 29 of February", "day 1 of January"},
        {"\"unterminated d", "unterminated d", "unterminated d"},
        {"dd-mm-yyyy", "29-02-2024", "01-01-2024"},
        {"x q w !", "x q w !", "x q w !"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, leapAfternoon), c.afternoon) << c.pattern;
        EXPECT_EQ(FormatDateTime(c.pattern, newYearNight), c.night) << c.pattern;
    }
}

TEST_F(DateText, SeparatorsComeFromTheSettings) {
    TFormatSettings s = TFormatSettings::Invariant();
    s.DateSeparator = "-";
    s.TimeSeparator = ".";
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", leapAfternoon, s), "29-02-2024 13.05");
}

TEST_F(DateText, EmptyPatternAndStandardTexts) {
    EXPECT_EQ(FormatDateTime("", leapAfternoon), "2/29/2024 1:05:09 PM");
    EXPECT_EQ(FormatDateTime("", EncodeDate(2024, 2, 29)), "2/29/2024");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), "2/29/2024");
    EXPECT_EQ(DateTimeToStr(leapAfternoon), "2/29/2024 1:05:09 PM");
    EXPECT_EQ(DateToStr(leapAfternoon), "2/29/2024");
    EXPECT_EQ(TimeToStr(leapAfternoon), "1:05:09 PM");
    EXPECT_EQ(DateTimeToStr(0), "12/30/1899");
    EXPECT_EQ(DateTimeToStr(-1.25), "12/29/1899 6:00:00 AM");
    EXPECT_EQ(DateTimeToStr(EncodeDate(1, 1, 1)), "1/1/0001");
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_EQ(DateTimeToStr(leapAfternoon, es), "29/02/2024 01:05:09 p. m.");
}

TEST_F(DateText, NestedFormatsDoNotRecurseForever) {
    TFormatSettings s = TFormatSettings::Invariant();
    s.ShortDateFormat = "ddddd c";
    s.LongTimeFormat = "tt";
    std::string out = FormatDateTime("c", leapAfternoon, s);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(FormatDateTime("yyyy", 1e300), "0000");
}

TEST_F(DateText, ReadingDatesFollowsTheShortDateOrder) {
    TFormatSettings dmy = TFormatSettings::SpanishColombia();
    TFormatSettings mdy = TFormatSettings::Invariant();
    TFormatSettings ymd = TFormatSettings::Invariant();
    ymd.ShortDateFormat = "yyyy-MM-dd";
    ymd.DateSeparator = "-";
    struct Case {
        const char* text;
        const TFormatSettings* settings;
        uint16_t y, m, d;
    };
    const Case cases[] = {
        {"29/02/2024", &dmy, 2024, 2, 29},  {"1/2/2024", &dmy, 2024, 2, 1},
        {" 05/03/1850 ", &dmy, 1850, 3, 5}, {"2/29/2024", &mdy, 2024, 2, 29},
        {"1/2/2024", &mdy, 2024, 1, 2},     {"12/30/1899", &mdy, 1899, 12, 30},
        {"2024-02-29", &ymd, 2024, 2, 29},  {"1 / 2 / 2024", &mdy, 2024, 1, 2},
        {"01/01/0001", &dmy, 1, 1, 1},
    };
    for (const auto& c : cases) {
        TDateTime v = StrToDate(c.text, *c.settings);
        EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
    }
    // The written short date reads back.
    TDateTime d = EncodeDate(2031, 11, 9);
    EXPECT_EQ(StrToDate(DateToStr(d, dmy), dmy), d);
    EXPECT_EQ(StrToDate(DateToStr(d)), d);
    // Day and month alone: the current year.
    uint16_t y, m, dd;
    DecodeDate(Date(), y, m, dd);
    EXPECT_EQ(StrToDate("3/4", dmy), EncodeDate(y, 4, 3));
}

TEST_F(DateText, TwoDigitYearsUseTheCenturyWindow) {
    uint16_t year, m, d;
    DecodeDate(Date(), year, m, d);
    TFormatSettings s = TFormatSettings::SpanishColombia();
    // With a window of 50 a two-digit year lies from 50 years ago to 49 ahead.
    for (int delta : {-50, -1, 0, 1, 49}) {
        int full = year + delta;
        std::string text = "1/1/" + std::to_string(full % 100);
        TDateTime v = StrToDate(text, s);
        EXPECT_EQ(v, EncodeDate(static_cast<uint16_t>(full), 1, 1)) << text;
    }
    // Without a window the year lies in the current century.
    s.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(StrToDate("1/1/05", s),
              EncodeDate(static_cast<uint16_t>(year / 100 * 100 + 5), 1, 1));
    // Three digits or more are taken as they stand.
    EXPECT_EQ(StrToDate("1/1/099", s), EncodeDate(99, 1, 1));
}

TEST_F(DateText, BadDatesAndTimesRaise) {
    TFormatSettings dmy = TFormatSettings::SpanishColombia();
    const char* badDates[] = {"",         "abc",      "31/02/2024", "29/02/2023",     "1/13/2024",
                              "0/1/2024", "1-1-2024", "1/1/2024x",  "1/1/2024 10:00", "12345/1/1",
                              "1/",       "//",       "1/1/10000"};
    for (const char* b : badDates) {
        TDateTime v = -5;
        EXPECT_FALSE(TryStrToDate(b, v, dmy)) << b;
        EXPECT_EQ(v, -5);
        try {
            StrToDate(b, dmy);
            ADD_FAILURE() << b;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(b) + "' is not a valid date");
        }
    }
    // Under a month-first short date, a day above 12 in the first place fails.
    EXPECT_FALSE([] {
        TDateTime v;
        return TryStrToDate("13/02/2024", v);
    }());
    const char* badTimes[] = {"", "25:00", "10:60", "10:00:60", "13:00 PM", "0 AM", "10:", "x"};
    for (const char* b : badTimes) {
        try {
            StrToTime(b);
            ADD_FAILURE() << b;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(b) + "' is not a valid time");
        }
    }
    try {
        StrToDateTime("1/1/2024 99:00");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1/1/2024 99:00' is not a valid date and time");
    }
}

TEST_F(DateText, ReadingTimesAndDateTimes) {
    struct Case {
        const char* text;
        uint16_t h, n, s, ms;
    };
    const Case cases[] = {
        {"13:05", 13, 5, 0, 0},    {"13:05:09", 13, 5, 9, 0}, {"1:05:09.045", 1, 5, 9, 45},
        {"1:05 PM", 13, 5, 0, 0},  {"12:30 am", 0, 30, 0, 0}, {"12 PM", 12, 0, 0, 0},
        {"PM 3:15", 15, 15, 0, 0}, {" 7 ", 7, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToTime(c.text), EncodeTime(c.h, c.n, c.s, c.ms)) << c.text;
    EXPECT_DOUBLE_EQ(StrToDateTime("2/29/2024 1:05:09 PM"),
                     EncodeDateTime(2024, 2, 29, 13, 5, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("2/29/2024"), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(StrToDateTime("18:00"), EncodeTime(18, 0, 0, 0));
    // Before 1899 the time counts forward from midnight of the day.
    EXPECT_DOUBLE_EQ(StrToDateTime("12/29/1899 6:00"), -1.25);
    // What DateTimeToStr writes reads back.
    TDateTime v = EncodeDateTime(1850, 7, 4, 23, 59, 58, 0);
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v)), v);
    TFormatSettings es = TFormatSettings::SpanishColombia();
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v, es), es), v);
}

}  // namespace
