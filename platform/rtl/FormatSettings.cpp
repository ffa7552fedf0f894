#include "FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace {

TFormatSettings EnglishNames(TFormatSettings s) {
    s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return s;
}

// The C and POSIX locales carry no conventions of a country: they map to the
// fixed reference settings.
bool IsNeutralLocale(const char* name) {
    if (!name || !*name) return true;
    std::string n(name);
    return n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0;
}

std::string Info(locale_t loc, nl_item item) {
    const char* v = nl_langinfo_l(item, loc);
    return v ? std::string(v) : std::string();
}

// Wraps runs of letters that are not pattern letters in quotes, so that they
// print as they stand.
void AppendLiteral(std::string& out, const std::string& text) {
    if (text.empty()) return;
    bool needsQuote = false;
    for (unsigned char c : text)
        if (std::isalpha(c) || c == '"' || c == '\'' || c >= 0x80) needsQuote = true;
    if (!needsQuote) {
        out += text;
        return;
    }
    if (text.find('"') == std::string::npos) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += '\'';
        out += text;
        out += '\'';
    }
}

// Translates a strftime pattern of the C library into the run time's
// date-time pattern; empty when it uses something we cannot express.
std::string StrftimeToPattern(const std::string& f, locale_t loc, int depth = 0) {
    std::string out;
    std::string lit;
    auto flush = [&] {
        AppendLiteral(out, lit);
        lit.clear();
    };
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c != '%') {
            if (c == '/' || c == ':') {
                // The separators of the pattern are written by the settings.
                flush();
                out += c;
            } else {
                lit += c;
            }
            continue;
        }
        if (++i >= f.size()) return {};
        c = f[i];
        // Flags and widths of the GNU extensions ("%-d", "%Ey", "%Od").
        while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O') &&
               i + 1 < f.size())
            c = f[++i];
        flush();
        switch (c) {
            case 'd': out += "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += "MM"; break;
            case 'y': out += "yy"; break;
            case 'Y': out += "yyyy"; break;
            case 'b':
            case 'h': out += "MMM"; break;
            case 'B': out += "MMMM"; break;
            case 'a': out += "ddd"; break;
            case 'A': out += "dddd"; break;
            case 'H': out += "hh"; break;
            case 'k': out += "h"; break;
            case 'I': out += "hh"; break;
            case 'l': out += "h"; break;
            case 'M': out += "nn"; break;
            case 'S': out += "ss"; break;
            case 'p':
            case 'P': out += "AMPM"; break;
            case 'D': out += "MM/dd/yy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case 'T': out += "hh:nn:ss"; break;
            case 'R': out += "hh:nn"; break;
            case 'r':
                if (depth > 0) return {};
                {
                    std::string sub = StrftimeToPattern(Info(loc, T_FMT_AMPM), loc, depth + 1);
                    if (sub.empty()) return {};
                    out += sub;
                }
                break;
            case 'n':
            case 't': out += ' '; break;
            case '%': lit += '%'; break;
            default: return {};
        }
    }
    flush();
    return out;
}

std::string FirstNonLetter(const std::string& strftimeFormat, const std::string& fallback) {
    for (size_t i = 0; i < strftimeFormat.size(); ++i) {
        char c = strftimeFormat[i];
        if (c == '%') {
            ++i;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') return std::string(1, c);
    }
    return fallback;
}

// The date and time separators of a pattern are written as "/" and ":";
// patterns of the locale may use other characters: turn them into tokens.
std::string UseSeparatorTokens(const std::string& pattern, char localSep, char token) {
    std::string out;
    bool quoted = false;
    char q = 0;
    for (char c : pattern) {
        if (quoted) {
            if (c == q) quoted = false;
            out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quoted = true;
            q = c;
            out += c;
            continue;
        }
        out += (c == localSep) ? token : c;
    }
    return out;
}

TFormatSettings BuildFromLocale(locale_t loc) {
    TFormatSettings s = TFormatSettings::Invariant();

    std::string dec = Info(loc, RADIXCHAR);
    if (!dec.empty()) s.DecimalSeparator = dec;
    s.ThousandSeparator = Info(loc, THOUSEP);
    if (s.ThousandSeparator == s.DecimalSeparator) s.ThousandSeparator.clear();

    for (int i = 0; i < 12; ++i) {
        std::string ab = Info(loc, static_cast<nl_item>(ABMON_1 + i));
        std::string full = Info(loc, static_cast<nl_item>(MON_1 + i));
        if (!ab.empty()) s.ShortMonthNames[i] = ab;
        if (!full.empty()) s.LongMonthNames[i] = full;
    }
    for (int i = 0; i < 7; ++i) {
        std::string ab = Info(loc, static_cast<nl_item>(ABDAY_1 + i));
        std::string full = Info(loc, static_cast<nl_item>(DAY_1 + i));
        if (!ab.empty()) s.ShortDayNames[i] = ab;
        if (!full.empty()) s.LongDayNames[i] = full;
    }
    std::string am = Info(loc, AM_STR), pm = Info(loc, PM_STR);
    if (!am.empty() && !pm.empty()) {
        s.TimeAMString = am;
        s.TimePMString = pm;
    }

    std::string dfmt = Info(loc, D_FMT);
    std::string dateSep = FirstNonLetter(dfmt, s.DateSeparator);
    std::string shortDate = StrftimeToPattern(dfmt, loc);
    if (!shortDate.empty()) {
        if (dateSep.size() == 1 && dateSep != "/")
            shortDate = UseSeparatorTokens(shortDate, dateSep[0], '/');
        s.DateSeparator = dateSep;
        s.ShortDateFormat = shortDate;
    }

    std::string tfmt = Info(loc, T_FMT);
    std::string timeSep = FirstNonLetter(tfmt, s.TimeSeparator);
    std::string longTime = StrftimeToPattern(tfmt, loc);
    if (!longTime.empty()) {
        if (timeSep.size() == 1 && timeSep != ":")
            longTime = UseSeparatorTokens(longTime, timeSep[0], ':');
        s.TimeSeparator = timeSep;
        s.LongTimeFormat = longTime;
        // The short time is the long one without its seconds.
        std::string shortTime = longTime;
        size_t p = shortTime.find(":ss");
        if (p != std::string::npos) shortTime.erase(p, 3);
        s.ShortTimeFormat = shortTime;
    }
    return s;
}

std::mutex gSettingsMutex;

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings s = EnglishNames(TFormatSettings{});
    s.DecimalSeparator = ".";
    s.ThousandSeparator = ",";
    s.DateSeparator = "/";
    s.TimeSeparator = ":";
    s.ListSeparator = ",";
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM d, yyyy";
    s.ShortTimeFormat = "h:mm AMPM";
    s.LongTimeFormat = "h:mm:ss AMPM";
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.CurrencyString = "$";
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings TFormatSettings::SpanishColombia() {
    TFormatSettings s;
    s.DecimalSeparator = ",";
    s.ThousandSeparator = ".";
    s.DateSeparator = "/";
    s.TimeSeparator = ":";
    s.ListSeparator = ";";
    s.ShortDateFormat = "dd/MM/yyyy";
    s.LongDateFormat = "dddd, d' de 'MMMM' de 'yyyy";
    s.ShortTimeFormat = "hh:mm AMPM";
    s.LongTimeFormat = "hh:mm:ss AMPM";
    s.TimeAMString = "a. m.";
    s.TimePMString = "p. m.";
    s.CurrencyString = "$";
    s.CurrencyFormat = 2;  // "$ 1"
    s.NegCurrFormat = 14;  // "($ 1)"
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    s.ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun",
                         "jul", "ago", "sep", "oct", "nov", "dic"};
    s.LongMonthNames = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                        "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    s.ShortDayNames = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
    s.LongDayNames = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
    return s;
}

TFormatSettings TFormatSettings::FromProcessLocale() {
    // The names of the process's categories, as setlocale left them.
    const char* numeric = setlocale(LC_NUMERIC, nullptr);
    const char* time = setlocale(LC_TIME, nullptr);
    if (IsNeutralLocale(numeric) && IsNeutralLocale(time)) return Invariant();
    // Built from the categories the process really uses, not the environment.
    locale_t loc = newlocale(LC_NUMERIC_MASK, numeric ? numeric : "C", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return Invariant();
    locale_t both = newlocale(LC_TIME_MASK, time ? time : "C", loc);
    if (both == static_cast<locale_t>(0)) {
        freelocale(loc);
        return Invariant();
    }
    loc = both;
    TFormatSettings s = BuildFromLocale(loc);
    freelocale(loc);
    return s;
}

namespace {
TFormatSettings& GlobalSettings() {
    static TFormatSettings settings = TFormatSettings::FromProcessLocale();
    return settings;
}
}  // namespace

TFormatSettings& FormatSettings() { return GlobalSettings(); }

TFormatSettings SetFormatSettings(const TFormatSettings& settings) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    TFormatSettings& g = GlobalSettings();
    TFormatSettings previous = g;
    g = settings;
    return previous;
}
