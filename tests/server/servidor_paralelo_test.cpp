// Several connections at once, as the worker threads and the main window
// make them: the first use of a new database file is shared safely, and each
// connection works on its own server instance and database connection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/DBClient.h"
#include "server/XTolvexDmr.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

using ServidorParaleloTest = ServidorTest;

TEST_F(ServidorParaleloTest, ConnectionsOpeningANewDatabaseTogetherLoadTheDemoDataOnce) {
    constexpr int kHilos = 8;
    std::atomic<int> fallas{0};
    std::vector<std::string> errores(kHilos);
    std::vector<std::thread> hilos;
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&, i] {
            try {
                TDCOMConnection c(nullptr);
                c.SetServerGUID(servidor::ServidorClassID);
                Variant login = DatosLogin("NOMINA", servidor::ClaveDemo());
                Variant out = Variant::CreateArray(0, -1);
                Variant error("");
                if (c.AppServer().Call("ProgramLogin", {&login, &out, &error}).AsInteger() != 0)
                    throw Exception("login: " + error.AsString());

                // Each one deletes its own session's rows and reads providers.
                Variant params = Variant::ArrayOf(
                    {Variant(servidor::SentenciasPermitidas[2]), Variant(int16_t{22002}),
                     Variant(int32_t{1000 + i}), Variant("NOMINA"), Variant("XTOLVEX")});
                Variant msg("");
                Variant nada;
                for (int vuelta = 0; vuelta < 5; ++vuelta) {
                    if (c.AppServer().Call("EjecutarSQL", {&params, &nada, &msg}).AsInteger() == 1)
                        throw Exception("EjecutarSQL: " + msg.AsString());
                    TClientDataSet cds(nullptr);
                    cds.SetRemoteServer(&c);
                    cds.SetProviderName("DtsPTemporal");
                    cds.SetCommandText("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
                    cds.Open();
                    if (cds.RecordCount() != 5)
                        throw Exception("companies: " + std::to_string(cds.RecordCount()));
                }
            } catch (const std::exception& e) {
                errores[static_cast<size_t>(i)] = e.what();
                ++fallas;
            }
        });
    }
    for (auto& h : hilos) h.join();
    for (const auto& e : errores) EXPECT_EQ(e, "");
    EXPECT_EQ(fallas, 0);

    // A database made by one connection alone holds the same demo data.
    const std::string solo = FHome.Path() + "/referencia.db";
    { servidor::TBaseDatos referencia(solo); }
    TBaseDirecta ref(solo);
    for (const char* tabla : {"GN_EMPRE", "BI_EMPLE", "NM_NCMOV", "GN_USUAR", "GN_DIVIP"}) {
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + tabla;
        EXPECT_EQ(Base().Entero(sql), ref.Entero(sql)) << tabla;
    }
}

}  // namespace
}  // namespace pruebas
