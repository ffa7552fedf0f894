#pragma once
// The plug-in's main window: the voucher date, the query of its payroll
// accounting entries, the date layout of the flat file, and the run on the
// application server with its progress page and completion.
#include <cstdint>
#include <string>

#include "host/Ugnproce.h"
#include "rtl/DateTime.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Gauges.h"
#include "ui/StdCtrls.h"

class TmqProcesoClient;

class TFrmTolvex : public TFrmFormaProcesos {
public:
    explicit TFrmTolvex(TComponent* AOwner);
    ~TFrmTolvex() override;
    std::string ClassName() const override { return "TFrmTolvex"; }

    TBitBtn* BitBtnErrores;
    TSaveDialog* SvdGrabar;
    TGroupBox* GroupBox1;
    TRadioGroup* RadioGroup1;
    TLabel* Label2;
    TEdit* EdiSepar;
    TRadioGroup* RadioGroup2;
    TRadioGroup* RadioGroup3;
    TRadioGroup* RadioGroup4;
    TPanel* Panel1;
    TLabel* Label1;
    TEdit* EdtFecComp;
    TXyFecha* XyFecComp;
    TPageControl* PgeProceso;
    TTabSheet* TbsRegistros;
    TLabel* LblNroReg;
    TTabSheet* TbsProgreso;
    TLabel* lblSubProceso;
    TGroupBox* GroupBox2;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* LblNomEmpl;
    TLabel* LblEllapsed;
    TLabel* LblItemActual;
    TGauge* GgePorProc;
    TBitBtn* BitBtnActualizar;
    TBitBtn* BitBtn1;
    TDBGrid* DBGrid1;

    // The window's process client; owned by the window.
    TmqProcesoClient* gMqProceso = nullptr;

    // Creation and company change, bound through the base window.
    void FormCreate(TComponent* Sender) override;
    void cmbEmpresaChange(TComponent* Sender) override;

    // The query by date.
    void XYDBQbe1Click(TComponent* Sender);
    void XYDBQbe1SetupParametros();
    void XyFecCompClick(TComponent* Sender);

    // The date layout.
    void RadioGroup1Click(TComponent* Sender);
    void RadioGroup2Click(TComponent* Sender);
    void RadioGroup3Click(TComponent* Sender);
    void RadioGroup4Click(TComponent* Sender);

    // The entry list or the progress page.
    void EnabledTabProgreso(bool pEnabled);
    // Shows the date-format generator; no control of this window is bound to it.
    void BtnFormatoFechaServidorClick(TComponent* Sender);

    // The run.
    void BitBtnAceptaClick(TComponent* Sender);
    void ValidarVariables();
    bool GrabarArchivo();
    void OnBeforeProceso(TComponent* Sender);
    void OnTerminateProceso(TComponent* Sender, bool pBoError, bool pBoCancelado);
    void BitBtnActualizarClick(TComponent* Sender);
    void BitBtnErroresClick(TComponent* Sender);
    std::string CodiUsua() const;
    // Nothing calls it and it takes no part in a run.
    void CerrarVariables();
};

// The folder that the save dialog opens in.
inline constexpr const char* cCarpetaArchivoPlano = "C:\\Quillon\\Pemb\\nm\\wrk";

extern TFrmTolvex* FrmTolvex;
// The voucher date last read and the date layout of the flat file; 0 means
// that nothing was chosen yet.
extern TDateTime gDtFecha;
extern int32_t gInFormat;
extern int32_t gInForAno;
extern int32_t gInForMes;
extern int32_t gInForDia;
extern std::string gStSepara;
