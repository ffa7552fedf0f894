// The run time's text readers and patterns on bad input: a conversion error
// or a text, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "support/Mutaciones.h"

namespace {

// Mutates Base a few times with pieces that the readers treat specially.
std::string Mutar(std::mt19937& azar, const std::string& Base) {
    static const std::vector<std::string> piezas = {
        "/", ":", ".",  ",", "-",          "+",  "e",  "E",    "$",    "0x",      " ",
        "%", "*", "\"", "'", "9999999999", "AM", "PM", "\xC3", "\xFF", "\xE2\x82"};
    return testsupport::Mutar(azar, Base, piezas, 3, 4);
}

TEST(TextoMalformado, ReadersRaiseConversionErrorsOnly) {
    const TFormatSettings ajustes[] = {TFormatSettings::Invariant(),
                                       TFormatSettings::SpanishColombia()};
    std::mt19937 azar(1899);
    for (int i = 0; i < 2000; ++i) {
        const TFormatSettings& fs = ajustes[i % 2];
        const std::string fecha = Mutar(azar, "31/12/2024 23:59:58");
        const std::string numero = Mutar(azar, "-1234,5E+3");
        const std::string entero = Mutar(azar, " $7FFFFFFF ");
        try {
            (void)StrToDate(fecha, fs);
        } catch (const EConvertError&) {}
        try {
            (void)StrToDateTime(fecha, fs);
        } catch (const EConvertError&) {}
        try {
            (void)StrToTime(fecha, fs);
        } catch (const EConvertError&) {}
        try {
            (void)StrToFloat(numero, fs);
        } catch (const EConvertError&) {}
        try {
            (void)StrToInt(entero);
        } catch (const EConvertError&) {}
        try {
            (void)StrToInt64(entero);
        } catch (const EConvertError&) {}
    }
}

TEST(TextoMalformado, PatternsGiveATextOrAnError) {
    std::mt19937 azar(2024);
    const TFormatSettings fs = TFormatSettings::SpanishColombia();
    for (int i = 0; i < 2000; ++i) {
        const std::string numero = Mutar(azar, "#,##0.00;(#,##0.00);\"cero\"");
        const std::string fecha = Mutar(azar, "dddd dd/mm/yyyy hh:nn:ss.zzz am/pm \"x\"");
        const double valores[] = {0, -1234.5678, 1e300, -1e-300, 45000.75, -693594.5, 2958466};
        const double v = valores[i % std::size(valores)];
        try {
            (void)FormatFloat(numero, v, fs);
        } catch (const Exception&) {}
        try {
            (void)FormatDateTime(fecha, v, fs);
        } catch (const Exception&) {}
    }
}

TEST(TextoMalformado, FormatWithoutTheStarForms) {
    // The "*" forms are covered apart; every other specifier mutation raises
    // the format error or gives a text.
    std::mt19937 azar(42);
    for (int i = 0; i < 2000; ++i) {
        std::string f = Mutar(azar, "%0:d %1:8.3f %2:-10s %3:s %4:d %x %e %g %n %m %u %%");
        for (char& c : f)
            if (c == '*') c = '1';
        try {
            (void)Format(f, {3, 2.5, std::string("añ"), 'x', 12345678901LL, -3});
        } catch (const EConvertError&) {}
    }
}

TEST(TextoMalformado, StarIndexBelowZeroIsAFormatError) {
    // "%*:" takes the argument index from an argument; a negative index then
    // reaches a "*" width, which reads before the first argument.
    auto esError = [](const std::string& f, const std::function<void()>& llamada) {
        try {
            llamada();
            ADD_FAILURE() << f;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Format '" + f + "' invalid or incompatible with argument");
        }
    };
    esError("%*:*d", [] { (void)Format("%*:*d", {-3, 5, 2.5}); });
    esError("%3:s %4:d %*:*1:0s", [] {
        (void)Format("%3:s %4:d %*:*1:0s", {3, 2.5, std::string("abc"), 'x', 12345678901LL, -3});
    });
}

TEST(TextoMalformado, InvalidUtf8CountsAndCutsWithoutOverrun) {
    const std::string casos[] = {"\xFF",
                                 "a\xC3",
                                 "\xE2\x82",
                                 "\xF0\x9F\x98",
                                 "\xC0\x80",
                                 "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80",
                                 std::string("a\0b", 3),
                                 "\xC3\xB1\xFF\xE2\x82\xAC"};
    for (const std::string& s : casos) {
        const int n = Length(s);
        EXPECT_LE(n, static_cast<int>(s.size()));
        for (int i = -1; i <= n + 1; ++i) EXPECT_LE(Copy(s, i, 2).size(), s.size());
        (void)Trim(s);
        (void)AnsiUpperCase(s);
        (void)AnsiLowerCase(s);
        (void)Utf8ToAnsi(s);
        (void)StringReplace(s, "\xC3", "x", rfReplaceAll | rfIgnoreCase);
        // Whatever the bytes were, the wide form converts back to valid text
        // that converts again unchanged.
        const std::string limpio = Utf16ToUtf8(Utf8ToUtf16(s));
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(limpio)), limpio);
    }
}

}  // namespace
