// A refused login and a cancelled run against the stand-in server: how the
// failure and the cancellation reach the caller, the developer log and the
// general library's error list.
#include "cliente_fixture.h"

#include "framework/ufrmTmqProgreso.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "ui/Buttons.h"

namespace clientetest {
namespace {

class ClienteFallos : public ClienteTest {};

std::vector<std::string> ListaErrores(TmqProcesoClient& c) {
    std::vector<std::string> r;
    TClientDataSet& lista = *c.gDtmLibre()->CdsRptErrores;
    for (lista.First(); !lista.Eof(); lista.Next())
        r.push_back(lista.FieldByName("TXT_ERRO")->AsString());
    return r;
}

TEST_F(ClienteFallos, LoginRechazadoTerminaConErrorEnElLogYEnLaListaDeErrores) {
    gStPassUsua = "no-es-la-clave";
    auto q = Comprobante(FechaDemo());
    auto c = NuevoCliente();
    bool error = false, cancelado = true;
    c->OnTerminate = [&](TComponent*, bool pBoError, bool pBoCancelado) {
        error = pBoError;
        cancelado = pBoCancelado;
    };
    c->Init().setConsulta(q.get(), "");
    c->Procesar();

    const std::string motivo = "Error al iniciar sesión: Usuario o contraseña incorrectos.";
    EXPECT_TRUE(error);
    EXPECT_FALSE(cancelado);
    EXPECT_EQ(c->InResultado(), 1);
    EXPECT_EQ(c->StError(), "Error en la ejecución del hilo. (#1)" + motivo + "\r\n");
    EXPECT_EQ(LineasLog(*c, "Error en la ejecución del hilo. "),
              std::vector<std::string>{"Error en la ejecución del hilo. " + motivo});
    EXPECT_EQ(ListaErrores(*c),
              std::vector<std::string>{"Error en la ejecución del hilo. " + motivo});
    // The worker never got to its call: there is no result data at all.
    EXPECT_TRUE(c->DataOut().IsEmpty());
    EXPECT_EQ(VarToStr(c->getDataOut(0, Variant("sin datos"))), "sin datos");
    EXPECT_EQ(c->TotalRegistros(), 0);
}

TEST_F(ClienteFallos, CadaHiloFallidoEntraEnLaListaYSuTextoUnaVez) {
    gStPassUsua = "no-es-la-clave";
    auto q = Comprobante(FechaDemo());
    auto c = NuevoCliente();
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "");
    c->Procesar();

    ASSERT_EQ(c->NumeroHilos(), 2);
    // The texts differ only in the thread number, so both stay.
    EXPECT_EQ(c->StError(),
              "Error en la ejecución del hilo. (#1)Error al iniciar sesión: Usuario o contraseña "
              "incorrectos.\r\n"
              "Error en la ejecución del hilo. (#2)Error al iniciar sesión: Usuario o contraseña "
              "incorrectos.\r\n");
    EXPECT_EQ(ListaErrores(*c).size(), 2u);
}

TEST_F(ClienteFallos, CancelarDesdeLaVentanaDeProgresoCancelaElProceso) {
    auto q = Comprobante(FechaDemo());
    auto c = NuevoCliente();
    bool cancelado = false;
    // No gauge of the caller's: the run uses the internal progress window,
    // whose "Cancelar" the user presses once the run has started.
    c->OnBeforeProceso = [&](TComponent* Sender) {
        auto* ventana = dynamic_cast<TfrmTmqProgreso*>(c->FindComponent("frmTmqProgreso"));
        ASSERT_NE(ventana, nullptr);
        ventana->BitBtn1->Click();
    };
    c->OnTerminate = [&](TComponent*, bool, bool pBoCancelado) { cancelado = pBoCancelado; };
    c->Init().setConsulta(q.get(), "");
    Parametros(*c, q->RecordCount());
    c->Procesar();

    EXPECT_TRUE(cancelado);
    EXPECT_TRUE(c->ProcesoCancelado());
    EXPECT_LT(c->TotalRegistros(), q->RecordCount());
    EXPECT_EQ(LineasLog(*c, "Solicita Cancelación: "),
              std::vector<std::string>{"Solicita Cancelación: 4711"});

    // The end of the run closed the process on the server: the next run is
    // not cancelled.
    c->OnBeforeProceso = nullptr;
    c->Init().setConsulta(q.get(), "");
    Parametros(*c, q->RecordCount());
    c->Procesar();
    EXPECT_FALSE(cancelado);
    EXPECT_EQ(c->TotalRegistros(), q->RecordCount());
}

TEST_F(ClienteFallos, ElReporteDeErroresMuestraElFalloDelHiloBajoLosTitulosDelCliente) {
#if defined(__SANITIZE_THREAD__)
    // The report's text layout starts a font thread inside uninstrumented
    // system libraries, which the thread checker cannot follow.
    GTEST_SKIP() << "the report engine is not checked under ThreadSanitizer";
#endif
    std::vector<std::string> mostrados;
    struct TShellRestaurar {
        TShellHandler Anterior;
        ~TShellRestaurar() { SetShellHandler(Anterior); }
    } restaurar{SetShellHandler([&](const TShellCall& Llamada) {
        mostrados.push_back(Llamada.File);
        return intptr_t(42);
    })};

    gStPassUsua = "no-es-la-clave";
    auto q = Comprobante(FechaDemo());
    auto c = NuevoCliente();
    c->Init().setConsulta(q.get(), "");
    c->Procesar();
    ASSERT_EQ(c->InResultado(), 1);

    c->SetStTituloRpt("Errores de la Interfaz");
    c->SetStDefinicRpt("Comprobantes del 30/01/2026");
    YClientDataSet empresa(nullptr);
    empresa.SetRemoteServer(Base.get());
    empresa.SetProviderName("DtsGnEmpre");
    empresa.Params()
        .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
        .SetAsSmallInt(servidor::EmpresaDemoFormatoB);
    empresa.Open();
    c->GenerarReporteErrores(&empresa);

    ASSERT_EQ(mostrados.size(), 1u);
    std::vector<std::string> textos;
    for (const TfrxPreparedPage& pagina : c->gDtmLibre()->RptErrores->PreparedPages())
        for (const TfrxPreparedObject& o : pagina.Objects)
            if (o.Kind == TfrxPreparedObject::TKind::okText) textos.push_back(o.PlainText());
    for (const std::string& esperado :
         {std::string("Errores de la Interfaz"), std::string("Comprobantes del 30/01/2026"),
          std::string("Error en la ejecución del hilo. Error al iniciar sesión: Usuario o "
                      "contraseña incorrectos.")})
        EXPECT_NE(std::find(textos.begin(), textos.end(), esperado), textos.end()) << esperado;
}

}  // namespace
}  // namespace clientetest
