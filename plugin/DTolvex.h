#pragma once
// The plug-in's data module: the payroll accounting entries of one voucher
// date, the employee lookup and the selected company's row, all served by the
// plug-in's application server through the main window's connection; beside
// them the local composer of the flat accounting file.
#include <cstdint>
#include <string>

#include "data/DB.h"
#include "general/UGnLibre.h"
#include "host/QuillonOPR.h"
#include "rtl/Files.h"

class TDCOMConnection;

class TDtmTolvex : public TDataModule {
public:
    explicit TDtmTolvex(TComponent* AOwner);
    ~TDtmTolvex() override;
    std::string ClassName() const override { return "TDtmTolvex"; }

    YClientDataSet* QryTolvex;
    TField* QryTolvexOBS_ERVA;
    TField* QryTolvexFEC_PROC;
    TField* QryTolvexCOD_CUEN;
    TField* QryTolvexCOD_TREL;
    TField* QryTolvexCCO_RELA;
    TField* QryTolvexNAT_TRAN;
    TField* QryTolvexVAL_TRAN;
    TField* QryTolvexTIP_CONT;
    TField* QryTolvexNRO_DOCU;
    YClientDataSet* QryBiEmple;
    TField* QryBiEmpleCOD_EMPL;
    TField* QryBiEmpleNOM_EMPL;
    TField* QryBiEmpleAPE_EMPL;
    TField* QryTolvexDtfNmbEmpleado;
    YClientDataSet* QryGnEmpre;

    // The three datasets take this connection as their remote server.
    void AsignarConexion(TDCOMConnection* pConexion);

    void QryTolvexCalcFields(TDataSet* DataSet);
    void QryTolvexReconcileError(TClientDataSet* DataSet, EReconcileError* E,
                                 TUpdateKind UpdateKind, TReconcileAction& Action);
    void QryTolvexBeforeOpen(TDataSet* DataSet);

    // Writes the flat accounting file from the listed entries, under the
    // name chosen in the main window's save dialog with ".txt" appended.
    void procesar();
};

extern TDtmTolvex* DtmTolvex;

// The flat file of the composer, open during a run, and the date parts of
// the record being written.
// In the system's ANSI code page, every line ended by CR LF.
extern TTextFile gTxArcPlano;
extern uint16_t gWdAno;
extern uint16_t gWdMes;
extern uint16_t gWdDia;
