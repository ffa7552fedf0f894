#include "plugin/UTolvex.h"

#include <algorithm>

#include "classes/Classes.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqParametros.h"
#include "framework/uTmqProcesoClient.h"
#include "framework/uTmqUtils.h"
#include "plugin/CTolvex.h"
#include "plugin/DTolvex.h"
#include "plugin/UFmtFech.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "variant/Variant.h"

TFrmTolvex* FrmTolvex = nullptr;
TDateTime gDtFecha = 0;
int32_t gInFormat = 0;
int32_t gInForAno = 0;
int32_t gInForMes = 0;
int32_t gInForDia = 0;
std::string gStSepara;

namespace {

TLabel* NuevaEtiqueta(TFrmTolvex* Form, TWinControl* Parent, const char* Name, const char* Caption,
                      int Left, int Top) {
    return NewControl<TLabel>(Form, Name, Parent, Caption, Left, Top, 120, 13);
}

TRadioGroup* NuevoGrupo(TFrmTolvex* Form, TWinControl* Parent, const char* Name,
                        const char* Caption, std::initializer_list<const char*> Items, int Selected,
                        int Left, int Top, int Width, int Height) {
    auto* g = NewControl<TRadioGroup>(Form, Name, Parent, Caption, Left, Top, Width, Height);
    for (const char* item : Items) g->Items().Add(item);
    // Selected before the handler is bound: the layout's choice clicks nothing.
    g->SetItemIndex(Selected);
    return g;
}

const char* const kNumeroConRelleno = "Número con Relleno";
const char* const kNumeroSinRelleno = "Número sin Relleno";

}  // namespace

TFrmTolvex::TFrmTolvex(TComponent* AOwner) : TFrmFormaProcesos(AOwner) {
    SetName("FrmTolvex");
    SetCaption("GESTIÓN ADMÓN. DE REC. HUMANOS - Nómina - Archivo Plano Contable Calder");
    SetClientWidth(803);
    SetClientHeight(597);

    DCOMCnction->SetServerGUID("{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}");
    DCOMCnction->SetServerName("XTolvex.XTolvexDmr");
    NotasQuillon->SetTituloForma("PLANO CONTABLE CALDER");
    // The company row's dataset belongs to the window's server session: the
    // error report reads the session's log through its connection.
    QryEmpresa->SetRemoteServer(DCOMCnction);

    BitBtnErrores = NewControl<TBitBtn>(this, "BitBtnErrores", PnlBotones);
    BitBtnErrores->SetCaption("&Errores");
    BitBtnErrores->SetBounds(400, 8, 90, 25);
    BitBtnErrores->SetEnabled(false);

    SvdGrabar = NewComponent<TSaveDialog>(this, "SvdGrabar");
    SvdGrabar->SetFilter("Archivo Texto (*.txt)|*.txt");

    GroupBox1 = NewControl<TGroupBox>(this, "GroupBox1", PnlTrabajo);
    GroupBox1->SetCaption("  Formato de Fecha para el Archivo Plano  ");
    GroupBox1->SetBounds(8, 8, 584, 150);
    Label2 = NuevaEtiqueta(this, GroupBox1, "Label2", "Separador", 12, 88);
    RadioGroup1 = NuevoGrupo(this, GroupBox1, "RadioGroup1", "",
                             {"AMD", "ADM", "DMA", "DAM", "MDA", "MAD"}, 2, 8, 18, 180, 60);
    RadioGroup1->SetColumns(3);
    EdiSepar = NewControl<TEdit>(this, "EdiSepar", GroupBox1);
    EdiSepar->SetBounds(70, 84, 24, 21);
    EdiSepar->SetMaxLength(1);
    EdiSepar->SetText("/");
    EdiSepar->Font().Name = "Arial";
    EdiSepar->Font().Color = clBlack;
    RadioGroup2 = NuevoGrupo(this, GroupBox1, "RadioGroup2", "  Año  ", {"2 Cifras", "4 Cifras"}, 1,
                             194, 18, 84, 60);
    RadioGroup3 = NuevoGrupo(
        this, GroupBox1, "RadioGroup3", "  Mes  ",
        {kNumeroConRelleno, kNumeroSinRelleno, "Nombre Abreviado (3)", "Nombre Completo"}, 0, 284,
        18, 292, 60);
    RadioGroup3->SetColumns(2);
    RadioGroup4 = NuevoGrupo(this, GroupBox1, "RadioGroup4", "  Día  ",
                             {kNumeroConRelleno, kNumeroSinRelleno}, 0, 284, 82, 292, 60);

    Panel1 = NewControl<TPanel>(this, "Panel1", PnlTrabajo);
    Panel1->SetBevelInner(bvLowered);
    Panel1->SetBounds(600, 8, 195, 60);
    Label1 = NuevaEtiqueta(this, Panel1, "Label1", "Fecha Comprobante", 8, 8);
    XyFecComp = NewControl<TXyFecha>(this, "XyFecComp", Panel1);
    XyFecComp->SetHint("Fecha Comprobante");
    XyFecComp->SetFlat(true);
    XyFecComp->SetBounds(108, 26, 23, 22);
    EdtFecComp = NewControl<TEdit>(this, "EdtFecComp", Panel1);
    EdtFecComp->SetBounds(8, 26, 96, 21);

    PgeProceso = NewControl<TPageControl>(this, "PgeProceso", PnlTrabajo);
    // The pages fill the work area below the date layout (597 less the title
    // strip and the button panel).
    PgeProceso->SetBounds(8, 164, 787, 343);
    TbsRegistros = NewControl<TTabSheet>(this, "TbsRegistros", nullptr);
    TbsRegistros->SetPageControl(PgeProceso);
    TbsRegistros->SetCaption("Empleados a Procesar");
    LblNroReg = NuevaEtiqueta(this, TbsRegistros, "LblNroReg", "Nro. Registros : 0", 8, 4);
    DBGrid1 = NewControl<TDBGrid>(this, "DBGrid1", TbsRegistros);
    DBGrid1->SetBounds(0, 20, 779, 293);
    DBGrid1->SetDataSource(DtsFrm);
    for (const char* campo :
         {"OBS_ERVA", "FEC_PROC", "COD_CUEN", "COD_TREL", "CCO_RELA", "NAT_TRAN", "VAL_TRAN"})
        DBGrid1->Columns().Add()->SetFieldName(campo);

    TbsProgreso = NewControl<TTabSheet>(this, "TbsProgreso", nullptr);
    TbsProgreso->SetPageControl(PgeProceso);
    TbsProgreso->SetCaption("Estadísticas del Proceso");
    lblSubProceso = NuevaEtiqueta(this, TbsProgreso, "lblSubProceso", "Procesando...", 8, 8);
    GroupBox2 = NewControl<TGroupBox>(this, "GroupBox2", TbsProgreso);
    GroupBox2->SetBounds(8, 28, 600, 120);
    Label6 = NuevaEtiqueta(this, GroupBox2, "Label6", "Último Registro Procesado:", 8, 16);
    Label7 = NuevaEtiqueta(this, GroupBox2, "Label7", "Tiempo Transcurrido:", 8, 40);
    LblNomEmpl = NuevaEtiqueta(this, GroupBox2, "LblNomEmpl", "Último Empleado", 160, 16);
    LblEllapsed = NuevaEtiqueta(this, GroupBox2, "LblEllapsed", "", 160, 40);
    LblItemActual = NuevaEtiqueta(this, GroupBox2, "LblItemActual", "0 de 0", 160, 64);
    GgePorProc = NewControl<TGauge>(this, "GgePorProc", GroupBox2);
    GgePorProc->SetBounds(8, 88, 580, 20);
    GgePorProc->SetProgress(0);
    BitBtnActualizar = NewControl<TBitBtn>(this, "BitBtnActualizar", TbsProgreso);
    BitBtnActualizar->SetCaption("Actualizar");
    BitBtnActualizar->SetBounds(8, 156, 90, 25);
    BitBtn1 = NewControl<TBitBtn>(this, "BitBtn1", TbsProgreso);
    BitBtn1->SetCaption("Cancelar");
    BitBtn1->SetBounds(106, 156, 90, 25);
    BitBtn1->SetVisible(false);
    PgeProceso->SetActivePage(TbsRegistros);

    XYDBQbe1->SetSQLUpperCase(true);
    XYDBQbe1->ExcluirCampos().Add("NRO_DOCU");
    XYDBQbe1->OnClick = [this](TComponent* s) { XYDBQbe1Click(s); };
    XYDBQbe1->OnSetupParametros = [this] { XYDBQbe1SetupParametros(); };
    XyFecComp->OnClick = [this](TComponent* s) { XyFecCompClick(s); };
    RadioGroup1->OnClick = [this](TComponent* s) { RadioGroup1Click(s); };
    RadioGroup2->OnClick = [this](TComponent* s) { RadioGroup2Click(s); };
    RadioGroup3->OnClick = [this](TComponent* s) { RadioGroup3Click(s); };
    RadioGroup4->OnClick = [this](TComponent* s) { RadioGroup4Click(s); };
    BitBtnAcepta->OnClick = [this](TComponent* s) { BitBtnAceptaClick(s); };
    BitBtnActualizar->OnClick = [this](TComponent* s) { BitBtnActualizarClick(s); };
    BitBtnErrores->OnClick = [this](TComponent* s) { BitBtnErroresClick(s); };
}

TFrmTolvex::~TFrmTolvex() {
    // The process client cleans up through the window's connection, so it
    // goes while the connection is still there.
    delete gMqProceso;
    gMqProceso = nullptr;
    if (DtmTolvex) DtmTolvex->AsignarConexion(nullptr);
    if (FrmTolvex == this) FrmTolvex = nullptr;
    // The resize entries must not reach a window that is gone, whoever freed it.
    if (gFrmTolvex == this) gFrmTolvex = nullptr;
}

void TFrmTolvex::FormCreate(TComponent* Sender) {
    if (!DtmTolvex) throw Exception("El módulo de datos del programa no ha sido creado.");
    DtmTolvex->AsignarConexion(DCOMCnction);
    DtsFrm->SetDataSet(DtmTolvex->QryTolvex);
    XYDBQbe1->SetDataset(DtmTolvex->QryTolvex);

    gStNombProg = "XTolvex";

    const std::string hoy = FormatDateTime("dd/mm/yyyy", Date());
    XyFecComp->SetFecha(hoy);
    EdtFecComp->SetText(hoy);

    TFrmFormaProcesos::FormCreate(Sender);

    gMqProceso = new TmqProcesoClient(this, DCOMCnction);
    // The debug menu without the thread-count entry: every run of this
    // window uses one worker thread.
    if (EjecutandoDesdeIDE()) gMqProceso->ConfigurarMenuDebug(MainMenu1, false);
    gMqProceso->OnTerminate = [this](TComponent* s, bool e, bool c) {
        OnTerminateProceso(s, e, c);
    };
    gMqProceso->OnBeforeProceso = [this](TComponent* s) { OnBeforeProceso(s); };

    EnabledTabProgreso(false);
}

void TFrmTolvex::cmbEmpresaChange(TComponent* Sender) {
    TFrmFormaProcesos::cmbEmpresaChange(Sender);
    if (!DtmTolvex) return;
    YClientDataSet* q = DtmTolvex->QryGnEmpre;
    q->Close();
    q->Params()
        .ParamByName("PSM_COD_EMPR")
        .SetAsSmallInt(static_cast<int16_t>(Application().Tag()));
    q->Open();
}

void TFrmTolvex::XYDBQbe1Click(TComponent* Sender) { gDtFecha = StrToDate(EdtFecComp->Text()); }

void TFrmTolvex::XYDBQbe1SetupParametros() {
    DtmTolvex->QryTolvex->Params().ParamByName("PDTFEC_PROC").SetAsDate(gDtFecha);
}

void TFrmTolvex::XyFecCompClick(TComponent* Sender) {
    const std::string fecha = XyFecComp->Fecha();
    if (fecha != "Unknown") EdtFecComp->SetText(fecha);
    try {
        gDtFecha = StrToDate(fecha);
    } catch (const Exception&) {
        throw Exception("El formato de la fecha no es válido");
    }
}

void TFrmTolvex::RadioGroup1Click(TComponent* Sender) {
    if (RadioGroup1->ItemIndex() >= 0) gInFormat = RadioGroup1->ItemIndex() + 1;
}

void TFrmTolvex::RadioGroup2Click(TComponent* Sender) {
    if (RadioGroup2->ItemIndex() == 0) gInForAno = 2;
    else if (RadioGroup2->ItemIndex() == 1) gInForAno = 4;
}

void TFrmTolvex::RadioGroup3Click(TComponent* Sender) {
    if (RadioGroup3->ItemIndex() >= 0) gInForMes = RadioGroup3->ItemIndex() + 1;
}

void TFrmTolvex::RadioGroup4Click(TComponent* Sender) {
    if (RadioGroup4->ItemIndex() >= 0) gInForDia = RadioGroup4->ItemIndex() + 1;
}

void TFrmTolvex::EnabledTabProgreso(bool pEnabled) {
    TbsProgreso->SetTabVisible(pEnabled);
    PgeProceso->SetActivePage(pEnabled ? TbsProgreso : TbsRegistros);
    BitBtnErrores->SetEnabled(false);
    XYDBQbe1->SetEnabled(!pEnabled);
    cmbEmpresa->SetEnabled(!pEnabled);
    // A second Accept while the run waits for its workers would start a run
    // inside the running one.
    BitBtnAcepta->SetEnabled(!pEnabled);
}

void TFrmTolvex::BtnFormatoFechaServidorClick(TComponent* Sender) {
    if (FrmFmtFecha) FrmFmtFecha->ShowModal();
}

void TFrmTolvex::ValidarVariables() {
    try {
        gDtFecha = StrToDate(EdtFecComp->Text());
    } catch (const Exception&) {
        throw Exception("Fecha no Válida.");
    }
    TDataSet* q = DtmTolvex->QryTolvex;
    if (!q->Active() || q->RecordCount() == 0)
        throw Exception("No ha seleccionado registros para Procesar");
}

bool TFrmTolvex::GrabarArchivo() {
    SvdGrabar->SetInitialDir(MapDrivePath(cCarpetaArchivoPlano));
    SvdGrabar->SetFileName(DtmTolvex->QryTolvexTIP_CONT->AsString() + "-" +
                           FormatDateTime("yyyymmdd", Date()) + "-" +
                           IntToStr(Application().Tag()));
    return SvdGrabar->Execute();
}

void TFrmTolvex::BitBtnAceptaClick(TComponent* Sender) {
    ValidarVariables();
    if (gInFormat == 0) gInFormat = 3;
    if (gInForAno == 0) gInForAno = 4;
    if (gInForMes == 0) gInForMes = 1;
    if (gInForDia == 0) gInForDia = 1;
    gStSepara = EdiSepar->Text();
    if (gStSepara.empty()) gStSepara = "/";
    if (!GrabarArchivo()) return;

    TmqProcesoClient& p = *gMqProceso;
    p.mqLog().Clear(true);
    p.SetStCodiUsua(gStCodiUsua);
    p.SetStNombProg(gStNombProg);
    TDataSet* q = DtmTolvex->QryTolvex;
    p.Init().setConsulta(q, "").setBarraProgreso(GgePorProc, q->RecordCount(), LblNomEmpl,
                                                 LblEllapsed, LblItemActual, lblSubProceso);
    p.mqParams->SetParam("TotalReg", Variant(static_cast<int32_t>(q->RecordCount())))
        .SetParam("Usuar", Variant(gStCodiUsua))
        .SetParam("NombProg", Variant(gStNombProg))
        .SetParam("Format", Variant(gInFormat))
        .SetParam("ForAno", Variant(gInForAno))
        .SetParam("ForMes", Variant(gInForMes))
        .SetParam("ForDia", Variant(gInForDia))
        .SetParam("Separa", Variant(gStSepara))
        .SetParam("gDtFecha", Variant(static_cast<double>(gDtFecha)));
    p.mqParamsToLog();
    p.Procesar();
}

void TFrmTolvex::OnBeforeProceso(TComponent* Sender) { EnabledTabProgreso(true); }

void TFrmTolvex::OnTerminateProceso(TComponent* Sender, bool pBoError, bool pBoCancelado) {
    gMqProceso->mqLog().GuardarLog(gStNombProg);
    EnabledTabProgreso(false);

    const std::string tiempo = "Tiempo de Ejecución: " + gMqProceso->TimeEllapsed();
    if (pBoCancelado) {
        std::string texto = "Proceso Cancelado.";
        if (pBoError) texto += "\r" + tiempo + "\r" + gMqProceso->StError();
        Application().MessageBox(texto, Application().Title(), MB_OK);
        return;
    }
    if (pBoError)
        Application().MessageBox("Proceso terminado con errores.\r" + tiempo,
                                 NotasQuillon->TituloForma(), MB_OK | MB_ICONERROR);
    else
        Application().MessageBox("Proceso terminado Exitosamente\r" + tiempo,
                                 NotasQuillon->TituloForma(), MB_OK | MB_ICONINFORMATION);

    std::string texto;
    const Variant& datos = gMqProceso->DataOut();
    if (datos.IsArray() && datos.ArrayLowBound() <= 0 && datos.ArrayHighBound() >= 0)
        texto = VarToStr(datos[0]);
    // The joined lines trim to nothing exactly when the text holds only
    // blanks, control characters and line breaks: the text tells without
    // joining the lines again.
    const bool hayTexto = std::any_of(texto.begin(), texto.end(),
                                      [](char c) { return static_cast<unsigned char>(c) > ' '; });
    TStringList lineas;
    lineas.SetText(texto);
    if (hayTexto) lineas.SaveToFile(SvdGrabar->FileName() + ".txt");

    BitBtnErrores->SetEnabled(pBoError);
}

void TFrmTolvex::BitBtnActualizarClick(TComponent* Sender) { gMqProceso->ActualizarEstado(); }

void TFrmTolvex::BitBtnErroresClick(TComponent* Sender) {
    gMqProceso->GenerarReporteErrores(QryEmpresa);
}

std::string TFrmTolvex::CodiUsua() const { return gStCodiUsua; }

void TFrmTolvex::CerrarVariables() {}
