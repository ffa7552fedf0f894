#pragma once
// The host's process package: the session globals and the base process
// window from which the programs' main windows derive.
#include <cstdint>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "data/DB.h"
#include "host/QuillonOPR.h"
#include "ui/Buttons.h"
#include "ui/Controls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

// Session globals. The load of a program writes the connection settings and
// the server identity; the base window's FormCreate writes the user's.
extern std::string gStCodiUsua;
extern std::string gStNombProg;
extern std::string gStCodiEmpr;  // the company code as decimal text
extern int32_t gInSessionID;
extern std::string gStProtocolo;
extern std::string gStAliasCnx;
extern std::string gStParSrv;
extern std::string gStParUsu;
extern std::string gStParPas;
extern std::string gStParEmp;
extern std::string gStParHpv;
extern std::string gStPassUsua;
extern std::string gStTipoUsuario;
extern std::string gStDirIP;
extern TStringList* gSlParams;
extern std::string gStServerGUID;
extern std::string gStServerName;
extern std::string gStServerGUIDNet;
extern std::string gStServerNameNet;
extern std::string gStPublicKeyToken;
extern std::string gStVersionCliente;
extern std::string gStFechaCliente;

// A company the user may work with.
struct THostEmpresa {
    int16_t Codigo = 0;
    std::string Nombre;
    std::string Nit;
    std::string Pais;
    std::string Logo;  // BMP_REPO of the company row
};

// What the host knows of the session before any window exists: the stand-in
// host program (or a test) fills it, and FormCreate takes the user's values
// from it.
struct THostSession {
    std::string CodiUsua;
    std::string CodiEmpr;
    int32_t SessionID = 0;
    std::string PassUsua;
    std::string TipoUsuario;
    std::string DirIP;
    // The most worker threads a process window may run.
    int16_t LimiteHilos = 20;
    std::vector<THostEmpresa> Empresas;
};
THostSession& HostSession();

// The company selector of the base window. Choosing another company runs
// OnChange; setting the same one again does not.
class TXCmbEmpresa : public TWinControl {
public:
    explicit TXCmbEmpresa(TComponent* AOwner);
    std::string ClassName() const override { return "TXCmbEmpresa"; }

    std::vector<THostEmpresa>& Items() { return FItems; }
    const std::vector<THostEmpresa>& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    // -1 selects nothing; an index beyond the items is ignored.
    void SetItemIndex(int Value);
    // The user's choice: the same as SetItemIndex.
    void ClickItem(int Index) { SetItemIndex(Index); }
    // The company selected, or nullptr.
    const THostEmpresa* Seleccionada() const;
    // Selects the company of that code without running OnChange; false when absent.
    bool SeleccionarCodigo(int32_t Codigo);

    TNotifyEvent OnChange;

private:
    std::vector<THostEmpresa> FItems;
    int FItemIndex = -1;
};

// The title strip at the top of a process window.
class TXNotas : public TPanel {
public:
    ~TXNotas() override;
    explicit TXNotas(TComponent* AOwner);
    std::string ClassName() const override { return "TXNotas"; }
    const std::string& TituloForma() const { return FTituloForma; }
    void SetTituloForma(const std::string& Value);

private:
    std::string FTituloForma;
};

// The base process window. Its creation event and its company selector's
// change event are bound to FormCreate and cmbEmpresaChange, which derived
// windows override and call back.
class TFrmFormaProcesos : public TForm {
public:
    explicit TFrmFormaProcesos(TComponent* AOwner);
    ~TFrmFormaProcesos() override;
    std::string ClassName() const override { return "TFrmFormaProcesos"; }

    // The session's user values into the globals, the thread limit, the
    // company list and the selected company (Application Tag, company row).
    virtual void FormCreate(TComponent* Sender);
    // The selected company becomes the session's: Application Tag,
    // gStCodiEmpr and the company row.
    virtual void cmbEmpresaChange(TComponent* Sender);
    void CambiarAltura(int32_t Alto);
    void CambiarTamano(int32_t Ancho, int32_t Alto);
    // Where the host hooks its report preview to a program's data module.
    void MqAsignarRptPreview(TComponent*& Componente, const int Opcion);
    TComponent* RptPreview() const { return FRptPreview; }

    // Inherited parts.
    TMainMenu* MainMenu1;
    TXNotas* NotasQuillon;
    TXCmbEmpresa* cmbEmpresa;  // also disabled by programs while they run
    TScrollBox* PnlTrabajo;    // the work area of the program; it scrolls
    TPanel* PnlBotones;
    TXYDBQbe* XYDBQbe1;
    TBitBtn* BitBtnAcepta;
    TBitBtn* BitBtnAyuda;
    TBitBtn* BitBtnCancela;
    YDCOMConnection* DCOMCnction;
    TDataSource* DtsFrm;
    // The selected company's row: COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO.
    YClientDataSet* QryEmpresa;
    // The most worker threads a program of this window may run.
    int16_t SmLimiteHilos = 20;

private:
    void CargarEmpresa();
    TComponent* FRptPreview = nullptr;
};
