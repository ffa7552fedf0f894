// Creation, settings and the operations around a run: thread limits, the
// minimum records per thread, the company code, the query copy and its key,
// the debug menu, the progress window, error recording and destruction.
#include "cliente_fixture.h"

#include <filesystem>
#include <fstream>

#include "framework/uTmqUtils.h"
#include "framework/ufrmTmqProgreso.h"
#include "ui/ExtCtrls.h"
#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace clientetest {
namespace {

class ClienteAjustes : public ClienteTest {
protected:
    void SetUp() override {
        ClienteTest::SetUp();
        UsarServidorFalso();
    }
};

TEST_F(ClienteAjustes, ValoresAlCrear) {
    auto c = std::make_unique<TmqProcesoClient>(nullptr, Base.get());
    EXPECT_FALSE(c->DebugMode());
    EXPECT_FALSE(c->ManejaTrx());
    EXPECT_FALSE(c->ManejaLogCache());
    EXPECT_EQ(c->ProgressBuffer(), 1);
    EXPECT_EQ(c->NumeroHilos(), 1);
    EXPECT_FALSE(c->EsMultiHilo());
    EXPECT_EQ(c->GenericProcesar(), "Procesar");
    EXPECT_EQ(c->GenericProgreso(), "Progreso");
    EXPECT_EQ(c->StTituloRpt(), "Reporte de Errores");
    EXPECT_EQ(c->StCodiUsua(), "ADMIN");
    EXPECT_EQ(c->StNombProg(), "XTolvex");
    EXPECT_EQ(c->InCodiEmpr(), 220);
    EXPECT_EQ(c->InSessionID(), 4711);
    EXPECT_EQ(c->ParamCNX.FStPassUsua, servidor::ClaveDemo());
    EXPECT_EQ(c->ParamCNX.FStParSrv, "srv");
    EXPECT_EQ(c->ParamCNX.FStProtocolo, "DCOM");
    EXPECT_EQ(c->FormaBase, nullptr);
    EXPECT_EQ(c->DataIn().ArrayCount(), 0);
    EXPECT_TRUE(c->DataIn().IsArray());
    EXPECT_EQ(gInMinRegistrosHilo, 10);
}

TEST_F(ClienteAjustes, CodigoDeEmpresaDelHost) {
    gStCodiEmpr = "22x";
    EXPECT_THROW(TmqProcesoClient(nullptr, Base.get()), EConvertError);

    gStCodiEmpr = "220";
    auto c = NuevoCliente();
    // Every reading follows the host's current company.
    gStCodiEmpr = "300";
    EXPECT_EQ(c->InCodiEmpr(), 300);
    gStCodiEmpr = "no";
    EXPECT_EQ(c->InCodiEmpr(), -1);
}

TEST_F(ClienteAjustes, LimiteDeHilos) {
    struct TCaso {
        int Pedido;
        int Limite;  // 0: no host base form
        int Resultado;
    };
    const std::vector<TCaso> casos = {{0, 30, 1}, {-4, 30, 1}, {50, 30, 20}, {5, 3, 3},
                                      {7, 20, 7}, {50, 0, 20}, {25, -1, 1},  {1, 20, 1}};
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(IntToStr(caso.Pedido) + " con límite " + IntToStr(caso.Limite));
        std::unique_ptr<TFrmFormaProcesos> forma;
        if (caso.Limite != 0) {
            forma = std::make_unique<TFrmFormaProcesos>(nullptr);
            forma->SmLimiteHilos = static_cast<int16_t>(caso.Limite);
        }
        auto c = std::make_unique<TmqProcesoClient>(forma.get(), Base.get());
        EXPECT_EQ(c->FormaBase, forma.get());
        c->setNumHilos(caso.Pedido);
        EXPECT_EQ(c->NumeroHilos(), caso.Resultado);
        EXPECT_EQ(c->EsMultiHilo(), caso.Resultado > 1);
        c.reset();
    }
}

TEST_F(ClienteAjustes, MinimoDeRegistrosPorHiloYReinicio) {
    auto c = NuevoCliente();
    c->setMinRegistrosHilo(3);
    EXPECT_EQ(gInMinRegistrosHilo, 10);
    c->setMinRegistrosHilo(25);
    EXPECT_EQ(gInMinRegistrosHilo, 25);
    EXPECT_EQ(LineasLog(*c, "Minimo Regs por Hilo =").back(), "Minimo Regs por Hilo =25");

    // Init keeps the thread count, the switches and the query, but brings the
    // minimum back and drops the last run's parameters and results.
    auto q = Registros(60);
    c->setNumHilos(3).setEnviaData(true).setConsulta(q.get(), "");
    c->mqParams->SetParam("A", Variant(1));
    c->SetStError("viejo");
    c->Init();
    EXPECT_EQ(gInMinRegistrosHilo, 10);
    EXPECT_EQ(c->NumeroHilos(), 3);
    EXPECT_TRUE(c->EnviaXMLData());
    EXPECT_EQ(c->mqParams->Count(), 0);
    EXPECT_EQ(c->StError(), "");
    c->Procesar();
    EXPECT_EQ(Rangos().size(), 3u);

    // The raised minimum counts only when set after Init.
    Falso().Reiniciar();
    c->Init().setMinRegistrosHilo(25);
    c->Procesar();
    EXPECT_EQ(c->NumeroHilos(), 3);  // 60 / 25 + 1
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 20}, {21, 40}, {41, 60}}));
}

TEST_F(ClienteAjustes, CopiaDeLaConsultaOrdenadaPorElIndiceOPorLaLlave) {
    // Keys alternate A B A B ...: the copy is sorted by the key, also when the
    // source has an order of its own, so the first range ends with the last A.
    std::string alternas;
    for (int i = 0; i < 30; ++i) alternas += i % 2 == 0 ? 'A' : 'B';
    auto q = Registros(30, alternas);
    auto c = NuevoCliente();

    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "LLAVE");
    c->Procesar();
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 15}, {16, 30}}));

    Falso().Reiniciar();
    q->SetIndexFieldNames("ID");
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "LLAVE");
    c->Procesar();
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 15}, {16, 30}}));
}

TEST_F(ClienteAjustes, LlaveConCamposInexistentes) {
    auto q = Registros(5);
    q->SetCommandText("SELECT ID, LLAVE FROM T");
    auto c = NuevoCliente();
    try {
        c->setConsulta(q.get(), "LLAVE;NOEXISTE");
        FAIL() << "se esperaba el error de la llave";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Error [TmqProcesoClient] en definición de llave.\rNo existen los campos: NOEXISTE");
    }
    EXPECT_EQ(c->StConsulta(), "SELECT ID, LLAVE FROM T");
    EXPECT_EQ(LineasLog(*c, "Llave=").back(), "Llave=LLAVE;NOEXISTE");
    // An empty key checks nothing.
    EXPECT_NO_THROW(c->setConsulta(q.get(), ""));
}

TEST_F(ClienteAjustes, ConsultaCerradaYVentanaDeProgresoInterna) {
    TClientDataSet cerrada(nullptr);
    auto c = NuevoCliente();
    c->Init().setConsulta(&cerrada, "");
    c->Procesar();

    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{0, 0}}));
    auto* ventana = dynamic_cast<TfrmTmqProgreso*>(c->FindComponent("frmTmqProgreso"));
    ASSERT_NE(ventana, nullptr);
    EXPECT_EQ(ventana->Caption(), "Progreso");
    EXPECT_EQ(ventana->LblItemActual->Caption(), "0 de 0");
    EXPECT_EQ(ventana->LblEllapsed->Caption(), "0D:0H:0M:0S");
    EXPECT_FALSE(ventana->Visible());

    // The internal window docks into a parent, filling it.
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 700, 300);
    c->ShowBarraDeProgreso(&panel, true);
    EXPECT_TRUE(panel.DockSite());
    EXPECT_TRUE(ventana->Visible());
    EXPECT_EQ(ventana->HostDockSite(), &panel);
    EXPECT_EQ(ventana->Align(), alClient);
    EXPECT_EQ(ventana->DragKind(), dkDock);
    c->ShowBarraDeProgreso(nullptr, false);
    EXPECT_FALSE(ventana->Visible());

    // Once the caller gives its own gauge the internal window is left alone.
    TGauge barra(nullptr);
    TLabel a(nullptr), b(nullptr), d(nullptr);
    c->setBarraProgreso(&barra, 0, &a, &b, &d, nullptr);
    const size_t dialogos = Dialogs().ShownCount();
    c->ShowBarraDeProgreso(nullptr, true);
    EXPECT_FALSE(ventana->Visible());
    EXPECT_EQ(Dialogs().ShownCount(), dialogos);
    c.reset();
}

TEST_F(ClienteAjustes, BotonesDeLaVentanaSinProcesoNoHacenNada) {
    TfrmTmqProgreso ventana(nullptr, nullptr);
    EXPECT_NO_THROW(ventana.BitBtn1->Click());
    EXPECT_NO_THROW(ventana.BitBtnActualizar->Click());
    EXPECT_EQ(ventana.BitBtnActualizar->Caption(), "Actualizar");
    EXPECT_EQ(ventana.BitBtn1->Caption(), "Cancelar");
    EXPECT_FALSE(ventana.lblSubProceso->Visible());
    EXPECT_EQ(ventana.Label2->Parent(), ventana.GroupBox2);
    EXPECT_TRUE(Falso().Funciones().empty());
}

TEST_F(ClienteAjustes, MenuDeDepuracion) {
    auto c = NuevoCliente();
    c->SetDebugMode(false);
    TMainMenu menu(nullptr);
    auto* previo = new TMenuItem(&menu);
    previo->SetCaption("Archivo");
    menu.Items()->Add(previo);

    c->ConfigurarMenuDebug(&menu, false);
    ASSERT_EQ(menu.Items()->Count(), 2);
    TMenuItem* opciones = menu.Items()->Items(1);
    EXPECT_EQ(opciones->Caption(), "Opciones");
    ASSERT_EQ(opciones->Count(), 2);
    EXPECT_EQ(opciones->Items(0)->Caption(), "Debug");
    EXPECT_EQ(opciones->Items(1)->Caption(), "Log File");

    // Debug flips its check and the mode with it.
    TMenuItem* debug = opciones->Items(0);
    debug->Click();
    EXPECT_TRUE(debug->Checked());
    EXPECT_TRUE(c->DebugMode());
    EXPECT_TRUE(c->mqLog().DebugMode());
    debug->Click();
    EXPECT_FALSE(c->DebugMode());
    EXPECT_FALSE(c->mqLog().DebugMode());

    // Log File without any file says so.
    opciones->Items(1)->Click();
    EXPECT_EQ(Dialogs().Last().Text,
              "No se ha definido nombre de archivo o no existe archivo en la ruta especificada");

    // The thread entry: text that is no number keeps the count, 0 gives 1.
    TMainMenu otro(nullptr);
    c->ConfigurarMenuDebug(&otro, true);
    TMenuItem* hilos = otro.Items()->Items(0)->Items(2);
    EXPECT_EQ(hilos->Caption(), "Num.Threads");
    struct TCaso {
        std::string Respuesta;
        int Hilos;
    };
    c->setNumHilos(4);
    for (const TCaso& caso : {TCaso{"abc", 4}, TCaso{"6", 6}, TCaso{"0", 1}, TCaso{"99", 20}}) {
        Dialogs().Push(TDialogAnswer::Confirm(caso.Respuesta));
        hilos->Click();
        EXPECT_EQ(c->NumeroHilos(), caso.Hilos) << caso.Respuesta;
    }
    const TDialogRecord pregunta = Dialogs().Last();
    EXPECT_EQ(pregunta.Caption, "Threads");
    EXPECT_EQ(pregunta.Text, "Num.Threads");
    EXPECT_EQ(pregunta.Value, "1");
    c.reset();
}

TEST_F(ClienteAjustes, PedidoDeDepuracionPorMarca) {
    auto c = std::make_unique<TmqProcesoClient>(nullptr, Base.get());
    c->CheckDebugRequest(true);
    EXPECT_FALSE(c->DebugMode());

    const std::string marca = RutaEnCarpetaProducto("/Wrk/", true) + "XTolvex.bgr";
    std::ofstream(marca) << "";
    c->CheckDebugRequest(true);
    EXPECT_TRUE(c->DebugMode());
    EXPECT_TRUE(c->mqLog().DebugMode());
    EXPECT_FALSE(std::filesystem::exists(marca));
}

TEST_F(ClienteAjustes, GrabarErrorLargo) {
    auto c = NuevoCliente();
    c->gDtmLibre()->InicLog();
    std::string texto;
    for (int i = 0; texto.size() < 5000; ++i) texto += static_cast<char>('a' + i % 26);
    c->GrabarError(texto);

    EXPECT_EQ(LineasLog(*c, "abc").back(), texto);
    TClientDataSet& lista = *c->gDtmLibre()->CdsRptErrores;
    ASSERT_EQ(lista.RecordCount(), 1);
    lista.First();
    EXPECT_EQ(lista.FieldByName("TXT_ERRO")->AsString(), texto.substr(0, 1024));

    c->GrabarError(Variant(static_cast<int32_t>(17)), "con código");
    lista.Last();
    EXPECT_EQ(lista.FieldByName("TXT_ERRO")->AsString(), "<b>17</b>  con código");
}

TEST_F(ClienteAjustes, ParametrosAlLogYPing) {
    auto c = NuevoCliente();
    c->mqParams->SetParam("Usuar", Variant("ADMIN"));
    c->mqParamsToLog();
    const std::string log = c->mqLog().GetLog();
    EXPECT_NE(log.find("] Parámetros:"), std::string::npos);
    EXPECT_NE(log.find("Usuar = ADMIN"), std::string::npos);

    c->Ping();
    EXPECT_EQ(Dialogs().Last().Kind, dkShowMessage);
    EXPECT_EQ(Dialogs().Last().Text, "respuesta &Ping");
}

TEST_F(ClienteAjustes, DestruirBorraElLogDelServidorYToleraSuFalta) {
    { auto c = NuevoCliente(); }
    {
        std::lock_guard g(Falso().Cerrojo);
        ASSERT_EQ(Falso().Sentencias.size(), 2u);
        EXPECT_NE(Falso().Sentencias[0].find("GN_DLOGE"), std::string::npos);
        EXPECT_NE(Falso().Sentencias[1].find("GN_LOGPR"), std::string::npos);
    }
    Base->Close();
    Base->SetServerName("Prueba.NoRegistrado");
    EXPECT_NO_THROW({ auto c = NuevoCliente(); });
}

}  // namespace
}  // namespace clientetest
