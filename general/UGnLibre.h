#pragma once
// The general library data module: the client error list and its report, the
// clean-up of a session's log and process-register rows on the application
// server, the error, flag and counter writers over a direct database
// connection, and the time, date, number, text, re-query and place-name
// services shared by the programs of the suite.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "data/DB.h"
#include "data/DBClient.h"
#include "db/ADClient.h"
#include "host/QuillonOPR.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "variant/Variant.h"

class TDBGrid;
class TfrxDBDataset;
class TfrxReport;
class TDCOMConnection;
class YProvider;

enum TTipoRedondeo : uint8_t { trNormal, trPorArriba, trPorAbajo };
// Lower and upper end of a range.
using TArrayVar = std::array<Variant, 2>;
using TArrayPalabras = std::vector<std::string>;

// The program code that an executable's path gives: its file name without
// the folder, every ".exe" removed without regard to case.
std::string ProgramaDeEjecutable(std::string_view pStRutaEjecutable);

class TDtmGnLibre : public TDataModule {
public:
    explicit TDtmGnLibre(TComponent* AOwner);
    ~TDtmGnLibre() override;
    std::string ClassName() const override { return "TDtmGnLibre"; }

    // Components of the module.
    TADConnection* DBGnLibre;
    TADQuery* QryGnProgr;
    TADQuery* QryUpdGnDloge;
    TADQuery* QryGnDlogeIns;
    TADQuery* QryGnDlogeCount;
    TADQuery* QryInsGnDlogeCache;
    TADQuery* QryInsGnDloge;
    YClientDataSet* QryGnDloge;
    TClientDataSet* CdsRptErrores;
    TClientDataSet* CdsRptErrorAux;
    TfrxReport* RptErrores;
    TfrxDBDataset* frxDtsErrorres;
    TfrxDBDataset* frxDtsGnDloge;
    TfrxDBDataset* frxDtsGnEmpre;
    YClientDataSet* QryPais;
    YClientDataSet* QryDpto;
    YClientDataSet* QryMpio;
    YClientDataSet* QryLoca;

    // Public fields.
    int16_t gSmCodigoEmpresa = 0;
    TTextFile gTxArcErro;
    TTextFile gTxArcBand;
    bool gBoBanderasAbierto = false;
    bool gBoIndErro = false;
    bool gBoArchivoAbierto = false;
    // Made by InicBanderas without an owner, freed by CerrarBanderas.
    TADQuery* gQrTemporalB = nullptr;
    YProvider* gDtsProvider = nullptr;
    std::string gStCodUsua;
    std::string gStCodProg;
    std::string gStRptDefinicion;
    std::string gStTituloRpt;
    TDateTime gDtFecProc = 0;
    int32_t gInRmtLogP = 0;
    int32_t gInRmtThrd = 0;
    Variant gDataIB;

    // Handlers bound to the components.
    void DBGnLibreAfterConnect(TComponent* Sender);
    void RptErroresGetValue(const std::string& VarName, Variant& Value);

    // Client error list and error report.
    void InicLog();
    void GrabarLogCli(const Variant& pVaCodigo, const std::string& pStMenErro);
    void GrabarLogQ2Cli(const std::string& pStMenErro);
    void CopiarErrores(const std::string& pStErrores);
    void GenerarRptError(int32_t pInSessionID, YClientDataSet* pQryGnEmpre, bool pBoCliente);

    // The session's rows on the application server.
    void LimpiarLogErrores(TDCOMConnection* pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                           const std::string& pStCodUsua, const std::string& pStCodProg);
    void LimpiarRegistroProc(TDCOMConnection* pDcomCnction, int16_t pSmCodEmpr,
                             int32_t pInSessionID, const std::string& pStCodUsua,
                             const std::string& pStCodProg);

    // Error log in the database.
    void InicLog(const std::string& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                 TADConnection* pDataBase, const std::string& pStCodUsua, TDateTime pDtFecProc,
                 const std::string& pStSqlQbe, int32_t pInThreadID);
    void InicLogCache(const std::string& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                      TADConnection* pDataBase, const std::string& pStCodUsua, TDateTime pDtFecProc,
                      const std::string& pStSqlQbe, int32_t pInThreadID);
    void GrabarLog(const Variant& pVaCodigo, const std::string& pStMenErro);
    void GrabarLogQ2(const std::string& pStMenErro);
    void AplicarLogCache();
    void GrabarTitulo(const std::string& pStMenErro);
    void CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina);

    // Flag log and counters.
    void InicBanderas(const std::string& pStArchivoBanderas, TADConnection* pDataBase,
                      const std::string& pStCodUsua, TDateTime pDtFecProc);
    void GenerarBandera(const std::string& pStMenBand);
    void CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina);
    int32_t GenerarRMT(const Variant& pDataIn);

    // File names.
    std::string GenerarSecuenciaArchivo(const std::string& pStFileName, bool pBoUseExist);
    void GenerarSecuenciaArchivo(const std::string& pStFileName, const std::string& pStFileExt,
                                 std::string& pStArchivoError);
    bool ArchivoenUso(const std::string& pStFileName);

    // Elapsed time and stopwatches (the stopwatch table is one for the program).
    std::string TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);
    TDateTime Cronometro(uint8_t pByCronometro, char pChAccion);
    void IniciarCronometro(uint8_t pByCronometro);
    TDateTime GetTiempoCronometro(uint8_t pByCronometro);
    TDateTime SumaATiempo(int16_t pSmCantidad, char pChUnidad, TDateTime pTDTiempo);

    // Dates and calendars.
    TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);
    TDateTime SumaAFecha(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                         bool pBoAjusteUnDia);
    TDateTime SumaAFechaComerc(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                               bool pBoAjusteUnDia, char pChTipoCalen);
    int32_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                      const std::string& pStTipoDeCalentario);
    int32_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                            const std::string& pStTipoDeCalentario);
    void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    bool EsBisiesto(uint16_t Year);
    TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
    TDateTime UltimoDiaDelMes(TDateTime pDTFecha);
    TDateTime EneroPrimero(TDateTime pDTFecha);
    TDateTime DiciembreUltimo(TDateTime pDTFecha);
    uint16_t Year(TDateTime pTDFecha);
    uint16_t Month(TDateTime pTDFecha);
    uint16_t Day(TDateTime pTDFecha);
    std::string FormatearFecha(TDateTime pTDFecha, const std::string& pStFormato);
    std::string NombreMes(int16_t pSmMes, char pChTipo);
    std::string FechaServidor(TDateTime pDTFecha);
    int16_t VersionMSSQL();

    // Numbers and text.
    long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez);
    long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                               TTipoRedondeo pTipoRedondeo);
    long double RedondearVenez(long double pExNumero);
    long double FormatearFloat(const std::string& pStFormato, long double pExNumero);
    std::string FormatFloatDef(const std::string& Format, const Variant& Value,
                               long double Default);
    std::string FormatearNumero(long double pExNumero, const std::string& pStSeparador,
                                int16_t pSmDecimales);
    std::string FStFormatearFlotante(long double PExValFlot);
    std::string CorregirLongitud(int16_t pSmLongitud, const std::string& pStCadena,
                                 char pChTruncamiento, char32_t pChRelleno, char pChJustificacion);
    TArrayPalabras SepararPalabras(const std::string& pStFrase);
    bool EsFecha(const Variant& pVrFecha);
    bool EsNumero(const Variant& pVrNumero);
    TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                              const Variant& pVrRango2Izq, const Variant& pVrRango2Der);

    // Re-querying datasets and SQL text.
    void ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores);
    void ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores);
    void ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores, bool pBoForzar);
    void ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores, bool pBoForzar);
    std::string SentenciaWhere(YClientDataSet* pQry);
    void VerOrden(TADQuery* pQuery, const std::string& pStFiltro);
    TDataSet* BuscarDataset(TDataSet* pDataset);
    int32_t NumeroColumna(TDBGrid* Grilla, const std::string& NomCampo);

    // Place names.
    void LocalQuerys(TDCOMConnection* DComConnection, const Variant& Pais, const Variant& Dpto,
                     const Variant& Mpio, const Variant& Loca, std::string& NomPais,
                     std::string& NomDpto, std::string& NomMpio, std::string& NomLoca);
    void DiviPol(TDCOMConnection* pDcomCnction, TDataSet* pDataSet,
                 const std::vector<Variant>& pVrCodigos, const std::vector<std::string>& pStCampos);

private:
    // Database messages without the drivers' prefixes.
    std::string LimpiarMensaje(const std::string& pStMensaje);
    void CrearComponentes();
    void CrearReporte();
    void EnlazarQuerys(TADConnection* pDataBase);
    void EscribirSentenciasLog(TADConnection* pDataBase);
    void GrabarLogTexto(const std::string& pStTexto, bool pBoCortar);
    void AbrirListaErrores();

    bool gBoCacheLogErrores = false;
};

// The module of the load; the load entry makes it and the unload frees it.
extern TDtmGnLibre* DtmGnLibre;
