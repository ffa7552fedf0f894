// The flat file's date layouts and value texts as the server writes them.
#include <gtest/gtest.h>

#include <string>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "server/Formatos.h"

using servidor::TComponedorPlano;
using servidor::TFormatoFecha;

namespace {

struct CasoFecha {
    int Anio, Mes, Dia;
    TFormatoFecha Formato;
    const char* Esperado;
};

TEST(ProcesoFormato, DateLayouts) {
    const CasoFecha casos[] = {
        {2019, 7, 23, {3, 4, 1, 1, "/"}, "23/07/2019"},
        {2019, 7, 23, {1, 2, 3, 2, "-"}, "19-JUL-23"},
        {2019, 3, 5, {5, 4, 2, 2, "."}, "3.5.2019"},
        {2019, 3, 5, {3, 4, 1, 1, "/"}, "05/03/2019"},
        {2019, 7, 23, {2, 4, 1, 1, ""}, "20192307"},
        {2019, 7, 23, {4, 2, 4, 1, " "}, "23 19 JULIO"},
        {2019, 7, 23, {6, 4, 3, 2, "/"}, "JUL/2019/23"},
        {2019, 11, 23, {1, 4, 1, 2, "-"}, "2019-11-23"},
        {2019, 11, 23, {1, 4, 2, 1, "-"}, "2019-11-23"},
        {2019, 11, 23, {1, 4, 3, 1, "-"}, "2019-NOV-23"},
        {2019, 11, 23, {1, 4, 4, 1, "-"}, "2019-NOVIEMBRE-23"},
        {2019, 12, 5, {1, 4, 4, 1, "<|>"}, "2019<|>DICIEMBRE<|>05"},
        // A style still 0 leaves its part empty; an order of 0 the whole date.
        {2019, 7, 23, {3, 0, 1, 1, "/"}, "23/07/"},
        {2019, 7, 23, {3, 4, 0, 0, "/"}, "//2019"},
        {2019, 7, 23, {0, 4, 1, 1, "/"}, ""},
        {2019, 7, 23, {7, 4, 1, 1, "/"}, ""},
        {2019, 7, 23, {3, 3, 5, 9, "/"}, "//"},
        // The zero date-time is 30 December 1899.
        {1899, 12, 30, {3, 2, 1, 1, "/"}, "30/12/99"},
    };
    for (const CasoFecha& c : casos) {
        TComponedorPlano comp(220, c.Formato, TFormatSettings::Invariant());
        const TDateTime f = EncodeDate(static_cast<uint16_t>(c.Anio), static_cast<uint16_t>(c.Mes),
                                       static_cast<uint16_t>(c.Dia));
        EXPECT_EQ(comp.TextoFecha(f), c.Esperado)
            << c.Anio << "-" << c.Mes << "-" << c.Dia << " layout " << c.Formato.Format << "/"
            << c.Formato.ForAno << "/" << c.Formato.ForMes << "/" << c.Formato.ForDia;
    }
}

TEST(ProcesoFormato, DateTextFollowsEachEntrysDate) {
    // The composer keeps the last date's texts; a new date must replace them.
    TComponedorPlano comp(220, {3, 4, 4, 1, "/"}, TFormatSettings::Invariant());
    EXPECT_EQ(comp.TextoFecha(EncodeDate(2026, 1, 31)), "31/ENERO/2026");
    EXPECT_EQ(comp.TextoFecha(EncodeDate(2026, 2, 28)), "28/FEBRERO/2026");
    EXPECT_EQ(comp.TextoFecha(EncodeDate(2026, 1, 31)), "31/ENERO/2026");
}

// The fast value text must be the run time's general float text, digit for digit.
TEST(ProcesoFormato, ValueTextIsTheGeneralFloatText) {
    const double valores[] = {250.5,
                              1234.56,
                              0.1,
                              0.3333333333333333,
                              2.0 / 3.0,
                              0.0001,
                              0.00012345678901234567,
                              0.00001,
                              0.000001,
                              0.0000123,
                              1.0,
                              1300000.0,
                              52000.01,
                              99999999999999.99,
                              123456789012345.0,
                              999999999999999.0,
                              1e15,
                              1234567890123456.0,
                              1.5e300,
                              4.9e-324,
                              1.0000000000000002,
                              9.999999999999999e14,
                              0.07,
                              0.5,
                              10.05,
                              0.015,
                              123456789.99,
                              999999999999.99,
                              1e12 + 0.25};
    for (const TFormatSettings& fs :
         {TFormatSettings::Invariant(), TFormatSettings::SpanishColombia()}) {
        for (double v : valores) {
            std::string rapido;
            servidor::AgregarFlotante(rapido, v, fs);
            EXPECT_EQ(rapido, FloatToStr(static_cast<long double>(v), fs)) << v;
        }
        // Amounts in cents over several magnitudes.
        for (int64_t k = 1; k < 4000000000000LL; k = k * 7 + 13) {
            for (double v : {static_cast<double>(k) / 100.0, static_cast<double>(k) / 1000.0}) {
                std::string rapido;
                servidor::AgregarFlotante(rapido, v, fs);
                ASSERT_EQ(rapido, FloatToStr(static_cast<long double>(v), fs)) << k;
            }
        }
    }
}

TEST(ProcesoFormato, LayoutOfCompanyCode) {
    using servidor::TDisenoRegistro;
    EXPECT_EQ(servidor::DisenoEmpresa(22002), TDisenoRegistro::A);
    for (int e : {220, 22026, 22001})
        EXPECT_EQ(servidor::DisenoEmpresa(e), TDisenoRegistro::B) << e;
    for (int e : {0, 22, 2200, 22000, 900, -220})
        EXPECT_EQ(servidor::DisenoEmpresa(e), TDisenoRegistro::Ninguno) << e;
}

}  // namespace
