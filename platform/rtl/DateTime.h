#pragma once
// Dates and times: an OLE Automation date, a double whose whole part counts
// days from 30 December 1899 and whose fraction is the time of day. For
// negative values the fraction still counts forward from midnight of the day
// (-1.25 is 29 December 1899, 06:00), as the platform has it.
//
// This is the one calendar of the system: everything that reads the day or the
// time of day of a value (decoding, formatting, data packets) takes the split
// below, so a value shows the same wherever it goes.
#include <cstdint>
#include <string>

#include "FormatSettings.h"

using TDateTime = double;
using TDate = double;
using TTime = double;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = SecsPerDay * 1000;

// A date-time split into its day and the milliseconds of its time of day. The
// time of day is rounded to the nearest millisecond, halves to even; one that
// rounds up to midnight is the start of the next day, before 1899 as after
// (the last half millisecond of 29 December 1899 is 30 December, 00:00).
struct TTimeStamp {
    int64_t Date;  // days, 1 = 1 January 0001
    int64_t Time;  // milliseconds since midnight, 0 to 86399999
};
// Days from 1 January 0001 (day 1) to 30 December 1899.
constexpr int64_t DateDelta = 693594;
// False for a value that is no number or lies beyond 1e10 days, where the
// decoders give zero parts.
bool TryDateTimeToTimeStamp(TDateTime Value, TTimeStamp& TimeStamp);
// The value of a split; splitting it again gives the same time stamp.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
// Whether the day is one that EncodeDate makes: 1 January 0001 to 31 December 9999.
bool IsValidTimeStampDate(const TTimeStamp& TimeStamp);
// The calendar parts of a split; the date parts are zero for a day before
// 1 January 0001 or after year 65535.
void DecodeTimeStamp(const TTimeStamp& TimeStamp, uint16_t& Year, uint16_t& Month, uint16_t& Day,
                     uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);

// Raise EConvertError with the run time's texts on invalid parts
// ("Invalid argument to date encode", "Invalid argument to time encode").
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min,
                         uint16_t Sec, uint16_t MSec);
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date);
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time);
bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min,
                       uint16_t Sec, uint16_t MSec, TDateTime& Value);

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime Date);
bool IsLeapYear(uint16_t Year);
uint16_t DaysInAMonth(uint16_t Year, uint16_t Month);
// The date part (time cut off) and the time part.
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);
TDateTime IncMonth(TDateTime Date, int NumberOfMonths = 1);

// The local clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Unix time (seconds since 1970-01-01 UTC) and back, for the file layers.
TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime value);

// Date-time patterns: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes after
// h or hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt, am/pm a/p ampm, c, / and :
// (the locale's separators), "..." and '...' literals. An empty pattern is "c".
std::string FormatDateTime(const std::string& Format, TDateTime Value,
                           const TFormatSettings& Settings);
std::string FormatDateTime(const std::string& Format, TDateTime Value);
std::string DateToStr(TDateTime Value, const TFormatSettings& Settings);
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value, const TFormatSettings& Settings);
std::string TimeToStr(TDateTime Value);
// The date, then the long time unless the time of day is 0, as the platform writes it.
std::string DateTimeToStr(TDateTime Value, const TFormatSettings& Settings);
std::string DateTimeToStr(TDateTime Value);

// Reading dates with the short date format (day, month, year order taken from
// it) and times with the time separator. Raise EConvertError with
// "'<text>' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const std::string& S, const TFormatSettings& Settings);
TDateTime StrToDate(const std::string& S);
TDateTime StrToTime(const std::string& S, const TFormatSettings& Settings);
TDateTime StrToTime(const std::string& S);
TDateTime StrToDateTime(const std::string& S, const TFormatSettings& Settings);
TDateTime StrToDateTime(const std::string& S);
bool TryStrToDate(const std::string& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDate(const std::string& S, TDateTime& Value);
bool TryStrToTime(const std::string& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDateTime(const std::string& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDateTime(const std::string& S, TDateTime& Value);
