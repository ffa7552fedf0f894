#include "general/UGnLibre.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "classes/Classes.h"
#include "remote/DCOMConnection.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

TDtmGnLibre* DtmGnLibre = nullptr;

namespace {

constexpr int kLongitudEntrada = 1024;
constexpr int kLoteCache = 50;
constexpr const char* kErrorSumaAFecha = "Unidad de Tiempo inválida para la función SumaAFecha";
constexpr const char* kArchivoTextos = "C:\\Quillon\\Version\\Textos.ini";

// Runs a clean-up when the scope ends, whether it ends normally or by a failure.
class TAlSalir {
public:
    explicit TAlSalir(std::function<void()> f) : FAccion(std::move(f)) {}
    ~TAlSalir() {
        try {
            FAccion();
        } catch (...) {
        }
    }
    TAlSalir(const TAlSalir&) = delete;
    TAlSalir& operator=(const TAlSalir&) = delete;

private:
    std::function<void()> FAccion;
};

// The distance of two dates in the commercial calendar: months of 30 days,
// years of 360.
int Dias360(uint16_t y1, uint16_t m1, uint16_t d1, uint16_t y2, uint16_t m2, uint16_t d2) {
    return (y2 - y1) * 360 + (m2 - m1) * 30 + (d2 - d1);
}

std::string RutaEjecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string SettingEntorno(const char* pNombre) {
    const char* v = std::getenv(pNombre);
    return v ? std::string(v) : std::string();
}

void FijarSQL(TADQuery* pQry, std::initializer_list<const char*> pLineas) {
    pQry->Close();
    pQry->SQL().Clear();
    for (const char* l : pLineas) pQry->SQL().Add(l);
}

TADQuery* NuevaQuery(TComponent* AOwner, const char* pNombre, TADConnection* pCnx) {
    auto* q = new TADQuery(AOwner);
    q->SetName(pNombre);
    q->SetConnection(pCnx);
    return q;
}

TField& Campo(TDataSet* pDs, const std::string& pNombre, TFieldType pTipo, int pTamano,
              bool pRequerido, bool pClave) {
    TField& f = pDs->CreateField(pNombre, pTipo, pTamano);
    f.SetRequired(pRequerido);
    if (pClave) f.SetProviderFlags(f.ProviderFlags() | pfInKey);
    return f;
}

// The persistent fields of a GN_DLOGE row, in their order.
void CamposGnDloge(TADQuery* pQry, bool pAutoIncremento) {
    Campo(pQry, "ACT_USUA", ftString, 8, true, false);
    Campo(pQry, "ACT_HORA", ftDateTime, 0, true, false);
    Campo(pQry, "ACT_ESTA", ftFixedChar, 1, true, false);
    Campo(pQry, "COD_EMPR", ftSmallint, 0, true, true);
    Campo(pQry, "RMT_LOGP", ftInteger, 0, true, true);
    Campo(pQry, "COD_USUA", ftFixedChar, 8, true, true);
    Campo(pQry, "COD_PROG", ftFixedChar, 8, true, true);
    Campo(pQry, "FEC_PROC", ftDateTime, 0, true, false);
    if (pAutoIncremento) {
        TField& f = pQry->CreateAutoIncField("RMT_ERRO", 1, 1);
        f.SetReadOnly(true);
        f.SetProviderFlags(f.ProviderFlags() | pfInKey);
    } else {
        Campo(pQry, "RMT_ERRO", ftInteger, 0, false, true);
    }
    Campo(pQry, "RMT_THRD", ftInteger, 0, true, true);
    Campo(pQry, "TXT_ERRO", ftMemo, 0, false, false);
}

YClientDataSet* NuevaConsultaLugar(TComponent* AOwner, const char* pNombre, const char* pSql,
                                   const char* pFiltro) {
    auto* q = new YClientDataSet(AOwner);
    q->SetName(pNombre);
    q->SetCommandText(pSql);
    q->SQL().Add(pSql);
    q->SetFilter(pFiltro);
    q->SetFiltered(true);
    return q;
}

void CampoLugar(TDataSet* pDs, const char* pNombre, TFieldType pTipo, int pTamano,
                const char* pEtiqueta = nullptr) {
    TField& f = pDs->CreateField(pNombre, pTipo, pTamano);
    if (pEtiqueta) f.SetDisplayLabel(pEtiqueta);
}

bool EsSQLServer(const TADConnection* pCnx) {
    return pCnx && UpperCase(pCnx->DriverName()) == "MSSQL";
}

bool EsOracleExacto(const TADConnection* pCnx) { return pCnx && pCnx->DriverName() == "ORA"; }

bool EsPalabra(std::string_view s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A name, or two names joined by one dot, each of them a Parte.
bool NombreConPunto(std::string_view s, bool (*Parte)(std::string_view)) {
    const size_t punto = s.find('.');
    if (punto == std::string_view::npos) return Parte(s);
    return Parte(s.substr(0, punto)) && Parte(s.substr(punto + 1));
}

// A name that goes into a statement's text as it stands: a table or a column,
// optionally led by its owner.
bool EsIdentificador(std::string_view s) { return NombreConPunto(s, EsPalabra); }

// A letter of the names of the suite's tables and columns: the Latin
// letters with their accented forms.
bool EsLetra(char32_t c) {
    if (c < 0x80) return std::isalpha(static_cast<int>(c)) != 0;
    return (c >= 0xC0 && c <= 0x24F) && c != 0xD7 && c != 0xF7;
}

// A name of an order: letters, digits and underscores in any order (a number
// names a column by its position).
bool EsNombreDeOrden(std::string_view s) {
    if (s.empty()) return false;
    for (char32_t c : Utf8ToUtf32(s))
        if (!(EsLetra(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// One item of an order: a column name, optionally led by its table and a
// dot, optionally followed by ASC or DESC.
bool EsColumnaDeOrden(const std::string& pStParte) {
    const std::string t = Trim(pStParte);
    const size_t blanco = t.find_first_of(" \t");
    const std::string nombre = t.substr(0, blanco);
    if (blanco != std::string::npos) {
        const std::string sentido = UpperCase(Trim(t.substr(blanco)));
        if (sentido != "ASC" && sentido != "DESC") return false;
    }
    return NombreConPunto(nombre, EsNombreDeOrden);
}

// Milliseconds between two moments, cut toward zero. A moment of whole
// milliseconds is not held exactly by a date-time value, so a difference that
// lies a hair below a whole millisecond counts as that millisecond.
int64_t MilisegundosEntre(TDateTime pDesde, TDateTime pHasta) {
    const long double x =
        (static_cast<long double>(pHasta) - static_cast<long double>(pDesde)) * 86400000.0L;
    const long double r = std::nearbyint(x);
    // What the two doubles themselves may be off by, in milliseconds.
    const long double tolerancia =
        (std::fabs(static_cast<long double>(pDesde)) + std::fabs(static_cast<long double>(pHasta)) + 1) *
        86400000.0L * 4 * std::numeric_limits<double>::epsilon();
    // Moments that are no number or lie too far apart for 64 bits raise the
    // run time's invalid-operation error, as its Trunc does.
    if (std::fabs(x - r) <= tolerancia) return Trunc(r);
    return Trunc(x);
}

bool BisiestoInt(int pAno) { return pAno % 4 == 0; }

// A count of days as the counts return it: one that 32 bits cannot hold lies
// between moments past any calendar, and gets the run time's error for them.
int32_t CuentaDeDias(int64_t pDias) {
    if (pDias < INT32_MIN || pDias > INT32_MAX) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int32_t>(pDias);
}

TDateTime EncodeDateCInt(int pAno, int pMes, int pDia) {
    const int direccion = pMes == 0 ? -1 : (pMes > 0 ? 1 : -1);
    while (pMes < 1 || pMes > 12) {
        pAno += direccion;
        pMes -= 12 * direccion;
    }
    if (pMes == 2 && pDia >= 29 && pDia <= 31) pDia = BisiestoInt(pAno) ? 29 : 28;
    if ((pMes == 4 || pMes == 6 || pMes == 9 || pMes == 11) && pDia == 31) pDia = 30;
    return EncodeDate(static_cast<uint16_t>(pAno), static_cast<uint16_t>(pMes),
                      static_cast<uint16_t>(pDia));
}


long double Frac(long double x) { return x - std::trunc(x); }

}  // namespace

// ---------------------------------------------------------------------------
// Text files of the logs.

void TTextFile::Rewrite() {
    if (FStream.is_open()) FStream.close();
    FStream.clear();
    FStream.open(FFileName, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!FStream.is_open()) throw EInOutError("Cannot create file \"" + FFileName + "\"");
}

void TTextFile::Append() {
    if (FStream.is_open()) FStream.close();
    FStream.clear();
    FStream.open(FFileName, std::ios::binary | std::ios::out | std::ios::app);
    if (!FStream.is_open()) throw EInOutError("Cannot open file \"" + FFileName + "\"");
}

void TTextFile::WriteLn(const std::string& Text) {
    if (!FStream.is_open()) throw EInOutError("File not open");
    FStream << Text << "\r\n";
    FStream.flush();
    if (!FStream) throw EInOutError("Disk write error");
}

void TTextFile::CloseFile() {
    if (!FStream.is_open()) throw EInOutError("File not open");
    FStream.close();
    if (FStream.fail()) throw EInOutError("Disk write error");
}

std::string ProgramaDeEjecutable(std::string_view pStRutaEjecutable) {
    return StringReplace(ExtractFileName(pStRutaEjecutable), ".exe", "",
                         rfReplaceAll | rfIgnoreCase);
}

// ---------------------------------------------------------------------------
// The module and its components.

TDtmGnLibre::TDtmGnLibre(TComponent* AOwner) : TDataModule(AOwner) {
    // A further instance under the same owner is numbered, as a further form is.
    std::string nombre = "DtmGnLibre";
    for (int n = 1; AOwner && AOwner->FindComponent(nombre); ++n) nombre = "DtmGnLibre_" + std::to_string(n);
    SetName(nombre);
    CrearComponentes();
    CrearReporte();
}

TDtmGnLibre::~TDtmGnLibre() {
    FreeAndNil(gQrTemporalB);
    if (DtmGnLibre == this) DtmGnLibre = nullptr;
}

void TDtmGnLibre::CrearComponentes() {
    DBGnLibre = new TADConnection(this);
    DBGnLibre->SetName("DBGnLibre");
    DBGnLibre->SetDriverName("MSSQL");
    // The database belongs to the deployment: the setting names it, else the
    // application server's own, so that the log, flag and counter rows
    // written here are the rows the server and its error report read.
    const std::string servidor = SettingEntorno("QUILLON_GNLIBRE_SERVIDOR");
    DBGnLibre->Params().SetValues("Database", servidor.empty() ? QuillonServerDatabase() : servidor);
    DBGnLibre->Params().SetValues("User_Name", "QUILLON");
    DBGnLibre->Params().SetValues("Server", servidor);
    DBGnLibre->Params().SetValues("Password", SettingEntorno("QUILLON_GNLIBRE_CLAVE"));
    DBGnLibre->SetLoginPrompt(false);
    DBGnLibre->FormatOptions().OwnMapRules = true;
    DBGnLibre->FormatOptions().MapRules = {{dtBCD, dtDouble},
                                           {dtFmtBCD, dtDouble},
                                           {dtDateTimeStamp, dtDateTime},
                                           {dtWideString, dtAnsiString}};
    DBGnLibre->AfterConnect = [this](TComponent* Sender) { DBGnLibreAfterConnect(Sender); };

    QryGnProgr = NuevaQuery(this, "QryGnProgr", DBGnLibre);
    FijarSQL(QryGnProgr, {"SELECT COD_PROG", "FROM GN_PROGR",
                          "WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"});
    QryGnProgr->ParamByName("PSTCODPROG").SetDataType(ftString);
    QryGnProgr->ParamByName("PSTCODPROG").SetParamType(ptInput);
    Campo(QryGnProgr, "COD_PROG", ftFixedChar, 8, true, true);

    QryUpdGnDloge = NuevaQuery(this, "QryUpdGnDloge", DBGnLibre);
    QryGnDlogeIns = NuevaQuery(this, "QryGnDlogeIns", DBGnLibre);

    QryGnDlogeCount = NuevaQuery(this, "QryGnDlogeCount", DBGnLibre);
    FijarSQL(QryGnDlogeCount,
             {"SELECT COUNT(COD_EMPR) AS CONTEO", "FROM GN_DLOGE", "WHERE COD_EMPR = :PSM_COD_EMPR",
              "  AND RMT_LOGP = :PIN_RMT_LOGP",
              "  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)",
              "  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)",
              "  AND RMT_THRD = :PIN_RMT_THRD"});
    QryGnDlogeCount->ParamByName("PSM_COD_EMPR").SetDataType(ftSmallint);
    QryGnDlogeCount->ParamByName("PIN_RMT_LOGP").SetDataType(ftInteger);
    QryGnDlogeCount->ParamByName("PST_COD_USUA").SetDataType(ftString);
    QryGnDlogeCount->ParamByName("PST_COD_PROG").SetDataType(ftString);
    QryGnDlogeCount->ParamByName("PIN_RMT_THRD").SetDataType(ftInteger);

    QryInsGnDlogeCache = NuevaQuery(this, "QryInsGnDlogeCache", DBGnLibre);
    QryInsGnDlogeCache->SetCachedUpdates(true);
    FijarSQL(QryInsGnDlogeCache, {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA,", "COD_EMPR, RMT_LOGP, COD_USUA,",
                                  "COD_PROG, FEC_PROC, RMT_ERRO,", "RMT_THRD, TXT_ERRO", "FROM GN_DLOGE",
                                  "WHERE 1 = 0"});
    CamposGnDloge(QryInsGnDlogeCache, true);

    QryInsGnDloge = NuevaQuery(this, "QryInsGnDloge", DBGnLibre);
    CamposGnDloge(QryInsGnDloge, false);

    QryGnDloge = new YClientDataSet(this);
    QryGnDloge->SetName("QryGnDloge");
    QryGnDloge->SetProviderName("DtsPGnDloge");
    QryGnDloge->Params().CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput);
    QryGnDloge->Params().CreateParam(ftInteger, "PIN_RMT_LOGP", ptInput);
    QryGnDloge->Params().CreateParam(ftString, "PST_COD_PROG", ptInput);
    Campo(QryGnDloge, "COD_EMPR", ftSmallint, 0, true, false);
    Campo(QryGnDloge, "RMT_LOGP", ftInteger, 0, true, false);
    Campo(QryGnDloge, "COD_USUA", ftFixedChar, 8, true, false);
    Campo(QryGnDloge, "COD_PROG", ftFixedChar, 8, true, false);
    Campo(QryGnDloge, "FEC_PROC", ftDateTime, 0, true, false);
    Campo(QryGnDloge, "RMT_ERRO", ftInteger, 0, true, false);
    Campo(QryGnDloge, "TXT_ERRO", ftMemo, 0, false, false);

    CdsRptErrores = new TClientDataSet(this);
    CdsRptErrores->SetName("CdsRptErrores");
    CdsRptErrores->FieldDefs().Add("TXT_ERRO", ftString, kLongitudEntrada);

    CdsRptErrorAux = new TClientDataSet(this);
    CdsRptErrorAux->SetName("CdsRptErrorAux");
    CdsRptErrorAux->FieldDefs().Add("TEX_EROR", ftMemo);

    QryPais = NuevaConsultaLugar(this, "QryPais", "select * from gn_paise", "cod_pais > 0");
    CampoLugar(QryPais, "cod_pais", ftSmallint, 0, "Pais");
    CampoLugar(QryPais, "nom_pais", ftString, 40, "Nombre Pais");
    CampoLugar(QryPais, "abr_pais", ftString, 8);
    CampoLugar(QryPais, "ind_pais", ftInteger, 0);
    CampoLugar(QryPais, "cod_mone", ftSmallint, 0);
    CampoLugar(QryPais, "act_usua", ftString, 8);
    CampoLugar(QryPais, "act_hora", ftDateTime, 0);
    CampoLugar(QryPais, "act_esta", ftString, 1);
    QryDpto = NuevaConsultaLugar(
        this, "QryDpto", "select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0",
        "cod_dpto > 0");
    CampoLugar(QryDpto, "cod_dpto", ftSmallint, 0);
    CampoLugar(QryDpto, "nom_mpio", ftString, 30, "Nombre Departamento");
    CampoLugar(QryDpto, "cod_pais", ftSmallint, 0);
    QryMpio = NuevaConsultaLugar(this, "QryMpio",
                                 "select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where"
                                 "   cod_mpio  >  0 and cod_loca = 0",
                                 "cod_mpio > 0");
    CampoLugar(QryMpio, "cod_pais", ftSmallint, 0);
    CampoLugar(QryMpio, "cod_dpto", ftSmallint, 0);
    CampoLugar(QryMpio, "cod_mpio", ftSmallint, 0);
    CampoLugar(QryMpio, "nom_mpio", ftString, 30);
    QryLoca = NuevaConsultaLugar(
        this, "QryLoca",
        "select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0",
        "cod_loca > 0");
}

namespace {

// Light grey of the odd lines: red, green and blue 233.
constexpr TColor kGrisLineas = 15329769;
constexpr const char* kLineasImpares = "(<LINE> MOD 2)<>0";

TfrxMemoView* TextoReporte(TfrxBand* pBand, const std::string& pStTexto, double pLeft,
                           double pTop, double pWidth, double pHeight, double pTamano,
                           bool pNegrita) {
    auto* memo = new TfrxMemoView(pBand);
    memo->SetBounds(pLeft, pTop, pWidth, pHeight);
    memo->Text = pStTexto;
    memo->Font.Name = "Arial";
    memo->Font.Size = pTamano;
    memo->Font.Bold = pNegrita;
    return memo;
}

// One text the full width of the page, growing with its text, odd lines shaded.
void BandaDatosReporte(TfrxReportPage* pPage, TfrxDBDataset* pDts, const std::string& pStTexto,
                       double pTop) {
    auto* banda = new TfrxMasterData(pPage);
    banda->DataSet = pDts;
    banda->Top = pTop;
    banda->Height = 6;
    banda->Stretched = true;
    banda->AllowSplit = true;
    TfrxMemoView* memo =
        TextoReporte(banda, pStTexto, 0, 1, pPage->PrintableWidth(), 5, 10, false);
    memo->StretchMode = TfrxStretchMode::smActualHeight;
    memo->AllowHTMLTags = true;
    memo->Highlight.Condition = kLineasImpares;
    memo->Highlight.Color = kGrisLineas;
}

TfrxDBDataset* DatosReporte(TComponent* AOwner, TfrxReport* pRpt, const char* pNombre,
                            const char* pUsuario, std::vector<std::string> pCampos,
                            TDataSet* pDataSet) {
    auto* d = new TfrxDBDataset(AOwner);
    d->SetName(pNombre);
    d->SetUserName(pUsuario);
    d->SetFieldNames(std::move(pCampos));
    if (pDataSet) d->SetDataSet(pDataSet);
    pRpt->AddDataSet(d);
    return d;
}

}  // namespace

void TDtmGnLibre::CrearReporte() {
    RptErrores = new TfrxReport(this);
    RptErrores->SetName("RptErrores");
    RptErrores->OnGetValue = [this](const std::string& VarName, Variant& Value) {
        RptErroresGetValue(VarName, Value);
    };
    frxDtsErrorres = DatosReporte(this, RptErrores, "frxDtsErrorres", "CdsRptErrores",
                                  {"TXT_ERRO"}, CdsRptErrores);
    frxDtsGnDloge = DatosReporte(
        this, RptErrores, "frxDtsGnDloge", "QryGnDloge",
        {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_ERRO", "TXT_ERRO"},
        QryGnDloge);
    // The company's row is bound when the report is asked for.
    frxDtsGnEmpre = DatosReporte(this, RptErrores, "frxDtsGnEmpre", "QryGnEmpre",
                                 {"NOM_EMPR", "NIT_EMPR", "PAI_EMPR", "BMP_REPO"}, nullptr);

    auto* page = new TfrxReportPage(RptErrores);
    page->SetPaperSize(TfrxPaperSize::psLetter);
    page->Orientation = TfrxOrientation::poPortrait;
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;

    auto* cabecera = new TfrxPageHeader(page);
    cabecera->Height = 25;
    cabecera->Stretched = true;
    auto* logo = new TfrxPictureView(cabecera);
    logo->SetBounds(0, 0, 40, 25);
    logo->DataSetName = "QryGnEmpre";
    logo->DataField = "BMP_REPO";
    logo->Center = true;
    logo->ShiftMode = TfrxShiftMode::smDontShift;
    TfrxMemoView* nombre =
        TextoReporte(cabecera, "[QryGnEmpre.\"NOM_EMPR\"]", 40, 3, 120, 5, 10, true);
    nombre->StretchMode = TfrxStretchMode::smActualHeight;
    TextoReporte(cabecera, "NIT: [QryGnEmpre.\"NIT_EMPR\"]", 110, 8, 50, 4, 8, true);
    TextoReporte(cabecera, "[gStTituloReporte]", 40, 12, 120, 4, 8, true);
    TextoReporte(cabecera, "[gStRptDefinicion]", 40, 16, 120, 4, 8, true);
    const char* derecha[] = {"Página: [PAGE#]", "Fecha: [DATE]", "Hora: [TIME]"};
    for (int i = 0; i < 3; ++i) {
        TfrxMemoView* m = TextoReporte(cabecera, derecha[i], 170, 8 + 4 * i, 26, 4, 6, true);
        m->VAlign = TfrxVAlign::vaCenter;
    }

    // All client entries first, then the server's rows.
    BandaDatosReporte(page, frxDtsErrorres, "[CdsRptErrores.\"TXT_ERRO\"]", 30);
    BandaDatosReporte(page, frxDtsGnDloge, "[QryGnDloge.\"TXT_ERRO\"]", 40);

    auto* pie = new TfrxPageFooter(page);
    pie->Height = 4;
    TfrxMemoView* programa = TextoReporte(pie, "Quillon: [gStNomProg]", 0, 0, 40, 4, 8, false);
    programa->HAlign = TfrxHAlign::haRight;
    TextoReporte(pie, "Usuario: [gStCodUsua]", 60, 0, 50, 4, 8, false);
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
// The code of an entry: a whole number when it reads as one, else its text.
std::string TextoCodigo(TDtmGnLibre& pDtm, const Variant& pVaCodigo) {
    if (pDtm.EsNumero(pVaCodigo)) return FormatFloat("0", pVaCodigo.AsExtended());
    return VarToStr(pVaCodigo);
}
}  // namespace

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
    if (VarName == "gStCodUsua")
        Value = gStCodUsua;
    else if (VarName == "gStNomProg")
        Value = gStCodProg;
    else if (VarName == "gStTituloReporte")
        Value = gStTituloRpt == " " ? std::string("Reporte Errores") : gStTituloRpt;
    else if (VarName == "gStRptDefinicion")
        Value = gStRptDefinicion;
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

// A server's result code; a result that does not compare with a number is
// none of them.
bool EsResultado(const Variant& pResultado, int32_t pInCodigo) {
    try {
        return pResultado == Variant(pInCodigo);
    } catch (const EVariantError&) {
        return false;
    }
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

// ---------------------------------------------------------------------------
// Error log in the database.

void TDtmGnLibre::EnlazarQuerys(TADConnection* pDataBase) {
    for (TADQuery* q : {QryGnProgr, QryUpdGnDloge, QryGnDlogeIns, QryGnDlogeCount,
                        QryInsGnDlogeCache, QryInsGnDloge})
        q->SetConnection(pDataBase);
}

void TDtmGnLibre::EscribirSentenciasLog(TADConnection* pDataBase) {
    FijarSQL(QryUpdGnDloge, {" UPDATE GN_DLOGE SET "});
    if (pDataBase && pDataBase->DriverName() == "MSSQL")
        QryUpdGnDloge->SQL().Add(
            " TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else
        QryUpdGnDloge->SQL().Add(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    for (const char* l : {" WHERE COD_EMPR = :PSM_COD_EMPR ", "   AND RMT_LOGP = :PIN_RMT_LOGP ",
                          "   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ",
                          "   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ",
                          "   AND RMT_THRD = :PIN_RMT_THRD "})
        QryUpdGnDloge->SQL().Add(l);

    const bool ora = EsOracleExacto(QryGnDlogeIns->Connection());
    FijarSQL(QryGnDlogeIns, {" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ",
                             "                       COD_EMPR, RMT_LOGP, COD_USUA, ",
                             "                       COD_PROG, FEC_PROC, ",
                             "                       RMT_THRD, TXT_ERRO  "});
    if (ora) QryGnDlogeIns->SQL().Add(", RMT_ERRO ");
    for (const char* l : {") ", " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ",
                          "         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ",
                          "         :PST_COD_PROG, :PDT_FEC_PROC, ",
                          "         :PIN_RMT_THRD, :PST_TXT_ERRO  "})
        QryGnDlogeIns->SQL().Add(l);
    if (ora) QryGnDlogeIns->SQL().Add(", :PIN_RMT_ERRO ");
    QryGnDlogeIns->SQL().Add(") ");
}

void TDtmGnLibre::InicLog(const std::string& pStNomProg, int16_t pSmCodigoEmpresa,
                          int32_t pInSessionID, TADConnection* pDataBase,
                          const std::string& pStCodUsua, TDateTime pDtFecProc,
                          const std::string& /*pStSqlQbe*/, int32_t pInThreadID) {
    gBoCacheLogErrores = false;
    if (Trim(gStCodUsua).empty()) gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    AbrirListaErrores();
    EnlazarQuerys(pDataBase);
    if (Trim(gStCodProg).empty()) gStCodProg = ProgramaDeEjecutable(RutaEjecutable());
    if (Trim(gStCodProg).empty())
        throw Exception(
            "Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
            "maestro de programas.");
    {
        TAlSalir cerrar([this] { QryGnProgr->Close(); });
        QryGnProgr->Close();
        QryGnProgr->ParamByName("PSTCODPROG").SetAsString(gStCodProg);
        QryGnProgr->Open();
        gStCodProg = QryGnProgr->IsEmpty() ? std::string()
                                           : Trim(QryGnProgr->FieldByName("COD_PROG")->AsString());
    }
    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;
    EscribirSentenciasLog(pDataBase);
}

void TDtmGnLibre::InicLogCache(const std::string& pStNomProg, int16_t pSmCodigoEmpresa,
                               int32_t pInSessionID, TADConnection* pDataBase,
                               const std::string& pStCodUsua, TDateTime pDtFecProc,
                               const std::string& pStSqlQbe, int32_t pInThreadID) {
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc,
            pStSqlQbe, pInThreadID);
    if (EsOracleExacto(QryInsGnDlogeCache->Connection())) {
        // The database numbers nothing here: the row carries its own 0.
        TADAutoIncOptions& o = QryInsGnDlogeCache->AutoIncOptions("RMT_ERRO");
        o.AutoGenerateValue = arNone;
        o.ServerAutoIncrement = false;
        QryInsGnDlogeCache->FieldByName("RMT_ERRO")->SetReadOnly(false);
    }
    gBoCacheLogErrores = true;
}

void TDtmGnLibre::GrabarLogTexto(const std::string& pStTexto, bool pBoCortar) {
    TADConnection* log = QryInsGnDloge->Connection();
    const std::string cortado = pBoCortar ? Copy(pStTexto, 1, kLongitudEntrada) : pStTexto;
    auto nocountOn = [log] {
        if (EsSQLServer(log)) log->ExecSQL("SET NOCOUNT ON");
    };
    try {
        if (gBoCacheLogErrores) {
            TADQuery* cache = QryInsGnDlogeCache;
            if (!cache->Active()) cache->Open();
            cache->Append();
            try {
                cache->FieldByName("ACT_USUA")->SetAsString(gStCodUsua);
                cache->FieldByName("ACT_HORA")->SetAsDateTime(Now());
                cache->FieldByName("ACT_ESTA")->SetAsString("A");
                cache->FieldByName("COD_EMPR")->SetAsInteger(gSmCodigoEmpresa);
                cache->FieldByName("RMT_LOGP")->SetAsInteger(gInRmtLogP);
                cache->FieldByName("COD_USUA")->SetAsString(gStCodUsua);
                cache->FieldByName("COD_PROG")->SetAsString(gStCodProg);
                cache->FieldByName("FEC_PROC")->SetAsDateTime(gDtFecProc);
                if (EsOracleExacto(cache->Connection()))
                    cache->FieldByName("RMT_ERRO")->SetAsInteger(0);
                cache->FieldByName("RMT_THRD")->SetAsInteger(gInRmtThrd);
                cache->FieldByName("TXT_ERRO")->SetAsString(cortado);
                cache->Post();
            } catch (...) {
                cache->Cancel();
                throw;
            }
            if (cache->ChangeCount() >= kLoteCache) AplicarLogCache();
        } else {
            if (EsSQLServer(log)) log->ExecSQL("SET NOCOUNT OFF");
            try {
                QryGnDlogeCount->Close();
                QryGnDlogeCount->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                QryGnDlogeCount->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                QryGnDlogeCount->ParamByName("PST_COD_USUA").SetAsString(UpperCase(Trim(gStCodUsua)));
                QryGnDlogeCount->ParamByName("PST_COD_PROG").SetAsString(UpperCase(Trim(gStCodProg)));
                QryGnDlogeCount->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                QryGnDlogeCount->Open();
                const int32_t conteo = QryGnDlogeCount->FieldByName("CONTEO")->AsInteger();
                if (conteo > 0) {
                    QryUpdGnDloge->Close();
                    QryUpdGnDloge->ParamByName("PST_TXT_ERRO").SetAsString(pStTexto);
                    QryUpdGnDloge->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                    QryUpdGnDloge->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                    QryUpdGnDloge->ParamByName("PST_COD_USUA").SetAsString(UpperCase(Trim(gStCodUsua)));
                    QryUpdGnDloge->ParamByName("PST_COD_PROG").SetAsString(UpperCase(Trim(gStCodProg)));
                    QryUpdGnDloge->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                    QryUpdGnDloge->ExecSQL();
                } else {
                    QryGnDlogeIns->Close();
                    QryGnDlogeIns->ParamByName("PST_ACT_USUA").SetAsString(gStCodUsua);
                    QryGnDlogeIns->ParamByName("PDT_ACT_HORA").SetAsDateTime(Now());
                    QryGnDlogeIns->ParamByName("PST_ACT_ESTA").SetAsString("A");
                    QryGnDlogeIns->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                    QryGnDlogeIns->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                    QryGnDlogeIns->ParamByName("PST_COD_USUA").SetAsString(gStCodUsua);
                    QryGnDlogeIns->ParamByName("PST_COD_PROG").SetAsString(gStCodProg);
                    QryGnDlogeIns->ParamByName("PDT_FEC_PROC").SetAsDateTime(gDtFecProc);
                    if (EsOracleExacto(QryGnDlogeIns->Connection()))
                        QryGnDlogeIns->ParamByName("PIN_RMT_ERRO").SetAsInteger(0);
                    QryGnDlogeIns->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                    QryGnDlogeIns->ParamByName("PST_TXT_ERRO").SetAsString(cortado);
                    QryGnDlogeIns->ExecSQL();
                }
            } catch (Exception& e) {
                // Raised again as it came, so that its class still tells a
                // database failure from others.
                e.SetMessage("Error GrabarLog: " + e.Message());
                throw;
            }
        }
    } catch (...) {
        nocountOn();
        throw;
    }
    nocountOn();
}

void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const std::string& pStMenErro) {
    const std::string mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    GrabarLogTexto("<b>" + TextoCodigo(*this, pVaCodigo) + "</b>  " + mensaje, true);
}

void TDtmGnLibre::GrabarLogQ2(const std::string& pStMenErro) {
    gBoIndErro = true;
    GrabarLogTexto(LimpiarMensaje(pStMenErro), false);
}

void TDtmGnLibre::AplicarLogCache() {
    TADQuery* cache = QryInsGnDlogeCache;
    if (!cache->UpdatesPending()) return;
    const int pendientes = cache->ChangeCount();
    const int fallidas = cache->ApplyUpdates(-1);
    if (fallidas == 0) {
        cache->CommitUpdates();
        return;
    }
    // The rows that failed stay in the cache for a later attempt; the caller
    // must know that they are not in the database.
    throw EDatabaseError(Format("Error AplicarLogCache: %d de %d filas del log de errores no se pudieron grabar: %s",
                                {fallidas, pendientes, cache->ApplyErrorMessage()}));
}

void TDtmGnLibre::GrabarTitulo(const std::string& pStMenErro) { gTxArcErro.WriteLn(pStMenErro + " "); }

void TDtmGnLibre::CerrarLog(TDateTime /*pDtHorInic*/, TDateTime& pDtHorFina) { pDtHorFina = Now(); }

// ---------------------------------------------------------------------------
// Flag log and counters.

void TDtmGnLibre::InicBanderas(const std::string& pStArchivoBanderas, TADConnection* pDataBase,
                               const std::string& pStCodUsua, TDateTime pDtFecProc) {
    const std::string carpeta = ExtractFilePath(pStArchivoBanderas);
    if (!carpeta.empty()) ForceDirectories(carpeta);
    for (TADQuery* q : {QryGnProgr, QryUpdGnDloge, QryGnDlogeIns, QryGnDlogeCount, QryInsGnDloge})
        q->SetConnection(pDataBase);
    FreeAndNil(gQrTemporalB);
    gQrTemporalB = new TADQuery(nullptr);
    gQrTemporalB->SetConnection(DBGnLibre);
    if (gStCodProg.empty()) gStCodProg = ProgramaDeEjecutable(RutaEjecutable());
    if (gStCodUsua.empty()) gStCodUsua = pStCodUsua;
    gDtFecProc = pDtFecProc;
    gDataIB = Variant::ArrayOf({Variant(gSmCodigoEmpresa), Variant("GN_DLOGF"), Variant("RMT_FLAG")});
    // The flag file is opened here, extended when it already exists.
    if (gBoBanderasAbierto && gTxArcBand.IsOpen()) gTxArcBand.CloseFile();
    gBoBanderasAbierto = false;
    gTxArcBand.AssignFile(pStArchivoBanderas);
    gTxArcBand.Append();
    gBoBanderasAbierto = true;
}

void TDtmGnLibre::GenerarBandera(const std::string& pStMenBand) {
    gTxArcBand.WriteLn(pStMenBand);
    if (!gQrTemporalB) throw Exception("El registro de banderas no ha sido iniciado.");
    TADQuery* q = gQrTemporalB;
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, "
        "RMT_LOGP, COD_USUA, COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )         "
        "      VALUES(:PSTACT_USUA, :PDTACT_HORA,                      :PSTACT_ESTA, "
        ":PSMCOD_EMPR,                      :PINRMT_LOGP,                                    "
        ":PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,          "
        "            :PSTTXT_FLAG ) ");
    q->ParamByName("PSTACT_USUA").SetAsString(gStCodUsua);
    q->ParamByName("PDTACT_HORA").SetAsDateTime(Now());
    q->ParamByName("PSTACT_ESTA").SetAsString("A");
    q->ParamByName("PSMCOD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
    q->ParamByName("PINRMT_LOGP").SetAsInteger(gInRmtLogP);
    q->ParamByName("PSTCOD_USUA").SetAsString(gStCodUsua);
    q->ParamByName("PSTCOD_PROG").SetAsString(gStCodProg);
    q->ParamByName("PDTFEC_PROC").SetAsDateTime(gDtFecProc);
    q->ParamByName("PINRMT_FLAG").SetAsInteger(GenerarRMT(gDataIB));
    q->ParamByName("PSTTXT_FLAG").SetAsString(pStMenBand);
    q->ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime /*pDtHorInic*/, TDateTime /*pDtHorFina*/) {
    // The file is closed before the query goes. A close that fails has closed
    // the file all the same: the flag log still ends, so that a second close
    // only clears the flag instead of failing again.
    const auto terminar = [this] {
        gBoBanderasAbierto = false;
        FreeAndNil(gQrTemporalB);
    };
    try {
        if (gBoBanderasAbierto) gTxArcBand.CloseFile();
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn) {
    const int low = pDataIn.ArrayLowBound();
    const int16_t empresa = static_cast<int16_t>(pDataIn[low].AsInteger());
    const std::string tabla = pDataIn[low + 1].AsString();
    const std::string columna = pDataIn[low + 2].AsString();
    // Both names go into the statement's text: only plain identifiers pass.
    if (!EsIdentificador(tabla))
        throw Exception("Nombre de tabla inválido para la función GenerarRMT: " + tabla);
    if (!EsIdentificador(columna))
        throw Exception("Nombre de columna inválido para la función GenerarRMT: " + columna);

    // The read and the write of the counter are one step: the transaction
    // holds the write lock from before the read, so that two callers never
    // draw the same number or both insert a new counter.
    TADConnection* cnx = DBGnLibre;
    const bool propia = !cnx->InTransaction();
    if (propia) cnx->StartTransaction();
    TAlSalir deshacer([cnx, propia] {
        if (propia) cnx->Rollback();
    });
    std::unique_ptr<TADQuery> q(new TADQuery(nullptr));
    q->SetConnection(cnx);
    auto mayor = [&]() {
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(" SELECT MAX (" + columna + ") AS SECUENCIAL " + " FROM " + tabla +
                     " WHERE (COD_EMPR = :P_COD_EMPR) ");
        q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
        q->Open();
        return q->IsEmpty() ? 0 : q->FieldByName("SECUENCIAL")->AsInteger();
    };
    q->SQL().Add(
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = "
        "UPPER (:P_NOM_TABL)) ");
    q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
    q->ParamByName("P_NOM_TABL").SetAsString(tabla);
    q->Open();
    int32_t n = 0;
    if (!q->IsEmpty() && !q->FieldByName("RMT_MAXI")->IsNull()) {
        n = q->FieldByName("RMT_MAXI")->AsInteger();
        const int32_t secuencial = mayor();
        if (secuencial > n) n = secuencial;
        n = n + 1;
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(
            " UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
            "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) ");
    } else {
        n = mayor() + 1;
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ");
    }
    q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
    q->ParamByName("P_NOM_TABL").SetAsString(tabla);
    q->ParamByName("P_RMT_MAXI").SetAsInteger(n);
    q->ExecSQL();
    q.reset();
    if (propia) cnx->Commit();
    return n;
}

// ---------------------------------------------------------------------------
// File names.

std::string TDtmGnLibre::GenerarSecuenciaArchivo(const std::string& pStFileName, bool pBoUseExist) {
    const std::string carpeta = ExtractFilePath(pStFileName);
    const std::string nombre = ExtractFileName(pStFileName);
    const std::string extension = ExtractFileExt(nombre);
    const std::string base = nombre.substr(0, nombre.size() - extension.size());
    auto candidato = [&](int n) {
        return Format("%s%s_%s%s", {carpeta, base, Format("%.3d", {n}), extension});
    };
    int16_t n = 1;
    std::string actual = candidato(n);
    if (!FileExists(actual)) return actual;
    while (true) {
        if (pBoUseExist && !ArchivoenUso(actual)) return actual;
        if (n == INT16_MAX)
            throw Exception("No hay un nombre de archivo disponible para " + pStFileName);
        ++n;
        actual = candidato(n);
        if (!FileExists(actual)) return actual;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const std::string& pStFileName,
                                          const std::string& pStFileExt,
                                          std::string& pStArchivoError) {
    std::mt19937 azar(static_cast<uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> cien(0, 99);
    std::set<int> probados;
    while (true) {
        const int r = cien(azar);
        const std::string candidato = pStFileName + FormatFloat("00#", r) + "." + pStFileExt;
        if (!FileExists(candidato)) {
            pStArchivoError = candidato;
            return;
        }
        // The same test as for a file in use: held by another, or without
        // write permission, it cannot be written.
        if (!ArchivoenUso(candidato)) {
            pStArchivoError = candidato;
            return;
        }
        probados.insert(r);
        if (probados.size() == 100)
            throw Exception("No hay un nombre de archivo disponible para " + pStFileName);
    }
}

bool TDtmGnLibre::ArchivoenUso(const std::string& pStFileName) {
    if (!FileExists(pStFileName)) return false;
    // A file without write permission is read-only for everybody, even for
    // a user whom the system would let open it.
    struct stat st {};
    if (::stat(pStFileName.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    TExclusiveFile f;
    if (!f.Open(pStFileName, false)) return true;
    f.Close();
    return false;
}

// ---------------------------------------------------------------------------
// Elapsed time and stopwatches.

namespace {
// One table for the whole program; slots 1 to 5.
std::array<TDateTime, 6> gCronometros{};
}  // namespace

std::string TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina) {
    int64_t resto = MilisegundosEntre(pDtHorInic, pDtHorFina);
    const int64_t dias = resto / 86400000;
    resto -= dias * 86400000;
    const int64_t horas = resto / 3600000;
    resto -= horas * 3600000;
    const int64_t minutos = resto / 60000;
    resto -= minutos * 60000;
    const int64_t segundos = resto / 1000;
    return std::to_string(dias) + "D:" + std::to_string(horas) + "H:" + std::to_string(minutos) +
           "M:" + std::to_string(segundos) + "S.";
}

TDateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, char pChAccion) {
    if (pChAccion != 'I' && pChAccion != 'R')
        throw Exception("Accion inválida para la función Cronometro");
    if (pByCronometro < 1 || pByCronometro > 5)
        throw Exception("Cronómetro inválido para la función Cronometro: " +
                        std::to_string(pByCronometro));
    if (pChAccion == 'I') {
        gCronometros[pByCronometro] = Now();
        return gCronometros[pByCronometro];
    }
    return Now() - gCronometros[pByCronometro];
}

void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro) { Cronometro(pByCronometro, 'I'); }

TDateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro) {
    return Cronometro(pByCronometro, 'R');
}

TDateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, char pChUnidad, TDateTime pTDTiempo) {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(pTDTiempo, h, m, s, ms);
    int64_t total = int64_t(h) * 3600000 + int64_t(m) * 60000 + int64_t(s) * 1000 + ms;
    switch (std::toupper(static_cast<unsigned char>(pChUnidad))) {
        case 'H': total += int64_t(pSmCantidad) * 3600000; break;
        case 'M': total += int64_t(pSmCantidad) * 60000; break;
        case 'S': total += int64_t(pSmCantidad) * 1000; break;
        case 'L': total += pSmCantidad; break;
        default: break;
    }
    // Negative amounts borrow from the larger parts; nothing wraps past midnight.
    if (total < 0) throw EConvertError("Invalid argument to time encode");
    const int64_t horas = total / 3600000;
    if (horas > UINT16_MAX) throw EConvertError("Invalid argument to time encode");
    return EncodeTime(static_cast<uint16_t>(horas), static_cast<uint16_t>(total / 60000 % 60),
                      static_cast<uint16_t>(total / 1000 % 60), static_cast<uint16_t>(total % 1000));
}

// ---------------------------------------------------------------------------
// Dates and calendars.

TDateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) {
    return EncodeDateCInt(pSmAno, pSmMes, pSmDia);
}

TDateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                                  bool pBoAjusteUnDia) {
    if (pBoAjusteUnDia) pTDFecha += 1;
    uint16_t y = 0, m = 0, d = 0;
    switch (std::toupper(static_cast<unsigned char>(pChUnidad))) {
        case 'D': return pTDFecha + pSmCantidad;
        case 'S': return pTDFecha + 7.0 * pSmCantidad;
        // The run time's month addition: a day past the new month's end is its
        // last day by the calendar's own leap years, 2100 included.
        case 'M':
            DecodeDate(pTDFecha, y, m, d);
            return IncMonth(EncodeDate(y, m, d), pSmCantidad);
        case 'A':
        case 'Y':
            DecodeDate(pTDFecha, y, m, d);
            return IncMonth(EncodeDate(y, m, d), 12 * pSmCantidad);
        default: throw Exception(kErrorSumaAFecha);
    }
}

TDateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, char pChTipoCalen) {
    if (std::toupper(static_cast<unsigned char>(pChUnidad)) != 'D' || pChTipoCalen != 'C')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    TDateTime inicio = pTDFecha + (pBoAjusteUnDia ? 1 : 0);
    int dias31 = 0;
    for (int i = 0; i <= pSmCantidad; ++i)
        if (Day(inicio + i) == 31) ++dias31;
    return inicio + pSmCantidad + dias31;
}

int32_t TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                               const std::string& pStTipoDeCalentario) {
    if (pStTipoDeCalentario.empty()) return 0;
    const char tipo = pStTipoDeCalentario[0];
    if (tipo == 'A') {
        const int64_t dias = MilisegundosEntre(pDTFechaIni, pDTFechaFin) / 86400000;
        return CuentaDeDias((dias < 0 ? -dias : dias) + 1);
    }
    if (tipo != 'C') return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    if (m1 == 2 && m2 == 2 && UltimoDiaDelMes(pDTFechaIni) == pDTFechaIni &&
        UltimoDiaDelMes(pDTFechaFin) == pDTFechaFin + 1) {
        d2 = static_cast<uint16_t>(d2 + 1);
        ValidarLimFecCalCom(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Dias360(y1, m1, d1, y2, m2, d2);
    }
    if (m1 != 2) ValidarLimFecCalCom(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Dias360(y1, m1, d1, y2, m2, d2) + 1;
}

int32_t TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                     const std::string& pStTipoDeCalentario) {
    if (pStTipoDeCalentario.empty()) return 0;
    const char tipo = pStTipoDeCalentario[0];
    // Cut to 64 bits first (the run time's error for no number or too large).
    if (tipo == 'A') return CuentaDeDias(Trunc(pDTFechaFin - pDTFechaIni + 1));
    if (tipo != 'C') return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    if (m1 == 2 && m2 == 2 && UltimoDiaDelMes(pDTFechaIni) == pDTFechaIni &&
        UltimoDiaDelMes(pDTFechaFin) == pDTFechaFin + 1) {
        d2 = static_cast<uint16_t>(d2 + 1);
        ValidarLimFecCalComInic(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Dias360(y1, m1, d1, y2, m2, d2);
    }
    ValidarLimFecCalComInic(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Dias360(y1, m1, d1, y2, m2, d2) + 1;
}

void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& /*pWoYear*/, uint16_t& /*pWoMonth*/,
                                          uint16_t& pWoDay) {
    if (pWoDay == 31) pWoDay = 30;
}

void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) {
    if (pWoMonth == 2) {
        if (EsBisiesto(pWoYear)) {
            if (pWoDay == 29) pWoDay = 30;
        } else if (pWoDay == 28) {
            pWoDay = 30;
        }
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

bool TDtmGnLibre::EsBisiesto(uint16_t Year) { return Year % 4 == 0; }

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha) {
    uint16_t y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha) {
    // The day before the first of the next month; December's last day is
    // written out, so that 31 December 9999 has one too.
    uint16_t y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    if (m == 12) return EncodeDate(y, 12, 31);
    return EncodeDate(y, static_cast<uint16_t>(m + 1), 1) - 1;
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha) { return EncodeDate(Year(pDTFecha), 1, 1); }

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha) {
    return EncodeDate(Year(pDTFecha), 12, 31);
}

uint16_t TDtmGnLibre::Year(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return y;
}

uint16_t TDtmGnLibre::Month(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return m;
}

uint16_t TDtmGnLibre::Day(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return d;
}

std::string TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const std::string& pStFormato) {
    return FormatDateTime(LowerCase(pStFormato), pTDFecha);
}

std::string TDtmGnLibre::NombreMes(int16_t pSmMes, char pChTipo) {
    static const char* const kLargos[12] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                            "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                            "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    static const char* const kCortos[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                            "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    if (pSmMes < 1 || pSmMes > 12) return std::string();
    return pChTipo == 'C' ? kLargos[pSmMes - 1] : kCortos[pSmMes - 1];
}

std::string TDtmGnLibre::FechaServidor(TDateTime pDTFecha) {
    std::string formato;
    {
        TIniFile ini(MapDrivePath(kArchivoTextos));
        formato = ini.ReadString("FormatoFechaServidor", "Formato", "");
    }
    if (formato.empty()) throw Exception("No se ha configurado un formato para fecha de servidor");
    return FormatDateTime(formato, pDTFecha);
}

int16_t TDtmGnLibre::VersionMSSQL() {
    std::string valor;
    {
        TIniFile ini(MapDrivePath("c:\\quillon\\version\\textos.ini"));
        valor = ini.ReadString("VERSION", "MSSQL", "65");
    }
    int32_t v = 0;
    if (!TryStrToInt(valor, v)) return 65;
    return static_cast<int16_t>(v);
}

// ---------------------------------------------------------------------------
// Numbers and text.

long double TDtmGnLibre::RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez) {
    const float p = static_cast<float>(std::pow(10.0L, static_cast<long double>(pSmPotenciaDiez)));
    const long double q = pExNumero / static_cast<long double>(p);
    const long double r = Frac(q) >= 0.5L ? std::trunc(q) + 1 : std::trunc(q);
    return r * static_cast<long double>(p);
}

long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo) {
    if (pNumeroDeRedondeo == 0) throw Exception("Floating point division by zero");
    double q = static_cast<double>(pNumeroARedondear / pNumeroDeRedondeo);
    const double f = q - std::trunc(q);
    if (f > 0) {
        switch (pTipoRedondeo) {
            case trNormal: q = f >= 0.5 ? std::trunc(q) + 1 : std::trunc(q); break;
            case trPorArriba: q = std::trunc(q) + 1; break;
            case trPorAbajo: q = std::trunc(q); break;
        }
    }
    return static_cast<long double>(pNumeroDeRedondeo) * q;
}

long double TDtmGnLibre::RedondearVenez(long double pExNumero) {
    long double x = pExNumero;
    const int64_t w = Trunc(x);
    const long double c = (x - static_cast<long double>(w)) * 100;
    const double cd = static_cast<double>(c);
    const double d = std::nearbyint((cd - std::trunc(cd)) * 10);  // halves to even
    if (d >= 5) x = static_cast<long double>(w) + (std::trunc(c) + 1) / 100;
    const long double y = x * 100;
    return (std::trunc(y) + std::trunc(Frac(y) * 2)) / 100;
}

long double TDtmGnLibre::FormatearFloat(const std::string& pStFormato, long double pExNumero) {
    return StrToFloat(FormatFloat(pStFormato, pExNumero));
}

std::string TDtmGnLibre::FormatFloatDef(const std::string& Format, const Variant& Value,
                                        long double Default) {
    if (EsNumero(Value)) return FormatFloat(Format, Value.AsExtended());
    return FormatFloat(Format, Default);
}

std::string TDtmGnLibre::FormatearNumero(long double pExNumero, const std::string& pStSeparador,
                                         int16_t pSmDecimales) {
    // The sign goes once, before the whole part; a fraction that rounds up to
    // a whole unit carries into it.
    const bool negativo = pExNumero < 0;
    const long double x = std::fabs(pExNumero);
    long double entero = std::trunc(x);
    std::string decimales;
    if (pSmDecimales > 0) {
        decimales = FormatFloat("0", Frac(x) * std::pow(10.0L, static_cast<long double>(pSmDecimales)));
        if (Length(decimales) > pSmDecimales) {
            entero += 1;
            decimales = "0";
        }
    }
    decimales = CorregirLongitud(pSmDecimales, decimales, 'D', U'0', 'D');
    std::string texto = FormatFloat("0", entero);
    if (negativo && (entero != 0 || Trim(StringReplace(decimales, "0", "", rfReplaceAll)) != ""))
        texto = "-" + texto;
    return texto + pStSeparador + decimales;
}

std::string TDtmGnLibre::FStFormatearFlotante(long double PExValFlot) {
    return StringReplace(FloatToStr(PExValFlot), ",", ".", 0);
}

std::string TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const std::string& pStCadena,
                                          char pChTruncamiento, char32_t pChRelleno,
                                          char pChJustificacion) {
    const int largo = Length(pStCadena);
    if (largo == pSmLongitud) return pStCadena;
    if (largo > pSmLongitud) {
        if (pChTruncamiento == 'D') return Copy(pStCadena, 1, pSmLongitud);
        if (pChTruncamiento == 'I') return Copy(pStCadena, largo - pSmLongitud + 1, pSmLongitud);
        return std::string();
    }
    if (pChJustificacion == 'D') return StringOfChar(pChRelleno, pSmLongitud - largo) + pStCadena;
    if (pChJustificacion == 'I') return pStCadena + StringOfChar(pChRelleno, pSmLongitud - largo);
    return std::string();
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const std::string& pStFrase) {
    TArrayPalabras palabras;
    std::string palabra;
    for (char c : pStFrase) {
        if (c == ' ') {
            if (!Trim(palabra).empty()) palabras.push_back(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    if (!Trim(palabra).empty()) palabras.push_back(palabra);
    return palabras;
}

bool TDtmGnLibre::EsFecha(const Variant& pVrFecha) {
    try {
        pVrFecha.AsDateTime();
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

bool TDtmGnLibre::EsNumero(const Variant& pVrNumero) {
    // A text is a number only when it reads as a decimal number: the variant
    // layer would also take "x17" for hexadecimal.
    if (pVrNumero.IsStr()) {
        long double d = 0;
        return TryStrToFloat(pVrNumero.AsString(), d);
    }
    try {
        pVrNumero.AsDouble();
        return true;
    } catch (...) {
        return false;
    }
}

TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq, const Variant& pVrRango2Der) {
    const Variant izq = pVrRango1Izq.Compare(pVrRango2Izq) == TVariantRelationship::vrGreaterThan
                            ? pVrRango1Izq
                            : pVrRango2Izq;
    const Variant der = pVrRango1Der.Compare(pVrRango2Der) == TVariantRelationship::vrLessThan
                            ? pVrRango1Der
                            : pVrRango2Der;
    const TVariantRelationship rel = izq.Compare(der);
    if (rel == TVariantRelationship::vrLessThan || rel == TVariantRelationship::vrEqual)
        return {izq, der};
    return {Variant::Null(), Variant::Null()};
}

// ---------------------------------------------------------------------------
// Re-querying datasets and SQL text.

namespace {

void AsignarParametro(TParam& p, const Variant& v) {
    switch (p.DataType()) {
        case ftString: p.SetAsString(v.AsString()); return;
        case ftSmallint: p.SetAsSmallInt(static_cast<int16_t>(v.AsInteger())); return;
        case ftInteger:
        case ftWord: p.SetAsInteger(v.AsInteger()); return;
        case ftFloat:
        case ftCurrency: p.SetAsFloat(v.AsDouble()); return;
        case ftDate: p.SetAsDate(v.AsDateTime()); return;
        case ftDateTime: p.SetAsDateTime(v.AsDateTime()); return;
        default: break;
    }
    switch (v.VType() & varTypeMask) {
        case varSmallint: p.SetAsSmallInt(static_cast<int16_t>(v.AsInteger())); return;
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64: p.SetAsInteger(v.AsInteger()); return;
        case varSingle:
        case varDouble:
        case varCurrency: p.SetAsFloat(v.AsDouble()); return;
        case varDate: p.SetAsDateTime(v.AsDateTime()); return;
        case varOleStr:
        case varString:
        case varUString: p.SetAsString(v.AsString()); return;
        default: p.SetValue(v); return;
    }
}

template <typename TParamsList>
void ReConsultarDataSet(TDataSet* pQry, TParamsList& pParams, const std::vector<Variant>& pValores,
                        bool pBoForzar) {
    auto sinValor = [](const Variant& v) { return v.IsEmpty() || v.IsNull(); };
    bool reabrir = pBoForzar || !pQry->Active();
    if (!reabrir) {
        bool iguales = !pValores.empty();
        for (size_t i = 0; iguales && i < pValores.size(); ++i) {
            if (sinValor(pValores[i])) {
                iguales = false;
                break;
            }
            const Variant& actual = pParams[static_cast<int>(i)].Value();
            try {
                iguales = pValores[i] == actual;
            } catch (const EVariantError&) {
                // Values that do not compare are different: the assignment reports them.
                iguales = false;
            }
        }
        reabrir = !iguales;
    }
    if (reabrir) {
        pQry->Close();
        for (size_t i = 0; i < pValores.size(); ++i)
            if (!sinValor(pValores[i])) AsignarParametro(pParams[static_cast<int>(i)], pValores[i]);
        const int cuenta = static_cast<int>(pParams.Count());
        for (int i = 0; i < cuenta; ++i) {
            TParam& p = pParams[i];
            if (p.ParamType() == ptInput && p.IsNull())
                throw Exception(Format("No se ha asignado el parámetro %d de la consulta %s",
                                       {i + 1, pQry->Name()}));
        }
        pQry->Open();
    }
    if (pQry->Active() && !pQry->IsEmpty()) pQry->First();
}

}  // namespace

void TDtmGnLibre::ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores) {
    ReConsultar(pQry, pVrValores, false);
}

void TDtmGnLibre::ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores) {
    ReConsultar(pQry, pVrValores, false);
}

void TDtmGnLibre::ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores,
                              bool pBoForzar) {
    ReConsultarDataSet(pQry, pQry->Params(), pVrValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores,
                              bool pBoForzar) {
    ReConsultarDataSet(pQry, pQry->Params(), pVrValores, pBoForzar);
}

std::string TDtmGnLibre::SentenciaWhere(YClientDataSet* pQry) {
    const std::string texto = pQry->CommandText();
    const std::string mayusculas = UpperCase(texto);
    const int p = Pos("WHERE", mayusculas);
    if (p == 0) return std::string();
    int e = Length(texto);
    if (const int g = Pos("GROUP BY", mayusculas); g > 0) e = g - 1;
    if (const int o = Pos("ORDER BY", mayusculas); o > 0) e = o - 1;
    if (e < p) return std::string();
    return Copy(texto, p, e - p + 1);
}

void TDtmGnLibre::VerOrden(TADQuery* pQuery, const std::string& pStFiltro) {
    pQuery->Close();
    const std::string sql = pQuery->SQL().Text();
    if (const int p = Pos("ORDER BY", UpperCase(sql)); p > 0) {
        const std::string antes = Copy(sql, 1, p - 1);
        pQuery->SQL().Clear();
        pQuery->SQL().Add(antes);
    }
    if (!Trim(pStFiltro).empty()) {
        // The order goes into the statement's text: column names only.
        size_t desde = 0;
        bool valido = true;
        while (valido) {
            const size_t coma = pStFiltro.find(',', desde);
            valido = EsColumnaDeOrden(pStFiltro.substr(
                desde, coma == std::string::npos ? std::string::npos : coma - desde));
            if (coma == std::string::npos) break;
            desde = coma + 1;
        }
        if (!valido)
            throw Exception("El orden \"" + pStFiltro +
                            "\" no es válido: se esperan nombres de columnas separados por comas.");
        pQuery->SQL().Add(" ORDER BY " + pStFiltro);
    }
    pQuery->Open();
}

TDataSet* TDtmGnLibre::BuscarDataset(TDataSet* pDataset) {
    TComponent* dueno = pDataset->Owner();
    if (dueno && Pos("_", dueno->Name()) > 0) {
        if (TComponent* forma = Application().FindComponent(dueno->Name())) {
            TComponent* c = forma->FindComponent(pDataset->Name());
            if (!c) return nullptr;
            auto* ds = dynamic_cast<TDataSet*>(c);
            if (!ds) throw Exception("Invalid class typecast");
            return ds;
        }
    }
    return pDataset;
}

int32_t TDtmGnLibre::NumeroColumna(TDBGrid* Grilla, const std::string& NomCampo) {
    int32_t i = 0;
    while (Grilla->Columns()[i]->FieldName() != NomCampo) ++i;
    return i;
}

// ---------------------------------------------------------------------------
// Place names.

void TDtmGnLibre::LocalQuerys(TDCOMConnection* DComConnection, const Variant& Pais,
                              const Variant& Dpto, const Variant& Mpio, const Variant& Loca,
                              std::string& NomPais, std::string& NomDpto, std::string& NomMpio,
                              std::string& NomLoca) {
    for (YClientDataSet* q : {QryPais, QryDpto, QryMpio, QryLoca}) {
        if (q->Active()) continue;
        q->SetRemoteServer(DComConnection);
        q->SetProviderName("DtsPTemporal");
        q->Open();
    }
    auto buscar = [](YClientDataSet* q, const char* claves, const Variant& valores,
                     const char* campo) {
        if (q->Locate(claves, valores, 0)) return q->FieldByName(campo)->AsString();
        return std::string("NO EXISTE");
    };
    NomPais = buscar(QryPais, "cod_pais", Pais, "nom_pais");
    NomDpto = buscar(QryDpto, "cod_pais;cod_dpto", Variant::ArrayOf({Pais, Dpto}), "nom_mpio");
    NomMpio = buscar(QryMpio, "cod_pais;cod_dpto;cod_mpio", Variant::ArrayOf({Pais, Dpto, Mpio}),
                     "nom_mpio");
    NomLoca.clear();
    if (!Loca.IsNull()) {
        if (QryLoca->Locate("cod_pais;cod_dpto;cod_mpio;cod_loca",
                            Variant::ArrayOf({Pais, Dpto, Mpio, Loca}), 0))
            NomLoca = QryLoca->FieldByName("nom_mpio")->AsString();
        else if (!(Loca == Variant(int32_t(0))))
            NomLoca = "NO EXISTE";
    }
}

void TDtmGnLibre::DiviPol(TDCOMConnection* pDcomCnction, TDataSet* pDataSet,
                          const std::vector<Variant>& pVrCodigos,
                          const std::vector<std::string>& pStCampos) {
    std::vector<Variant> codigos;
    codigos.reserve(pVrCodigos.size());
    for (const Variant& c : pVrCodigos) codigos.push_back(c.IsNull() ? Variant(int32_t(0)) : c);
    Variant vCodigos = Variant::ArrayOf(codigos);
    Variant vNombres = Variant::CreateArray(0, -1);
    Variant vMensaje = Variant(std::string());
    if (!pDcomCnction) throw Exception("Conexión con el servidor de aplicaciones no asignada.");
    const Variant r = pDcomCnction->AppServer().Call("DiviPol", {&vCodigos, &vNombres, &vMensaje});
    if (!EsResultado(r, 0)) throw Exception(VarToStr(vMensaje));
    const Variant& nombres = vNombres;  // read only: no copy of the shared array
    for (size_t i = 0; i < pStCampos.size(); ++i)
        pDataSet->FieldByName(pStCampos[i])
            ->SetAsString(VarToStr(nombres[nombres.ArrayLowBound() + static_cast<int>(i)]));
}
