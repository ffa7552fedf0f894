#include "plugin/UFmtFech.h"

#include "classes/Classes.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/Text.h"

TFrmFmtFecha* FrmFmtFecha = nullptr;
TFormatoFecha* gFormatoFecha = nullptr;

namespace {

const char* const kSeparadores[] = {"Ninguno", "Slash", "Guión", "Otro"};

TRadioGroup* NuevoGrupo(TFrmFmtFecha* Form, TWinControl* Parent, const char* Name,
                        const char* Caption, std::initializer_list<const char*> Items, int Left,
                        int Top, int Width, int Height) {
    auto* g = NewControl<TRadioGroup>(Form, Name, Parent, Caption, Left, Top, Width, Height);
    for (const char* item : Items) g->Items().Add(item);
    return g;
}

TCheckBox* NuevaCasilla(TFrmFmtFecha* Form, TWinControl* Parent, const char* Name,
                        const char* Caption, int Top) {
    return NewControl<TCheckBox>(Form, Name, Parent, Caption, 10, Top, 80, 16);
}

TEdit* NuevoEditSeparador(TFrmFmtFecha* Form, const char* Name, int Left, int Top) {
    auto* e = NewControl<TEdit>(Form, Name, Form);
    e->SetBounds(Left, Top, 60, 21);
    e->SetMaxLength(5);
    return e;
}

// A separator group's click: "Otro" opens the edit; the other items close it
// and give the separator they stand for.
void ElegirSeparador(TRadioGroup* Grupo, TEdit* Edit, std::string& Separador) {
    const int i = Grupo->ItemIndex();
    if (i < 0) return;
    if (i == 3) {
        Edit->SetEnabled(true);
        Edit->SetColor(clWindow);
        return;
    }
    if (!Edit->Text().empty()) Edit->SetText("");
    Edit->SetColor(clBtnFace);
    Edit->SetEnabled(false);
    static const char* const valores[] = {"", "/", "-"};
    Separador = valores[i];
}

void MostrarSeparador(TRadioGroup* Grupo, TEdit* Edit, const std::string& Separador) {
    if (Separador.empty()) Grupo->SetItemIndex(0);
    else if (Separador == "/") Grupo->SetItemIndex(1);
    else if (Separador == "-") Grupo->SetItemIndex(2);
    else {
        Grupo->SetItemIndex(3);
        Edit->SetText(Separador);
    }
}

}  // namespace

// ---------------------------------------------------------------- TFormatoFecha

std::string TFormatoFecha::SiguienteSeparador() {
    ++FSeparadoresUsados;
    if (FSeparadoresUsados == 1) return "\"" + PrimerSeparador + "\"";
    if (FSeparadoresUsados == 2) return "\"" + SegundoSeparador + "\"";
    return {};
}

void TFormatoFecha::ArmarFormato() {
    if (!SePuedeArmar) return;
    Formato.clear();
    FSeparadoresUsados = 0;
    for (size_t i = 0; i < 3; ++i) {
        const char letra = i < Orden.size() ? Orden[i] : '\0';
        const std::string* parte = nullptr;
        if (letra == 'D' && ImprimirDia) parte = &FormatoDia;
        else if (letra == 'M' && ImprimirMes) parte = &FormatoMes;
        else if (letra == 'A' && ImprimirAno) parte = &FormatoAno;
        if (!parte) continue;
        if (!Formato.empty()) Formato += SiguienteSeparador();
        Formato += *parte;
    }
}

// ---------------------------------------------------------------- TFrmFmtFecha

std::string ArchivoTextos() { return MapDrivePath(cArchivoTextos); }

TFrmFmtFecha::TFrmFmtFecha(TComponent* AOwner) : TForm(AOwner) {
    SetName("FrmFmtFecha");
    SetCaption("Generador de Formatos de Fecha");
    SetClientWidth(448);
    SetClientHeight(320);
    SetPosition(poScreenCenter);

    RadGrpOrden = NuevoGrupo(this, this, "RadGrpOrden", " Orden ",
                             {"DMA", "DAM", "MDA", "MAD", "AMD", "ADM"}, 8, 8, 200, 60);
    RadGrpOrden->SetColumns(3);

    LblEjemplo = NewControl<TLabel>(this, "LblEjemplo", this);
    LblEjemplo->SetCaption("Ejemplo:");
    LblEjemplo->SetBounds(8, 288, 50, 13);

    EdtEjemplo = NewControl<TEdit>(this, "EdtEjemplo", this);
    EdtEjemplo->SetBounds(60, 284, 180, 21);
    EdtEjemplo->SetColor(clBtnFace);

    BitBtnOk = NewControl<TBitBtn>(this, "BitBtnOk", this);
    BitBtnOk->SetKind(bkOK);
    BitBtnOk->SetBounds(280, 282, 75, 25);

    BitBtnCancel = NewControl<TBitBtn>(this, "BitBtnCancel", this);
    BitBtnCancel->SetKind(bkCancel);
    BitBtnCancel->SetBounds(364, 282, 75, 25);

    GrpBoxImprimir = NewControl<TGroupBox>(this, "GrpBoxImprimir", this);
    GrpBoxImprimir->SetCaption(" Imprimir ");
    GrpBoxImprimir->SetBounds(216, 8, 224, 64);
    ChkBoxDia = NuevaCasilla(this, GrpBoxImprimir, "ChkBoxDia", "Dia", 15);
    ChkBoxMes = NuevaCasilla(this, GrpBoxImprimir, "ChkBoxMes", "Mes", 31);
    ChkBoxYear = NuevaCasilla(this, GrpBoxImprimir, "ChkBoxYear", "Año", 47);

    RadGrpDias = NuevoGrupo(this, this, "RadGrpDias", " Días ",
                            {"Sin cero (1 - 31)", "Con Cero (01 - 31)", "Abreviado (Lun - Dom)",
                             "Nombre Completo (Lunes - Domingo)"},
                            8, 76, 214, 90);
    RadGrpMeses = NuevoGrupo(this, this, "RadGrpMeses", " Meses ",
                             {"Sin cero (1 - 12)", "Con Cero (01 - 12)", "Abreviado (Ene - Dic)",
                              "Nombre Completo (Enero - Diciembre)"},
                             224, 76, 222, 90);
    RadGrpAno = NuevoGrupo(this, this, "RadGrpAno", " Años ",
                           {"Dos cifras (01 - 99)", "Cuatro Cifras (1901- 1999)"}, 8, 172, 216, 50);
    RadGrpPrimerSeparador = NuevoGrupo(
        this, this, "RadGrpPrimerSeparador", " Primer Separador ",
        {kSeparadores[0], kSeparadores[1], kSeparadores[2], kSeparadores[3]}, 8, 228, 150, 50);
    // Four choices in two columns, so that each has room in the box.
    RadGrpPrimerSeparador->SetColumns(2);
    EdtPrimerSeparador = NuevoEditSeparador(this, "EdtPrimerSeparador", 164, 244);
    RadGrpSegundoSeparador = NuevoGrupo(
        this, this, "RadGrpSegundoSeparador", " Segundo Separador ",
        {kSeparadores[0], kSeparadores[1], kSeparadores[2], kSeparadores[3]}, 232, 228, 150, 50);
    RadGrpSegundoSeparador->SetColumns(2);
    EdtSegundoSeparador = NuevoEditSeparador(this, "EdtSegundoSeparador", 388, 244);

    ChkBoxDia->OnClick = [this](TComponent* s) { ChkBoxDiaClick(s); };
    ChkBoxMes->OnClick = [this](TComponent* s) { ChkBoxMesClick(s); };
    ChkBoxYear->OnClick = [this](TComponent* s) { ChkBoxYearClick(s); };
    RadGrpOrden->OnClick = [this](TComponent* s) { RadGrpOrdenClick(s); };
    RadGrpDias->OnClick = [this](TComponent* s) { RadGrpDiasClick(s); };
    RadGrpMeses->OnClick = [this](TComponent* s) { RadGrpMesesClick(s); };
    RadGrpAno->OnClick = [this](TComponent* s) { RadGrpAnoClick(s); };
    RadGrpPrimerSeparador->OnClick = [this](TComponent* s) { RadGrpPrimerSeparadorClick(s); };
    RadGrpSegundoSeparador->OnClick = [this](TComponent* s) { RadGrpSegundoSeparadorClick(s); };
    EdtPrimerSeparador->OnChange = [this](TComponent* s) { EdtPrimerSeparadorChange(s); };
    EdtSegundoSeparador->OnChange = [this](TComponent* s) { EdtSegundoSeparadorChange(s); };
    BitBtnOk->OnClick = [this](TComponent* s) { BitBtnOkClick(s); };

    OnCreate = [this](TComponent* s) { FormCreate(s); };
    OnDestroy = [this](TComponent* s) { FormDestroy(s); };
    OnShow = [this](TComponent* s) { FormShow(s); };
}

TFrmFmtFecha::~TFrmFmtFecha() {
    DoDestroy();
    if (FrmFmtFecha == this) FrmFmtFecha = nullptr;
}

void TFrmFmtFecha::FormCreate(TComponent* Sender) {
    delete gFormatoFecha;
    gFormatoFecha = new TFormatoFecha();
}

void TFrmFmtFecha::FormDestroy(TComponent* Sender) {
    delete gFormatoFecha;
    gFormatoFecha = nullptr;
}

void TFrmFmtFecha::FormShow(TComponent* Sender) {
    LeerFormato();
    CargarControles();
    gFormatoFecha->ArmarFormato();
}

void TFrmFmtFecha::LeerFormato() {
    const TIniFile ini(ArchivoTextos());
    const char* s = cSeccionFormatoFecha;
    gFormatoFecha->ImprimirDia = ini.ReadInteger(s, "ImprimirDia", 1) != 0;
    gFormatoFecha->ImprimirMes = ini.ReadInteger(s, "ImprimirMes", 1) != 0;
    gFormatoFecha->ImprimirAno = ini.ReadInteger(s, "ImprimirAno", 1) != 0;
    gFormatoFecha->Orden = ini.ReadString(s, "Orden", "DMA");
    gFormatoFecha->FormatoDia = ini.ReadString(s, "FormatoDia", "d");
    gFormatoFecha->FormatoMes = ini.ReadString(s, "FormatoMes", "m");
    gFormatoFecha->FormatoAno = ini.ReadString(s, "FormatoAno", "yy");
    gFormatoFecha->PrimerSeparador = ini.ReadString(s, "PrimerSeparador", "/");
    gFormatoFecha->SegundoSeparador = ini.ReadString(s, "SegundoSeparador", "/");
}

void TFrmFmtFecha::GrabarFormato() {
    // A machine without the settings folder gets it with the first OK.
    const std::string archivo = ArchivoTextos();
    ForceDirectories(ExtractFileDir(archivo));
    TIniFile ini(archivo);
    const char* s = cSeccionFormatoFecha;
    ini.WriteInteger(s, "ImprimirDia", gFormatoFecha->ImprimirDia ? 1 : 0);
    ini.WriteInteger(s, "ImprimirMes", gFormatoFecha->ImprimirMes ? 1 : 0);
    ini.WriteInteger(s, "ImprimirAno", gFormatoFecha->ImprimirAno ? 1 : 0);
    ini.WriteString(s, "Orden", gFormatoFecha->Orden);
    ini.WriteString(s, "FormatoDia", gFormatoFecha->FormatoDia);
    ini.WriteString(s, "FormatoMes", gFormatoFecha->FormatoMes);
    ini.WriteString(s, "FormatoAno", gFormatoFecha->FormatoAno);
    ini.WriteString(s, "PrimerSeparador", gFormatoFecha->PrimerSeparador);
    ini.WriteString(s, "SegundoSeparador", gFormatoFecha->SegundoSeparador);
    ini.WriteString(s, "Formato", gFormatoFecha->Formato);
}

void TFrmFmtFecha::CargarControles() {
    TFormatoFecha& f = *gFormatoFecha;
    // The controls' handlers fire as they are set: they must only store
    // the values back, not build the pattern.
    f.SePuedeArmar = false;
    ChkBoxDia->SetChecked(f.ImprimirDia);
    ChkBoxMes->SetChecked(f.ImprimirMes);
    ChkBoxYear->SetChecked(f.ImprimirAno);

    int orden = -1;
    for (int i = 0; i < RadGrpOrden->Items().Count(); ++i)
        if (SameText(RadGrpOrden->Items()[i], f.Orden)) orden = i;
    RadGrpOrden->SetItemIndex(orden);

    RadGrpDias->SetItemIndex(Length(f.FormatoDia) - 1);
    RadGrpMeses->SetItemIndex(Length(f.FormatoMes) - 1);
    if (f.FormatoAno == "yy") RadGrpAno->SetItemIndex(0);
    else if (f.FormatoAno == "yyyy") RadGrpAno->SetItemIndex(1);

    MostrarSeparador(RadGrpPrimerSeparador, EdtPrimerSeparador, f.PrimerSeparador);
    MostrarSeparador(RadGrpSegundoSeparador, EdtSegundoSeparador, f.SegundoSeparador);

    f.SePuedeArmar = true;
    Refrescar();
}

void TFrmFmtFecha::Refrescar() {
    gFormatoFecha->ArmarFormato();
    EdtEjemplo->SetText(FormatDateTime(gFormatoFecha->Formato, Date()));
}

void TFrmFmtFecha::ChkBoxDiaClick(TComponent* Sender) {
    gFormatoFecha->ImprimirDia = ChkBoxDia->Checked();
    Refrescar();
}

void TFrmFmtFecha::ChkBoxMesClick(TComponent* Sender) {
    gFormatoFecha->ImprimirMes = ChkBoxMes->Checked();
    Refrescar();
}

void TFrmFmtFecha::ChkBoxYearClick(TComponent* Sender) {
    gFormatoFecha->ImprimirAno = ChkBoxYear->Checked();
    Refrescar();
}

void TFrmFmtFecha::RadGrpOrdenClick(TComponent* Sender) {
    const int i = RadGrpOrden->ItemIndex();
    if (i >= 0) gFormatoFecha->Orden = RadGrpOrden->Items()[i];
    Refrescar();
}

void TFrmFmtFecha::RadGrpDiasClick(TComponent* Sender) {
    static const char* const formatos[] = {"d", "dd", "ddd", "dddd"};
    const int i = RadGrpDias->ItemIndex();
    if (i >= 0 && i < 4) gFormatoFecha->FormatoDia = formatos[i];
    Refrescar();
}

void TFrmFmtFecha::RadGrpMesesClick(TComponent* Sender) {
    static const char* const formatos[] = {"m", "mm", "mmm", "mmmm"};
    const int i = RadGrpMeses->ItemIndex();
    if (i >= 0 && i < 4) gFormatoFecha->FormatoMes = formatos[i];
    Refrescar();
}

void TFrmFmtFecha::RadGrpAnoClick(TComponent* Sender) {
    const int i = RadGrpAno->ItemIndex();
    if (i == 0) gFormatoFecha->FormatoAno = "yy";
    else if (i == 1) gFormatoFecha->FormatoAno = "yyyy";
    Refrescar();
}

void TFrmFmtFecha::RadGrpPrimerSeparadorClick(TComponent* Sender) {
    ElegirSeparador(RadGrpPrimerSeparador, EdtPrimerSeparador, gFormatoFecha->PrimerSeparador);
    Refrescar();
}

void TFrmFmtFecha::RadGrpSegundoSeparadorClick(TComponent* Sender) {
    ElegirSeparador(RadGrpSegundoSeparador, EdtSegundoSeparador, gFormatoFecha->SegundoSeparador);
    Refrescar();
}

void TFrmFmtFecha::EdtPrimerSeparadorChange(TComponent* Sender) {
    gFormatoFecha->PrimerSeparador = EdtPrimerSeparador->Text();
    Refrescar();
}

void TFrmFmtFecha::EdtSegundoSeparadorChange(TComponent* Sender) {
    // The example keeps what it showed until another control changes.
    gFormatoFecha->SegundoSeparador = EdtSegundoSeparador->Text();
    gFormatoFecha->ArmarFormato();
}

void TFrmFmtFecha::BitBtnOkClick(TComponent* Sender) { GrabarFormato(); }
