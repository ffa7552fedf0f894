#pragma once
// The process client: runs one process of the application server for the
// records of a query in one or more worker threads, each on a server session
// of its own, while the window that drives it stays responsive. Beside it the
// worker thread and the key-aware record ranges that the launch hands out.
//
// Threads: everything of TmqProcesoClient runs on the user-interface thread.
// A worker copies what it needs when it is created (on that thread), writes
// only its own result fields once started, and marks itself finished as its
// last action; the client reads those fields only after it saw the mark.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "framework/uTmqDCOM.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqParametros.h"
#include "framework/uTmqProceso.h"
#include "rtl/DateTime.h"
#include "ui/Controls.h"
#include "variant/Variant.h"

class TDataSet;
class TClientDataSet;
class TGauge;
class TLabel;
class TMainMenu;
class TMenuItem;
class TfrmTmqProgreso;
class TFrmFormaProcesos;
class YClientDataSet;
class YDCOMConnection;
class TmqProcesoClient;

// Called once when a run has ended.
using TmqOnTerminate = std::function<void(TComponent* Sender, bool pBoError, bool pBoCancelado)>;
// Called once per worker after a run, with the worker's result data and the
// parameters read from it.
using TmqOnConsolidate = std::function<void(TComponent* Sender, int32_t ThreadId, Variant& pDataOut,
                                            TmqParametros& pmqParams)>;

// The minimum number of records per worker thread, for every process client
// of the program: 10 after any Inicializar, raised by setMinRegistrosHilo.
extern int32_t gInMinRegistrosHilo;

// The most worker threads a run may have.
inline constexpr int32_t cMaxHilos = 20;

// One worker: its own connection and login, one call of the process function,
// its results in its own fields.
class TmqThread : public TThread {
public:
    // Suspended; takes its copy of the client's settings here.
    explicit TmqThread(TmqProcesoClient* pProceso);
    // Waits for a started worker to end.
    ~TmqThread() override;

    int32_t ThreadId() const { return FThreadId; }
    void SetThreadId(int32_t Value) { FThreadId = Value; }
    bool Cancelado() const { return ThCancelado; }
    int32_t TotalRegistros() const { return ThTotalRegistros; }

    // Result data of the call, with the result tags taken out.
    Variant ThDataOut;
    // Request data: the run's data followed by the thread's tags.
    Variant ThDataIn;

protected:
    void Execute() override;

private:
    friend class TmqProcesoClient;
    // Opens the worker's connection and logs in; raises on refusal.
    void IniciarSesion();
    Variant DatosLogin() const;

    TmqProcesoClient* FProceso = nullptr;
    YDCOMConnection* ThDcomCnction = nullptr;
    bool ThCancelado = false;
    int32_t ThTotalRegistros = 0;
    int32_t ThInResult = 0;
    std::string ThStError;
    std::string ThLog;
    std::string thXMLErrors;
    std::string ThStErrorHilo;
    int32_t FThreadId = 0;

    // The copy taken from the client when the worker is made.
    std::string FGenericProcesar;
    bool FDebugMode = false;
    TregParamCNX FParamCNX;
    std::string FStCodiUsua;
    std::string FStNombProg;
    int32_t FInCodiEmpr = 0;
    std::string FBaseComputerName;
    std::string FBaseServerGUID;
    std::string FBaseServerName;
    std::string FBaseYServerGUID;
    std::string FBaseYServerName;
    std::string FBaseYConnectionString;
    bool FComIniciado = false;
};

// Cuts the records of a dataset into consecutive ranges of record numbers,
// one per worker, keeping every record that shares the key of a range's last
// record in that range.
class TCampos : public TComponent {
public:
    explicit TCampos(TComponent* AOwner);
    ~TCampos() override;
    std::string ClassName() const override { return "TCampos"; }

    TDataSet* Dataset() const { return FDataset; }
    void SetDataset(TDataSet* Value) { FDataset = Value; }
    // The key names joined by ";".
    std::string CamposLlave() const;
    // Splits at ";" only; prepares one snapshot slot per name.
    void SetCamposLlave(const std::string& Value);
    int32_t RegistrosPorHilo() const { return FRegistrosPorHilo; }
    void SetRegistrosPorHilo(int32_t Value) { FRegistrosPorHilo = Value; }
    int32_t Maximo() const { return FMaximo; }
    void SetMaximo(int32_t Value) { FMaximo = Value; }
    int32_t Minimo() const { return FMinimo; }
    void SetMinimo(int32_t Value) { FMinimo = Value; }
    int32_t ThreadId() const { return FThreadId; }
    void SetThreadId(int32_t Value) { FThreadId = Value; }
    int32_t NumHilos() const { return FNumHilos; }
    void SetNumHilos(int32_t Value) { FNumHilos = Value; }

    // The next range into Minimo and Maximo, after the last Maximo.
    void GetNextMaxMin();
    // Snapshot of the current record's key values.
    void AsignarValoresCampos();
    // The current record's key values equal the snapshot.
    bool SonHermanos();

    // The process client's developer log (not written here).
    TmqDevLog* mqDevLog = nullptr;

private:
    Variant FArrayCampos;
    TDataSet* FDataset = nullptr;
    TStringList* FCamposLlave = nullptr;
    int32_t FMaximo = 0;
    int32_t FMinimo = 0;
    int32_t FRegistrosPorHilo = 0;
    int32_t FThreadId = 0;
    int32_t FNumHilos = 0;
};

class TmqProcesoClient : public TmqProceso {
public:
    // Owned by AOwner; every call of the main thread goes through
    // pDcomCnctionBASE (not owned). Reads the host's session globals; a
    // company code that is no whole number raises the conversion error.
    TmqProcesoClient(TComponent* AOwner, YDCOMConnection* pDcomCnctionBASE);
    // Deletes the session's error-log rows on the server (a failure is
    // ignored), frees the workers (waiting for any that still runs) and
    // everything the client owns.
    ~TmqProcesoClient() override;
    std::string ClassName() const override { return "TmqProcesoClient"; }

    // Construction and reset.
    void Inicializar();
    TmqProcesoClient& Init();
    TmqProcesoClient& SetVarDataIn(const Variant& pDataIn);
    TmqProcesoClient& LimpiarLogErrores();

    // Settings; each returns the client.
    TmqProcesoClient& setConsulta(TDataSet* pQuery, const std::string& pLlaveHilos);
    TmqProcesoClient& setBarraProgreso(TGauge* pBarra, int32_t pInCantReg, TLabel* pLblInformacion,
                                       TLabel* pLblTiempo, TLabel* pLblItemActual,
                                       TLabel* plblSubProceso);
    TmqProcesoClient& setCanRegistros(int32_t pInCantReg);
    TmqProcesoClient& setEnviaData(bool pEnviar);
    TmqProcesoClient& setManejaLogCache(bool Value);
    TmqProcesoClient& setManejaTrnx(bool Value);
    TmqProcesoClient& setMinRegistrosHilo(int32_t pInMinReg);
    TmqProcesoClient& setNumHilos(int32_t pNumHilos);
    TmqProcesoClient& SetProgressBuffer(int32_t Value);

    // Data access.
    Variant getDataIn(int pIndex, const Variant& pDefault) const;
    Variant getDataOut(int pIndex, const Variant& pDefault) const;
    // The developer log (the remote-call client's).
    TmqDevLog& mqLog() const;

    // The run.
    void Procesar();
    void Procesar(const std::string& pGeneric);
    bool HayHilosEnEjecucion() const;

    // Around a run.
    void SolicitarCancelacion();
    TmqProcesoClient& Ping();
    void ActualizarEstado();
    void ShowBarraDeProgreso(TWinControl* pParent, bool pShow);
    TmqProcesoClient& CheckDebugRequest(bool pDefineRuta);
    void ConfigurarMenuDebug(TMainMenu* pMainMenu, bool pMenuHilos);
    TmqProcesoClient& GrabarError(const std::string& pError);
    TmqProcesoClient& GrabarError(const Variant& pCodigo, const std::string& pError);
    void GenerarReporteErrores(YClientDataSet* pQryGnEmpre);
    TmqProcesoClient& mqParamsToLog();

    // Properties.
    int32_t NumeroHilos() const { return FNumeroHilos; }
    // 0 or less gives 1; otherwise at most the host's thread limit and 20.
    void SetNumeroHilos(int32_t Value);
    bool EsMultiHilo() const { return FNumeroHilos > 1; }
    bool EnviaXMLData() const { return FEnviaXMLData; }
    void SetEnviaXMLData(bool Value) { FEnviaXMLData = Value; }
    const std::string& GenericProcesar() const { return FGenericProcesar; }
    void SetGenericProcesar(const std::string& Value) { FGenericProcesar = Value; }
    const std::string& GenericProgreso() const { return FGenericProgreso; }
    void SetGenericProgreso(const std::string& Value) { FGenericProgreso = Value; }
    TDateTime DtHorInic() const { return FDtHorInic; }
    const Variant& DataIn() const { return FDataIn; }
    void SetDataIn(const Variant& Value) { FDataIn = Value; }
    const Variant& DataOut() const { return FDataOut; }
    void SetDataOut(const Variant& Value) { FDataOut = Value; }
    const std::string& StError() const { return FStError; }
    void SetStError(const std::string& Value) { FStError = Value; }
    int32_t InResultado() const { return FInResultado; }
    void SetInResultado(int32_t Value) { FInResultado = Value; }
    const std::string& TimeEllapsed() const { return FTimeEllapsed; }
    const std::string& StTituloRpt() const { return FStTituloRpt; }
    void SetStTituloRpt(const std::string& Value) { FStTituloRpt = Value; }
    const std::string& StDefinicRpt() const { return FStDefinicRpt; }
    void SetStDefinicRpt(const std::string& Value) { FStDefinicRpt = Value; }
    const std::string& WarningMessage() const { return FWarningMessage; }
    void SetWarningMessage(const std::string& Value) { FWarningMessage = Value; }
    bool ShowWarningMessage() const { return FShowWarningMessage; }
    void SetShowWarningMessage(bool Value) { FShowWarningMessage = Value; }
    // The last run was cancelled on the server.
    bool ProcesoCancelado() const { return FProcesoCancelado; }

    // Events.
    TNotifyEvent OnBeforeProceso;
    TmqOnTerminate OnTerminate;
    TmqOnConsolidate OnConsolidate;

    // The remote-call client of the main thread.
    TmqDCOMClient* mqDCOM = nullptr;
    // The connection settings of each worker's login.
    TregParamCNX ParamCNX;
    // The owner when it is a host base form: the thread limit and the report preview.
    TFrmFormaProcesos* FormaBase = nullptr;

protected:
    int32_t GetInCodiEmpr() override;
    void AplicarDebugMode() override;

private:
    friend class TmqThread;
    void AjustarNumeroHilos();
    void LanzarHilos();
    void CalcularRango(int32_t pIndice, int32_t pRegistrosPorHilo, int32_t& pMinimo,
                       int32_t& pMaximo);
    void RangoCompleto(int32_t& pMinimo, int32_t& pMaximo);
    std::string XMLDataRangoHilo(int32_t pMinimo, int32_t pMaximo);
    void AsignarDatosLibreria();
    void LiberarHilos();
    void ConsolidarResultados();
    void ConsolidarDatos();
    void MnuDebugClick(TComponent* Sender);
    void MnuLogFileClick(TComponent* Sender);
    void MnuNumThreadsClick(TComponent* Sender);
    YDCOMConnection* BaseConnection() const { return FDcomCnctionBASE; }

    TClientDataSet* FQuery = nullptr;
    std::string FLlaveHilos;
    TfrmTmqProgreso* FmqfrmProgreso = nullptr;
    bool FEsBarraProgresoInterna = false;
    std::vector<std::unique_ptr<TmqThread>> FlstThreads;
    YDCOMConnection* FDcomCnctionBASE = nullptr;
    Variant FDataIn;
    std::string FStError;
    int32_t FInResultado = 0;
    Variant FDataOut;
    std::string FStTituloRpt;
    std::string FStDefinicRpt;
    bool FShowWarningMessage = false;
    std::string FWarningMessage;
    std::string FTimeEllapsed;
    TDateTime FDtHorInic = 0;
    std::string FGenericProcesar;
    bool FProcesoCancelado = false;
    std::string FGenericProgreso;
    int32_t FNumeroHilos = 1;
    bool FEnviaXMLData = false;
    TGauge* FBarra = nullptr;
    int32_t FInCantReg = 0;
    TLabel* FLblInformacion = nullptr;
    TLabel* fLblTiempo = nullptr;
    TLabel* FLblItemActual = nullptr;
    TLabel* FlblSubProceso = nullptr;
};
