// The process-status display against the stand-in server's progress row, on
// the manual message clock: the refresh, its two sleeps and the timer.
#include <sqlite3.h>

#include "cliente_fixture.h"
#include "framework/UEstProc.h"
#include "framework/ufrmTmqProgreso.h"
#include "server/BaseDatos.h"
#include "ui/ExtCtrls.h"
#include "ui/Gauges.h"
#include "ui/StdCtrls.h"

namespace clientetest {
namespace {

class EstadoProceso : public ClienteTest {
protected:
    void SetUp() override {
        ClienteTest::SetUp();
        FModuloAnterior = DtmGnLibre;
        FModulo = std::make_unique<TDtmGnLibre>(nullptr);
        DtmGnLibre = FModulo.get();
        Base->Open();
        ASSERT_EQ(sqlite3_open(servidor::RutaBaseDatos().c_str(), &FDb), SQLITE_OK);
        sqlite3_busy_timeout(FDb, 30000);
    }
    void TearDown() override {
        // The display outlives the test; it must not keep its controls.
        DetenerEstadoProceso();
        if (gEstTimer) {
            gEstTimer->FBarra = nullptr;
            gEstTimer->FLblInfo = gEstTimer->FLblTiempo = gEstTimer->FLblItemActual = nullptr;
            gEstTimer->FLblDesProc = nullptr;
        }
        Application().OnException = nullptr;
        sqlite3_close(FDb);
        DtmGnLibre = FModuloAnterior;
        FModulo.reset();
        ClienteTest::TearDown();
    }

    void Fila(double CodEmpl, const std::string& Nombre, int NumRgpr, int NroRegi,
              const std::string& Des) {
        const std::string sql =
            "INSERT OR REPLACE INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, COD_EMPL, "
            "NOM_EMPL,"
            " NUM_RGPR, NRO_REGI, DES_RGPR) VALUES (220, 4711, 'ADMIN', 'XTolvex', " +
            std::to_string(CodEmpl) + ", '" + Nombre + "', " + std::to_string(NumRgpr) + ", " +
            std::to_string(NroRegi) + ", '" + Des + "')";
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
    }

    void Iniciar(int Cantidad, bool Local = false, bool ConSub = true) {
        IniciarEstadoProceso(&Barra, Cantidad, &Info, &Tiempo, &Item, ConSub ? &Sub : nullptr,
                             Local);
    }
    // What the process client's refresh passes: the display's own controls.
    void Actualizar(TDateTime Inicio = 0) {
        ActualizarEstadoProceso(Base.get(), 220, 4711, gEstTimer->FBarra, gEstTimer->FLblInfo,
                                gEstTimer->FLblTiempo, gEstTimer->FLblItemActual, Inicio, nullptr);
    }
    TDateTime AhoraServidor() {
        return VarToDateTime(Base->AppServer().Call("BuscarFechaServidor", {}));
    }

    TGauge Barra{nullptr};
    TLabel Info{nullptr}, Tiempo{nullptr}, Item{nullptr}, Sub{nullptr};
    sqlite3* FDb = nullptr;

private:
    std::unique_ptr<TDtmGnLibre> FModulo;
    TDtmGnLibre* FModuloAnterior = nullptr;
};

TEST_F(EstadoProceso, InicioPreparaSinEncenderElTemporizador) {
    Sub.SetCaption("antes");
    Iniciar(100);
    ASSERT_NE(gEstTimer, nullptr);
    EXPECT_EQ(Info.Caption(), "");
    EXPECT_EQ(Tiempo.Caption(), "0D:0H:0M:0S");
    EXPECT_EQ(Item.Caption(), "0 de 100");
    EXPECT_EQ(Sub.Caption(), "Procesando...");
    EXPECT_EQ(Barra.MaxValue(), 100);
    EXPECT_EQ(Barra.Progress(), 0);
    EXPECT_EQ(Barra.ForeColor(), RGB(0, 255, 0));
    EXPECT_DOUBLE_EQ(gEstTimer->FPasosDeColor, 5.1);
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
    EXPECT_EQ(gEstTimer->FTimer->Interval(), 19980u);

    // Without a sub-process label the earlier one stays.
    TLabel otra(nullptr);
    gEstTimer->FLblDesProc = &otra;
    Iniciar(1, false, false);
    EXPECT_EQ(gEstTimer->FLblDesProc, &otra);
    EXPECT_DOUBLE_EQ(gEstTimer->FPasosDeColor, 510.0);
    gEstTimer->FLblDesProc = nullptr;
}

TEST_F(EstadoProceso, RefrescoMuestraLaFilaDuermeDosVecesYEnciendeElTemporizador) {
    Iniciar(100);
    Fila(1234, "  Ana Ruiz ", 100, 30, "Fase 1");
    const int64_t antes = MessageClockNow();
    Actualizar(AhoraServidor() - (1.0 + 2.0 / 24));
    EXPECT_EQ(MessageClockNow() - antes, 2 * 666);

    EXPECT_EQ(Info.Caption(), "1234 Ana Ruiz");
    EXPECT_EQ(Tiempo.Caption().rfind("1D:2H:0M:", 0), 0u) << Tiempo.Caption();
    EXPECT_EQ(Item.Caption(), "30 de 100");
    EXPECT_EQ(Sub.Caption(), "Fase 1");
    EXPECT_EQ(Barra.Progress(), 30);
    EXPECT_EQ(Barra.ForeColor(), RGB(5, 255, 0));
    EXPECT_TRUE(gEstTimer->FTimer->Enabled());

    // The timer refreshes every 19,980 ms of the message clock, not before.
    Fila(1240, "Luis", 100, 80, "");
    Reloj->Advance(19979);
    Application().ProcessMessages();
    EXPECT_EQ(Item.Caption(), "30 de 100");
    Reloj->Advance(1);
    Application().ProcessMessages();
    EXPECT_EQ(Item.Caption(), "80 de 100");
    EXPECT_EQ(Info.Caption(), "1240 Luis");
    // Above half the green goes down; a blank sub-process keeps the label.
    EXPECT_EQ(Barra.ForeColor(), RGB(5, 249, 0));
    EXPECT_EQ(Sub.Caption(), "Fase 1");

    DetenerEstadoProceso();
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
    Fila(1250, "Eva", 100, 90, "");
    Reloj->Advance(19980 * 2);
    Application().ProcessMessages();
    EXPECT_EQ(Item.Caption(), "80 de 100");
}

TEST_F(EstadoProceso, FilaAusenteNoCambiaNadaPeroDuerme) {
    Iniciar(100);
    const int64_t antes = MessageClockNow();
    Actualizar();
    EXPECT_EQ(MessageClockNow() - antes, 1332);
    EXPECT_EQ(Info.Caption(), "");
    EXPECT_EQ(Item.Caption(), "0 de 100");
    EXPECT_EQ(Barra.ForeColor(), RGB(0, 255, 0));
    EXPECT_TRUE(gEstTimer->FTimer->Enabled());
}

TEST_F(EstadoProceso, ColorYTotalSegunLaFila) {
    struct TCaso {
        int Cantidad, NumRgpr, NroRegi;
        int Maximo;
        TColor Color;
    };
    const std::vector<TCaso> casos = {
        {1, 1, 0, 1, RGB(255, 255, 0)},       // one record: yellow at once
        {100, 100, 50, 100, RGB(5, 255, 0)},  // exactly half still adds red
        {100, 100, 51, 100, RGB(0, 249, 0)},  // above half takes green
        {100, 150, 30, 150, RGB(5, 255, 0)},  // a larger total replaces the maximum
        {100, 0, 30, 100, RGB(5, 255, 0)},    // a total of 0 is ignored
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(IntToStr(caso.Cantidad) + "/" + IntToStr(caso.NumRgpr) + "/" +
                     IntToStr(caso.NroRegi));
        Iniciar(caso.Cantidad);
        Fila(7, "X", caso.NumRgpr, caso.NroRegi, "");
        Actualizar();
        EXPECT_EQ(Barra.MaxValue(), caso.Maximo);
        EXPECT_EQ(Barra.ForeColor(), caso.Color);
        EXPECT_EQ(Item.Caption(), IntToStr(caso.NroRegi) + " de " + IntToStr(caso.Maximo));
    }
}

TEST_F(EstadoProceso, ModoLocalNoCambiaLosTextosNiEnciendeElTemporizador) {
    Iniciar(10, true);
    Fila(7, "X", 10, 5, "");
    const int64_t antes = MessageClockNow();
    Actualizar();
    EXPECT_EQ(MessageClockNow(), antes);
    EXPECT_EQ(Item.Caption(), "0 de 10");
    EXPECT_EQ(Info.Caption(), "");
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
}

TEST_F(EstadoProceso, FalloDesdeElTemporizadorLlegaALaAplicacionYSigue) {
    Iniciar(100);
    Actualizar();
    std::vector<std::string> mensajes;
    Application().OnException = [&](TComponent*, const Exception& E) {
        mensajes.push_back(E.Message());
    };
    Base->Close();
    Base->SetServerName("Prueba.NoRegistrado");
    Reloj->Advance(19980);
    Application().ProcessMessages();
    EXPECT_EQ(mensajes.size(), 1u);
    EXPECT_TRUE(gEstTimer->FTimer->Enabled());

    // From a direct request the failure reaches the caller and the timer stays off.
    EXPECT_ANY_THROW(Actualizar());
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
}

TEST_F(EstadoProceso, ElBotonActualizarDeUnaCorridaEnciendeElTemporizadorHastaElFinal) {
    auto q = Comprobante(FechaDemo());
    auto c = NuevoCliente();
    bool encendidoAlTerminar = false;
    c->OnBeforeProceso = [&](TComponent*) {
        auto* ventana = dynamic_cast<TfrmTmqProgreso*>(c->FindComponent("frmTmqProgreso"));
        ASSERT_NE(ventana, nullptr);
        ventana->BitBtnActualizar->Click();
    };
    c->OnTerminate = [&](TComponent*, bool, bool) {
        encendidoAlTerminar = gEstTimer->FTimer->Enabled();
    };
    c->Init().setConsulta(q.get(), "");
    Parametros(*c, q->RecordCount());
    c->Procesar();
    EXPECT_EQ(c->InResultado(), 0) << c->StError();
    EXPECT_TRUE(encendidoAlTerminar);
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());

    // Once the client is gone the display holds none of its controls.
    c.reset();
    EXPECT_EQ(gEstTimer->FBarra, nullptr);
    auto otro = NuevoCliente();
    EXPECT_NO_THROW(otro->ActualizarEstado());
    EXPECT_FALSE(gEstTimer->FTimer->Enabled());
}

}  // namespace
}  // namespace clientetest
