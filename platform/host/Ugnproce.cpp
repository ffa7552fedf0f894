#include "host/Ugnproce.h"

#include "rtl/Format.h"

// Out of line so that the vtable and type information live in one object file.
TXNotas::~TXNotas() = default;

std::string gStCodiUsua;
std::string gStNombProg;
std::string gStCodiEmpr;
int32_t gInSessionID = 0;
std::string gStProtocolo;
std::string gStAliasCnx;
std::string gStParSrv;
std::string gStParUsu;
std::string gStParPas;
std::string gStParEmp;
std::string gStParHpv;
std::string gStPassUsua;
std::string gStTipoUsuario;
std::string gStDirIP;
TStringList* gSlParams = nullptr;
std::string gStServerGUID;
std::string gStServerName;
std::string gStServerGUIDNet;
std::string gStServerNameNet;
std::string gStPublicKeyToken;
std::string gStVersionCliente;
std::string gStFechaCliente;

THostSession& HostSession() {
    static THostSession session;
    return session;
}

// ---------------------------------------------------------------- TXCmbEmpresa

TXCmbEmpresa::TXCmbEmpresa(TComponent* AOwner) : TWinControl(AOwner) {}

void TXCmbEmpresa::SetItemIndex(int Value) {
    if (Value < -1 || Value >= static_cast<int>(FItems.size()) || Value == FItemIndex) return;
    FItemIndex = Value;
    SetText(Value < 0 ? std::string() : FItems[static_cast<size_t>(Value)].Nombre);
    // Two companies may share a name: the text alone does not tell the display.
    Invalidate();
    if (OnChange) OnChange(this);
}

const THostEmpresa* TXCmbEmpresa::Seleccionada() const {
    if (FItemIndex < 0 || FItemIndex >= static_cast<int>(FItems.size())) return nullptr;
    return &FItems[static_cast<size_t>(FItemIndex)];
}

bool TXCmbEmpresa::SeleccionarCodigo(int32_t Codigo) {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Codigo == Codigo) {
            FItemIndex = static_cast<int>(i);
            SetText(FItems[i].Nombre);
            Invalidate();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TXNotas

TXNotas::TXNotas(TComponent* AOwner) : TPanel(AOwner) {}

void TXNotas::SetTituloForma(const std::string& Value) {
    FTituloForma = Value;
    SetCaption(Value);
}

// ---------------------------------------------------------------- TFrmFormaProcesos

TFrmFormaProcesos::TFrmFormaProcesos(TComponent* AOwner) : TForm(AOwner) {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    SetMenu(MainMenu1);

    NotasQuillon = new TXNotas(this);
    NotasQuillon->SetName("NotasQuillon");
    NotasQuillon->SetParent(this);
    NotasQuillon->SetAlign(alTop);
    NotasQuillon->SetHeight(41);

    cmbEmpresa = new TXCmbEmpresa(this);
    cmbEmpresa->SetName("cmbEmpresa");
    cmbEmpresa->SetParent(NotasQuillon);
    cmbEmpresa->SetBounds(8, 10, 300, 21);
    cmbEmpresa->OnChange = [this](TComponent* Sender) { cmbEmpresaChange(Sender); };

    PnlBotones = new TPanel(this);
    PnlBotones->SetName("PnlBotones");
    PnlBotones->SetParent(this);
    PnlBotones->SetAlign(alBottom);
    PnlBotones->SetHeight(41);

    XYDBQbe1 = new TXYDBQbe(this);
    XYDBQbe1->SetName("XYDBQbe1");
    XYDBQbe1->SetParent(PnlBotones);
    XYDBQbe1->SetCaption("&Consultar");
    XYDBQbe1->SetBounds(8, 8, 90, 25);

    BitBtnAcepta = new TBitBtn(this);
    BitBtnAcepta->SetName("BitBtnAcepta");
    BitBtnAcepta->SetParent(PnlBotones);
    BitBtnAcepta->SetCaption("&Aceptar");
    BitBtnAcepta->SetBounds(106, 8, 90, 25);

    BitBtnAyuda = new TBitBtn(this);
    BitBtnAyuda->SetName("BitBtnAyuda");
    BitBtnAyuda->SetParent(PnlBotones);
    BitBtnAyuda->SetKind(bkHelp);
    BitBtnAyuda->SetCaption("A&yuda");
    BitBtnAyuda->SetBounds(204, 8, 90, 25);

    BitBtnCancela = new TBitBtn(this);
    BitBtnCancela->SetName("BitBtnCancela");
    BitBtnCancela->SetParent(PnlBotones);
    BitBtnCancela->SetCaption("&Cancelar");
    BitBtnCancela->SetBounds(302, 8, 90, 25);

    PnlTrabajo = new TScrollBox(this);
    PnlTrabajo->SetName("PnlTrabajo");
    PnlTrabajo->SetParent(this);
    PnlTrabajo->SetAlign(alClient);

    DCOMCnction = new YDCOMConnection(this);
    DCOMCnction->SetName("DCOMCnction");
    DtsFrm = new TDataSource(this);
    DtsFrm->SetName("DtsFrm");
    QryEmpresa = new YClientDataSet(this);
    QryEmpresa->SetName("QryEmpresa");

    OnCreate = [this](TComponent* Sender) { FormCreate(Sender); };
}

TFrmFormaProcesos::~TFrmFormaProcesos() = default;

void TFrmFormaProcesos::FormCreate(TComponent* Sender) {
    const THostSession& s = HostSession();
    gStCodiUsua = s.CodiUsua;
    gStCodiEmpr = s.CodiEmpr;
    gInSessionID = s.SessionID;
    gStPassUsua = s.PassUsua;
    gStTipoUsuario = s.TipoUsuario;
    gStDirIP = s.DirIP;
    SmLimiteHilos = s.LimiteHilos;

    cmbEmpresa->Items() = s.Empresas;
    int32_t codigo = 0;
    if (TryStrToInt(gStCodiEmpr, codigo)) {
        cmbEmpresa->SeleccionarCodigo(codigo);
        Application().SetTag(codigo);
    }
    CargarEmpresa();
}

void TFrmFormaProcesos::cmbEmpresaChange(TComponent* Sender) {
    const THostEmpresa* e = cmbEmpresa->Seleccionada();
    if (!e) return;
    Application().SetTag(e->Codigo);
    gStCodiEmpr = std::to_string(e->Codigo);
    CargarEmpresa();
}

// The company row that reports print in their headers.
void TFrmFormaProcesos::CargarEmpresa() {
    QryEmpresa->Close();
    QryEmpresa->FieldDefs().Clear();
    QryEmpresa->FieldDefs().Add("COD_EMPR", ftSmallint, 0, true);
    QryEmpresa->FieldDefs().Add("NOM_EMPR", ftString, 100);
    QryEmpresa->FieldDefs().Add("NIT_EMPR", ftString, 30);
    QryEmpresa->FieldDefs().Add("PAI_EMPR", ftString, 60);
    QryEmpresa->FieldDefs().Add("BMP_REPO", ftGraphic);
    QryEmpresa->CreateDataSet();
    int32_t codigo = 0;
    const THostEmpresa* e = cmbEmpresa->Seleccionada();
    if (!e && !TryStrToInt(gStCodiEmpr, codigo)) return;
    QryEmpresa->Append();
    QryEmpresa->FieldByName("COD_EMPR")->SetAsInteger(e ? e->Codigo : codigo);
    if (e) {
        QryEmpresa->FieldByName("NOM_EMPR")->SetAsString(e->Nombre);
        QryEmpresa->FieldByName("NIT_EMPR")->SetAsString(e->Nit);
        QryEmpresa->FieldByName("PAI_EMPR")->SetAsString(e->Pais);
        QryEmpresa->FieldByName("BMP_REPO")->SetAsString(e->Logo);
    }
    QryEmpresa->Post();
}

void TFrmFormaProcesos::CambiarAltura(int32_t Alto) { SetHeight(Alto); }

void TFrmFormaProcesos::CambiarTamano(int32_t Ancho, int32_t Alto) {
    SetBounds(Left(), Top(), Ancho, Alto);
}

void TFrmFormaProcesos::MqAsignarRptPreview(TComponent*& Componente, const int Opcion) {
    FRptPreview = Componente;
}
