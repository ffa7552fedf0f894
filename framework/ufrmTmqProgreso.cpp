#include "framework/ufrmTmqProgreso.h"

#include "framework/uTmqProcesoClient.h"

namespace {

void Negrilla(TControl* c, TColor Color = clWindowText) {
    c->Font().Name = "Arial";
    c->Font().Style = fsBold;
    c->Font().Color = Color;
}

}  // namespace

TfrmTmqProgreso::TfrmTmqProgreso(TComponent* AOwner, TComponent* pmqProceso) : TForm(AOwner) {
    SetName("frmTmqProgreso");
    SetCaption("Progreso");
    SetClientWidth(641);
    SetClientHeight(155);
    SetDragKind(dkDock);
    Font().Name = "Tahoma";
    Font().Height = -11;

    GroupBox2 = NewControl<TGroupBox>(this, "GroupBox2", this);
    GroupBox2->SetCaption("");
    GroupBox2->SetBounds(16, 8, 620, 94);

    GgePorProc = NewControl<TGauge>(this, "GgePorProc", GroupBox2);
    GgePorProc->SetBounds(17, 67, 586, 14);
    GgePorProc->SetForeColor(clLime);
    GgePorProc->SetMaxValue(0);
    GgePorProc->SetProgress(0);
    Negrilla(GgePorProc);

    Label2 = NewControl<TLabel>(this, "Label2", GroupBox2, "Último Registro Procesado:", 17, 24,
                                150, 14);
    Negrilla(Label2, clBlack);
    LblNomEmpl =
        NewControl<TLabel>(this, "LblNomEmpl", GroupBox2, "Último Empleado", 175, 24, 78, 13);
    Label3 = NewControl<TLabel>(this, "Label3", GroupBox2, "Tiempo Transcurrido:", 17, 44, 119, 14);
    Negrilla(Label3, clBlack);
    LblEllapsed =
        NewControl<TLabel>(this, "LblEllapsed", GroupBox2, "LblEllapsed", 175, 43, 52, 13);
    LblItemActual = NewControl<TLabel>(this, "LblItemActual", GroupBox2, "0 de 0", 571, 24, 32, 14);
    LblItemActual->SetAlignment(taRightJustify);
    Negrilla(LblItemActual);

    BitBtnActualizar = NewControl<TBitBtn>(this, "BitBtnActualizar", this);
    BitBtnActualizar->SetCaption("Actualizar");
    BitBtnActualizar->SetBounds(229, 111, 94, 29);
    BitBtnActualizar->SetTabOrder(1);
    BitBtnActualizar->SetGlyph("Actualizar");
    BitBtnActualizar->SetNumGlyphs(2);
    BitBtnActualizar->OnClick = [this](TComponent* Sender) { BitBtnActualizarClick(Sender); };

    BitBtn1 = NewControl<TBitBtn>(this, "BitBtn1", this);
    BitBtn1->SetCaption("Cancelar");
    BitBtn1->SetBounds(328, 111, 94, 29);
    BitBtn1->SetTabOrder(2);
    BitBtn1->SetGlyph("Cancelar");
    BitBtn1->SetNumGlyphs(2);
    BitBtn1->OnClick = [this](TComponent* Sender) { BitBtn1Click(Sender); };

    lblSubProceso =
        NewControl<TLabel>(this, "lblSubProceso", this, "Sub Proceso...", 16, 108, 79, 14);
    lblSubProceso->SetVisible(false);
    Negrilla(lblSubProceso);
    Label1 = NewControl<TLabel>(this, "Label1", GroupBox2, "Tiempo Restante:", 408, 44, 97, 14);
    Label1->SetVisible(false);
    Negrilla(Label1);
    lblTiempoRestante =
        NewControl<TLabel>(this, "lblTiempoRestante", GroupBox2, "TiempoRestante", 525, 44, 78, 13);
    lblTiempoRestante->SetVisible(false);
    lblTiempoRestante->SetAlignment(taRightJustify);

    FgmqProceso = pmqProceso;
}

void TfrmTmqProgreso::BitBtn1Click(TComponent* Sender) {
    if (auto* proceso = dynamic_cast<TmqProcesoClient*>(FgmqProceso))
        proceso->SolicitarCancelacion();
}

void TfrmTmqProgreso::BitBtnActualizarClick(TComponent* Sender) {
    if (auto* proceso = dynamic_cast<TmqProcesoClient*>(FgmqProceso)) proceso->ActualizarEstado();
}
