// The module's components and the layout of its error report.
#include <string>
#include <utility>
#include <vector>

#include "general/UGnLibre.h"
#include "general/UGnLibre.Privado.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "rtl/Settings.h"
#include "rtl/SysUtils.h"

using namespace gnlibre;

namespace {

TADQuery* NuevaQuery(TComponent* AOwner, const char* pNombre, TADConnection* pCnx) {
    auto* q = NewComponent<TADQuery>(AOwner, pNombre);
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
    auto* q = NewComponent<YClientDataSet>(AOwner, pNombre);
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

}  // namespace

void TDtmGnLibre::CrearComponentes() {
    DBGnLibre = NewComponent<TADConnection>(this, "DBGnLibre");
    DBGnLibre->SetDriverName("MSSQL");
    // The database belongs to the deployment: the setting names it, else the
    // application server's own, so that the log, flag and counter rows
    // written here are the rows the server and its error report read.
    const std::string servidor = SettingText("QUILLON_GNLIBRE_SERVIDOR");
    DBGnLibre->Params().SetValues("Database",
                                  servidor.empty() ? QuillonServerDatabase() : servidor);
    DBGnLibre->Params().SetValues("User_Name", "QUILLON");
    DBGnLibre->Params().SetValues("Server", servidor);
    DBGnLibre->Params().SetValues("Password", SettingText("QUILLON_GNLIBRE_CLAVE"));
    DBGnLibre->SetLoginPrompt(false);
    DBGnLibre->FormatOptions().OwnMapRules = true;
    DBGnLibre->FormatOptions().MapRules = {{dtBCD, dtDouble},
                                           {dtFmtBCD, dtDouble},
                                           {dtDateTimeStamp, dtDateTime},
                                           {dtWideString, dtAnsiString}};
    DBGnLibre->AfterConnect = [this](TComponent* Sender) { DBGnLibreAfterConnect(Sender); };

    QryGnProgr = NuevaQuery(this, "QryGnProgr", DBGnLibre);
    FijarSQL(QryGnProgr,
             {"SELECT COD_PROG", "FROM GN_PROGR", "WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"});
    QryGnProgr->ParamByName("PSTCODPROG").SetDataType(ftString);
    QryGnProgr->ParamByName("PSTCODPROG").SetParamType(ptInput);
    Campo(QryGnProgr, "COD_PROG", ftFixedChar, 8, true, true);

    QryUpdGnDloge = NuevaQuery(this, "QryUpdGnDloge", DBGnLibre);
    QryGnDlogeIns = NuevaQuery(this, "QryGnDlogeIns", DBGnLibre);

    QryGnDlogeCount = NuevaQuery(this, "QryGnDlogeCount", DBGnLibre);
    FijarSQL(
        QryGnDlogeCount,
        {"SELECT COUNT(COD_EMPR) AS CONTEO", "FROM GN_DLOGE", "WHERE COD_EMPR = :PSM_COD_EMPR",
         "  AND RMT_LOGP = :PIN_RMT_LOGP", "  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)",
         "  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)", "  AND RMT_THRD = :PIN_RMT_THRD"});
    QryGnDlogeCount->ParamByName("PSM_COD_EMPR").SetDataType(ftSmallint);
    QryGnDlogeCount->ParamByName("PIN_RMT_LOGP").SetDataType(ftInteger);
    QryGnDlogeCount->ParamByName("PST_COD_USUA").SetDataType(ftString);
    QryGnDlogeCount->ParamByName("PST_COD_PROG").SetDataType(ftString);
    QryGnDlogeCount->ParamByName("PIN_RMT_THRD").SetDataType(ftInteger);

    QryInsGnDlogeCache = NuevaQuery(this, "QryInsGnDlogeCache", DBGnLibre);
    QryInsGnDlogeCache->SetCachedUpdates(true);
    FijarSQL(QryInsGnDlogeCache, {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA,",
                                  "COD_EMPR, RMT_LOGP, COD_USUA,", "COD_PROG, FEC_PROC, RMT_ERRO,",
                                  "RMT_THRD, TXT_ERRO", "FROM GN_DLOGE", "WHERE 1 = 0"});
    CamposGnDloge(QryInsGnDlogeCache, true);

    QryInsGnDloge = NuevaQuery(this, "QryInsGnDloge", DBGnLibre);
    CamposGnDloge(QryInsGnDloge, false);

    QryGnDloge = NewComponent<YClientDataSet>(this, "QryGnDloge");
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

    CdsRptErrores = NewComponent<TClientDataSet>(this, "CdsRptErrores");
    CdsRptErrores->FieldDefs().Add("TXT_ERRO", ftString, kLongitudEntrada);

    CdsRptErrorAux = NewComponent<TClientDataSet>(this, "CdsRptErrorAux");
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

TfrxMemoView* TextoReporte(TfrxBand* pBand, const std::string& pStTexto, double pLeft, double pTop,
                           double pWidth, double pHeight, double pTamano, bool pNegrita) {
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
    TfrxMemoView* memo = TextoReporte(banda, pStTexto, 0, 1, pPage->PrintableWidth(), 5, 10, false);
    memo->StretchMode = TfrxStretchMode::smActualHeight;
    memo->AllowHTMLTags = true;
    memo->Highlight.Condition = kLineasImpares;
    memo->Highlight.Color = kGrisLineas;
}

TfrxDBDataset* DatosReporte(TComponent* AOwner, TfrxReport* pRpt, const char* pNombre,
                            const char* pUsuario, std::vector<std::string> pCampos,
                            TDataSet* pDataSet) {
    auto* d = NewComponent<TfrxDBDataset>(AOwner, pNombre);
    d->SetUserName(pUsuario);
    d->SetFieldNames(std::move(pCampos));
    if (pDataSet) d->SetDataSet(pDataSet);
    pRpt->AddDataSet(d);
    return d;
}

}  // namespace

void TDtmGnLibre::CrearReporte() {
    RptErrores = NewComponent<TfrxReport>(this, "RptErrores");
    RptErrores->OnGetValue = [this](const std::string& VarName, Variant& Value) {
        RptErroresGetValue(VarName, Value);
    };
    frxDtsErrorres = DatosReporte(this, RptErrores, "frxDtsErrorres", "CdsRptErrores", {"TXT_ERRO"},
                                  CdsRptErrores);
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
