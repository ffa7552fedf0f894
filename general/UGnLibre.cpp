#include "general/UGnLibre.h"

#include <string>

#include "general/UGnLibre.Privado.h"
#include "remote/DCOMConnection.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"

using namespace gnlibre;

TDtmGnLibre* DtmGnLibre = nullptr;

std::string ProgramaDeEjecutable(std::string_view pStRutaEjecutable) {
    return StringReplace(ExtractFileName(pStRutaEjecutable), ".exe", "",
                         rfReplaceAll | rfIgnoreCase);
}

// ---------------------------------------------------------------------------
// The module.

TDtmGnLibre::TDtmGnLibre(TComponent* AOwner) : TDataModule(AOwner) {
    // A further instance under the same owner is numbered, as a further form is.
    std::string nombre = "DtmGnLibre";
    for (int n = 1; AOwner && AOwner->FindComponent(nombre); ++n)
        nombre = "DtmGnLibre_" + std::to_string(n);
    SetName(nombre);
    CrearComponentes();
    CrearReporte();
}

TDtmGnLibre::~TDtmGnLibre() {
    FreeAndNil(gQrTemporalB);
    if (DtmGnLibre == this) DtmGnLibre = nullptr;
}

void TDtmGnLibre::DBGnLibreAfterConnect(TComponent* Sender) {
    auto* cnx = dynamic_cast<TADConnection*>(Sender);
    if (!cnx) cnx = DBGnLibre;
    const std::string driver = UpperCase(cnx->DriverName());
    if (driver == "MSSQL") {
        cnx->ExecSQL("SET NOCOUNT OFF");
        cnx->ExecSQL("SET DATEFORMAT dmy");
    } else if (driver == "ORA") {
        cnx->ExecSQL("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
    }
}

// ---------------------------------------------------------------------------
// Client error list and error report.

std::string TDtmGnLibre::LimpiarMensaje(const std::string& pStMensaje) {
    static const char* const kPrefijos[] = {
        "[Phys]",
        "[ODBC]",
        "[Microsoft]",
        "[SQL Server Native Client 10.0]",
        "[SQL Server Native Client 11.0]",
        "[SQL Server Native Client 12.0]",
        "[SQL Server]",
        "dbo.",
        "[Firedac]",
    };
    std::string s = pStMensaje;
    for (const char* p : kPrefijos) s = StringReplace(s, p, "", rfReplaceAll | rfIgnoreCase);
    return s;
}

namespace {
// One entry of the client error list; an entry that fails leaves no record behind.
void AgregarEntrada(TClientDataSet* pLista, const std::string& pStTexto) {
    pLista->Append();
    try {
        pLista->FieldByName("TXT_ERRO")->SetAsString(pStTexto);
        pLista->Post();
    } catch (...) {
        pLista->Cancel();
        throw;
    }
}
}  // namespace

void TDtmGnLibre::AbrirListaErrores() {
    if (!CdsRptErrores->Active()) CdsRptErrores->CreateDataSet();
    CdsRptErrores->EmptyDataSet();
}

void TDtmGnLibre::InicLog() {
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    AbrirListaErrores();
}

void TDtmGnLibre::GrabarLogCli(const Variant& pVaCodigo, const std::string& pStMenErro) {
    gBoIndErro = true;
    const std::string mensaje = LimpiarMensaje(pStMenErro);
    const std::string texto =
        Copy("<b>" + TextoCodigo(*this, pVaCodigo) + "</b>  " + Trim(mensaje), 1, kLongitudEntrada);
    AgregarEntrada(CdsRptErrores, texto);
}

void TDtmGnLibre::GrabarLogQ2Cli(const std::string& pStMenErro) {
    const std::string mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    AgregarEntrada(CdsRptErrores, Copy(Trim(mensaje), 1, kLongitudEntrada));
}

void TDtmGnLibre::CopiarErrores(const std::string& pStErrores) {
    if (CdsRptErrorAux->Active()) CdsRptErrorAux->EmptyDataSet();
    CdsRptErrorAux->SetXMLData(pStErrores);
    CdsRptErrorAux->First();
    while (!CdsRptErrorAux->Eof()) {
        AgregarEntrada(CdsRptErrores, CdsRptErrorAux->FieldByName("TEX_EROR")->AsString());
        CdsRptErrorAux->Next();
    }
}

void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, YClientDataSet* pQryGnEmpre,
                                  bool /*pBoCliente*/) {
    frxDtsGnEmpre->SetDataSet(pQryGnEmpre);
    QryGnDloge->SetRemoteServer(pQryGnEmpre ? pQryGnEmpre->RemoteServer() : nullptr);
    QryGnDloge->Close();
    QryGnDloge->Params().ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
    QryGnDloge->Params().ParamByName("PIN_RMT_LOGP").SetAsInteger(pInSessionID);
    QryGnDloge->SetProviderName("DtsPGnDloge");
    QryGnDloge->Open();
    RptErrores->PreviewOptions.Zoom = 1.0;
    RptErrores->PreviewOptions.Buttons = pbPrint | pbLoad | pbSave | pbExport | pbExportQuick |
                                         pbZoom | pbFind | pbOutline | pbPageSetup | pbTools |
                                         pbEdit | pbNavigator;
    RptErrores->PreviewOptions.AllowEdit = false;
    // Printing goes to the default printer.
    RptErrores->PrintOptions.ShowDialog = false;
    RptErrores->ShowReport(true);
}

void TDtmGnLibre::RptErroresGetValue(const std::string& VarName, Variant& Value) {
    if (VarName == "gStCodUsua") Value = gStCodUsua;
    else if (VarName == "gStNomProg") Value = gStCodProg;
    else if (VarName == "gStTituloReporte")
        Value = gStTituloRpt == " " ? std::string("Reporte Errores") : gStTituloRpt;
    else if (VarName == "gStRptDefinicion") Value = gStRptDefinicion;
}

// ---------------------------------------------------------------------------
// The session's rows on the application server.

namespace {
constexpr const char* kBorrarGnDloge =
    " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)   "
    " AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
    "(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ";
constexpr const char* kBorrarGnLogpr =
    " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)   "
    " AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
    "(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ";
constexpr const char* kBorrarGnRgpro =
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
    "AND        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
    "(:PST_COD_PROG)) ";

Variant SolicitudBorrado(const char* pSql, int16_t pSmCodEmpr, int32_t pInSessionID,
                         const std::string& pStCodUsua, const std::string& pStCodProg) {
    Variant r = Variant::CreateArray(0, 4);
    r[0] = Variant(std::string(pSql));
    r[1] = Variant(pSmCodEmpr);
    r[2] = Variant(pInSessionID);
    r[3] = Variant(pStCodUsua);
    r[4] = Variant(pStCodProg);
    return r;
}

// Only a result of exactly 1 is a failure.
bool EsFallo(const Variant& pResultado) { return EsResultado(pResultado, 1); }

Variant EjecutarSQL(TDCOMConnection* pCnx, Variant& pSolicitud, Variant& pSalida,
                    Variant& pMensaje) {
    if (!pCnx) throw Exception("Conexión con el servidor de aplicaciones no asignada.");
    return pCnx->AppServer().Call("EjecutarSQL", {&pSolicitud, &pSalida, &pMensaje});
}
}  // namespace

void TDtmGnLibre::LimpiarLogErrores(TDCOMConnection* pDcomCnction, int16_t pSmCodEmpr,
                                    int32_t pInSessionID, const std::string& pStCodUsua,
                                    const std::string& pStCodProg) {
    Variant salida;
    Variant mensaje = Variant(std::string());
    Variant solicitud = SolicitudBorrado(kBorrarGnDloge, pSmCodEmpr, pInSessionID,
                                         UpperCase(Trim(pStCodUsua)), UpperCase(Trim(pStCodProg)));
    if (EsFallo(EjecutarSQL(pDcomCnction, solicitud, salida, mensaje)))
        throw Exception("Error al Borrar el Detalle del Log de Errores: " + VarToStr(mensaje));
    solicitud = SolicitudBorrado(kBorrarGnLogpr, pSmCodEmpr, pInSessionID,
                                 UpperCase(Trim(pStCodUsua)), UpperCase(Trim(pStCodProg)));
    if (EsFallo(EjecutarSQL(pDcomCnction, solicitud, salida, mensaje)))
        throw Exception("Error al Borrar el Log de Errores: " + VarToStr(mensaje));
}

void TDtmGnLibre::LimpiarRegistroProc(TDCOMConnection* pDcomCnction, int16_t pSmCodEmpr,
                                      int32_t pInSessionID, const std::string& pStCodUsua,
                                      const std::string& pStCodProg) {
    Variant salida;
    Variant mensaje = Variant(std::string());
    Variant solicitud =
        SolicitudBorrado(kBorrarGnRgpro, pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg);
    if (EsFallo(EjecutarSQL(pDcomCnction, solicitud, salida, mensaje)))
        throw Exception("Error al Borrar el Registro del Proceso: " + VarToStr(mensaje));
}
