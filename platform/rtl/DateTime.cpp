#include "DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Exceptions.h"

namespace {

constexpr int64_t IMSecsPerDay = 86400000;
// Beyond this the value holds no calendar date the run time can show.
constexpr double MaxDateTimeMagnitude = 1e10;

const uint16_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

void DecodeDays(int64_t date, uint16_t& year, uint16_t& month, uint16_t& day) {
    if (date <= 0) {
        year = month = day = 0;
        return;
    }
    int64_t t = date - 1;
    int64_t y = 1;
    y += (t / 146097) * 400;
    t %= 146097;
    int64_t i = t / 36524;
    int64_t d = t % 36524;
    if (i == 4) {
        i = 3;
        d += 36524;
    }
    y += i * 100;
    y += (d / 1461) * 4;
    d %= 1461;
    i = d / 365;
    d %= 365;
    if (i == 4) {
        i = 3;
        d += 365;
    }
    y += i;
    if (y > 65535) {
        year = month = day = 0;
        return;
    }
    year = static_cast<uint16_t>(y);
    const uint16_t* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
    int m = 0;
    while (m < 11 && d >= table[m]) d -= table[m++];
    month = static_cast<uint16_t>(m + 1);
    day = static_cast<uint16_t>(d + 1);
}

void DecodeMs(int64_t ms, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    hour = static_cast<uint16_t>(ms / 3600000);
    ms %= 3600000;
    min = static_cast<uint16_t>(ms / 60000);
    ms %= 60000;
    sec = static_cast<uint16_t>(ms / 1000);
    msec = static_cast<uint16_t>(ms % 1000);
}

// A date plus a time of day, the time counting forward also before 1899.
TDateTime Combine(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

}  // namespace

// The whole part is the day and the fraction, counted forward from that
// day's midnight whatever the sign, is rounded on its own: rounding the whole
// value instead would carry a negative date's last half millisecond back to
// the day before it.
bool TryDateTimeToTimeStamp(TDateTime Value, TTimeStamp& TimeStamp) {
    if (!std::isfinite(Value) || std::fabs(Value) > MaxDateTimeMagnitude) return false;
    const double whole = std::trunc(Value);
    int64_t days = static_cast<int64_t>(whole);
    int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(Value - whole) * MSecsPerDay));
    if (ms == IMSecsPerDay) {
        ++days;
        ms = 0;
    }
    TimeStamp.Date = DateDelta + days;
    TimeStamp.Time = ms;
    return true;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
    return Combine(static_cast<double>(TimeStamp.Date - DateDelta),
                   static_cast<double>(TimeStamp.Time) / MSecsPerDay);
}

bool IsValidTimeStampDate(const TTimeStamp& TimeStamp) {
    // 31 December 9999.
    constexpr int64_t LastDate = DateDelta + 2958465;
    return TimeStamp.Date >= 1 && TimeStamp.Date <= LastDate;
}

void DecodeTimeStamp(const TTimeStamp& TimeStamp, uint16_t& Year, uint16_t& Month, uint16_t& Day,
                     uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
    DecodeDays(TimeStamp.Date, Year, Month, Day);
    DecodeMs(TimeStamp.Time, Hour, Min, Sec, MSec);
}

bool IsLeapYear(uint16_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

uint16_t DaysInAMonth(uint16_t Year, uint16_t Month) {
    if (Month < 1 || Month > 12) return 0;
    return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
    if (Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
    const uint16_t* table = kMonthDays[IsLeapYear(Year) ? 1 : 0];
    int64_t days = Day;
    for (int m = 0; m < Month - 1; ++m) days += table[m];
    int64_t y = Year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400;
    Date = static_cast<double>(days - DateDelta);
    return true;
}

bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time) {
    if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
    Time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min,
                       uint16_t Sec, uint16_t MSec, TDateTime& Value) {
    TDateTime d, t;
    if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Min, Sec, MSec, t))
        return false;
    Value = Combine(d, t);
    return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
    TDateTime d;
    if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
    TDateTime t;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min,
                         uint16_t Sec, uint16_t MSec) {
    return Combine(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    TTimeStamp ts;
    if (!TryDateTimeToTimeStamp(Date, ts)) {
        Year = Month = Day = 0;
        return;
    }
    DecodeDays(ts.Date, Year, Month, Day);
}

void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
    TTimeStamp ts;
    if (!TryDateTimeToTimeStamp(Time, ts)) {
        Hour = Min = Sec = MSec = 0;
        return;
    }
    DecodeMs(ts.Time, Hour, Min, Sec, MSec);
}

void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
    TTimeStamp ts;
    if (!TryDateTimeToTimeStamp(Value, ts)) {
        Year = Month = Day = Hour = Min = Sec = MSec = 0;
        return;
    }
    DecodeTimeStamp(ts, Year, Month, Day, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime Date) {
    TTimeStamp ts;
    if (!TryDateTimeToTimeStamp(Date, ts)) return 0;
    int64_t r = ts.Date % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime Value) { return std::trunc(Value); }

TDateTime TimeOf(TDateTime Value) { return Value - std::trunc(Value); }

TDateTime IncMonth(TDateTime Date, int NumberOfMonths) {
    uint16_t y, m, d;
    DecodeDate(Date, y, m, d);
    int64_t months = static_cast<int64_t>(y) * 12 + (m - 1) + NumberOfMonths;
    if (months < 12 || months >= 10000 * 12) throw EConvertError("Invalid argument to date encode");
    uint16_t ny = static_cast<uint16_t>(months / 12);
    uint16_t nm = static_cast<uint16_t>(months % 12 + 1);
    uint16_t last = DaysInAMonth(ny, nm);
    if (d > last) d = last;
    TDateTime result = EncodeDate(ny, nm, d);
    // The time of day of the input is kept.
    double frac = std::fabs(Date - std::trunc(Date));
    return Combine(result, frac);
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    TDateTime d =
        EncodeDate(static_cast<uint16_t>(local.tm_year + 1900),
                   static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday));
    // A leap second shows as the last second of its minute.
    int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    TDateTime t =
        EncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                   static_cast<uint16_t>(sec), static_cast<uint16_t>(ts.tv_nsec / 1000000));
    return d + t;
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    TDateTime n = Now();
    return n - std::trunc(n);
}

TDateTime UnixToDateTime(int64_t unixSeconds) {
    int64_t days = unixSeconds / 86400;
    int64_t rest = unixSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    double day = static_cast<double>(days + 25569);
    return Combine(day, static_cast<double>(rest) / SecsPerDay);
}

int64_t DateTimeToUnix(TDateTime value) {
    TTimeStamp ts;
    if (!TryDateTimeToTimeStamp(value, ts)) return 0;
    int64_t days = ts.Date - DateDelta - 25569;
    int64_t ms = days * IMSecsPerDay + ts.Time;
    // Whole seconds, halves away from zero.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

// ---------------------------------------------------------------------------
// Date-time patterns.

namespace {

void AppendNumber(std::string& out, unsigned value, int minDigits) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%0*u", minDigits, value);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The position of the first character at or after From that stands outside
// a quoted literal and satisfies Pred; npos when none does.
template <typename TPred>
size_t FindUnquoted(const std::string& f, size_t From, TPred Pred) {
    char quote = 0;
    for (size_t i = From; i < f.size(); ++i) {
        const char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (Pred(c)) {
            return i;
        }
    }
    return std::string::npos;
}

bool StartsWithNoCase(const std::string& f, size_t i, const char* word) {
    for (size_t k = 0; word[k]; ++k) {
        if (i + k >= f.size() || Upper(f[i + k]) != word[k]) return false;
    }
    return true;
}

struct TDateParts {
    bool Valid;
    uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
    int DayOfWeek;  // 1 = Sunday
};

class TDateTimeWriter {
public:
    TDateTimeWriter(TDateTime value, const TFormatSettings& fs) : FSettings(fs) {
        TTimeStamp ts;
        FParts.Valid = TryDateTimeToTimeStamp(value, ts);
        if (FParts.Valid) {
            DecodeTimeStamp(ts, FParts.Year, FParts.Month, FParts.Day, FParts.Hour, FParts.Min,
                            FParts.Sec, FParts.MSec);
            int64_t r = ts.Date % 7;
            if (r < 0) r += 7;
            FParts.DayOfWeek = static_cast<int>(r) + 1;
        } else {
            FParts = {false, 0, 0, 0, 0, 0, 0, 0, 1};
        }
    }

    void Write(std::string& out, const std::string& f, int level) {
        char lastToken = ' ';
        size_t i = 0;
        const size_t n = f.size();
        auto count = [&](char up) {
            size_t start = i;
            while (i < n && Upper(f[i]) == up) ++i;
            return static_cast<int>(i - start);
        };
        while (i < n) {
            char c = f[i];
            char token = Upper(c);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H') {
                    // "m" right after the hour is the minute.
                    int cnt = count('M');
                    AppendNumber(out, FParts.Min, cnt >= 2 ? 2 : 1);
                    lastToken = 'N';
                    continue;
                }
                lastToken = token;
            }
            switch (token) {
                case 'Y': {
                    int cnt = count('Y');
                    if (cnt <= 2) AppendNumber(out, FParts.Year % 100u, 2);
                    else AppendNumber(out, FParts.Year, 4);
                    break;
                }
                case 'M': {
                    int cnt = count('M');
                    if (cnt <= 2) AppendNumber(out, FParts.Month, cnt);
                    else if (FParts.Month >= 1 && FParts.Month <= 12)
                        out += cnt == 3 ? FSettings.ShortMonthNames[FParts.Month - 1u]
                                        : FSettings.LongMonthNames[FParts.Month - 1u];
                    break;
                }
                case 'D': {
                    int cnt = count('D');
                    int dow = FParts.DayOfWeek - 1;
                    if (cnt <= 2) AppendNumber(out, FParts.Day, cnt);
                    else if (cnt == 3) out += FSettings.ShortDayNames[static_cast<size_t>(dow)];
                    else if (cnt == 4) out += FSettings.LongDayNames[static_cast<size_t>(dow)];
                    else if (cnt == 5) Nested(out, FSettings.ShortDateFormat, level);
                    else Nested(out, FSettings.LongDateFormat, level);
                    break;
                }
                case 'H': {
                    int cnt = count('H');
                    unsigned h = FParts.Hour;
                    if (TwelveHourAhead(f, i)) {
                        if (h == 0) h = 12;
                        else if (h > 12) h -= 12;
                    }
                    AppendNumber(out, h, cnt >= 2 ? 2 : 1);
                    break;
                }
                case 'N': {
                    int cnt = count('N');
                    AppendNumber(out, FParts.Min, cnt >= 2 ? 2 : 1);
                    break;
                }
                case 'S': {
                    int cnt = count('S');
                    AppendNumber(out, FParts.Sec, cnt >= 2 ? 2 : 1);
                    break;
                }
                case 'Z': {
                    int cnt = count('Z');
                    AppendNumber(out, FParts.MSec, cnt > 3 ? 3 : cnt);
                    break;
                }
                case 'T': {
                    int cnt = count('T');
                    Nested(out, cnt == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat,
                           level);
                    break;
                }
                case 'C': {
                    count('C');
                    Nested(out, FSettings.ShortDateFormat, level);
                    if (FParts.Hour || FParts.Min || FParts.Sec) {
                        out += ' ';
                        Nested(out, FSettings.LongTimeFormat, level);
                    }
                    break;
                }
                case 'A': {
                    bool pm = FParts.Hour >= 12;
                    if (StartsWithNoCase(f, i, "AMPM")) {
                        out += pm ? FSettings.TimePMString : FSettings.TimeAMString;
                        i += 4;
                    } else if (StartsWithNoCase(f, i, "AM/PM")) {
                        // The letters as the pattern writes them.
                        out.append(f, pm ? i + 3 : i, 2);
                        i += 5;
                    } else if (StartsWithNoCase(f, i, "A/P")) {
                        out += pm ? f[i + 2] : f[i];
                        i += 3;
                    } else {
                        out += c;
                        ++i;
                    }
                    break;
                }
                case '/':
                    out += FSettings.DateSeparator;
                    ++i;
                    break;
                case ':':
                    out += FSettings.TimeSeparator;
                    ++i;
                    break;
                case '"':
                case '\'': {
                    size_t j = f.find(c, i + 1);
                    if (j == std::string::npos) j = n;
                    out.append(f, i + 1, j - i - 1);
                    i = j < n ? j + 1 : n;
                    break;
                }
                default:
                    out += c;
                    ++i;
                    break;
            }
        }
    }

private:
    // Nested formats (short date inside "c", and so on) go two levels deep at most.
    void Nested(std::string& out, const std::string& f, int level) {
        if (level < 2) Write(out, f, level + 1);
    }

    // The hour is written on the 12-hour clock when an am/pm marker follows
    // before the next hour.
    static bool TwelveHourAhead(const std::string& f, size_t i) {
        i = FindUnquoted(f, i, [](char c) { return Upper(c) == 'A' || Upper(c) == 'H'; });
        if (i == std::string::npos || Upper(f[i]) == 'H') return false;
        return StartsWithNoCase(f, i, "AM/PM") || StartsWithNoCase(f, i, "A/P") ||
               StartsWithNoCase(f, i, "AMPM");
    }

    const TFormatSettings& FSettings;
    TDateParts FParts{};
};

}  // namespace

std::string FormatDateTime(const std::string& Format, TDateTime Value,
                           const TFormatSettings& Settings) {
    std::string out;
    TDateTimeWriter w(Value, Settings);
    w.Write(out, Format.empty() ? std::string("c") : Format, 0);
    return out;
}

std::string FormatDateTime(const std::string& Format, TDateTime Value) {
    return FormatDateTime(Format, Value, FormatSettings());
}

std::string DateToStr(TDateTime Value, const TFormatSettings& Settings) {
    return FormatDateTime("ddddd", Value, Settings);
}
std::string DateToStr(TDateTime Value) { return DateToStr(Value, FormatSettings()); }

std::string TimeToStr(TDateTime Value, const TFormatSettings& Settings) {
    return FormatDateTime("tt", Value, Settings);
}
std::string TimeToStr(TDateTime Value) { return TimeToStr(Value, FormatSettings()); }

std::string DateTimeToStr(TDateTime Value, const TFormatSettings& Settings) {
    return FormatDateTime("c", Value, Settings);
}
std::string DateTimeToStr(TDateTime Value) { return DateTimeToStr(Value, FormatSettings()); }

// ---------------------------------------------------------------------------
// Reading dates and times.

namespace {

enum class TDateOrder { MDY, DMY, YMD };

TDateOrder GetDateOrder(const std::string& f) {
    const size_t i = FindUnquoted(f, 0, [](char c) {
        const char u = Upper(c);
        return u == 'E' || u == 'Y' || u == 'M' || u == 'D';
    });
    if (i == std::string::npos) return TDateOrder::MDY;
    switch (Upper(f[i])) {
        case 'E':
        case 'Y': return TDateOrder::YMD;
        case 'D': return TDateOrder::DMY;
        default: return TDateOrder::MDY;
    }
}

class TScanner {
public:
    explicit TScanner(const std::string& s) : S(s) {}

    void Blanks() {
        while (Pos < S.size() && S[Pos] == ' ') ++Pos;
    }
    // Up to four digits (the value stays below 10000).
    bool Number(unsigned& value, int& digits) {
        Blanks();
        size_t start = Pos;
        unsigned v = 0;
        while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && v < 1000) {
            v = v * 10 + static_cast<unsigned>(S[Pos] - '0');
            ++Pos;
        }
        digits = static_cast<int>(Pos - start);
        if (!digits) return false;
        value = v;
        return true;
    }
    bool Text(const std::string& t) {
        if (t.empty()) return false;
        Blanks();
        if (S.size() - Pos < t.size()) return false;
        for (size_t k = 0; k < t.size(); ++k)
            if (Upper(S[Pos + k]) != Upper(t[k])) return false;
        Pos += t.size();
        return true;
    }
    bool AtEnd() {
        Blanks();
        return Pos >= S.size();
    }

    const std::string& S;
    size_t Pos = 0;
};

int CurrentYear() {
    uint16_t y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

bool ScanDate(TScanner& sc, TDateTime& date, const TFormatSettings& fs) {
    TDateOrder order = GetDateOrder(fs.ShortDateFormat);
    unsigned n1 = 0, n2 = 0, n3 = 0;
    int l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Text(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    unsigned y, m, d;
    int yearDigits;
    if (sc.Text(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        switch (order) {
            case TDateOrder::MDY:
                y = n3;
                yearDigits = l3;
                m = n1;
                d = n2;
                break;
            case TDateOrder::DMY:
                y = n3;
                yearDigits = l3;
                m = n2;
                d = n1;
                break;
            default:
                y = n1;
                yearDigits = l1;
                m = n2;
                d = n3;
                break;
        }
        if (yearDigits <= 2) {
            // Two-digit years fall within the century window around this year.
            int window = fs.TwoDigitYearCenturyWindow;
            int base = CurrentYear() - window;
            y += static_cast<unsigned>(base / 100 * 100);
            if (window > 0 && static_cast<int>(y) < base) y += 100;
        }
    } else {
        y = static_cast<unsigned>(CurrentYear());
        if (order == TDateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    if (y > 9999 || m > 12 || d > 31) return false;
    return TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m),
                         static_cast<uint16_t>(d), date);
}

bool ScanTime(TScanner& sc, TDateTime& time, const TFormatSettings& fs) {
    int baseHour = -1;
    if (sc.Text(fs.TimeAMString) || sc.Text("AM")) baseHour = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM")) baseHour = 12;
    unsigned hour = 0, min = 0, sec = 0, msec = 0;
    int l;
    if (!sc.Number(hour, l)) return false;
    if (sc.Text(fs.TimeSeparator)) {
        if (!sc.Number(min, l)) return false;
        if (sc.Text(fs.TimeSeparator)) {
            if (!sc.Number(sec, l)) return false;
            if (sc.Text(fs.DecimalSeparator) && !sc.Number(msec, l)) return false;
        }
    }
    if (baseHour < 0) {
        if (sc.Text(fs.TimeAMString) || sc.Text("AM")) baseHour = 0;
        else if (sc.Text(fs.TimePMString) || sc.Text("PM")) baseHour = 12;
    }
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += static_cast<unsigned>(baseHour);
    }
    if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
    return TryEncodeTime(static_cast<uint16_t>(hour), static_cast<uint16_t>(min),
                         static_cast<uint16_t>(sec), static_cast<uint16_t>(msec), time);
}

[[noreturn]] void RaiseInvalid(const std::string& s, const char* what) {
    throw EConvertError("'" + s + "' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(const std::string& S, TDateTime& Value, const TFormatSettings& Settings) {
    TScanner sc(S);
    TDateTime d;
    if (!ScanDate(sc, d, Settings) || !sc.AtEnd()) return false;
    Value = d;
    return true;
}

bool TryStrToDate(const std::string& S, TDateTime& Value) {
    return TryStrToDate(S, Value, FormatSettings());
}

bool TryStrToTime(const std::string& S, TDateTime& Value, const TFormatSettings& Settings) {
    TScanner sc(S);
    TDateTime t;
    if (!ScanTime(sc, t, Settings) || !sc.AtEnd()) return false;
    Value = t;
    return true;
}

bool TryStrToDateTime(const std::string& S, TDateTime& Value, const TFormatSettings& Settings) {
    TScanner sc(S);
    TDateTime d;
    if (!ScanDate(sc, d, Settings)) return TryStrToTime(S, Value, Settings);
    TDateTime t = 0;
    if (!sc.AtEnd()) {
        if (!ScanTime(sc, t, Settings) || !sc.AtEnd()) return false;
    }
    Value = Combine(d, t);
    return true;
}

bool TryStrToDateTime(const std::string& S, TDateTime& Value) {
    return TryStrToDateTime(S, Value, FormatSettings());
}

TDateTime StrToDate(const std::string& S, const TFormatSettings& Settings) {
    TDateTime v;
    if (!TryStrToDate(S, v, Settings)) RaiseInvalid(S, "date");
    return v;
}
TDateTime StrToDate(const std::string& S) { return StrToDate(S, FormatSettings()); }

TDateTime StrToTime(const std::string& S, const TFormatSettings& Settings) {
    TDateTime v;
    if (!TryStrToTime(S, v, Settings)) RaiseInvalid(S, "time");
    return v;
}
TDateTime StrToTime(const std::string& S) { return StrToTime(S, FormatSettings()); }

TDateTime StrToDateTime(const std::string& S, const TFormatSettings& Settings) {
    TDateTime v;
    if (!TryStrToDateTime(S, v, Settings)) RaiseInvalid(S, "date and time");
    return v;
}
TDateTime StrToDateTime(const std::string& S) { return StrToDateTime(S, FormatSettings()); }
