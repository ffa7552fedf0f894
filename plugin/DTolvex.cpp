#include "plugin/DTolvex.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "plugin/UTolvex.h"
#include "remote/DCOMConnection.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "ui/Forms.h"

TDtmTolvex* DtmTolvex = nullptr;
TTextFile gTxArcPlano(TTextEncoding::ANSI);
uint16_t gWdAno = 0;
uint16_t gWdMes = 0;
uint16_t gWdDia = 0;

// ---------------------------------------------------------------- TDtmTolvex

namespace {

const char* const kSqlTolvex =
    "SELECT TIP_CONT, OBS_ERVA, NRO_DOCU, FEC_PROC, COD_CUEN, COD_TREL, CCO_RELA, NAT_TRAN, "
    "VAL_TRAN,\r\n"
    "       COD_CONT, SUB_CUE1, SUB_CUE2, SUB_CUE3, SUB_CUE4, SUB_CUE5\r\n"
    "  FROM NM_NCMOV\r\n"
    " WHERE FEC_PROC = :PDTFEC_PROC\r\n"
    " \r\n"
    " ";

YClientDataSet* NuevaConsulta(TDtmTolvex* Owner, const char* Name, const char* Provider) {
    auto* q = NewComponent<YClientDataSet>(Owner, Name);
    q->SetProviderName(Provider);
    q->SetCompany(0);
    q->SetYAuditFields(false);
    return q;
}

TField* Campo(TDataSet* DataSet, const char* Name, TFieldType Type, int Size, const char* Label,
              TFieldKind Kind = fkData) {
    TField& f = DataSet->CreateField(Name, Type, Size, Kind);
    if (Label) f.SetDisplayLabel(Label);
    return &f;
}

std::string DosDigitos(uint16_t v) { return (v < 10 ? "0" : "") + IntToStr(v); }

// The texts of one run that carry over from record to record: each is
// overwritten only when its rule applies.
struct TEstadoPlano {
    std::string Dia, Mes, Ano, Fecha;
    int32_t Secuencia = 1;
};

std::string CodigoComprobante(intptr_t Empresa, const std::string& TipCont) {
    if (Empresa == 22002) return "53";
    if (Empresa == 220 || Empresa == 22026) {
        if (TipCont == "N" || TipCont == "A" || TipCont == "S") return "50";
        if (TipCont == "P") return "59";
        return {};
    }
    // 22001
    if (TipCont == "N") return "17";
    if (TipCont == "P") return "18";
    if (TipCont == "A" || TipCont == "S") return "19";
    return {};
}

}  // namespace

TDtmTolvex::TDtmTolvex(TComponent* AOwner) : TDataModule(AOwner) {
    SetName("DtmTolvex");

    QryTolvex = NuevaConsulta(this, "QryTolvex", "DtsPTolvex");
    QryTolvex->SetCommandText(kSqlTolvex);
    QryTolvex->Params().CreateParam(ftDate, "PDTFEC_PROC", ptInput);
    QryTolvexTIP_CONT =
        Campo(QryTolvex, "TIP_CONT", ftFixedChar, 1, "Tipo Comprobante (N - P - A - S)");
    QryTolvexOBS_ERVA = Campo(QryTolvex, "OBS_ERVA", ftFixedChar, 250, "Nombre Tipo Comprobante");
    QryTolvexNRO_DOCU = Campo(QryTolvex, "NRO_DOCU", ftFixedChar, 20, nullptr);
    QryTolvexFEC_PROC = Campo(QryTolvex, "FEC_PROC", ftDateTime, 0, "Fecha Comprobante");
    QryTolvexCOD_CUEN = Campo(QryTolvex, "COD_CUEN", ftFixedChar, 30, "Cuenta Contable");
    QryTolvexCOD_TREL = Campo(QryTolvex, "COD_TREL", ftFixedChar, 30, "Identificación Tercero");
    QryTolvexCCO_RELA = Campo(QryTolvex, "CCO_RELA", ftFixedChar, 30, "Código Dependencia");
    QryTolvexNAT_TRAN = Campo(QryTolvex, "NAT_TRAN", ftFixedChar, 1, "Naturaleza Movimiento");
    QryTolvexVAL_TRAN = Campo(QryTolvex, "VAL_TRAN", ftFloat, 0, "Valor Movimiento");
    QryTolvexDtfNmbEmpleado =
        Campo(QryTolvex, "DtfNmbEmpleado", ftString, 80, nullptr, fkCalculated);
    QryTolvex->BeforeOpen = [this](TDataSet* d) { QryTolvexBeforeOpen(d); };
    QryTolvex->OnCalcFields = [this](TDataSet* d) { QryTolvexCalcFields(d); };
    QryTolvex->OnReconcileError = [this](TClientDataSet* d, EReconcileError* e, TUpdateKind k,
                                         TReconcileAction& a) {
        QryTolvexReconcileError(d, e, k, a);
    };

    QryBiEmple = NuevaConsulta(this, "QryBiEmple", "DtsPBiEmple");
    QryBiEmple->Params().CreateParam(ftSmallint, "P_COD_EMPR", ptInput);
    QryBiEmple->Params().CreateParam(ftFloat, "P_COD_EMPL", ptInput);
    QryBiEmpleCOD_EMPL = Campo(QryBiEmple, "COD_EMPL", ftFloat, 0, nullptr);
    QryBiEmpleCOD_EMPL->SetRequired(true);
    QryBiEmpleNOM_EMPL = Campo(QryBiEmple, "NOM_EMPL", ftString, 40, nullptr);
    QryBiEmpleAPE_EMPL = Campo(QryBiEmple, "APE_EMPL", ftString, 40, nullptr);

    QryGnEmpre = NuevaConsulta(this, "QryGnEmpre", "DtsGnEmpre");
    QryGnEmpre->Params().CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput);
}

TDtmTolvex::~TDtmTolvex() {
    if (DtmTolvex == this) DtmTolvex = nullptr;
}

void TDtmTolvex::AsignarConexion(TDCOMConnection* pConexion) {
    QryTolvex->SetRemoteServer(pConexion);
    QryBiEmple->SetRemoteServer(pConexion);
    QryGnEmpre->SetRemoteServer(pConexion);
}

void TDtmTolvex::QryTolvexBeforeOpen(TDataSet* DataSet) {}

void TDtmTolvex::QryTolvexCalcFields(TDataSet* DataSet) {
    QryBiEmple->Close();
    QryBiEmple->Params()
        .ParamByName("P_COD_EMPR")
        .SetAsSmallInt(static_cast<int16_t>(Application().Tag()));
    // The document is read once, for the test and for its number; a null
    // one reads as empty.
    const std::string documento = QryTolvexNRO_DOCU->AsString();
    if (!documento.empty())
        QryBiEmple->Params()
            .ParamByName("P_COD_EMPL")
            .SetAsFloat(static_cast<double>(StrToFloat(documento)));
    else QryBiEmple->Params().ParamByName("P_COD_EMPL").SetAsFloat(-100);
    QryBiEmple->Open();
}

void TDtmTolvex::QryTolvexReconcileError(TClientDataSet* DataSet, EReconcileError* E,
                                         TUpdateKind UpdateKind, TReconcileAction& Action) {
    YuvelaReconcileError(DataSet, E, UpdateKind, Action);
}

void TDtmTolvex::procesar() {
    if (!FrmTolvex || !DtmGnLibre)
        throw Exception("El archivo plano requiere la ventana principal y la librería general.");

    FrmTolvex->PgeProceso->SetHint("Registros: " + IntToStr(QryTolvex->RecordCount()));
    FrmTolvex->PgeProceso->SetActivePageIndex(1);

    gTxArcPlano.AssignFile(FrmTolvex->SvdGrabar->FileName() + ".txt");
    gTxArcPlano.Rewrite();

    // Failed records are listed in the load-time library's error list, which
    // nothing else starts: each run starts it afresh.
    std::exception_ptr fallo;
    try {
        DtmGnLibre->InicLog();
        TEstadoPlano e;
        QryTolvex->First();
        std::string linea;
        while (!QryTolvex->Eof()) {
            linea.clear();
            gWdAno = gWdMes = gWdDia = 0;
            try {
                DecodeDate(QryTolvexFEC_PROC->AsDateTime(), gWdAno, gWdMes, gWdDia);
                const std::string ano = IntToStr(gWdAno);
                switch (gInForDia) {
                    case 1: e.Dia = DosDigitos(gWdDia); break;
                    case 2: e.Dia = IntToStr(gWdDia); break;
                    default: break;
                }
                switch (gInForMes) {
                    case 1: e.Mes = DosDigitos(gWdMes); break;
                    case 2: e.Mes = IntToStr(gWdMes); break;
                    case 3: e.Mes = DtmGnLibre->NombreMes(static_cast<int16_t>(gWdMes), 'A'); break;
                    case 4: e.Mes = DtmGnLibre->NombreMes(static_cast<int16_t>(gWdMes), 'C'); break;
                    default: break;
                }
                switch (gInForAno) {
                    case 2: e.Ano = Copy(ano, 3, 2); break;
                    case 4: e.Ano = ano; break;
                    default: break;
                }
                const std::string& s = gStSepara;
                switch (gInFormat) {
                    case 1: e.Fecha = e.Ano + s + e.Mes + s + e.Dia; break;
                    case 2: e.Fecha = e.Ano + s + e.Dia + s + e.Mes; break;
                    case 3: e.Fecha = e.Dia + s + e.Mes + s + e.Ano; break;
                    case 4: e.Fecha = e.Dia + s + e.Ano + s + e.Mes; break;
                    case 5: e.Fecha = e.Mes + s + e.Dia + s + e.Ano; break;
                    case 6: e.Fecha = e.Mes + s + e.Ano + s + e.Dia; break;
                    default: break;
                }

                const intptr_t empresa = Application().Tag();
                if (empresa == 22002 || empresa == 220 || empresa == 22026 || empresa == 22001) {
                    const bool disenoA = empresa == 22002;
                    const std::string tipo = QryTolvexTIP_CONT->AsString();
                    const std::string naturaleza = QryTolvexNAT_TRAN->AsString();
                    const std::string mesAno =
                        DtmGnLibre->NombreMes(static_cast<int16_t>(gWdMes), 'C') + " DE " + ano;

                    // Fields go into the line one by one: a record that fails
                    // keeps the fields appended before the failure.
                    linea += CodigoComprobante(empresa, tipo);
                    linea += '|';
                    linea += e.Fecha;
                    linea += '|';
                    linea += QryTolvexNRO_DOCU->AsString();
                    linea += '|';
                    linea += IntToStr(e.Secuencia);
                    linea += '|';
                    linea += QryTolvexCOD_CUEN->AsString();
                    linea += '|';
                    if (QryTolvexCOD_TREL->IsNull()) linea += '0';
                    else linea += QryTolvexCOD_TREL->AsString();
                    linea += '|';
                    const bool sinDependencia = QryTolvexCCO_RELA->IsNull();
                    const std::string dependencia =
                        sinDependencia ? std::string() : QryTolvexCCO_RELA->AsString();
                    linea += sinDependencia ? std::string_view(".") : std::string_view(dependencia);
                    linea += '|';
                    if (disenoA) linea += dependencia;
                    else linea += '1';
                    linea += "|0|";
                    const char* titulo = nullptr;
                    if (tipo == "N") titulo = "NOMINA MES DE ";
                    else if (tipo == "P") titulo = "PROVISIONES NOMINA ";
                    else if (tipo == "A" || tipo == "S") titulo = "APORTES NOMINA ";
                    if (titulo) {
                        linea += titulo;
                        linea += mesAno;
                    }
                    linea += '|';
                    // A negative value counts with the opposite nature; a
                    // null one as not negative.
                    const bool nulo = QryTolvexVAL_TRAN->IsNull();
                    const double valor = nulo ? 0.0 : QryTolvexVAL_TRAN->AsFloat();
                    const bool negativo = !nulo && valor < 0;
                    if (naturaleza == "D") linea += negativo ? "2" : "1";
                    else if (naturaleza == "C") linea += negativo ? "1" : "2";
                    linea += '|';
                    if (nulo) linea += '0';
                    else linea += FloatToStr(static_cast<long double>(negativo ? -valor : valor));
                    linea += "|.|.|0|1|1";
                    ++e.Secuencia;
                }
            } catch (const Exception& E) {
                DtmGnLibre->GrabarLogQ2Cli(QryTolvexFEC_PROC->AsString() + "-" + E.Message());
            }
            QryTolvex->Next();
            Application().ProcessMessages();
            gTxArcPlano.WriteLn(linea);
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    // However the run ends the file is closed and the controls are given
    // back; a failed run reports its own error, not the one of closing.
    try {
        gTxArcPlano.CloseFile();
    } catch (...) {
        if (!fallo) fallo = std::current_exception();
    }
    QryTolvex->EnableControls();
    if (fallo) std::rethrow_exception(fallo);
}
