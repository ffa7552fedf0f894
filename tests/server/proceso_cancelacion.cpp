// A request to cancel belongs to the run it was sent for: the workers of that
// run stop or come back cancelled, a later run of the session starts afresh,
// and nothing is kept for sessions that have no run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "proceso_fixture.h"
#include "server/Cancelacion.h"

using namespace procesotest;

namespace {

const double kFecha = EncodeDate(2019, 7, 23);

class Cancelacion : public BaseProceso {
protected:
    void SetUp() override {
        BaseProceso::SetUp();
        std::vector<TMov> movs;
        for (int i = 0; i < 4; ++i)
            movs.push_back({220, "N", "801", "510", "900", "1001", "D", 10.0 + i});
        Insertar(kFecha, movs);
    }
    // A worker of session Sesion with the records Desde..Hasta.
    TResultado Trabajador(int32_t SesionId, int64_t Desde, int64_t Hasta, int Hilo = 1) {
        TSolicitud s;
        s.Fecha = kFecha;
        s.TotalReg = 4;
        s.SessionId = SesionId;
        s.ThreadId = Hilo;
        s.Rango = {{Desde, Hasta}};
        return Correr(s);
    }
};

TEST_F(Cancelacion, ARequestReachesOnlyTheRunInProgressOfItsSession) {
    struct Caso {
        const char* Nombre;
        std::function<void()> Antes;  // what happens before the worker below starts
        bool Cancelado;               // the worker of session 77, records 3..4
    };
    auto correr = [this](int32_t sesion) { EXPECT_FALSE(Trabajador(sesion, 1, 2).Cancelado); };
    auto cancelar = [this](int32_t sesion) { servidor::SolicitarCancelacion(Db, sesion); };
    auto cerrar = [this](int32_t sesion) { servidor::CerrarProceso(Db, sesion); };
    const Caso casos[] = {
        {"a request before any run", [&] { cancelar(77); }, false},
        {"a request after the run ended (the progress window's button pressed late)",
         [&] {
             correr(77);
             cerrar(77);
             cancelar(77);
         },
         false},
        {"a request between the starts of two workers of one run",
         [&] {
             correr(77);
             cancelar(77);
         },
         true},
        {"a request for another session's run",
         [&] {
             correr(78);
             cancelar(78);
         },
         false},
        {"a request for the run of the same session in another database",
         [&] {
             testsupport::TempHome otroHome;
             sqlite3* otra = nullptr;
             ASSERT_EQ(sqlite3_open((otroHome.Path() + "/otro.db").c_str(), &otra), SQLITE_OK);
             servidor::CrearEsquema(otra);
             servidor::TSesionServidor s = Sesion;
             Variant out;
             std::string error;
             TSolicitud sol;
             sol.Fecha = kFecha;
             servidor::Procesar(otra, s, sol.Construir(), out, error);
             servidor::SolicitarCancelacion(otra, 77);
             servidor::CerrarProceso(otra, 77);
             sqlite3_close(otra);
         },
         false},
        {"a request once the client started the run, before its first worker",
         [&] {
             servidor::IniciarCorrida(Db, 77);
             cancelar(77);
         },
         true},
        {"a request after the first worker's start and the client's start",
         [&] {
             servidor::IniciarCorrida(Db, 77);
             correr(77);
             cancelar(77);
         },
         true},
        {"a cancelled run that its client never closed, then the client starts the next run",
         [&] {
             correr(77);
             cancelar(77);
             servidor::IniciarCorrida(Db, 77);
         },
         false},
        {"a start of the session's run while a worker of it is at work keeps its request",
         [&] {
             servidor::IniciarCorrida(Db, 77);
             cancelar(77);
             servidor::TTrabajoCorrida trabajador(Db, 77);
             servidor::IniciarCorrida(Db, 77);
         },
         true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        caso.Antes();
        const TResultado r = Trabajador(77, 3, 4, 2);
        EXPECT_EQ(r.Codigo, 0) << r.Error;
        if (caso.Cancelado) {
            // Cancelled before its first entry.
            EXPECT_TRUE(r.Cancelado);
            EXPECT_EQ(r.RegProc, "0");
            EXPECT_EQ(r.Texto, "");
        } else {
            EXPECT_FALSE(r.Cancelado);
            EXPECT_EQ(r.RegProc, "2");
            EXPECT_EQ(std::count(r.Texto.begin(), r.Texto.end(), '\n'), 2);
        }
        // The run ends as the client ends it; the next case starts clean.
        cerrar(77);
        cerrar(78);
        EXPECT_FALSE(Trabajador(77, 1, 4).Cancelado);
        cerrar(77);
    }
}

// The first worker is held while it reads its first page of entries (a read:
// the other connections may write meanwhile), the request comes in and the
// second worker starts, each on a connection of its own.
TEST_F(Cancelacion, ARequestWhileTheWorkersStartReachesTheStartedAndTheLaterOnes) {
    constexpr int kTotal = 20000;
    servidor::InsertarMovimientosSinteticos(Db, 220, kFecha, kTotal);
    struct Puerta {
        sqlite3* Db;
        std::atomic<bool> Dentro{false}, Abierta{false};
    } puerta{Db};
    sqlite3_progress_handler(
        Db, 100,
        [](void* p) {
            auto* g = static_cast<Puerta*>(p);
            if (g->Abierta) return 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(g->Db, nullptr); s;
                 s = sqlite3_next_stmt(g->Db, s)) {
                if (!sqlite3_stmt_busy(s) ||
                    std::string(sqlite3_sql(s)).rfind("SELECT TIP_CONT", 0) != 0)
                    continue;
                g->Dentro = true;
                while (!g->Abierta) std::this_thread::yield();
            }
            return 0;
        },
        &puerta);
    TResultado primero;
    std::thread hilo([&] { primero = Trabajador(77, 1, kTotal / 2); });
    while (!puerta.Dentro) std::this_thread::yield();
    sqlite3* control = Abrir();
    servidor::SolicitarCancelacion(control, 77);
    sqlite3* segundaConexion = Abrir();
    servidor::TSesionServidor sesion2 = Sesion;
    TSolicitud s2;
    s2.Fecha = kFecha;
    s2.SessionId = 77;
    s2.ThreadId = 2;
    s2.Rango = {{kTotal / 2 + 1, kTotal}};
    Variant out2;
    std::string error2;
    EXPECT_EQ(servidor::Procesar(segundaConexion, sesion2, s2.Construir(), out2, error2), 0)
        << error2;
    puerta.Abierta = true;
    hilo.join();
    sqlite3_progress_handler(Db, 0, nullptr, nullptr);

    EXPECT_TRUE(Tag(out2, "<%CANCELADO%>"));
    EXPECT_EQ(Tag(out2, "<%REGPROC%>"), "0");
    ASSERT_TRUE(primero.Cancelado);
    EXPECT_LT(std::stoll(primero.RegProc.value_or("-1")), kTotal / 2);

    // The client ends the run; the session's next run starts uncancelled.
    servidor::CerrarProceso(control, 77);
    const TResultado siguiente = Trabajador(77, 1, 10);
    EXPECT_FALSE(siguiente.Cancelado);
    EXPECT_EQ(siguiente.RegProc, "10");
    servidor::CerrarProceso(control, 77);
    sqlite3_close(segundaConexion);
    sqlite3_close(control);
}

TEST_F(Cancelacion, RequestsForManySessionsLeaveNothingBehind) {
    const size_t antes = servidor::CorridasRegistradas();
    // Sessions without a run: nothing is kept for them.
    for (int32_t sesion = 1; sesion <= 20000; ++sesion)
        servidor::SolicitarCancelacion(Db, sesion * 7919);
    EXPECT_EQ(servidor::CorridasRegistradas(), antes);
    // Runs that their clients close go with their flags.
    for (int32_t sesion = 1000; sesion < 1050; ++sesion) {
        EXPECT_FALSE(Trabajador(sesion, 1, 1).Cancelado);
        servidor::SolicitarCancelacion(Db, sesion);
        servidor::CerrarProceso(Db, sesion);
    }
    EXPECT_EQ(servidor::CorridasRegistradas(), antes);
    // Starts that no worker follows (anyone may send them) are kept up to a bound.
    for (int32_t sesion = 1; sesion <= 5000; ++sesion) servidor::IniciarCorrida(Db, -sesion);
    EXPECT_LE(servidor::CorridasRegistradas(), antes + servidor::kMaxCorridasEnEspera);
    for (int32_t sesion = 1; sesion <= 5000; ++sesion) servidor::CerrarProceso(Db, -sesion);
    EXPECT_EQ(servidor::CorridasRegistradas(), antes);
}

}  // namespace
