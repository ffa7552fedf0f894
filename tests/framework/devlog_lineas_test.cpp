#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DB.h"
#include "framework/uTmqDevLog.h"
#include "rtl/FormatSettings.h"

namespace {

// Digits become "9", so that lines can be compared without their times.
std::string Forma(std::string texto) {
    for (char& c : texto)
        if (c >= '0' && c <= '9') c = '9';
    return texto;
}

std::vector<std::string> Lineas(const TmqDevLog& log) {
    std::vector<std::string> lineas;
    const std::string texto = log.GetLog();
    std::size_t inicio = 0;
    for (std::size_t p; (p = texto.find("\r\n", inicio)) != std::string::npos; inicio = p + 2)
        lineas.push_back(Forma(texto.substr(inicio, p - inicio)));
    EXPECT_EQ(inicio, texto.size()) << "every line ends with CR LF";
    return lineas;
}

using L = std::vector<std::string>;

class DevLogLineas : public ::testing::Test {
protected:
    DevLogLineas() {
        log.SetEntorno(TTipoEntorno::teCliente);
        log.SetDebugMode(true);
    }
    TmqDevLog log{nullptr};
};

TEST(DevLogModo, OutsideDebugModeNothingIsRecorded) {
    TmqDevLog log(nullptr);
    log.SetEntorno(TTipoEntorno::teCliente);
    TParams params;
    params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
    log.Add("x").Add("x", Variant(1.5)).SetLog("x").AddBreak(2).AddBreak("-", 3, false);
    log.AttachLog("server text").PrintParams(&params).PrintOleVariant(Variant(1), "T");
    log.AddNear("x").AddLvl("x", 0).AddNearLvl("x", 0);
    EXPECT_FALSE(log.HayLog());
    EXPECT_EQ(log.GetLog(), "");
    EXPECT_EQ(log.Text(), "");
}

TEST(DevLogModo, HeaderAndEntryPrefixesFollowTheSide) {
    struct Caso {
        TTipoEntorno entorno;
        L lineas;
    };
    const Caso casos[] = {
        {TTipoEntorno::teCliente, {"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] hola"}},
        {TTipoEntorno::teServidor, {"[SRV] 9999-99-99 99:99:99", "[SRV 99:99:99] hola"}},
        {TTipoEntorno::teNoDefinido, {"9999-99-99 99:99:99", "[99:99:99]hola"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(static_cast<int>(c.entorno));
        TmqDevLog log(nullptr);
        log.SetEntorno(c.entorno).SetDebugMode(true);
        log.Add("hola");
        EXPECT_EQ(Lineas(log), c.lineas);
    }
}

TEST_F(DevLogLineas, ClearStartsANewHeaderAndSwitchingOffKeepsLines) {
    log.Add("uno").Add("dos");
    EXPECT_EQ(Lineas(log).size(), 3u);
    log.Clear(false);
    EXPECT_FALSE(log.HayLog());
    log.Add("tres");
    EXPECT_EQ(Lineas(log), (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] tres"}));
    log.SetDebugMode(false).Add("cuatro");
    EXPECT_EQ(Lineas(log).size(), 2u);
}

TEST_F(DevLogLineas, DepthAndIndent) {
    log.SetProfundidad(2).SetCaracterProfundidad(U'-');
    EXPECT_EQ(log.getCarcaterProfundidad(), "----");
    log.Add("x");
    EXPECT_EQ(Lineas(log).back(), "[CLI 99:99:99] ----x");

    log.BajarProfundidad(5);
    EXPECT_EQ(log.Profundidad(), 0);
    EXPECT_EQ(log.getCarcaterProfundidad(), "");
    log.SetProfundidad(-3);
    EXPECT_EQ(log.Profundidad(), 0);
    log.SubirProfundidad(3).BajarProfundidad(1);
    EXPECT_EQ(log.Profundidad(), 2);
    log.SubirProfundidad(-7);
    EXPECT_EQ(log.Profundidad(), 0);
    log.SetCaracterProfundidad(U'·').SetProfundidad(1);
    EXPECT_EQ(log.getCarcaterProfundidad(), "··");
}

TEST_F(DevLogLineas, AddNearContinuesTheLastLineInEveryMode) {
    TFormatSettingsScope formato(TFormatSettings::Invariant());
    log.Add("a");
    log.SetDebugMode(false).AddNear("b").AddNear("c", Variant(1234.5));
    // The plain conversion, not FmtValor.
    EXPECT_NE(log.GetLog().find("] abc = 1234.5\r\n"), std::string::npos);

    // On an empty log the entry carries the indent twice.
    TmqDevLog vacio(nullptr);
    vacio.SetEntorno(TTipoEntorno::teCliente).SetDebugMode(true).SetProfundidad(1);
    vacio.AddNear("x");
    EXPECT_EQ(Lineas(vacio), (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99]     x"}));
}

TEST_F(DevLogLineas, ValuesAndFmtValor) {
    TFormatSettingsScope formato(TFormatSettings::Invariant());
    log.Add("real", Variant(1234.5))
        .Add("entero", Variant(1234))
        .Add("nulo", Variant::Null())
        .Add("texto", Variant("abc"))
        .Add("vacio", Variant());
    const L lineas = Lineas(log);
    ASSERT_EQ(lineas.size(), 6u);
    EXPECT_EQ(log.GetLog().find("real = 1,234.5\r\n") != std::string::npos, true);
    EXPECT_NE(log.GetLog().find("entero = 1234\r\n"), std::string::npos);
    EXPECT_EQ(lineas[3], "[CLI 99:99:99] nulo = ");
    EXPECT_EQ(lineas[4], "[CLI 99:99:99] texto = abc");
    EXPECT_EQ(lineas[5], "[CLI 99:99:99] vacio = ");

    const std::pair<double, const char*> casos[] = {
        {1234.5, "1,234.5"}, {0.0, "0"},   {1234567.891, "1,234,567.89"},
        {-0.5, "-0.5"},      {12.0, "12"},
    };
    for (const auto& [valor, texto] : casos) EXPECT_EQ(TmqDevLog::FmtValor(valor), texto);

    // A value that has no text: the failure reaches the caller, nothing is recorded.
    EXPECT_THROW(log.Add("lista", Variant::ArrayOf({Variant(1)})), EVariantError);
    EXPECT_EQ(Lineas(log).size(), 6u);
    TFormatSettingsScope espaniol(TFormatSettings::SpanishColombia());
    EXPECT_EQ(TmqDevLog::FmtValor(1234.5), "1.234,5");
}

TEST_F(DevLogLineas, LevelsGateEntries) {
    log.SetNivel(2);
    log.AddLvl("alto", 3).AddLvl("igual", 2).AddLvl("valor", 1, Variant(7));
    log.AddNearLvl("+no", 3).AddNearLvl("+si", 2, Variant("x"));
    EXPECT_EQ(Lineas(log), (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] igual",
                              "[CLI 99:99:99] valor = 9+si = x"}));
}

TEST_F(DevLogLineas, SeparatorLines) {
    // On an empty log: one separator, no header.
    log.AddBreak("=", 0, true);
    EXPECT_EQ(Lineas(log), (L{"="}));
    log.Clear(false);

    log.SetProfundidad(1).Add("cinco");
    log.AddBreak("-", 0, true);
    const std::string linea = std::string(17, ' ') + "-----";
    EXPECT_EQ(Lineas(log),
              (L{"[CLI] 9999-99-99 99:99:99", linea, "[CLI 99:99:99]   cinco", linea}));

    log.Clear(false).SetProfundidad(0);
    log.AddBreak("ab", 3, true)
        .AddBreak("", 5, true)
        .AddBreak("x", -1, false)
        .AddBreak(2)
        .AddBreak(0);
    // A last line that is no entry is measured whole.
    log.AddBreak("*", 0, false);
    EXPECT_EQ(Lineas(log), (L{"ababab", "", "", "", "", ""}));
    log.Clear(false);
    log.AddBreak("#", 4, false).AddBreak("*", 0, true);
    EXPECT_EQ(Lineas(log), (L{"****", "####", "****"}));
}

TEST_F(DevLogLineas, AttachLogAddsABlockAfterOneEmptyLine) {
    log.Add("antes");
    log.SetProfundidad(1).AttachLog("srv uno\r\nsrv dos");
    EXPECT_EQ(Lineas(log), (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] antes", "", "  srv uno",
                              "srv dos", ""}));

    const std::string antes = log.GetLog();
    log.AttachLog("");
    log.SetDebugMode(false).AttachLog("fuera");
    EXPECT_EQ(log.GetLog(), antes);

    // On an empty log: no header; an entry that held breaks is split from now on.
    TmqDevLog otro(nullptr);
    otro.SetEntorno(TTipoEntorno::teCliente).SetDebugMode(true);
    otro.AttachLog("a\nb");
    EXPECT_EQ(Lineas(otro), (L{"a", "b", ""}));
    otro.Clear(false).Add("x\r\ny");
    EXPECT_EQ(Lineas(otro).size(), 3u);  // the stored entry shows as two lines
    otro.AttachLog("z");
    EXPECT_EQ(Lineas(otro), (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] x", "y", "", "z", ""}));
}

TEST_F(DevLogLineas, PrintOleVariant) {
    log.PrintOleVariant(Variant::ArrayOf({Variant("a"), Variant(2)}), "Datos");
    log.PrintOleVariant(Variant(5), "Uno");
    log.PrintOleVariant(Variant::Null(), "Nulo");
    // A failure after the title ends the listing silently.
    log.PrintOleVariant(
        Variant::ArrayOf({Variant("x"), Variant::ArrayOf({Variant(1)}), Variant("z")}), "Mal");
    EXPECT_EQ(Lineas(log),
              (L{"[CLI] 9999-99-99 99:99:99", "[CLI 99:99:99] Datos", "[CLI 99:99:99] 9 = a",
                 "[CLI 99:99:99] 9 = 9", "[CLI 99:99:99] Uno", "[CLI 99:99:99] 9 = 9",
                 "[CLI 99:99:99] Nulo", "[CLI 99:99:99] Mal", "[CLI 99:99:99] 9 = x"}));
    EXPECT_NE(log.GetLog().find("] 1 = 2\r\n"), std::string::npos);
}

TEST_F(DevLogLineas, PrintParams) {
    log.PrintParams(nullptr);
    EXPECT_FALSE(log.HayLog());
    TParams params;
    params.CreateParam(ftString, "PST_COD_USUA", ptInput).SetAsString("ADMIN");
    params.CreateParam(ftInteger, "PSM_COD_EMPR", ptInput).SetAsInteger(3);
    log.PrintParams(&params);
    const std::string texto = log.GetLog();
    EXPECT_NE(texto.find("] TParams:\r\n"), std::string::npos);
    EXPECT_NE(texto.find("] PST_COD_USUA ADMIN\r\n"), std::string::npos);
    EXPECT_NE(texto.find("] PSM_COD_EMPR 3\r\n"), std::string::npos);
}

}  // namespace
