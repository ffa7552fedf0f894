// The workers against a recording server: each on its own thread and COM
// apartment while the window keeps serving its messages, the error lists the
// server returns with each worker, and what a failing caller's handler
// leaves behind.
#include "cliente_fixture.h"

#include <atomic>
#include <chrono>
#include <set>

#include "framework/UEstProc.h"
#include "ui/ExtCtrls.h"

namespace clientetest {
namespace {

class ClienteHilos : public ClienteTest {
protected:
    void SetUp() override {
        ClienteTest::SetUp();
        UsarServidorFalso();
    }
    std::vector<std::string> Sentencias() {
        std::lock_guard g(Falso().Cerrojo);
        return Falso().Sentencias;
    }
};

TEST_F(ClienteHilos, CadaHiloEnSuApartamentoMientrasLaVentanaSigueAtendiendo) {
    const std::thread::id principal = std::this_thread::get_id();
    // Each worker posts a piece of work to the window and waits for it: it is
    // served only while the run's wait keeps the message loop going. The
    // wait is bounded so that a loop that stops pumping fails the test
    // instead of hanging it.
    Falso().Responder = [principal](const Variant&) {
        auto hecho = std::make_shared<std::atomic<bool>>(false);
        auto enPrincipal = std::make_shared<std::atomic<bool>>(false);
        Application().PostWork([=] {
            enPrincipal->store(std::this_thread::get_id() == principal);
            hecho->store(true);
        });
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!hecho->load() && std::chrono::steady_clock::now() < limite)
            std::this_thread::yield();
        const bool atendido = hecho->load() && enPrincipal->load();
        return TRespuesta{
            0, Variant::ArrayOf({Variant(""), Variant(atendido ? "atendido" : "sin atender"),
                                 Variant("apartamentos=" + IntToStr(ApartmentCount()))})};
    };
    auto q = Registros(40);
    auto c = NuevoCliente();
    std::vector<std::string> respuestas;
    c->OnConsolidate = [&](TComponent*, int32_t ThreadId, Variant& pDataOut, TmqParametros&) {
        respuestas.push_back(IntToStr(ThreadId) + " " + VarToStr(pDataOut[0]) + " " +
                             VarToStr(pDataOut[1]));
    };
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "");
    c->Procesar();

    EXPECT_EQ(respuestas,
              (std::vector<std::string>{"1 atendido apartamentos=1", "2 atendido apartamentos=1"}));
    std::lock_guard g(Falso().Cerrojo);
    EXPECT_EQ(Falso().ApartamentosLogin, (std::vector<int>{1, 1}));
    const std::set<std::thread::id> hilos(Falso().HilosLogin.begin(), Falso().HilosLogin.end());
    EXPECT_EQ(hilos.size(), 2u);
    EXPECT_EQ(hilos.count(principal), 0u);
    // The window's thread never entered an apartment of its own.
    EXPECT_EQ(ApartmentCount(), 0);
}

TEST_F(ClienteHilos, ErroresDelServidorDeCadaHiloEntranEnLaListaDelLogAunSinDepuracion) {
    std::vector<std::string> paquetes;
    for (int h = 1; h <= 2; ++h) {
        TmqDevLog log(nullptr);
        log.AddError("Falla del hilo " + IntToStr(h), "CLAVE" + IntToStr(h), "", "Servidor");
        paquetes.push_back(log.GetXMLErrors());
    }
    Falso().Responder = [paquetes](const Variant& Datos) {
        const int hilo = StrToIntDef(Etiqueta(Datos, "<%__THREADID%>"), 1);
        return TRespuesta{0, Variant::ArrayOf({Variant(""), Variant("ok"),
                                               Variant("<%XMLERRORS%>" + paquetes[hilo - 1])})};
    };
    auto q = Registros(40);
    auto c = std::make_unique<TmqProcesoClient>(nullptr, Base.get());
    ASSERT_FALSE(c->DebugMode());
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "");
    c->Procesar();

    ASSERT_EQ(c->NumeroHilos(), 2);
    EXPECT_EQ(c->InResultado(), 0);
    TClientDataSet lista(nullptr);
    lista.SetXMLData(c->mqLog().GetXMLErrors());
    std::vector<std::string> mensajes;
    for (lista.First(); !lista.Eof(); lista.Next())
        mensajes.push_back(lista.FieldByName("Mensaje")->AsString());
    EXPECT_EQ(mensajes, (std::vector<std::string>{"Falla del hilo 1", "Falla del hilo 2"}));
    // What the server reports is not a failure of the worker: the error
    // report's own list stays empty.
    EXPECT_EQ(c->gDtmLibre()->CdsRptErrores->RecordCount(), 0);
}

TEST_F(ClienteHilos, UnFalloDelLlamadorAntesDeLanzarNoLimpiaYDespuesDeEsperarSi) {
    auto q = Registros(20);

    // Before the launch: the error leaves at once; no worker, no clean-up of
    // the process register.
    {
        auto c = NuevoCliente();
        c->OnBeforeProceso = [](TComponent*) { throw Exception("falla antes"); };
        c->Init().setConsulta(q.get(), "");
        try {
            c->Procesar();
            FAIL() << "se esperaba el error del llamador";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "falla antes");
        }
        EXPECT_TRUE(Falso().PeticionesProcesar().empty());
        for (const std::string& s : Sentencias())
            EXPECT_EQ(s.find("GN_RGPRO"), std::string::npos) << s;
    }

    // After the wait: the clean-up still runs (register removed, status timer
    // stopped), then the caller's error leaves.
    Falso().Reiniciar();
    auto c = NuevoCliente();
    c->OnTerminate = [](TComponent*, bool, bool) {
        gEstTimer->FTimer->SetEnabled(true);
        throw Exception("falla al terminar");
    };
    c->Init().setConsulta(q.get(), "");
    try {
        c->Procesar();
        FAIL() << "se esperaba el error del llamador";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "falla al terminar");
    }
    EXPECT_EQ(Falso().PeticionesProcesar().size(), 1u);
    const std::vector<std::string> sentencias = Sentencias();
    ASSERT_FALSE(sentencias.empty());
    EXPECT_NE(sentencias.back().find("GN_RGPRO"), std::string::npos);
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
    EXPECT_FALSE(c->HayHilosEnEjecucion());
}

}  // namespace
}  // namespace clientetest
