// Time, date, number, text and file-name services of the module.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "classes/Classes.h"
#include "gnlibre_comun.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

namespace gnlibre {
namespace {

class Utilidades : public ::testing::Test {
protected:
    testsupport::TempHome Home;
    TDtmGnLibre Dtm{nullptr};
    TFormatSettingsScope Formato{TFormatSettings::Invariant()};
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime T(int h, int m, int s, int ms = 0) { return EncodeTime(h, m, s, ms); }

TEST_F(Utilidades, ElapsedTimeText) {
    struct Caso {
        TDateTime inicio, fin;
        const char* esperado;
    };
    const TDateTime base = D(2026, 5, 1) + T(8, 0, 0);
    const Caso casos[] = {
        {base, base, "0D:0H:0M:0S."},
        {base, base + T(1, 2, 3, 900), "0D:1H:2M:3S."},
        {base, base + T(0, 0, 59, 999), "0D:0H:0M:59S."},
        {base, base + 1 + T(1, 0, 0), "1D:1H:0M:0S."},
        {base, base + 2 + T(1, 30, 0), "2D:1H:30M:0S."},
        {T(0, 1, 30), 0, "0D:0H:-1M:-30S."},
        {base + 3 + T(2, 0, 0), base, "-3D:-2H:0M:0S."},
        {T(10, 0, 0), T(10, 0, 0, 1), "0D:0H:0M:0S."},
    };
    for (const Caso& c : casos) EXPECT_EQ(Dtm.TimeEllapsed(c.inicio, c.fin), c.esperado);
}

// Moments that are no number, or so far apart that the milliseconds leave 64
// bits, get the run time's invalid-operation error instead of a made-up text.
TEST_F(Utilidades, ElapsedTimeOfMomentsOutOfRange) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const struct {
        TDateTime inicio, fin;
    } fuera[] = {{0, nan},   {nan, 0}, {nan, nan}, {0, 1e300},  {0, -1e300},
                 {1e300, 0}, {0, inf}, {-inf, 0},  {-1.1e11, 0}};
    for (const auto& c : fuera) {
        SCOPED_TRACE(FloatToStr(c.inicio) + " - " + FloatToStr(c.fin));
        try {
            Dtm.TimeEllapsed(c.inicio, c.fin);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOp& e) {
            EXPECT_EQ(e.Message(), "Invalid floating point operation");
        }
    }
    // Far apart, but still whole milliseconds in 64 bits.
    EXPECT_EQ(Dtm.TimeEllapsed(0, 1e10), "10000000000D:0H:0M:0S.");
    EXPECT_EQ(Dtm.TimeEllapsed(1e10, -1e10), "-20000000000D:0H:0M:0S.");
}

TEST_F(Utilidades, StopwatchActions) {
    for (char accion : {'X', 'i', 'r', ' '}) {
        try {
            Dtm.Cronometro(1, accion);
            ADD_FAILURE() << accion;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Accion inválida para la función Cronometro");
        }
    }
    // Slots are one table for every module.
    TDtmGnLibre otro(nullptr);
    const TDateTime inicio = Dtm.Cronometro(3, 'I');
    EXPECT_GE(otro.GetTiempoCronometro(3), 0.0);
    EXPECT_LT(otro.GetTiempoCronometro(3), inicio);
    EXPECT_THROW(Dtm.Cronometro(0, 'I'), Exception);
    EXPECT_THROW(Dtm.IniciarCronometro(6), Exception);
}

TEST_F(Utilidades, AddingToATimeOfDay) {
    struct Caso {
        int16_t cantidad;
        char unidad;
        TDateTime tiempo;
        TDateTime esperado;
    };
    const Caso casos[] = {
        {90, 'm', T(10, 45, 0), T(12, 15, 0)},
        {1500, 'L', T(10, 0, 59), T(10, 1, 0, 500)},
        {5, 'x', D(2026, 2, 3) + T(8, 0, 0), T(8, 0, 0)},
        {2, 'H', T(21, 59, 59), T(23, 59, 59)},
        {-30, 'S', T(10, 0, 10), T(9, 59, 40)},
    };
    for (const Caso& c : casos) {
        const TDateTime r = Dtm.SumaATiempo(c.cantidad, c.unidad, c.tiempo);
        EXPECT_NEAR(r, c.esperado, 1e-9) << c.cantidad << c.unidad;
        EXPECT_LT(r, 1.0);
    }
    EXPECT_THROW(Dtm.SumaATiempo(1, 'S', T(23, 59, 59)), EConvertError);
    EXPECT_THROW(Dtm.SumaATiempo(-1, 'H', T(0, 30, 0)), EConvertError);
}

TEST_F(Utilidades, DatesFromOverflowingParts) {
    struct Caso {
        int16_t y, m, d;
        TDateTime esperado;
    };
    const Caso casos[] = {
        {2023, 13, 15, D(2024, 1, 15)},  {2023, 0, 10, D(2022, 12, 10)},
        {2023, -1, 10, D(2022, 11, 10)}, {2023, -13, 5, D(2021, 11, 5)},
        {2023, 25, 1, D(2025, 1, 1)},    {2023, 2, 30, D(2023, 2, 28)},
        {2024, 2, 31, D(2024, 2, 29)},   {2023, 4, 31, D(2023, 4, 30)},
        {2023, 2, 29, D(2023, 2, 28)},   {2023, 7, 31, D(2023, 7, 31)},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Dtm.EncodeDateC(c.y, c.m, c.d), c.esperado) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_THROW(Dtm.EncodeDateC(2023, 5, 0), EConvertError);
    EXPECT_THROW(Dtm.EncodeDateC(2023, 5, 32), EConvertError);
    // Every fourth year is leap here, which the calendar itself refuses for 2100.
    EXPECT_THROW(Dtm.EncodeDateC(2100, 2, 30), EConvertError);
}

TEST_F(Utilidades, AddingToDates) {
    const TDateTime mediaManana = T(10, 30, 0);
    EXPECT_EQ(Dtm.SumaAFecha(1, 'M', D(2023, 1, 31), false), D(2023, 2, 28));
    EXPECT_EQ(Dtm.SumaAFecha(1, 'm', D(2023, 1, 30), true), D(2023, 2, 28));
    EXPECT_EQ(Dtm.SumaAFecha(1, 'y', D(2024, 2, 29), false), D(2025, 2, 28));
    EXPECT_EQ(Dtm.SumaAFecha(-1, 'A', D(2024, 3, 31), false), D(2023, 3, 31));
    EXPECT_NEAR(Dtm.SumaAFecha(2, 'S', D(2026, 1, 1) + mediaManana, false),
                D(2026, 1, 15) + mediaManana, 1e-9);
    EXPECT_NEAR(Dtm.SumaAFecha(-3, 'd', D(2026, 1, 1) + mediaManana, false),
                D(2025, 12, 29) + mediaManana, 1e-9);
    EXPECT_EQ(Dtm.SumaAFecha(1, 'M', D(2026, 1, 1) + mediaManana, false), D(2026, 2, 1));
    // A month's end follows the calendar's leap years: 2100 has no 29 February, 2000 has one.
    struct Suma {
        int16_t cantidad;
        char unidad;
        TDateTime fecha;
        bool ajuste;
        TDateTime esperado;
    };
    const Suma finesDeMes[] = {
        {1, 'M', D(2100, 1, 31), false, D(2100, 2, 28)},
        {1, 'm', D(2100, 1, 29), false, D(2100, 2, 28)},
        {1, 'M', D(2100, 1, 28), true, D(2100, 2, 28)},
        {-1, 'M', D(2100, 3, 31), false, D(2100, 2, 28)},
        {4, 'Y', D(2096, 2, 29), false, D(2100, 2, 28)},
        {100, 'a', D(2000, 2, 29), false, D(2100, 2, 28)},
        {1, 'M', D(2000, 1, 31), false, D(2000, 2, 29)},
        {1, 'M', D(1900, 1, 30) + mediaManana, false, D(1900, 2, 28)},
    };
    for (const Suma& c : finesDeMes) {
        SCOPED_TRACE(std::to_string(c.cantidad) + c.unidad + " " + DateToStr(c.fecha));
        EXPECT_EQ(Dtm.SumaAFecha(c.cantidad, c.unidad, c.fecha, c.ajuste), c.esperado);
        EXPECT_EQ(Dtm.SumaAFechaComerc(c.cantidad, c.unidad, c.fecha, c.ajuste, 'C'), c.esperado);
    }
    for (char unidad : {'W', 'x', '\0'}) {
        try {
            Dtm.SumaAFecha(1, unidad, D(2026, 1, 1), false);
            ADD_FAILURE() << unidad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unidad de Tiempo inválida para la función SumaAFecha");
        }
    }
    EXPECT_THROW(Dtm.SumaAFechaComerc(1, 'W', D(2026, 1, 1), false, 'C'), Exception);

    // The commercial calendar steps over each 31st in the range.
    EXPECT_EQ(Dtm.SumaAFechaComerc(30, 'D', D(2023, 1, 1), false, 'C'), D(2023, 2, 1));
    EXPECT_EQ(Dtm.SumaAFechaComerc(0, 'D', D(2023, 1, 31), false, 'C'), D(2023, 2, 1));
    EXPECT_EQ(Dtm.SumaAFechaComerc(0, 'D', D(2023, 1, 30), true, 'C'), D(2023, 2, 1));
    EXPECT_EQ(Dtm.SumaAFechaComerc(0, 'D', D(2023, 1, 31), false, 'c'), D(2023, 1, 31));
    EXPECT_EQ(Dtm.SumaAFechaComerc(0, 'D', D(2023, 1, 31), false, 'A'), D(2023, 1, 31));
    EXPECT_EQ(Dtm.SumaAFechaComerc(-5, 'D', D(2023, 2, 2), false, 'C'), D(2023, 1, 28));
    EXPECT_EQ(Dtm.SumaAFechaComerc(1, 'M', D(2023, 1, 31), false, 'C'), D(2023, 2, 28));
}

TEST_F(Utilidades, DaysBetweenByCalendar) {
    struct Caso {
        TDateTime inicio, fin;
        int comercial, consolidado, actual;
    };
    const Caso casos[] = {
        {D(2023, 1, 1), D(2023, 12, 31), 360, 360, 365},
        {D(2023, 1, 31), D(2023, 2, 28), 31, 31, 29},
        {D(2023, 2, 15), D(2023, 2, 28), 16, 16, 14},
        {D(2023, 2, 28), D(2023, 3, 31), 33, 33, 32},
        {D(2023, 3, 31), D(2023, 4, 30), 31, 31, 31},
        {D(2023, 2, 28), D(2024, 2, 27), 360, 360, 365},
        {D(2023, 2, 28), D(2024, 2, 28), 360, 362, 366},
        {D(2023, 2, 28), D(2024, 2, 29), 363, 363, 367},
        {D(2024, 2, 29), D(2025, 2, 27), 360, 361, 365},
        {D(2024, 3, 10), D(2024, 3, 5), -4, -4, 6},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(DateToStr(c.inicio) + " - " + DateToStr(c.fin));
        EXPECT_EQ(Dtm.DiasEntre(c.inicio, c.fin, "C"), c.comercial);
        EXPECT_EQ(Dtm.DiasEntreConsol(c.inicio, c.fin, "Comercial"), c.consolidado);
        EXPECT_EQ(Dtm.DiasEntre(c.inicio, c.fin, "Actual"), c.actual);
    }
    for (const char* tipo : {"", "X", "a", "c"}) {
        EXPECT_EQ(Dtm.DiasEntre(D(2023, 1, 1), D(2023, 2, 1), tipo), 0) << tipo;
        EXPECT_EQ(Dtm.DiasEntreConsol(D(2023, 1, 1), D(2023, 2, 1), tipo), 0) << tipo;
    }
    // The consolidation count is signed and cuts part days.
    EXPECT_EQ(Dtm.DiasEntreConsol(D(2024, 3, 10), D(2024, 3, 5), "A"), -4);
    EXPECT_EQ(Dtm.DiasEntreConsol(D(2024, 3, 1), D(2024, 3, 2) + T(12, 0, 0), "A"), 2);
}

// Spans past 32767 days are counted in full (a pensioner's birth date is
// 35000 days back); moments that are no number, or too far apart for any
// calendar, raise the run time's error.
TEST_F(Utilidades, DayCountsPastSixteenBits) {
    struct Caso {
        TDateTime inicio, fin;
        int32_t actual, consolActual, comercial, consolComercial;
    };
    const Caso casos[] = {
        {D(1930, 5, 1), D(2026, 5, 1), 35065, 35065, 34561, 34561},
        {D(2026, 5, 1), D(1930, 5, 1), 35065, -35063, -34559, -34559},
        {D(1900, 1, 1), D(2000, 1, 1), 36525, 36525, 36001, 36001},
        {0, 32766, 32767, 32767, 32296, 32296},
        {0, 32767, 32768, 32768, 32297, 32297},
        {0, 65535, 65536, 65536, 64595, 64595},
        {D(1, 1, 1), D(9999, 12, 31), 3652059, 3652059, 3599640, 3599640},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(DateToStr(c.inicio) + " - " + DateToStr(c.fin));
        EXPECT_EQ(Dtm.DiasEntre(c.inicio, c.fin, "A"), c.actual);
        EXPECT_EQ(Dtm.DiasEntreConsol(c.inicio, c.fin, "A"), c.consolActual);
        EXPECT_EQ(Dtm.DiasEntre(c.inicio, c.fin, "C"), c.comercial);
        EXPECT_EQ(Dtm.DiasEntreConsol(c.inicio, c.fin, "C"), c.consolComercial);
    }
    const double nan = std::nan("");
    const struct {
        TDateTime inicio, fin;
    } fuera[] = {{0, nan}, {nan, 0}, {0, 1e300}, {-1e300, 0}, {0, HUGE_VAL}, {0, 3e9}, {3e9, 0}};
    for (const auto& c : fuera) {
        SCOPED_TRACE(FloatToStr(c.inicio) + " - " + FloatToStr(c.fin));
        EXPECT_THROW(Dtm.DiasEntre(c.inicio, c.fin, "A"), EInvalidOp);
        EXPECT_THROW(Dtm.DiasEntreConsol(c.inicio, c.fin, "A"), EInvalidOp);
    }
}

TEST_F(Utilidades, CommercialMonthEnds) {
    struct Caso {
        uint16_t y, m, d, esperado, inicial;
    };
    const Caso casos[] = {{2024, 2, 28, 28, 28}, {2023, 2, 28, 30, 28}, {2024, 2, 29, 30, 29},
                          {2023, 7, 31, 30, 30}, {2023, 7, 30, 30, 30}, {2023, 2, 27, 27, 27}};
    for (const Caso& c : casos) {
        uint16_t y = c.y, m = c.m, d = c.d;
        Dtm.ValidarLimFecCalCom(y, m, d);
        EXPECT_EQ(d, c.esperado) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        d = c.d;
        Dtm.ValidarLimFecCalComInic(y, m, d);
        EXPECT_EQ(d, c.inicial);
    }
    for (uint16_t y : {2000, 2024, 2100}) EXPECT_TRUE(Dtm.EsBisiesto(y)) << y;
    EXPECT_FALSE(Dtm.EsBisiesto(2023));
}

TEST_F(Utilidades, MonthAndYearBoundsAndParts) {
    const TDateTime f = D(2024, 2, 15) + T(10, 0, 0);
    EXPECT_EQ(Dtm.UltimoDiaDelMes(f), D(2024, 2, 29));
    EXPECT_EQ(Dtm.UltimoDiaDelMes(D(2023, 12, 5)), D(2023, 12, 31));
    EXPECT_EQ(Dtm.UltimoDiaDelMes(D(2023, 1, 31)), D(2023, 1, 31));
    // The month's last day follows the calendar's leap years, not EsBisiesto.
    EXPECT_EQ(Dtm.UltimoDiaDelMes(D(2100, 1, 30)), D(2100, 1, 31));
    EXPECT_EQ(Dtm.UltimoDiaDelMes(D(2100, 2, 10)), D(2100, 2, 28));
    EXPECT_EQ(Dtm.PrimerDiaDelMes(f), D(2024, 2, 1));
    EXPECT_EQ(Dtm.EneroPrimero(f), D(2024, 1, 1));
    EXPECT_EQ(Dtm.DiciembreUltimo(f), D(2024, 12, 31));
    EXPECT_EQ(Dtm.Year(f), 2024);
    EXPECT_EQ(Dtm.Month(f), 2);
    EXPECT_EQ(Dtm.Day(f), 15);
}

TEST_F(Utilidades, MonthNamesAndPatterns) {
    EXPECT_EQ(Dtm.NombreMes(9, 'C'), "SEPTIEMBRE");
    EXPECT_EQ(Dtm.NombreMes(9, 'c'), "SEP");
    EXPECT_EQ(Dtm.NombreMes(1, 'A'), "ENE");
    EXPECT_EQ(Dtm.NombreMes(12, 'C'), "DICIEMBRE");
    EXPECT_EQ(Dtm.NombreMes(13, 'C'), "");
    EXPECT_EQ(Dtm.NombreMes(0, 'A'), "");
    const TDateTime f = D(2026, 7, 4);
    EXPECT_EQ(Dtm.FormatearFecha(f, "DD/MM/YYYY"), "04/07/2026");
    EXPECT_EQ(Dtm.FormatearFecha(f, "DD/MM/YYYY"), Dtm.FormatearFecha(f, "dd/mm/yyyy"));
    EXPECT_EQ(Dtm.FormatearFecha(f, "YYYYMMDD"), "20260704");
}

TEST_F(Utilidades, SettingsFileReaders) {
    const std::string ini = MapDrivePath("C:\\Quillon\\Version\\Textos.ini");
    ForceDirectories(ExtractFilePath(ini));
    try {
        Dtm.FechaServidor(D(2026, 1, 2));
        ADD_FAILURE() << "no failure without a file";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No se ha configurado un formato para fecha de servidor");
    }
    EXPECT_EQ(Dtm.VersionMSSQL(), 65);
    TIniFile f(ini);
    f.WriteString("FormatoFechaServidor", "Formato", "");
    EXPECT_THROW(Dtm.FechaServidor(D(2026, 1, 2)), Exception);
    f.WriteString("FormatoFechaServidor", "Formato", "yyyy-mm-dd");
    EXPECT_EQ(Dtm.FechaServidor(D(2026, 1, 2)), "2026-01-02");
    struct Caso {
        const char* valor;
        int16_t esperado;
    };
    for (const Caso& c : {Caso{"90", 90}, Caso{"x", 65}, Caso{"", 65}, Caso{"120", 120}}) {
        f.WriteString("VERSION", "MSSQL", c.valor);
        EXPECT_EQ(Dtm.VersionMSSQL(), c.esperado) << c.valor;
    }
}

// A settings file saved by an editor as UTF-8 with the byte-order mark: the
// first section is read like any other.
TEST_F(Utilidades, SettingsFileWithByteOrderMark) {
    const std::string ini = MapDrivePath("C:\\Quillon\\Version\\Textos.ini");
    ForceDirectories(ExtractFilePath(ini));
    struct Caso {
        std::string contenido, fecha;
        int16_t version;
    } casos[] = {
        {"\xEF\xBB\xBF[FormatoFechaServidor]\r\nFormato=yyyy-mm-dd\r\n[VERSION]\r\nMSSQL=90\r\n",
         "2026-01-02", 90},
        {"\xEF\xBB\xBF[VERSION]\r\nMSSQL=120\r\n[FormatoFechaServidor]\r\nFormato=dd\"/\"mm\"/"
         "\"yy\r\n",
         "02/01/26", 120},
    };
    for (const Caso& c : casos) {
        std::ofstream(ini, std::ios::binary) << c.contenido;
        EXPECT_EQ(Dtm.FechaServidor(D(2026, 1, 2)), c.fecha);
        EXPECT_EQ(Dtm.VersionMSSQL(), c.version);
    }
}

TEST_F(Utilidades, Rounding) {
    EXPECT_DOUBLE_EQ(double(Dtm.RedondearFloat(1249.99L, 2)), 1200.0);
    EXPECT_DOUBLE_EQ(double(Dtm.RedondearFloat(1250, 2)), 1300.0);
    EXPECT_DOUBLE_EQ(double(Dtm.RedondearFloat(7.5L, 0)), 8.0);
    EXPECT_DOUBLE_EQ(double(Dtm.RedondearFloat(2.345L, -2)), 2.349999947473407);

    struct Caso {
        long double numero;
        int32_t paso;
        double normal, arriba, abajo;
    };
    const Caso casos[] = {{1234, 100, 1200, 1300, 1200},
                          {1250, 100, 1300, 1300, 1200},
                          {1200, 100, 1200, 1200, 1200},
                          {37, 5, 35, 40, 35}};
    for (const Caso& c : casos) {
        EXPECT_DOUBLE_EQ(double(Dtm.RedondearValor(c.numero, c.paso, trNormal)), c.normal);
        EXPECT_DOUBLE_EQ(double(Dtm.RedondearValor(c.numero, c.paso, trPorArriba)), c.arriba);
        EXPECT_DOUBLE_EQ(double(Dtm.RedondearValor(c.numero, c.paso, trPorAbajo)), c.abajo);
    }
    EXPECT_THROW(Dtm.RedondearValor(5, 0, trNormal), Exception);

    struct Venez {
        long double numero;
        double esperado;
    };
    for (const Venez& c :
         {Venez{1.2349L, 1.24}, Venez{1.2344L, 1.23}, Venez{0.0049L, 0.01}, Venez{12.3456L, 12.35},
          Venez{7.999L, 8}, Venez{3.1L, 3.1}, Venez{1.235L, 1.24}, Venez{2, 2}})
        EXPECT_DOUBLE_EQ(double(Dtm.RedondearVenez(c.numero)), c.esperado) << double(c.numero);
    // Past 64 bits, or no number at all: the run time's error, not garbage.
    for (long double x : {std::numeric_limits<long double>::quiet_NaN(), 1e19L, -1e300L})
        EXPECT_THROW(Dtm.RedondearVenez(x), EInvalidOp) << double(x);
}

TEST_F(Utilidades, NumberTexts) {
    struct Caso {
        long double numero;
        const char* separador;
        int16_t decimales;
        const char* esperado;
    };
    const Caso casos[] = {
        {2.05L, ",", 2, "2,05"},  {2, ",", 2, "2,00"},       {2.5L, ",", 0, "2,"},
        {2.7L, ".", 2, "2.70"},   {1.5L, "", 2, "150"},      {2.999L, ",", 2, "3,00"},
        {-2.5L, ",", 2, "-2,50"}, {-0.25L, ".", 2, "-0.25"}, {12.345L, ".", 3, "12.345"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Dtm.FormatearNumero(c.numero, c.separador, c.decimales), c.esperado)
            << double(c.numero);

    EXPECT_EQ(Dtm.FStFormatearFlotante(1234.5L), "1234.5");
    {
        TFormatSettingsScope coma(TFormatSettings::SpanishColombia());
        EXPECT_EQ(Dtm.FStFormatearFlotante(1234.5L), "1234.5");
        EXPECT_DOUBLE_EQ(double(Dtm.FormatearFloat("0.00", 2.345L)), 2.35);
    }
    EXPECT_DOUBLE_EQ(double(Dtm.FormatearFloat("0.0", 7.25L)), 7.3);
    EXPECT_THROW(Dtm.FormatearFloat("#,##0.00", 12345.5L), EConvertError);
    EXPECT_EQ(Dtm.FormatFloatDef("0.00", Variant(3.14159), 0), "3.14");
    EXPECT_EQ(Dtm.FormatFloatDef("0.00", Variant("abc"), 1.5L), "1.50");
    EXPECT_EQ(Dtm.FormatFloatDef("0.00", Variant::Null(), 0), "0.00");
}

TEST_F(Utilidades, FittingTextToALength) {
    struct Caso {
        int16_t largo;
        const char* texto;
        char truncar;
        char32_t relleno;
        char justificar;
        const char* esperado;
    };
    const Caso casos[] = {
        {5, "abc", 'D', U'0', 'D', "00abc"}, {5, "abc", 'D', U'0', 'I', "abc00"},
        {5, "abc", 'D', U'0', 'x', ""},      {2, "abcd", 'D', U' ', 'D', "ab"},
        {2, "abcd", 'I', U' ', 'D', "cd"},   {2, "abcd", 'x', U' ', 'D', ""},
        {3, "abc", 'x', U'*', 'x', "abc"},   {4, "añ", 'D', U'ñ', 'D', "ññañ"},
        {1, "ñandú", 'I', U' ', 'D', "ú"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Dtm.CorregirLongitud(c.largo, c.texto, c.truncar, c.relleno, c.justificar),
                  c.esperado)
            << c.texto << " " << c.largo;
}

TEST_F(Utilidades, SplittingWords) {
    EXPECT_TRUE(Dtm.SepararPalabras("").empty());
    EXPECT_TRUE(Dtm.SepararPalabras("     ").empty());
    EXPECT_EQ(Dtm.SepararPalabras("  uno   dos tres  "), (TArrayPalabras{"uno", "dos", "tres"}));
    EXPECT_EQ(Dtm.SepararPalabras("a\tb c"), (TArrayPalabras{"a\tb", "c"}));
    // A word of control characters alone is no word.
    EXPECT_EQ(Dtm.SepararPalabras("x \t y"), (TArrayPalabras{"x", "y"}));
    // A phrase of any length keeps its words, past 16 bits of characters as before them.
    for (size_t largo : {32767u, 32768u, 70000u})
        EXPECT_EQ(Dtm.SepararPalabras(std::string(largo, 'a')),
                  TArrayPalabras{std::string(largo, 'a')})
            << largo;
    TArrayPalabras muchas;
    std::string frase;
    for (int i = 0; i < 5000; ++i) {
        muchas.push_back("año" + std::to_string(i));
        frase += "  " + muchas.back();
    }
    ASSERT_GT(Length(frase), 32767);
    EXPECT_EQ(Dtm.SepararPalabras(frase), muchas);
}

TEST_F(Utilidades, KindsOfValuesAndRanges) {
    EXPECT_TRUE(Dtm.EsNumero(Variant(int32_t(5))));
    EXPECT_TRUE(Dtm.EsNumero(Variant("12.5")));
    EXPECT_TRUE(Dtm.EsNumero(Variant()));
    EXPECT_FALSE(Dtm.EsNumero(Variant("abc")));
    EXPECT_FALSE(Dtm.EsNumero(Variant("X17")));
    EXPECT_FALSE(Dtm.EsNumero(Variant::Null()));
    EXPECT_TRUE(Dtm.EsFecha(Variant::FromDate(D(2026, 1, 1))));
    EXPECT_TRUE(Dtm.EsFecha(Variant(45000)));
    EXPECT_FALSE(Dtm.EsFecha(Variant("no es fecha")));
    EXPECT_FALSE(Dtm.EsFecha(Variant::Null()));

    auto r = Dtm.IntersecRangNum(Variant(1), Variant(10), Variant(5), Variant(20));
    EXPECT_EQ(r[0].AsInteger(), 5);
    EXPECT_EQ(r[1].AsInteger(), 10);
    r = Dtm.IntersecRangNum(Variant(1), Variant(4), Variant(5), Variant(20));
    EXPECT_TRUE(r[0].IsNull() && r[1].IsNull());
    r = Dtm.IntersecRangNum(Variant(1), Variant(5), Variant(5), Variant(20));
    EXPECT_EQ(r[0].AsInteger(), 5);
    EXPECT_EQ(r[1].AsInteger(), 5);
    EXPECT_THROW(Dtm.IntersecRangNum(Variant("a"), Variant(5), Variant(1), Variant(20)),
                 EVariantError);
}

TEST_F(Utilidades, NumberedFileNames) {
    const std::string carpeta = Home.Path() + "/out/";
    ForceDirectories(carpeta);
    const std::string nombre = carpeta + "report.txt";
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(nombre, false), carpeta + "report_001.txt");
    WriteFileBytes(carpeta + "report_001.txt", "1");
    WriteFileBytes(carpeta + "report_002.txt", "2");
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(nombre, false), carpeta + "report_003.txt");
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(nombre, true), carpeta + "report_001.txt");
    {
        TExclusiveFile abierto;
        ASSERT_TRUE(abierto.Open(carpeta + "report_001.txt", false));
        EXPECT_TRUE(Dtm.ArchivoenUso(carpeta + "report_001.txt"));
        EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(nombre, true), carpeta + "report_002.txt");
    }
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(carpeta + "report", false), carpeta + "report_001");
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(carpeta + "a.txt.txt", false), carpeta + "a.txt_001.txt");
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo("sinCarpetaQueExista.txt", false),
              "sinCarpetaQueExista_001.txt");
    for (int i = 3; i <= 999; ++i) WriteFileBytes(carpeta + Format("report_%.3d.txt", {i}), "");
    EXPECT_EQ(Dtm.GenerarSecuenciaArchivo(nombre, false), carpeta + "report_1000.txt");
}

TEST_F(Utilidades, FilesInUseAndRandomNames) {
    const std::string carpeta = Home.Path() + "/";
    EXPECT_FALSE(Dtm.ArchivoenUso(carpeta + "no-existe.txt"));
    WriteFileBytes(carpeta + "libre.txt", "x");
    EXPECT_FALSE(Dtm.ArchivoenUso(carpeta + "libre.txt"));
    WriteFileBytes(carpeta + "solo-lectura.txt", "x");
    chmod((carpeta + "solo-lectura.txt").c_str(), 0444);
    EXPECT_TRUE(Dtm.ArchivoenUso(carpeta + "solo-lectura.txt"));

    for (int vuelta = 0; vuelta < 20; ++vuelta) {
        std::string r;
        Dtm.GenerarSecuenciaArchivo(carpeta + "err", "log", r);
        ASSERT_EQ(Length(r), Length(carpeta) + 10) << r;
        EXPECT_TRUE(StartsText(carpeta + "err0", r)) << r;
        EXPECT_TRUE(EndsText(".log", r)) << r;
        const std::string digitos = Copy(r, Length(carpeta) + 4, 3);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(digitos[1])) &&
                    std::isdigit(static_cast<unsigned char>(digitos[2])));
    }
    // Every name taken by a file that cannot be written: the search gives up.
    // The mode bits decide, so this holds for root too.
    for (int i = 0; i < 100; ++i) {
        const std::string f = carpeta + Format("ro%.3d.log", {i});
        WriteFileBytes(f, "");
        chmod(f.c_str(), 0444);
    }
    std::string r;
    try {
        Dtm.GenerarSecuenciaArchivo(carpeta + "ro", "log", r);
        ADD_FAILURE() << "gave " << r;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No hay un nombre de archivo disponible para " + carpeta + "ro");
    }
}

// Random names are taken only when the file is free: files held by another
// holder (a lock, which binds root as well) and read-only files (decided by
// the mode bits, which root's access(2) would ignore) are passed over.
TEST_F(Utilidades, RandomNamesSkipFilesInUse) {
    const std::string carpeta = Home.Path() + "/al/";
    ForceDirectories(carpeta);
    auto nombre = [&](int i) { return carpeta + Format("err%.3d.log", {i}); };
    struct Caso {
        const char* descripcion;
        std::vector<int> libres;  // every other name is taken
        int solo_lectura_desde;   // names from here on are read-only instead of held
    };
    const Caso casos[] = {
        {"uno libre entre retenidos", {37}, 100},
        {"uno libre entre retenidos y de solo lectura", {81}, 50},
        {"dos libres", {0, 99}, 60},
        {"ninguno libre", {}, 30},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descripcion);
        std::vector<std::unique_ptr<TExclusiveFile>> retenidos;
        for (int i = 0; i < 100; ++i) {
            WriteFileBytes(nombre(i), "x");
            chmod(nombre(i).c_str(), 0644);
            if (std::find(c.libres.begin(), c.libres.end(), i) != c.libres.end()) continue;
            if (i >= c.solo_lectura_desde) {
                chmod(nombre(i).c_str(), 0444);
                continue;
            }
            retenidos.push_back(std::make_unique<TExclusiveFile>());
            ASSERT_TRUE(retenidos.back()->Open(nombre(i), false)) << nombre(i);
        }
        for (int vuelta = 0; vuelta < 5; ++vuelta) {
            std::string r;
            if (c.libres.empty()) {
                EXPECT_THROW(Dtm.GenerarSecuenciaArchivo(carpeta + "err", "log", r), Exception);
                continue;
            }
            Dtm.GenerarSecuenciaArchivo(carpeta + "err", "log", r);
            bool libre = false;
            for (int i : c.libres) libre = libre || r == nombre(i);
            EXPECT_TRUE(libre) << r;
        }
    }
}

TEST_F(Utilidades, GridColumnOfAField) {
    TDBGrid grilla(nullptr);
    for (const char* campo : {"COD_EMPL", "NOM_EMPL", "nom_empl"})
        grilla.Columns().Add()->SetFieldName(campo);
    EXPECT_EQ(Dtm.NumeroColumna(&grilla, "COD_EMPL"), 0);
    EXPECT_EQ(Dtm.NumeroColumna(&grilla, "nom_empl"), 2);
    EXPECT_THROW(Dtm.NumeroColumna(&grilla, "NO_HAY"), EListError);
}

TEST_F(Utilidades, DatasetOfAFormInstance) {
    // A form without an underscore in its name is the first instance: the dataset itself.
    TComponent forma(nullptr);
    forma.SetName("FrmNomina");
    auto* qry = new TClientDataSet(&forma);
    qry->SetName("QryDatos");
    EXPECT_EQ(Dtm.BuscarDataset(qry), qry);

    // A further instance finds the dataset of the application's component of its name.
    auto* instancia = new TComponent(&Application());
    instancia->SetName("FrmNomina_2");
    auto* suyo = new TClientDataSet(instancia);
    suyo->SetName("QryDatos");
    auto* otro = new TComponent(instancia);
    otro->SetName("QryOtro");
    TComponent copia(nullptr);
    copia.SetName("FrmNomina_2");
    auto* local = new TClientDataSet(&copia);
    local->SetName("QryDatos");
    auto* localOtro = new TClientDataSet(&copia);
    localOtro->SetName("QryOtro");
    auto* sinPar = new TClientDataSet(&copia);
    sinPar->SetName("QrySinPar");
    EXPECT_EQ(Dtm.BuscarDataset(local), suyo);
    EXPECT_EQ(Dtm.BuscarDataset(sinPar), nullptr);
    EXPECT_THROW(Dtm.BuscarDataset(localOtro), Exception);
    delete instancia;
    // Without such a component in the application: the dataset itself.
    EXPECT_EQ(Dtm.BuscarDataset(local), local);
}

// ---------------------------------------------------------------------------

class ReConsulta : public GnLibreTest {
protected:
    void SetUp() override {
        GnLibreTest::SetUp();
        Ruta = Home.Path() + "/consulta.db";
        TSqlite(Ruta).Ejecutar(
            "CREATE TABLE T (A INTEGER, B VARCHAR(10), N INTEGER);"
            "INSERT INTO T VALUES (5, 'A', 1), (5, 'A', 2), (7, 'A', 3), (5, 'B', 4);");
        Cnx = std::make_unique<TADConnection>(nullptr);
        Cnx->SetDriverName("SQLite");
        Cnx->Params().SetValues("Database", Ruta);
        Qry = std::make_unique<TADQuery>(nullptr);
        Qry->SetName("QryPrueba");
        Qry->SetConnection(Cnx.get());
        Qry->SQL().Add("SELECT N FROM T WHERE A = :PA AND B = :PB ORDER BY N");
        Qry->AfterOpen = [this](TDataSet*) { ++Aperturas; };
    }
    void TearDown() override {
        Qry.reset();
        Cnx.reset();
        GnLibreTest::TearDown();
    }
    std::string Ruta;
    std::unique_ptr<TADConnection> Cnx;
    std::unique_ptr<TADQuery> Qry;
    int Aperturas = 0;
};

TEST_F(ReConsulta, ReopensOnlyWhenValuesChangeOrForced) {
    Dtm->ReConsultar(Qry.get(), {Variant(5), Variant("A")});
    EXPECT_EQ(Aperturas, 1);
    EXPECT_EQ(Qry->RecordCount(), 2);
    Qry->Next();
    Dtm->ReConsultar(Qry.get(), {Variant(5), Variant("A")});
    EXPECT_EQ(Aperturas, 1);
    EXPECT_EQ(Qry->FieldByName("N")->AsInteger(), 1);  // back on the first record
    Dtm->ReConsultar(Qry.get(), {Variant(5), Variant("A")}, true);
    EXPECT_EQ(Aperturas, 2);
    // A Null value keeps its parameter and still reopens.
    Dtm->ReConsultar(Qry.get(), {Variant::Null(), Variant("B")});
    EXPECT_EQ(Aperturas, 3);
    EXPECT_EQ(Qry->Params()[0].AsInteger(), 5);
    EXPECT_EQ(Qry->FieldByName("N")->AsInteger(), 4);
    Dtm->ReConsultar(Qry.get(), {});
    EXPECT_EQ(Aperturas, 4);
    // An empty result opens without complaint.
    Dtm->ReConsultar(Qry.get(), {Variant(99)});
    EXPECT_TRUE(Qry->Active());
    EXPECT_TRUE(Qry->IsEmpty());
    // More values than parameters: the parameter list's index error.
    EXPECT_THROW(Dtm->ReConsultar(Qry.get(), {Variant(1), Variant("A"), Variant(3)}), EListError);
}

TEST_F(ReConsulta, UnassignedInputParameterIsNamed) {
    try {
        Dtm->ReConsultar(Qry.get(), {Variant(5)});
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No se ha asignado el parámetro 2 de la consulta QryPrueba");
    }
    EXPECT_FALSE(Qry->Active());
    EXPECT_EQ(Aperturas, 0);
}

TEST_F(ReConsulta, ValuesTakeTheParametersType) {
    Qry->Params()[0].SetDataType(ftSmallint);
    Qry->Params()[1].SetDataType(ftString);
    Dtm->ReConsultar(Qry.get(), {Variant(70005), Variant(12)});
    EXPECT_EQ(Qry->Params()[0].Value().VType(), varSmallint);
    EXPECT_EQ(Qry->Params()[0].AsInteger(), 4469);
    EXPECT_EQ(Qry->Params()[1].AsString(), "12");
    EXPECT_THROW(Dtm->ReConsultar(Qry.get(), {Variant("x"), Variant("A")}), EVariantError);
    EXPECT_FALSE(Qry->Active());
}

TEST_F(ReConsulta, OrderReplacedAndCheckedBeforeReopening) {
    Dtm->VerOrden(Qry.get(), "N DESC");
    EXPECT_EQ(Qry->SQL().Text(),
              "SELECT N FROM T WHERE A = :PA AND B = :PB \r\n ORDER BY N DESC\r\n");
    Qry->Close();
    Qry->Params()[0].SetAsInteger(5);
    Qry->Params()[1].SetAsString("A");
    Dtm->VerOrden(Qry.get(), "T.N desc, A");
    EXPECT_EQ(Qry->FieldByName("N")->AsInteger(), 2);
    for (const char* malo : {"N; DROP TABLE T", "N DESC, (SELECT 1)", "N,"}) {
        SCOPED_TRACE(malo);
        EXPECT_THROW(Dtm->VerOrden(Qry.get(), malo), Exception);
        EXPECT_FALSE(Qry->Active());
    }
    Dtm->VerOrden(Qry.get(), "   ");
    EXPECT_TRUE(Qry->Active());
    EXPECT_EQ(Pos("ORDER BY", UpperCase(Qry->SQL().Text())), 0);
    EXPECT_EQ(TSqlite(Ruta).Entero("SELECT COUNT(*) FROM T"), 4);
}

TEST_F(ReConsulta, OrderNamesOfTheSuitesTablesAndNothingElse) {
    TSqlite(Ruta).Ejecutar(
        "CREATE TABLE GN_AÑOS (AÑO INTEGER, _N INTEGER, N2 INTEGER, \"2N\" INTEGER);"
        "INSERT INTO GN_AÑOS VALUES (2024, 2, 9, 1), (2025, 1, 8, 2);");
    TADQuery q(nullptr);
    q.SetName("QryAnos");
    q.SetConnection(Cnx.get());
    struct Caso {
        const char* orden;
        bool valido;
        int primero;  // AÑO of the first row when valid
    };
    const Caso casos[] = {
        {"AÑO DESC", true, 2025},
        {"GN_AÑOS.AÑO asc", true, 2024},
        {"_N", true, 2025},
        {"N2, AÑO", true, 2025},
        {"1 DESC", true, 2025},  // a position
        {"\"2N\"", false, 0},    // quotes are no part of a name
        {"2N", true, 0},         // starts with a digit: the database decides
        {"GN_AÑOS.AÑO.X", false, 0},
        {".AÑO", false, 0},
        {"AÑO.", false, 0},
        {"AÑO DESC ASC", false, 0},
        {"AÑO-1", false, 0},
        {"AÑO, ", false, 0},
        {", AÑO", false, 0},
        {"AÑO /* x */", false, 0},
        {"AÑO×2", false, 0},  // a sign, not a letter
        {"\xC3", false, 0},   // a cut character
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.orden);
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("SELECT AÑO FROM GN_AÑOS");
        if (!c.valido) {
            try {
                Dtm->VerOrden(&q, c.orden);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_TRUE(StartsText("El orden \"", e.Message())) << e.Message();
            }
            EXPECT_FALSE(q.Active());
            continue;
        }
        try {
            Dtm->VerOrden(&q, c.orden);
        } catch (const EDatabaseError&) {
            // Accepted, and left to the database.
        }
        EXPECT_TRUE(EndsText(std::string(" ORDER BY ") + c.orden + "\r\n", q.SQL().Text()))
            << q.SQL().Text();
        if (c.primero) {
            EXPECT_EQ(q.FieldByName("AÑO")->AsInteger(), c.primero);
        }
    }
}

TEST_F(ReConsulta, WherePartOfACommandText) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    const Caso casos[] = {
        {"SELECT * FROM T", ""},
        {"SELECT * FROM T WHERE A = 1", "WHERE A = 1"},
        {"select * from t where a = 1 order by b", "where a = 1 "},
        {"SELECT A FROM T WHERE A > 1 GROUP BY A ORDER BY A", "WHERE A > 1 GROUP BY A "},
        {"SELECT A FROM T WHERE A > 1 GROUP BY A", "WHERE A > 1 "},
        {"SELECT A FROM T ORDER BY A WHERE", ""},
    };
    YClientDataSet ds(nullptr);
    for (const Caso& c : casos) {
        ds.SetCommandText(c.texto);
        EXPECT_EQ(Dtm->SentenciaWhere(&ds), c.esperado) << c.texto;
    }
}

}  // namespace
}  // namespace gnlibre
