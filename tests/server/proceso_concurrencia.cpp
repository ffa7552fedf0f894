// Twenty workers at once, each on its own connection with its own login and
// range of the voucher, as the framework launches them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "proceso_fixture.h"
#include "remote/DCOMConnection.h"
#include "server/BaseDatos.h"
#include "server/Registro.h"

using namespace procesotest;

namespace {

struct TRespuesta {
    int Codigo = -1;
    std::string Error;
    std::string Texto;
    std::string RegProc;
    std::string Falla;
};

// Connects, logs in as a worker does and runs "Procesar" through Generic.
TRespuesta Trabajador(const TSolicitud& Sol) {
    TRespuesta r;
    try {
        TDCOMConnection cnx(nullptr);
        cnx.SetServerName(servidor::ServidorProgID);
        cnx.Open();
        Variant login =
            Variant::ArrayOf({Variant("QUILLON"), Variant("NOMINA"), Variant(servidor::ClaveDemo()),
                              Variant("U"), Variant(int32_t{220}), Variant("XTolvex"),
                              Variant("127.0.0.1"), Variant("DCOM"), Variant("N")});
        Variant salidaLogin = Variant::CreateArray(0, -1);
        Variant errorLogin = Variant("");
        const int codLogin =
            cnx.AppServer().Invoke("ProgramLogin", {&login, &salidaLogin, &errorLogin}).AsInteger();
        if (codLogin != 0) {
            r.Falla = "login: " + VarToStr(errorLogin);
            return r;
        }
        const Variant datos = Sol.Construir();
        Variant in = Variant::CreateArray(0, datos.ArrayCount());
        in[0] = Variant("Procesar");
        for (int i = 0; i < datos.ArrayCount(); ++i) in[i + 1] = datos[i];
        Variant out = Variant::CreateArray(0, -1);
        r.Codigo = cnx.AppServer().Invoke("Generic", {&in, &out}).AsInteger();
        r.Error = VarToStr(out[0]);
        r.Texto = VarToStr(out[1]);
        r.RegProc = Tag(out, "<%REGPROC%>").value_or("");
        cnx.Close();
    } catch (const std::exception& e) {
        r.Falla = e.what();
    }
    return r;
}

TEST(ProcesoConcurrencia, TwentyWorkersJoinIntoOneConnectionsText) {
    testsupport::TempHome home;
    const std::string ruta = home.Path() + "/concurrencia.db";
    setenv("QUILLON_SERVER_DB", ruta.c_str(), 1);
    servidor::RegistrarServidor();

    constexpr int kHilos = 20;
    constexpr int kPorHilo = 150;
    constexpr int kTotal = kHilos * kPorHilo - 37;  // the last range is shorter
    const double fecha = EncodeDate(2026, 6, 30);
    {
        servidor::TBaseDatos bd(ruta);
        servidor::InsertarMovimientosSinteticos(bd.Handle(), 220, fecha, kTotal);
    }

    TSolicitud sol;
    sol.Fecha = fecha;
    sol.TotalReg = kTotal;
    sol.SessionId = 4242;
    const TRespuesta una = Trabajador(sol);
    ASSERT_EQ(una.Falla, "");
    ASSERT_EQ(una.Codigo, 0) << una.Error;
    ASSERT_EQ(una.RegProc, std::to_string(kTotal));

    std::vector<TRespuesta> respuestas(kHilos);
    std::vector<std::thread> hilos;
    for (int i = 1; i <= kHilos; ++i) {
        TSolicitud s = sol;
        s.SessionId = 4243;
        s.ThreadId = i;
        s.Rango = {{(i - 1) * kPorHilo + 1, i == kHilos ? kTotal : i * kPorHilo}};
        hilos.emplace_back(
            [&respuestas, i, s] { respuestas[static_cast<size_t>(i - 1)] = Trabajador(s); });
    }
    for (std::thread& h : hilos) h.join();

    std::string juntos;
    int64_t suma = 0;
    for (int i = 0; i < kHilos; ++i) {
        const TRespuesta& r = respuestas[static_cast<size_t>(i)];
        EXPECT_EQ(r.Falla, "") << "hilo " << i + 1;
        EXPECT_EQ(r.Codigo, 0) << "hilo " << i + 1 << ": " << r.Error;
        juntos += r.Texto;
        suma += std::stoll(r.RegProc.empty() ? "0" : r.RegProc);
    }
    EXPECT_EQ(suma, kTotal);
    EXPECT_TRUE(juntos == una.Texto) << "the workers' texts differ from one connection's text";

    // The workers of a session share its progress row.
    {
        servidor::TBaseDatos bd(ruta);
        servidor::TSentencia p(bd.Handle(),
                               "SELECT NRO_REGI, NUM_RGPR FROM GN_RGPRO WHERE RMT_IPRO = 4243");
        ASSERT_TRUE(p.Paso());
        EXPECT_EQ(p.Entero(0), kTotal);
        EXPECT_EQ(p.Entero(1), kTotal);
    }
    servidor::RetirarServidor();
    unsetenv("QUILLON_SERVER_DB");
}

// A voucher whose keys are not its record numbers: chunks of an earlier and a
// later date, of another company, lie between its chunks, and some of its
// entries were deleted. The
// workers' ranges, taken at once in threads, give exactly the lines of one
// connection's text that carry their record numbers: the first and last
// record, one-record ranges, a range that ends at the last record and ranges
// that start or reach past it.
TEST(ProcesoConcurrencia, RangesOverAnInterleavedVoucherAreSlicesOfTheWholeText) {
    testsupport::TempHome home;
    const std::string ruta = home.Path() + "/rangos.db";
    setenv("QUILLON_SERVER_DB", ruta.c_str(), 1);
    servidor::RegistrarServidor();

    const double fecha = EncodeDate(2026, 7, 31);
    const double otraFecha = EncodeDate(2026, 8, 31);
    const double fechaAnterior = EncodeDate(2026, 6, 30);
    int64_t total = 0;
    {
        servidor::TBaseDatos bd(ruta);
        for (int bloque = 0; bloque < 6; ++bloque) {
            servidor::InsertarMovimientosSinteticos(bd.Handle(), 220, fecha, 700 + bloque * 13);
            servidor::InsertarMovimientosSinteticos(bd.Handle(), 22001,
                                                    bloque % 2 ? otraFecha : fechaAnterior, 150);
        }
        servidor::TSentencia borrar(
            bd.Handle(), "DELETE FROM NM_NCMOV WHERE FEC_PROC = ?1 AND RMT_NCMO % 97 = 5");
        borrar.Bind(1, fecha);
        borrar.Ejecutar();
        servidor::TSentencia cuenta(bd.Handle(),
                                    "SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_PROC = ?1");
        cuenta.Bind(1, fecha);
        ASSERT_TRUE(cuenta.Paso());
        total = cuenta.Entero(0);
    }
    ASSERT_GT(total, 4000);

    TSolicitud sol;
    sol.Fecha = fecha;
    sol.TotalReg = static_cast<int32_t>(total);
    sol.SessionId = 5100;
    const TRespuesta una = Trabajador(sol);
    ASSERT_EQ(una.Falla, "");
    ASSERT_EQ(una.Codigo, 0) << una.Error;
    std::vector<std::string> lineas;
    for (size_t pos = 0; pos < una.Texto.size();) {
        const size_t fin = una.Texto.find("\r\n", pos);
        ASSERT_NE(fin, std::string::npos);
        lineas.push_back(una.Texto.substr(pos, fin + 2 - pos));
        pos = fin + 2;
    }
    ASSERT_EQ(static_cast<int64_t>(lineas.size()), total);

    struct TCaso {
        const char* Que;
        std::vector<std::pair<int64_t, int64_t>> Rangos;
    };
    const std::vector<TCaso> casos = {
        {"eight ranges of 1,000 and more",
         {{1, 1000},
          {1001, 2000},
          {2001, 2500},
          {2501, 3500},
          {3501, 3502},
          {3503, 3900},
          {3901, total - 1},
          {total, total}}},
        {"the first record alone and the rest", {{1, 1}, {2, total}}},
        {"a range past the end and ranges wholly past it",
         {{1, total / 2},
          {total / 2 + 1, total + 500},
          {total + 1, total + 9},
          {total + 5, total + 5},
          {total + 400, total + 4000}}},
        {"an empty range beside the whole voucher", {{0, 0}, {1, total}}},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Que);
        std::vector<TRespuesta> respuestas(caso.Rangos.size());
        std::vector<std::thread> hilos;
        for (size_t i = 0; i < caso.Rangos.size(); ++i) {
            TSolicitud s = sol;
            s.SessionId = 5101;
            s.ThreadId = static_cast<int>(i + 1);
            s.Rango = caso.Rangos[i];
            hilos.emplace_back([&respuestas, i, s] { respuestas[i] = Trabajador(s); });
        }
        for (std::thread& h : hilos) h.join();
        std::string juntos;
        for (size_t i = 0; i < caso.Rangos.size(); ++i) {
            const TRespuesta& r = respuestas[i];
            const auto [desde, hasta] = caso.Rangos[i];
            ASSERT_EQ(r.Falla, "") << "range " << desde << " to " << hasta;
            ASSERT_EQ(r.Codigo, 0) << r.Error;
            std::string esperado;
            for (int64_t n = std::max<int64_t>(desde, 1); n <= std::min(hasta, total); ++n)
                esperado += lineas[static_cast<size_t>(n - 1)];
            EXPECT_TRUE(r.Texto == esperado) << "range " << desde << " to " << hasta;
            juntos += r.Texto;
        }
        EXPECT_TRUE(juntos == una.Texto);
    }
    servidor::RetirarServidor();
    unsetenv("QUILLON_SERVER_DB");
}

}  // namespace
