// What a run sends and how it reads the answers, against a recording server:
// the workers' tags and login, the thread counts and ranges, the result tags
// and the consolidation of several workers.
#include "cliente_fixture.h"

namespace clientetest {
namespace {

class ClientePeticion : public ClienteTest {
protected:
    void SetUp() override {
        ClienteTest::SetUp();
        UsarServidorFalso();
    }
};

TEST_F(ClientePeticion, LaPeticionLlevaElBloqueYLasDiezEtiquetasEnOrden) {
    auto q = Registros(250);
    auto c = NuevoCliente();
    c->Init().setConsulta(q.get(), "");
    c->SetStConsulta("SELECT X FROM T");
    c->setManejaTrnx(true).SetProgressBuffer(50);
    c->mqParams->SetParam("Usuar", Variant("ADMIN"));
    c->mqParams->SetParam("TotalReg", Variant(static_cast<int32_t>(250)));
    c->Procesar();

    const auto peticiones = Falso().PeticionesProcesar();
    ASSERT_EQ(peticiones.size(), 1u);
    const Variant& p = peticiones[0];
    const std::vector<std::string> esperado = {"Procesar",
                                               "<%PARAMETROS%>",
                                               "Usuar;TotalReg",
                                               "ADMIN",
                                               "250",
                                               "",
                                               "<%__THREADID%>1",
                                               "<%__SESSIONID%>4711",
                                               "<%__IDXMINIMO%>1",
                                               "<%__IDXMAXIMO%>250",
                                               "<%__DEBUGMODE%>1",
                                               "<%__SQL%>SELECT X FROM T",
                                               "<%__TRX%>1",
                                               "<%__PROGRESSBUFFER%>50",
                                               "<%__LOGCACHE%>0",
                                               "<%__XMLDADA%>"};
    ASSERT_EQ(p.ArrayCount(), static_cast<int>(esperado.size()));
    for (int i = 0; i < p.ArrayCount(); ++i)
        EXPECT_EQ(VarToStr(p[i]), esperado[i]) << "elemento " << i;
    EXPECT_EQ(LineasLog(*c, "Enviando hilo #"),
              std::vector<std::string>{"Enviando hilo #1 [1,250]"});

    // The server is told that the process ended, with the session alone; the
    // process register is removed afterwards.
    const auto funciones = Falso().Funciones();
    ASSERT_FALSE(funciones.empty());
    EXPECT_EQ(funciones.back(), "&CerrarProceso");
    {
        std::lock_guard g(Falso().Cerrojo);
        const Variant& cierre = Falso().Generic.back();
        ASSERT_EQ(cierre.ArrayCount(), 2);
        EXPECT_EQ(cierre[1].AsInteger(), 4711);
        ASSERT_GE(Falso().Sentencias.size(), 3u);
        EXPECT_NE(Falso().Sentencias.back().find("GN_RGPRO"), std::string::npos);
    }
}

TEST_F(ClientePeticion, SinParametrosNiConsultaLaPeticionSonLasEtiquetasConRangoVacio) {
    auto c = NuevoCliente();
    c->Init();
    c->Procesar();

    const auto peticiones = Falso().PeticionesProcesar();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].ArrayCount(), 11);
    EXPECT_EQ(VarToStr(peticiones[0][1]), "<%__THREADID%>1");
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(LineasLog(*c, "Warning: FQuery a procesar vacio").size(), 1u);
}

TEST_F(ClientePeticion, ConEnvioDeDatosCadaHiloRecibeSoloSusRegistros) {
    auto q = Registros(40);
    auto c = NuevoCliente();
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "").setEnviaData(true);
    c->Procesar();

    const auto peticiones = Falso().PeticionesProcesar();
    ASSERT_EQ(peticiones.size(), 2u);
    for (int h = 0; h < 2; ++h) {
        TClientDataSet paquete(nullptr);
        paquete.SetXMLData(Etiqueta(peticiones[h], "<%__XMLDADA%>"));
        ASSERT_EQ(paquete.RecordCount(), 20);
        paquete.First();
        EXPECT_EQ(paquete.FieldByName("ID")->AsInteger(), h * 20 + 1);
    }
    EXPECT_EQ(LineasLog(*c, "XML Data incluido.").front(),
              "XML Data incluido. desde (1) hasta (20)");
}

TEST_F(ClientePeticion, DatosDeLoginYRamaDelProtocolo) {
    struct TCaso {
        std::string Protocolo;
        bool LlamaSetAppserver;
    };
    for (const TCaso& caso : {TCaso{"DCOM", false}, TCaso{"dcom", true}, TCaso{"SOAP", true}}) {
        SCOPED_TRACE(caso.Protocolo);
        Falso().Reiniciar();
        gStProtocolo = caso.Protocolo;
        auto c = NuevoCliente();
        c->Init();
        c->Procesar();

        std::lock_guard g(Falso().Cerrojo);
        ASSERT_EQ(Falso().Logins.size(), 1u);
        const Variant& l = Falso().Logins[0];
        ASSERT_EQ(l.ArrayCount(), 9);
        const std::vector<std::string> textos = {"QUILLON",   "ADMIN",        servidor::ClaveDemo(),
                                                 "A",         "220",          "XTolvex",
                                                 "127.0.0.1", caso.Protocolo, "N"};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(VarToStr(l[i]), textos[i]) << "elemento " << i;
        EXPECT_EQ(VarType(l[4]), varInteger);
        EXPECT_TRUE(l[0].IsStr() && l[8].IsStr());
        if (caso.LlamaSetAppserver) {
            ASSERT_EQ(Falso().SetAppserver.size(), 1u);
            EXPECT_EQ(Falso().SetAppserver[0], std::make_pair(caso.Protocolo, std::string("srv")));
        } else {
            EXPECT_TRUE(Falso().SetAppserver.empty());
        }
    }
}

TEST_F(ClientePeticion, EtiquetasDelResultado) {
    struct TCaso {
        std::vector<Variant> Datos;
        bool Cancelado;
        int Registros;
    };
    const std::vector<TCaso> casos = {
        {{Variant("txt"), Variant("<%CANCELADO%>"), Variant("<%REGPROC%>12")}, true, 12},
        {{Variant("txt"), Variant("<%CANCELADO%>si")}, true, 0},
        {{Variant("txt"), Variant("<%REGPROC%>doce")}, false, 0},
        {{Variant("txt"), Variant("<%REGPROC%>")}, false, 0},
        {{Variant("txt")}, false, 0},
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<Variant> salida = {Variant("")};
        salida.insert(salida.end(), casos[i].Datos.begin(), casos[i].Datos.end());
        const Variant respuesta = Variant::ArrayOf(salida);
        Falso().Responder = [respuesta](const Variant&) { return TRespuesta{0, respuesta}; };
        bool cancelado = false;
        auto c = NuevoCliente();
        c->OnTerminate = [&](TComponent*, bool, bool pBoCancelado) { cancelado = pBoCancelado; };
        c->Init();
        c->Procesar();
        EXPECT_EQ(cancelado, casos[i].Cancelado);
        EXPECT_EQ(c->ProcesoCancelado(), casos[i].Cancelado);
        EXPECT_EQ(c->TotalRegistros(), casos[i].Registros);
        // The tags are taken out of the data that reaches the caller.
        EXPECT_EQ(c->DataOut().ArrayCount(), 1);
        EXPECT_EQ(VarToStr(c->getDataOut(0, Variant())), "txt");
    }
}

TEST_F(ClientePeticion, SinFuncionGenericaSeLlamaAlMetodoProcesar) {
    Falso().Responder = [](const Variant&) {
        return TRespuesta{
            0, Variant::ArrayOf({Variant("aviso"), Variant("txt"), Variant("<%REGPROC%>3"),
                                 Variant("<%TEXTOLOG%>registro del servidor")})};
    };
    auto c = NuevoCliente();
    c->Init();
    c->Procesar("");
    {
        std::lock_guard g(Falso().Cerrojo);
        EXPECT_EQ(Falso().Procesar.size(), 1u);
    }
    EXPECT_TRUE(Falso().PeticionesProcesar().empty());
    EXPECT_EQ(c->GenericProcesar(), "");
    EXPECT_EQ(c->StError(), "aviso\r\n");
    EXPECT_EQ(c->TotalRegistros(), 3);
    // Outside the generic entry nothing takes the log text out, and the
    // worker attaches no log of its own.
    EXPECT_EQ(c->mqLog().GetLog().find("Thread#1"), std::string::npos);
    EXPECT_EQ(c->DataOut().ArrayCount(), 2);
}

TEST_F(ClientePeticion, ConsolidacionDeVariosHilos) {
    // Thread 1 fails with a text, thread 2 repeats it in other letters,
    // thread 3 has no text; the log text and error list of each are kept.
    Falso().Responder = [](const Variant& Datos) {
        const std::string hilo = Etiqueta(Datos, "<%__THREADID%>");
        std::string error = hilo == "1"   ? "Fallo Del Servidor"
                            : hilo == "2" ? "FALLO del servidor"
                                          : "";
        return TRespuesta{hilo == "1" ? 5 : 0,
                          Variant::ArrayOf({Variant(error), Variant("parte " + hilo),
                                            Variant("<%REGPROC%>" + hilo),
                                            Variant("<%TEXTOLOG%>log del hilo " + hilo)})};
    };
    auto q = Registros(60);
    auto c = NuevoCliente();
    bool error = false;
    c->OnTerminate = [&](TComponent*, bool pBoError, bool) { error = pBoError; };
    c->setNumHilos(3);
    c->Init().setConsulta(q.get(), "");
    c->Procesar();

    ASSERT_EQ(c->NumeroHilos(), 3);
    EXPECT_TRUE(error);
    EXPECT_EQ(c->InResultado(), 1);
    EXPECT_EQ(c->StError(), "Fallo Del Servidor\r\n\r\n");
    EXPECT_EQ(c->TotalRegistros(), 1 + 2 + 3);
    const std::string log = c->mqLog().GetLog();
    for (const char* t : {"Thread#1 (Session=4711)", "Thread#3 (Session=4711)", "log del hilo 2"})
        EXPECT_NE(log.find(t), std::string::npos) << t;
    EXPECT_EQ(c->DataOut().ArrayCount(), 0);
}

TEST_F(ClientePeticion, CantidadDeHilosYRangos) {
    struct TCaso {
        int Pedidos;
        int Registros;
        int Limite;
        int Hilos;
        std::vector<std::pair<int, int>> Rangos;
    };
    const std::vector<TCaso> casos = {
        {4, 100, 20, 4, {{1, 25}, {26, 50}, {51, 75}, {76, 100}}},
        {4, 103, 20, 4, {{1, 25}, {26, 50}, {51, 75}, {76, 103}}},
        {4, 40, 20, 5, {{1, 8}, {9, 16}, {17, 24}, {25, 32}, {33, 40}}},
        {4, 15, 20, 2, {{1, 7}, {8, 15}}},
        {3, 5, 20, 1, {{1, 5}}},
        {8, 400, 3, 3, {{1, 133}, {134, 266}, {267, 400}}},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(IntToStr(caso.Pedidos) + " hilos, " + IntToStr(caso.Registros) + " registros");
        Falso().Reiniciar();
        TFrmFormaProcesos forma(nullptr);
        forma.SmLimiteHilos = static_cast<int16_t>(caso.Limite);
        auto q = Registros(caso.Registros);
        auto c = NuevoCliente(&forma);
        c->setNumHilos(caso.Pedidos);
        c->Init().setConsulta(q.get(), "");
        c->Procesar();
        EXPECT_EQ(c->NumeroHilos(), caso.Hilos);
        EXPECT_EQ(Rangos(), caso.Rangos);
        EXPECT_EQ(c->TotalRegistros(), caso.Registros);
        c.reset();
    }
}

TEST_F(ClientePeticion, ConLlaveElPrimerRangoHastaElFinalDejaUnSoloHilo) {
    auto q = Registros(30, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAB");
    auto c = NuevoCliente();
    c->setNumHilos(2);
    c->Init().setConsulta(q.get(), "LLAVE");
    std::vector<int32_t> consolidados;
    c->OnConsolidate = [&](TComponent*, int32_t ThreadId, Variant&, TmqParametros&) {
        consolidados.push_back(ThreadId);
    };
    c->Procesar();

    // 15 records each, but the first range runs over the 29 A's; the second
    // takes only the B.
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 29}, {30, 30}}));
    EXPECT_EQ(consolidados, (std::vector<int32_t>{1, 2}));

    Falso().Reiniciar();
    auto todoA = Registros(30, std::string(30, 'A'));
    c->Init().setConsulta(todoA.get(), "LLAVE");
    c->setNumHilos(2);
    consolidados.clear();
    c->Procesar();
    EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 30}}));
    EXPECT_EQ(c->NumeroHilos(), 1);
    EXPECT_EQ(LineasLog(*c, "Numero de hilos modificado: "),
              std::vector<std::string>{"Numero de hilos modificado: 1"});
    // Treated as a single-thread run: the one worker's data is the result.
    EXPECT_EQ(VarToStr(c->getDataOut(0, Variant())), "rango 1-30");
}

TEST_F(ClientePeticion, VariosHilosSinConsultaSeRechazanSinLlamarAlServidor) {
    auto c = NuevoCliente();
    c->setNumHilos(3);
    c->Init();
    bool antes = false;
    c->OnBeforeProceso = [&](TComponent*) { antes = true; };
    try {
        c->Procesar();
        FAIL() << "se esperaba el rechazo";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "No ha definido una consulta para la ejecución del proceso Multi-Tarea");
    }
    EXPECT_FALSE(antes);
    std::lock_guard g(Falso().Cerrojo);
    EXPECT_TRUE(Falso().Generic.empty());
    EXPECT_TRUE(Falso().Sentencias.empty());
}

TEST_F(ClientePeticion, UnHiloConBloqueDeParametrosLosDevuelveYOnConsolidateLosRecibe) {
    Falso().Responder = [](const Variant&) {
        return TRespuesta{
            0, Variant::ArrayOf({Variant(""), Variant("<%PARAMETROS%>"), Variant("Total;Nota"),
                                 Variant(static_cast<int32_t>(9)), Variant("ok"), Variant()})};
    };
    auto c = NuevoCliente();
    c->Init();
    c->mqParams->SetParam("Propio", Variant("x"));
    Variant recibido;
    c->OnConsolidate = [&](TComponent*, int32_t, Variant& pDataOut, TmqParametros& pmqParams) {
        recibido = pDataOut;
        EXPECT_EQ(pmqParams.Count(), 2);
        EXPECT_EQ(pmqParams["Total"].AsInteger(), 9);
        pmqParams.SetParam("Nota", Variant("revisada"));
        pDataOut = Variant::ArrayOf({Variant("descartado")});
    };
    c->Procesar();

    // The handler starts from an empty array; the client's parameters are
    // those the worker returned.
    EXPECT_TRUE(recibido.IsArray());
    EXPECT_EQ(recibido.ArrayCount(), 0);
    EXPECT_EQ(c->mqParams->Count(), 2);
    EXPECT_EQ(c->mqParams->Parametro("Nota").AsString(), "ok");
}

TEST_F(ClientePeticion, NombresConComillasYBlancosVuelvenDelHiloComoSeEnviaron) {
    // The server hands back the parameter block it was sent, as a process
    // that returns its parameters does; the client reads its list from it.
    Falso().Responder = [](const Variant& Datos) {
        std::vector<Variant> salida{Variant("")};
        for (int i = 0; i <= Datos.ArrayHighBound(); ++i) {
            if (Datos[i].IsStr() && Datos[i].AsString().rfind("<%__", 0) == 0) break;
            salida.push_back(Datos[i]);
        }
        return TRespuesta{0, Variant::ArrayOf(std::move(salida))};
    };
    const std::vector<std::vector<std::string>> casos = {
        {"\"Separa\"", "Separa"},
        {"\"", "\"\"", " \"a b\" "},
        {"x\"y", "\"abierta", "fin \"", "dos  blancos"},
    };
    auto c = NuevoCliente();
    for (const std::vector<std::string>& nombres : casos) {
        c->Init();
        for (size_t i = 0; i < nombres.size(); ++i)
            c->mqParams->SetParam(nombres[i], Variant("valor " + std::to_string(i)));
        c->Procesar();
        ASSERT_EQ(c->InResultado(), 0) << c->StError();
        ASSERT_EQ(c->mqParams->Count(), static_cast<int>(nombres.size()));
        for (size_t i = 0; i < nombres.size(); ++i) {
            EXPECT_EQ(c->mqParams->ByIndex(static_cast<int>(i))->Nombre(), nombres[i]);
            EXPECT_EQ(c->mqParams->ByIndex(static_cast<int>(i))->AsString(),
                      "valor " + std::to_string(i));
        }
    }
}

TEST_F(ClientePeticion, AvisoInformativoTrasLanzarLosHilos) {
    auto c = NuevoCliente();
    c->SetShowWarningMessage(true);
    c->Init();
    c->Procesar();
    const TDialogRecord aviso = Dialogs().Last();
    EXPECT_EQ(aviso.Kind, dkMessageBox);
    EXPECT_EQ(aviso.Caption, "Información");
    EXPECT_EQ(aviso.Icon, diInformation);
    EXPECT_EQ(aviso.Text,
              "Podrá consultar el estado del proceso en la pestaña \"Estadísticas del Proceso\".\r"
              "Una vez terminado el proceso se indicará la finalización del mismo.");
    EXPECT_EQ(VarToStr(c->getDataOut(0, Variant())), "rango 0-0");
}

TEST_F(ClientePeticion, SolicitarCancelacionEnviaLaSesionYTolera) {
    auto c = NuevoCliente();
    c->SolicitarCancelacion();
    {
        std::lock_guard g(Falso().Cerrojo);
        ASSERT_EQ(Falso().Generic.size(), 1u);
        const Variant& p = Falso().Generic[0];
        ASSERT_EQ(p.ArrayCount(), 5);
        EXPECT_EQ(VarToStr(p[0]), "&SolicitarCancelacion");
        EXPECT_EQ(VarToStr(p[2]), "gInSesionID");
        EXPECT_EQ(p[3].AsInteger(), 4711);
    }
    EXPECT_EQ(LineasLog(*c, "Solicita Cancelación: "),
              std::vector<std::string>{"Solicita Cancelación: 4711"});

    // Without a server to call the request is swallowed.
    Base->Close();
    Base->SetServerName("Prueba.NoRegistrado");
    EXPECT_NO_THROW(c->SolicitarCancelacion());
}

}  // namespace
}  // namespace clientetest
