#include "framework/UEstProc.h"

#include "data/DBClient.h"
#include "general/UGnLibre.h"
#include "host/QuillonOPR.h"
#include "remote/DCOMConnection.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Gauges.h"
#include "ui/StdCtrls.h"

TEstTimer* gEstTimer = nullptr;

namespace {

constexpr const char* cProveedorProgreso = "DtsPGnRgpro";

// The labels are the caller's; one it did not give is left out.
void Poner(TLabel* pEtiqueta, const std::string& pTexto) {
    if (pEtiqueta) pEtiqueta->SetCaption(pTexto);
}

TColor ColorDe(double pRojo, double pVerde) {
    return RGB(static_cast<int>(pRojo), static_cast<int>(pVerde), 0);
}

}  // namespace

TEstTimer::TEstTimer() {
    FTimer = new TTimer(&Application());
    FTimer->SetEnabled(false);
    FTimer->SetInterval(cIntervaloEstado);
    FTimer->OnTimer = [this](TComponent* Sender) { TimerActualizar(Sender); };
}

TEstTimer::~TEstTimer() {
    FreeAndNil(FTimer);
    FreeAndNil(FCdsGnRgpro);
    FreeAndNil(FKdsGnRgpro);
}

void TEstTimer::TimerActualizar(TComponent* Sender) { ActEstado(); }

void TEstTimer::ActEstado() {
    TClientDataSet* datos = nullptr;
    if (FBoLocal) {
        datos = FKdsGnRgpro;
        if (!datos || !datos->FindField("COD_EMPL")) return;
    } else {
        FCdsGnRgpro->Close();
        FCdsGnRgpro->SetRemoteServer(FDComCnction);
        FCdsGnRgpro->SetProviderName(cProveedorProgreso);
        TParams& params = FCdsGnRgpro->Params();
        if (params.Count() == 0) {
            params.CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput);
            params.CreateParam(ftInteger, "PIN_RMT_IPRO", ptInput);
            params.CreateParam(ftString, "PST_COD_PROG", ptInput);
            params.CreateParam(ftString, "PST_COD_USUA", ptInput);
        }
        params.ParamByName("PSM_COD_EMPR").SetAsSmallInt(FCodEmpr);
        params.ParamByName("PIN_RMT_IPRO").SetAsInteger(FInSessionID);
        FCdsGnRgpro->Open();
        datos = FCdsGnRgpro;
    }

    const double codEmpl = datos->FieldByName("COD_EMPL")->AsFloat();
    if (codEmpl != 0) {
        Poner(FLblInfo,
              FloatToStr(codEmpl) + " " + Trim(datos->FieldByName("NOM_EMPL")->AsString()));

        // The elapsed time is the load module's service; the module exists for
        // the library's whole life once it is loaded.
        if (!DtmGnLibre)
            throw Exception("No se ha creado el módulo de la librería general (DtmGnLibre).");
        const TDateTime ahora =
            VarToDateTime(FDComCnction->AppServer().Call("BuscarFechaServidor", {}));
        Poner(FLblTiempo, DtmGnLibre->TimeEllapsed(FDtHorInic, ahora));

        const int32_t numRgpr = datos->FieldByName("NUM_RGPR")->AsInteger();
        if (numRgpr > 0 && numRgpr != FCantRegis) {
            FCantRegis = numRgpr;
            FBarra->SetMaxValue(numRgpr);
        }
        if (FLblDesProc) {
            const std::string desRgpr = Trim(datos->FieldByName("DES_RGPR")->AsString());
            if (!desRgpr.empty()) FLblDesProc->SetCaption(desRgpr);
        }
        const int32_t nroRegi = datos->FieldByName("NRO_REGI")->AsInteger();
        FBarra->SetProgress(nroRegi);
        Poner(FLblItemActual, IntToStr(nroRegi) + " de " + IntToStr(FCantRegis));

        // The colour moves by one step per refresh: towards yellow up to half
        // the progress, towards red beyond it.
        const double avance = FBarra->MaxValue() > 0
                                  ? static_cast<double>(FBarra->Progress()) / FBarra->MaxValue()
                                  : 0.0;
        if (avance > 0.5) {
            FColorVerde -= FPasosDeColor;
            if (FColorVerde < 0) FColorVerde = 0;
        } else {
            FColorRojo += FPasosDeColor;
            if (FColorRojo > 255) FColorRojo = 255;
        }
        FBarra->SetForeColor(ColorDe(FColorRojo, FColorVerde));
        FBarra->Repaint();
        Application().ProcessMessages();
        FCodEmpl = codEmpl;
    }

    if (!FBoLocal) {
        Sleep(cPausaEstado);
        Sleep(cPausaEstado);
    }
}

void IniciarEstadoProceso(TGauge* pBarra, int32_t pCantRegis, TLabel* pLblInfo, TLabel* pLblTiempo,
                          TLabel* pLblItemActual, TLabel* pLblDesProc, bool pBoLocal) {
    if (!gEstTimer) gEstTimer = new TEstTimer();
    TEstTimer& e = *gEstTimer;

    e.FBoLocal = pBoLocal;
    if (pBoLocal) {
        if (!e.FKdsGnRgpro) e.FKdsGnRgpro = new TClientDataSet(nullptr);
    } else {
        if (!e.FCdsGnRgpro) e.FCdsGnRgpro = new YClientDataSet(nullptr);
        e.FCdsGnRgpro->Params().Clear();
    }

    e.FCantRegis = pCantRegis;
    e.FBarra = pBarra;
    e.FLblInfo = pLblInfo;
    e.FLblTiempo = pLblTiempo;
    e.FLblItemActual = pLblItemActual;
    if (pLblDesProc) e.FLblDesProc = pLblDesProc;

    Poner(e.FLblInfo, "");
    Poner(e.FLblTiempo, "0D:0H:0M:0S");
    Poner(e.FLblItemActual, "0 de " + IntToStr(pCantRegis));
    Poner(pLblDesProc, "Procesando...");

    e.FCodEmpl = 0;
    e.FBarra->SetMaxValue(pCantRegis);
    e.FBarra->SetProgress(0);

    e.FColorRojo = 0;
    e.FColorVerde = 255;
    e.FBarra->SetForeColor(ColorDe(e.FColorRojo, e.FColorVerde));
    // A run without records would divide by zero: one refresh then turns the
    // colour all the way.
    e.FPasosDeColor = pCantRegis > 0 ? 255.0 / (pCantRegis / 2.0) : 255.0;
}

void ActualizarEstadoProceso(TDCOMConnection* pDComCnction, int16_t pCodEmpr, int32_t pInSessionID,
                             TGauge* pBarra, TLabel* pLblInfo, TLabel* pLblTiempo,
                             TLabel* pLblItemActual, TDateTime pDtHorInic, TLabel* pLblDesProc) {
    // Without a start there is no display to refresh.
    if (!gEstTimer) return;
    TEstTimer& e = *gEstTimer;
    e.FDComCnction = pDComCnction;
    e.FCodEmpr = pCodEmpr;
    e.FInSessionID = pInSessionID;
    e.FBarra = pBarra;
    e.FLblInfo = pLblInfo;
    e.FLblTiempo = pLblTiempo;
    e.FLblItemActual = pLblItemActual;
    if (pLblDesProc) e.FLblDesProc = pLblDesProc;
    e.FDtHorInic = pDtHorInic;

    e.FTimer->SetEnabled(false);
    e.ActEstado();
    if (!e.FBoLocal) e.FTimer->SetEnabled(true);
}

void DetenerEstadoProceso() {
    if (gEstTimer) gEstTimer->FTimer->SetEnabled(false);
}
