#include "framework/uTmqProcesoClient.h"

#include <algorithm>
#include <thread>

#include "data/DBClient.h"
#include "framework/UEstProc.h"
#include "framework/uTmqDCOM.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqHelpers.Data.h"
#include "framework/uTmqHelpers.System.h"
#include "framework/uTmqParametros.h"
#include "framework/uTmqUtils.h"
#include "framework/ufrmTmqProgreso.h"
#include "general/UGnLibre.h"
#include "host/QuillonOPR.h"
#include "host/Ugnproce.h"
#include "remote/RemoteServer.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

int32_t gInMinRegistrosHilo = 10;

namespace {

constexpr int32_t cMinRegistrosHilo = 10;
// The pause after each worker start, before the next one is launched.
constexpr uint32_t cPausaLanzamiento = 500;
// The client error list takes texts of at most this length from a worker.
constexpr int cLongitudError = 4000;

constexpr const char* cTagCancelado = "<%CANCELADO%>";
constexpr const char* cTagRegProc = "<%REGPROC%>";
constexpr const char* cPrefijoErrorHilo = "Error en la ejecución del hilo. ";

Variant ArregloVacio() { return Variant::CreateArray(0, -1); }

const char* Bandera(bool pValor) { return pValor ? "1" : "0"; }

std::string FechaHora(TDateTime pValor) { return DateToStr(pValor) + " " + TimeToStr(pValor); }

TDateTime FechaServidor(YDCOMConnection* pConexion) {
    return VarToDateTime(pConexion->AppServer().Call("BuscarFechaServidor", {}));
}

}  // namespace

// ---------------------------------------------------------------------------
// TmqThread

TmqThread::TmqThread(TmqProcesoClient* pProceso) : TThread(true), FProceso(pProceso) {
    // Everything the worker needs is copied here, on the user-interface
    // thread: once started it reads nothing of the client.
    FGenericProcesar = pProceso->GenericProcesar();
    FDebugMode = pProceso->DebugMode();
    FParamCNX = pProceso->ParamCNX;
    FStCodiUsua = pProceso->StCodiUsua();
    FStNombProg = pProceso->StNombProg();
    FInCodiEmpr = pProceso->FInCodiEmpr;
    if (YDCOMConnection* base = pProceso->BaseConnection()) {
        FBaseComputerName = base->ComputerName();
        FBaseServerGUID = base->ServerGUID();
        FBaseServerName = base->ServerName();
        FBaseYServerGUID = base->YServerGUID();
        FBaseYServerName = base->YServerName();
        FBaseYConnectionString = base->YConnectionString();
    }
    ThDataIn = ArregloVacio();
}

TmqThread::~TmqThread() { WaitFor(); }

Variant TmqThread::DatosLogin() const {
    Variant login = Variant::CreateArray(0, 8);
    login[0] = Variant(FParamCNX.FStAliasCnx);
    login[1] = Variant(FStCodiUsua);
    login[2] = Variant(FParamCNX.FStPassUsua);
    login[3] = Variant(FParamCNX.FStTipoUsuario);
    login[4] = Variant(static_cast<int32_t>(FInCodiEmpr));
    login[5] = Variant(FStNombProg);
    login[6] = Variant(FParamCNX.FStDirIP);
    login[7] = Variant(FParamCNX.FStProtocolo);
    login[8] = Variant("N");
    return login;
}

void TmqThread::IniciarSesion() {
    FComIniciado = CoInitialize(nullptr) >= 0;

    Variant login = DatosLogin();
    Variant salida = ArregloVacio();
    Variant error{std::string()};

    YDCOMConnection& c = *ThDcomCnction;
    c.Close();
    c.SetComputerName(FBaseComputerName);
    c.SetServerGUID(FBaseServerGUID);
    c.SetServerName(FBaseServerName);
    c.SetYServerGUID(std::string());
    c.SetYServerName(std::string());
    c.SetYConnectionString(std::string());
    const bool esDCOM = FParamCNX.FStProtocolo == "DCOM";
    if (!esDCOM) {
        c.SetComputerName(std::string());
        c.SetYServerGUID(FBaseYServerGUID);
        c.SetYServerName(FBaseYServerName);
        c.SetYConnectionString(FBaseYConnectionString);
    }
    c.SetConnected(true);
    if (!esDCOM) {
        Variant protocolo(FParamCNX.FStProtocolo);
        Variant parametro(FParamCNX.FStParSrv);
        c.AppServer().Call("Set_Appserver", {&protocolo, &parametro});
    }
    const int codigo = c.AppServer().Call("ProgramLogin", {&login, &salida, &error}).AsInteger();
    if (codigo != 0) throw Exception("Error al iniciar sesión: " + VarToStr(error));
}

void TmqThread::Execute() {
    TmqDCOMClient* cliente = nullptr;
    auto fallo = [this](const std::string& pMensaje) {
        ThInResult = 1;
        ThStError = "Error en la ejecución del hilo. (#" + IntToStr(FThreadId) + ")" + pMensaje;
        ThStErrorHilo = cPrefijoErrorHilo + pMensaje;
    };
    try {
        ThDcomCnction = new YDCOMConnection(nullptr);
        IniciarSesion();
        cliente = new TmqDCOMClient(nullptr, ThDcomCnction);

        ThInResult = 0;
        ThStError.clear();
        ThLog.clear();
        thXMLErrors.clear();
        ThCancelado = false;
        ThTotalRegistros = 0;

        if (!FGenericProcesar.empty()) {
            cliente->Init();
            cliente->vDataIn = ThDataIn;
            cliente->mqLog->SetDebugMode(FDebugMode);
            cliente->SetJSONParams(std::string());
            ThInResult = cliente->ExecRemoteFunction(FGenericProcesar);
            ThStError = cliente->wErrorText();
            ThDataOut = cliente->vDataOut;
            ThLog = cliente->mqLog->GetLog();
            thXMLErrors = cliente->mqLog->GetXMLErrors();
        } else {
            Variant entrada = ThDataIn;
            Variant salida = ArregloVacio();
            Variant error{std::string()};
            ThInResult = ThDcomCnction->AppServer()
                             .Call("Procesar", {&entrada, &salida, &error})
                             .AsInteger();
            ThStError = VarToStr(error);
            ThDataOut = salida;
        }

        if (!TmqDCOM::ExtraerParametro(cTagCancelado, ThDataOut).empty()) ThCancelado = true;
        const std::string registros = TmqDCOM::ExtraerParametro(cTagRegProc, ThDataOut);
        if (!registros.empty()) {
            int32_t n = 0;
            ThTotalRegistros = TryStrToInt(registros, n) ? n : 0;
        }
    } catch (const Exception& e) {
        fallo(e.Message());
    } catch (const std::exception& e) {
        // Whatever ends the body must reach the client as a failure, never as
        // a run without errors.
        fallo(e.what());
    }

    if (ThDcomCnction) {
        try {
            ThDcomCnction->Close();
        } catch (...) {}
        FreeAndNil(ThDcomCnction);
    }
    FreeAndNil(cliente);
    if (FComIniciado) {
        CoUninitialize();
        FComIniciado = false;
    }
}

// ---------------------------------------------------------------------------
// TCampos

TCampos::TCampos(TComponent* AOwner) : TComponent(AOwner) {
    FCamposLlave = new TStringList();
    FCamposLlave->Delimiter = ';';
    FCamposLlave->StrictDelimiter = true;
    FMaximo = 0;
    FMinimo = 0;
    FThreadId = 0;
    FNumHilos = 0;
}

TCampos::~TCampos() { FreeAndNil(FCamposLlave); }

std::string TCampos::CamposLlave() const {
    std::string r;
    for (int i = 0; i < FCamposLlave->Count(); ++i) {
        if (i > 0) r += ';';
        r += (*FCamposLlave)[i];
    }
    return r;
}

void TCampos::SetCamposLlave(const std::string& Value) {
    FCamposLlave->SetDelimitedText(Value);
    const int n = FCamposLlave->Count();
    FArrayCampos = n == 0 ? ArregloVacio() : Variant::CreateArray(0, n - 1);
}

void TCampos::GetNextMaxMin() {
    if (!FDataset || !FDataset->Active() || FDataset->RecordCount() == 0) return;
    const int32_t total = FDataset->RecordCount();
    const int32_t minimo = FMaximo + 1;
    int32_t maximo = FMaximo + FRegistrosPorHilo;
    if (maximo > total || FThreadId >= FNumHilos) maximo = total;

    if (FCamposLlave->Count() > 0 && maximo < total) {
        const std::string campos = CamposLlave();
        Variant llave;
        ValoresCampos(IrARegistro(IrAlPrimero(*FDataset), maximo), campos, llave);
        // Every later record of the same key joins the range; the scan goes
        // on to the end of the data. A move past the last record stays on it,
        // so the scan ends there before that record is counted twice.
        for (;;) {
            IrAlSiguiente(*FDataset);
            if (FDataset->Eof()) break;
            Variant valores;
            ValoresCampos(*FDataset, campos, valores);
            if (VarArraysIguales(valores, llave)) {
                ++maximo;
                if (maximo >= total) break;
            }
        }
    }
    FMinimo = minimo;
    FMaximo = maximo;
}

void TCampos::AsignarValoresCampos() {
    if (!FDataset) return;
    for (int i = 0; i < FCamposLlave->Count(); ++i) {
        FArrayCampos[i] = Variant::Null();
        if (TField* f = FDataset->FindField((*FCamposLlave)[i])) FArrayCampos[i] = f->AsVariant();
    }
}

bool TCampos::SonHermanos() {
    if (FCamposLlave->Count() == 0 || !FDataset) return false;
    const Variant& snapshot = FArrayCampos;
    for (int i = 0; i < FCamposLlave->Count(); ++i) {
        TField* f = FDataset->FindField((*FCamposLlave)[i]);
        if (!f) continue;
        if (snapshot[i] != f->AsVariant()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TmqProcesoClient: creation, settings and query

TmqProcesoClient::TmqProcesoClient(TComponent* AOwner, YDCOMConnection* pDcomCnctionBASE)
    : TmqProceso(AOwner) {
    FormaBase = dynamic_cast<TFrmFormaProcesos*>(AOwner);

    FQuery = new TClientDataSet(this);
    FmqfrmProgreso = new TfrmTmqProgreso(this, this);
    FmqfrmProgreso->AfterConstruction();

    FEnviaXMLData = false;

    SetStCodiUsua(gStCodiUsua);
    SetStNombProg(gStNombProg);
    SetInCodiEmpr(StrToInt(gStCodiEmpr));
    SetInSessionID(gInSessionID);

    ParamCNX.SetFStProtocolo(gStProtocolo);
    ParamCNX.SetFStParSrv(gStParSrv);
    ParamCNX.SetFStAliasCnx(gStAliasCnx);
    ParamCNX.SetFStPassUsua(gStPassUsua);
    ParamCNX.SetFStTipoUsuario(gStTipoUsuario);
    ParamCNX.SetFStDirIP(gStDirIP);

    FGenericProcesar = "Procesar";
    FGenericProgreso = "Progreso";
    FNumeroHilos = 1;

    FDcomCnctionBASE = pDcomCnctionBASE;
    mqDCOM = new TmqDCOMClient(this, pDcomCnctionBASE);

    FStTituloRpt = "Reporte de Errores";
    FStDefinicRpt.clear();
    FWarningMessage =
        "Podrá consultar el estado del proceso en la pestaña \"Estadísticas del Proceso\".\r"
        "Una vez terminado el proceso se indicará la finalización del mismo.";
    FShowWarningMessage = false;
    FEsBarraProgresoInterna = false;

    Inicializar();

    if (FormaBase) {
        // The host may hook its preview to the module through the variable;
        // the client keeps its own module whatever it does with it.
        TComponent* modulo = FDtmLibre;
        FormaBase->MqAsignarRptPreview(modulo, 0);
    }
}

TmqProcesoClient::~TmqProcesoClient() {
    try {
        LimpiarLogErrores();
    } catch (...) {
        // The server-side clean-up is best effort, as at the end of a run.
    }
    try {
        LiberarHilos();
    } catch (...) {}
    // The display outlives the client: it must not keep the controls that go
    // with it, nor refresh them from its timer.
    if (gEstTimer && FBarra && gEstTimer->FBarra == FBarra) {
        DetenerEstadoProceso();
        gEstTimer->FBarra = nullptr;
        gEstTimer->FLblInfo = nullptr;
        gEstTimer->FLblTiempo = nullptr;
        gEstTimer->FLblItemActual = nullptr;
        gEstTimer->FLblDesProc = nullptr;
    }
    FreeAndNil(mqDCOM);
    if (FQuery) FQuery->Close();
    FreeAndNil(FQuery);
    FreeAndNil(FmqfrmProgreso);
}

void TmqProcesoClient::Inicializar() {
    mqParams->Clear();
    gInMinRegistrosHilo = cMinRegistrosHilo;
    FDtHorInic = 0;
    FDataIn = ArregloVacio();
    FDataOut = ArregloVacio();
    FStError.clear();
    FInResultado = 0;
    FTimeEllapsed.clear();
    FProcesoCancelado = false;
    SetRegistrosAvance(0);
    SetTotalRegistros(0);
}

TmqProcesoClient& TmqProcesoClient::Init() {
    Inicializar();
    return *this;
}

TmqProcesoClient& TmqProcesoClient::SetVarDataIn(const Variant& pDataIn) {
    Inicializar();
    SetDataIn(pDataIn);
    return *this;
}

TmqProcesoClient& TmqProcesoClient::LimpiarLogErrores() {
    gDtmLibre()->LimpiarLogErrores(FDcomCnctionBASE, static_cast<int16_t>(InCodiEmpr()),
                                   InSessionID(), StCodiUsua(), StNombProg());
    return *this;
}

int32_t TmqProcesoClient::GetInCodiEmpr() {
    TmqProceso::GetInCodiEmpr();
    int32_t codigo = 0;
    if (!TryStrToInt(gStCodiEmpr, codigo)) codigo = -1;
    FInCodiEmpr = codigo;
    return codigo;
}

void TmqProcesoClient::SetNumeroHilos(int32_t Value) {
    if (Value <= 0) {
        FNumeroHilos = 1;
        return;
    }
    int32_t limite = FormaBase ? FormaBase->SmLimiteHilos : cMaxHilos;
    if (limite > cMaxHilos) limite = cMaxHilos;
    // A host limit of 0 or less would leave the run without any worker.
    if (limite < 1) limite = 1;
    FNumeroHilos = std::min(Value, limite);
}

TmqProcesoClient& TmqProcesoClient::setConsulta(TDataSet* pQuery, const std::string& pLlaveHilos) {
    FLlaveHilos = pLlaveHilos;
    mqLog().Add("Llave=" + pLlaveHilos);

    FQuery->Close();
    SetStConsulta(std::string());
    FInCantReg = 0;
    if (pQuery && pQuery->Active()) FInCantReg = pQuery->RecordCount();

    bool copiada = false;
    if (auto* origen = dynamic_cast<TClientDataSet*>(pQuery)) {
        SetStConsulta(origen->CommandText());
        FQuery->Fields().Clear();
        FQuery->FieldDefs().Clear();
        // An order left by an earlier copy would sort this one by a key it
        // was not given, or keep a query without that field from opening.
        FQuery->SetIndexFieldNames(std::string());
        try {
            FQuery->CopyDataFrom(*origen);
            FQuery->Open();
            copiada = true;
        } catch (...) {
            // A copy that fails leaves the run without a query of its own.
            try {
                FQuery->Close();
            } catch (...) {}
        }
        if (copiada) {
            // The key-aware ranges need the records of one key together: with
            // a key the copy is sorted by it first, then by the source's own
            // order; without one it keeps the source's order.
            std::string orden = origen->IndexFieldNames();
            if (!pLlaveHilos.empty() && CamposInexistentes(*FQuery, pLlaveHilos).empty())
                orden = orden.empty() ? pLlaveHilos : pLlaveHilos + ";" + orden;
            if (!orden.empty()) FQuery->SetIndexFieldNames(orden);
            FInCantReg = FQuery->RecordCount();
        }
    }

    if (copiada && !pLlaveHilos.empty()) {
        const std::string faltan = CamposInexistentes(*FQuery, pLlaveHilos);
        if (!faltan.empty())
            throw Exception(
                "Error [TmqProcesoClient] en definición de llave.\rNo existen los campos: " +
                faltan);
    }
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setBarraProgreso(TGauge* pBarra, int32_t pInCantReg,
                                                     TLabel* pLblInformacion, TLabel* pLblTiempo,
                                                     TLabel* pLblItemActual,
                                                     TLabel* plblSubProceso) {
    FEsBarraProgresoInterna = false;
    FBarra = pBarra;
    FInCantReg = pInCantReg;
    FLblInformacion = pLblInformacion;
    fLblTiempo = pLblTiempo;
    FLblItemActual = pLblItemActual;
    FlblSubProceso = plblSubProceso;
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setCanRegistros(int32_t pInCantReg) {
    FInCantReg = pInCantReg;
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setEnviaData(bool pEnviar) {
    SetEnviaXMLData(pEnviar);
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setManejaLogCache(bool Value) {
    SetManejaLogCache(Value);
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setManejaTrnx(bool Value) {
    SetManejaTrx(Value);
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setMinRegistrosHilo(int32_t pInMinReg) {
    gInMinRegistrosHilo = pInMinReg < cMinRegistrosHilo ? cMinRegistrosHilo : pInMinReg;
    mqLog().Add("Minimo Regs por Hilo =" + IntToStr(gInMinRegistrosHilo));
    return *this;
}

TmqProcesoClient& TmqProcesoClient::setNumHilos(int32_t pNumHilos) {
    SetNumeroHilos(pNumHilos);
    return *this;
}

TmqProcesoClient& TmqProcesoClient::SetProgressBuffer(int32_t Value) {
    TmqProceso::SetProgressBuffer(Value);
    return *this;
}

Variant TmqProcesoClient::getDataIn(int pIndex, const Variant& pDefault) const {
    return TmqDCOM::getData(FDataIn, pIndex, pDefault);
}

Variant TmqProcesoClient::getDataOut(int pIndex, const Variant& pDefault) const {
    return TmqDCOM::getData(FDataOut, pIndex, pDefault);
}

TmqDevLog& TmqProcesoClient::mqLog() const { return *mqDCOM->mqLog; }

// ---------------------------------------------------------------------------
// The run

void TmqProcesoClient::Procesar(const std::string& pGeneric) {
    SetGenericProcesar(pGeneric);
    Procesar();
}

void TmqProcesoClient::Procesar() {
    CheckDebugRequest(true);
    if (FNumeroHilos > 1 && !FQuery->Active())
        throw Exception("No ha definido una consulta para la ejecución del proceso Multi-Tarea");

    AjustarNumeroHilos();
    if (!FBarra) {
        setBarraProgreso(FmqfrmProgreso->GgePorProc, FInCantReg, FmqfrmProgreso->LblNomEmpl,
                         FmqfrmProgreso->LblEllapsed, FmqfrmProgreso->LblItemActual,
                         FmqfrmProgreso->lblSubProceso);
        FEsBarraProgresoInterna = true;
    }
    if (mqParams->Count() > 0) mqParams->AssignToVarArray(FDataIn);
    AsignarDatosLibreria();
    gDtmLibre()->LimpiarLogErrores(FDcomCnctionBASE, static_cast<int16_t>(InCodiEmpr()),
                                   InSessionID(), StCodiUsua(), StNombProg());
    gDtmLibre()->InicLog();
    FDtHorInic = FechaServidor(FDcomCnctionBASE);
    IniciarEstadoProceso(FBarra, FInCantReg, FLblInformacion, fLblTiempo, FLblItemActual,
                         FlblSubProceso, false);
    if (OnBeforeProceso) {
        OnBeforeProceso(this);
        Application().ProcessMessages();
    }
    FStError.clear();
    FInResultado = 0;
    FProcesoCancelado = false;
    SetTotalRegistros(0);

    LanzarHilos();
    Application().ProcessMessages();
    if (FShowWarningMessage)
        Application().MessageBox(FWarningMessage, "Información", MB_OK | MB_ICONINFORMATION);

    auto limpiar = [this] {
        try {
            gDtmLibre()->LimpiarRegistroProc(FDcomCnctionBASE, static_cast<int16_t>(InCodiEmpr()),
                                             InSessionID(), StCodiUsua(), StNombProg());
        } catch (...) {}
        try {
            LiberarHilos();
        } catch (...) {}
        if (gEstTimer) DetenerEstadoProceso();
    };
    try {
        // The window stays responsive while the workers run; no locks are
        // shared with them, only their finished marks are read.
        while (HayHilosEnEjecucion()) {
            Application().ProcessMessages();
            std::this_thread::yield();
        }
        const TDateTime fin = FechaServidor(FDcomCnctionBASE);
        FTimeEllapsed = gDtmLibre()->TimeEllapsed(FDtHorInic, fin);
        Application().ProcessMessages();

        mqLog().Add("Resumen Tiempos:");
        mqLog().Add("   Inicio       : " + FechaHora(FDtHorInic));
        mqLog().Add("   Fin          : " + FechaHora(fin));
        mqLog().Add("   TimeEllapsed : " + FTimeEllapsed);

        ConsolidarResultados();
        ConsolidarDatos();
        if (OnTerminate) {
            OnTerminate(this, FInResultado != 0, FProcesoCancelado);
            Application().ProcessMessages();
        }
    } catch (...) {
        limpiar();
        throw;
    }
    limpiar();
}

bool TmqProcesoClient::HayHilosEnEjecucion() const {
    for (const auto& hilo : FlstThreads)
        if (!hilo->Finished()) return true;
    return false;
}

void TmqProcesoClient::AjustarNumeroHilos() {
    if (FNumeroHilos <= 1) return;
    const int32_t total = FQuery->Active() ? FQuery->RecordCount() : 0;
    const int32_t porHilo = total / FNumeroHilos;
    if (porHilo <= gInMinRegistrosHilo) SetNumeroHilos(total / gInMinRegistrosHilo + 1);
}

void TmqProcesoClient::LanzarHilos() {
    int32_t porHilo = 0;
    if (FNumeroHilos > 1) {
        AjustarNumeroHilos();
        porHilo = (FQuery->Active() ? FQuery->RecordCount() : 0) / FNumeroHilos;
    } else {
        porHilo = FQuery->Active() ? FQuery->RecordCount() : 0;
    }
    mqLog().Add("Hilos de Ejecución: " + IntToStr(FNumeroHilos));
    mqLog().Add("Registros por Hilo: " + IntToStr(porHilo));

    LiberarHilos();

    std::unique_ptr<TCampos> campos = std::make_unique<TCampos>(this);
    campos->mqDevLog = &mqLog();
    campos->SetDataset(FQuery);
    campos->SetCamposLlave(FLlaveHilos);
    campos->SetRegistrosPorHilo(porHilo);
    campos->SetNumHilos(FNumeroHilos);

    const int32_t turnos = FNumeroHilos;
    for (int32_t i = 1; i <= turnos; ++i) {
        FlstThreads.push_back(std::make_unique<TmqThread>(this));
        TmqThread& hilo = *FlstThreads.back();
        hilo.SetThreadId(i);
        hilo.SetPriority(TThreadPriority::tpHigher);
        // A copy that shares no storage with the client's data.
        hilo.ThDataIn = MarshalCopy(FDataIn);

        int32_t minimo = 0;
        int32_t maximo = 0;
        if (!FLlaveHilos.empty() && FNumeroHilos > 1) {
            campos->SetThreadId(i);
            campos->GetNextMaxMin();
            minimo = campos->Minimo();
            maximo = campos->Maximo();
        } else {
            CalcularRango(i, porHilo, minimo, maximo);
        }

        Variant& datos = hilo.ThDataIn;
        TmqDCOM::IncluirParametro("<%__THREADID%>", IntToStr(i), datos);
        TmqDCOM::IncluirParametro("<%__SESSIONID%>", IntToStr(InSessionID()), datos);
        TmqDCOM::IncluirParametro("<%__IDXMINIMO%>", IntToStr(minimo), datos);
        TmqDCOM::IncluirParametro("<%__IDXMAXIMO%>", IntToStr(maximo), datos);
        TmqDCOM::IncluirParametro("<%__DEBUGMODE%>", Bandera(DebugMode()), datos);
        TmqDCOM::IncluirParametro("<%__SQL%>", StConsulta(), datos);
        TmqDCOM::IncluirParametro("<%__TRX%>", Bandera(ManejaTrx()), datos);
        TmqDCOM::IncluirParametro("<%__PROGRESSBUFFER%>", IntToStr(ProgressBuffer()), datos);
        TmqDCOM::IncluirParametro("<%__LOGCACHE%>", Bandera(ManejaLogCache()), datos);
        if (FEnviaXMLData) {
            TmqDCOM::IncluirParametro("<%__XMLDADA%>", XMLDataRangoHilo(minimo, maximo), datos);
            mqLog().Add("XML Data incluido. desde (" + IntToStr(minimo) + ") hasta (" +
                        IntToStr(maximo) + ")");
        } else {
            TmqDCOM::IncluirParametro("<%__XMLDADA%>", std::string(), datos);
        }

        std::string linea = "Enviando hilo #" + IntToStr(i) + " [" + IntToStr(minimo) + "," +
                            IntToStr(maximo) + "]";
        if (!FLlaveHilos.empty()) linea += " Cantidad=" + IntToStr(maximo - minimo + 1);
        mqLog().Add(linea);

        hilo.Start();
        Sleep(cPausaLanzamiento);
        Application().ProcessMessages();

        if (FQuery->Active() && FQuery->RecordCount() == maximo) {
            if (i < FNumeroHilos) {
                SetNumeroHilos(i);
                mqLog().Add("Numero de hilos modificado: " + IntToStr(FNumeroHilos));
            }
            break;
        }
    }
}

void TmqProcesoClient::CalcularRango(int32_t pIndice, int32_t pRegistrosPorHilo, int32_t& pMinimo,
                                     int32_t& pMaximo) {
    if (FNumeroHilos > 1) {
        pMinimo = (pIndice - 1) * pRegistrosPorHilo + 1;
        pMaximo = pMinimo - 1 + pRegistrosPorHilo;
        if (pIndice == FNumeroHilos) pMaximo = FQuery->Active() ? FQuery->RecordCount() : 0;
    } else {
        RangoCompleto(pMinimo, pMaximo);
    }
}

void TmqProcesoClient::RangoCompleto(int32_t& pMinimo, int32_t& pMaximo) {
    if (FQuery->Active() && FQuery->RecordCount() > 0) {
        pMinimo = 1;
        pMaximo = FQuery->RecordCount();
        return;
    }
    pMinimo = 0;
    pMaximo = 0;
    mqLog().Add("Warning: FQuery a procesar vacio");
}

std::string TmqProcesoClient::XMLDataRangoHilo(int32_t pMinimo, int32_t pMaximo) {
    if (!FQuery->Active()) return std::string();
    if (FNumeroHilos > 1) return XMLDataRango(*FQuery, pMinimo, pMaximo);
    return FQuery->XMLData();
}

void TmqProcesoClient::AsignarDatosLibreria() {
    TDtmGnLibre& libre = *gDtmLibre();
    libre.gSmCodigoEmpresa = static_cast<int16_t>(InCodiEmpr());
    libre.gStCodUsua = StCodiUsua();
    libre.gStCodProg = StNombProg();
    libre.gStTituloRpt = FStTituloRpt;
    libre.gStRptDefinicion.clear();
}

void TmqProcesoClient::LiberarHilos() {
    // Freeing a worker waits for its end.
    for (auto& hilo : FlstThreads) hilo.reset();
    FlstThreads.clear();
}

// ---------------------------------------------------------------------------
// Consolidation, cancellation, status and reports

void TmqProcesoClient::ConsolidarResultados() {
    std::vector<std::string> errores;
    FInResultado = 0;
    FProcesoCancelado = false;
    SetTotalRegistros(0);
    FStError.clear();

    for (const auto& hilo : FlstThreads) {
        const TmqThread& h = *hilo;
        if (!h.ThStErrorHilo.empty()) GrabarError(h.ThStErrorHilo);
        if (h.ThInResult != 0) FInResultado = 1;
        const bool conocido =
            std::any_of(errores.begin(), errores.end(),
                        [&](const std::string& e) { return SameText(e, h.ThStError); });
        if (!conocido) errores.push_back(h.ThStError);
        // A call that failed without an error list of its own (the server
        // could not write its error log, or refused the request): its text,
        // a line an entry, is all the user would see of it.
        if (h.ThInResult != 0 && h.ThStErrorHilo.empty() && h.thXMLErrors.empty() && !conocido) {
            TStringList lineas;
            lineas.SetText(h.ThStError);
            for (int i = 0; i < lineas.Count(); ++i)
                if (!Trim(lineas[i]).empty()) GrabarError(lineas[i]);
        }
        if (!h.ThLog.empty())
            mqLog().AttachLog("Thread#" + IntToStr(h.ThreadId()) +
                              " (Session=" + IntToStr(InSessionID()) + ")\r" + h.ThLog);
        mqLog().AppendErrors(h.thXMLErrors);
        if (h.ThCancelado) FProcesoCancelado = true;
        SetTotalRegistros(TotalRegistros() + h.ThTotalRegistros);
    }
    for (const std::string& e : errores) FStError += e + "\r\n";

    mqDCOM->Init().setDataIn(Variant::ArrayOf({Variant(static_cast<int32_t>(InSessionID()))}));
    mqDCOM->ExecRemoteFunction("&CerrarProceso");
}

void TmqProcesoClient::ConsolidarDatos() {
    FDataOut = ArregloVacio();
    if (FNumeroHilos == 1 && !FlstThreads.empty()) {
        FDataOut = FlstThreads.front()->ThDataOut;
        if (TmqDCOM::ContieneParams(FDataOut)) {
            mqParams->Clear();
            mqParams->AssignFromVarArray(FDataOut);
        }
    }
    if (!OnConsolidate) return;

    std::unique_ptr<TmqParametros> parametros = std::make_unique<TmqParametros>(this);
    for (const auto& hilo : FlstThreads) {
        parametros->AssignFromVarArray(hilo->ThDataOut);
        if (parametros->Count() > 0) {
            Variant datos = ArregloVacio();
            OnConsolidate(this, hilo->ThreadId(), datos, *parametros);
            parametros->AssignToVarArray(datos);
            hilo->ThDataOut = datos;
        } else {
            OnConsolidate(this, hilo->ThreadId(), hilo->ThDataOut, *parametros);
        }
    }
}

void TmqProcesoClient::SolicitarCancelacion() {
    try {
        mqLog().Add("Solicita Cancelación: " + IntToStr(InSessionID()));
        mqDCOM->mqParams->Clear();
        mqDCOM->mqParams->SetParam("gInSesionID", Variant(static_cast<int32_t>(InSessionID())));
        if (mqDCOM->ExecRemoteFunction("&SolicitarCancelacion") != 0)
            mqLog().Add(mqDCOM->wErrorText());
    } catch (...) {
        // The request is a courtesy to the server: the run goes on either way.
    }
}

TmqProcesoClient& TmqProcesoClient::Ping() {
    mqDCOM->Init();
    mqDCOM->ExecRemoteFunction("&Ping");
    ShowMessage(mqDCOM->wErrorText());
    return *this;
}

void TmqProcesoClient::ActualizarEstado() {
    // Before the first run there is no display; after its client went, it
    // holds no controls.
    if (!gEstTimer || !gEstTimer->FBarra) return;
    ActualizarEstadoProceso(FDcomCnctionBASE, static_cast<int16_t>(InCodiEmpr()), InSessionID(),
                            gEstTimer->FBarra, gEstTimer->FLblInfo, gEstTimer->FLblTiempo,
                            gEstTimer->FLblItemActual, FDtHorInic, nullptr);
}

void TmqProcesoClient::ShowBarraDeProgreso(TWinControl* pParent, bool pShow) {
    if (!FEsBarraProgresoInterna) return;
    TfrmTmqProgreso& ventana = *FmqfrmProgreso;
    if (!pShow) {
        ventana.Close();
        return;
    }
    if (ventana.Visible()) return;
    if (pParent) {
        pParent->SetDockSite(true);
        ventana.SetDragKind(dkDock);
        ventana.SetDragMode(dmManual);
        ventana.ManualDock(pParent, nullptr, alNone);
        ventana.SetAlign(alClient);
        ventana.Show();
    } else {
        ventana.SetDragKind(dkDrag);
        ventana.SetDragMode(dmManual);
        ventana.ShowModal();
    }
}

TmqProcesoClient& TmqProcesoClient::CheckDebugRequest(bool pDefineRuta) {
    if (DebugMode()) return *this;
    if (pDefineRuta) mqLog().setRutaArchivo(StNombProg());
    mqLog().CheckDebugRequest();
    if (mqLog().DebugMode()) SetDebugMode(true);
    return *this;
}

void TmqProcesoClient::AplicarDebugMode() {
    if (mqDCOM) mqLog().SetDebugMode(DebugMode());
}

void TmqProcesoClient::ConfigurarMenuDebug(TMainMenu* pMainMenu, bool pMenuHilos) {
    auto* opciones = new TMenuItem(this);
    opciones->SetCaption("Opciones");
    pMainMenu->Items()->Add(opciones);

    auto* debug = new TMenuItem(this);
    debug->SetCaption("Debug");
    debug->SetChecked(false);
    debug->SetAutoCheck(false);
    debug->OnClick = [this](TComponent* Sender) { MnuDebugClick(Sender); };
    opciones->Add(debug);

    auto* archivo = new TMenuItem(this);
    archivo->SetCaption("Log File");
    archivo->SetChecked(false);
    archivo->SetAutoCheck(false);
    archivo->OnClick = [this](TComponent* Sender) { MnuLogFileClick(Sender); };
    opciones->Add(archivo);

    if (pMenuHilos) {
        auto* hilos = new TMenuItem(this);
        hilos->SetCaption("Num.Threads");
        hilos->OnClick = [this](TComponent* Sender) { MnuNumThreadsClick(Sender); };
        opciones->Add(hilos);
    }
}

void TmqProcesoClient::MnuDebugClick(TComponent* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    item->SetChecked(!item->Checked());
    SetDebugMode(item->Checked());
}

void TmqProcesoClient::MnuLogFileClick(TComponent* Sender) {
    if (!dynamic_cast<TMenuItem*>(Sender)) return;
    const std::string& actual = mqLog().Archivo();
    if (!actual.empty() && FileExists(actual)) {
        AbrirArchivo(actual, false);
        return;
    }
    const std::string ruta = RutaEnCarpetaProducto("/Wrk/", true) + Trim(gStNombProg) + ".log";
    if (FileExists(ruta)) {
        AbrirArchivo(ruta, false);
        return;
    }
    ShowMessage("No se ha definido nombre de archivo o no existe archivo en la ruta especificada");
}

void TmqProcesoClient::MnuNumThreadsClick(TComponent* Sender) {
    if (!dynamic_cast<TMenuItem*>(Sender)) return;
    const std::string respuesta = InputBox("Threads", "Num.Threads", IntToStr(FNumeroHilos));
    int32_t n = 0;
    if (TryStrToInt(respuesta, n)) SetNumeroHilos(n);
}

TmqProcesoClient& TmqProcesoClient::GrabarError(const std::string& pError) {
    mqLog().Add(pError);
    gDtmLibre()->GrabarLogQ2Cli(TruncarTexto(pError, cLongitudError));
    return *this;
}

TmqProcesoClient& TmqProcesoClient::GrabarError(const Variant& pCodigo, const std::string& pError) {
    mqLog().Add(pError);
    gDtmLibre()->GrabarLogCli(pCodigo, TruncarTexto(pError, cLongitudError));
    return *this;
}

void TmqProcesoClient::GenerarReporteErrores(YClientDataSet* pQryGnEmpre) {
    TDtmGnLibre& libre = *gDtmLibre();
    libre.gStTituloRpt = FStTituloRpt;
    libre.gStRptDefinicion = FStDefinicRpt;
    libre.GenerarRptError(InSessionID(), pQryGnEmpre, false);
}

TmqProcesoClient& TmqProcesoClient::mqParamsToLog() {
    mqLog().Add("Parámetros:");
    mqLog().AttachLog(mqParams->ToString());
    return *this;
}
