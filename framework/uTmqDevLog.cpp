#include "framework/uTmqDevLog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "data/DB.h"
#include "data/DBClient.h"
#include "framework/uTmqHelpers.Data.h"
#include "framework/uTmqHelpers.System.h"
#include "framework/uTmqUtils.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "ui/Menus.h"

namespace {

constexpr int cSwShowMaximized = 3;
// Width of a client or server entry prefix: "[CLI hh:mm:ss] ".
constexpr int cAnchoPrefijo = 15;

int32_t Acotar(int64_t pValor) {
    if (pValor < 0) return 0;
    if (pValor > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(pValor);
}

std::string Repetir(const std::string& pTexto, int pVeces) {
    std::string r;
    if (pVeces <= 0) return r;
    r.reserve(pTexto.size() * static_cast<std::size_t>(pVeces));
    for (int i = 0; i < pVeces; ++i) r += pTexto;
    return r;
}

const char* cErrorArchivoLog =
    "No se ha definido nombre de archivo o no existe archivo en la ruta especificada";

}  // namespace

// ------------------------------------------------------------------- TmqDevLog

TmqDevLog::TmqDevLog(TComponent* aOwner) : TComponent(aOwner) {
    FmqLogErrores = new TmqLogErrores(this, this);
}

TmqDevLog::~TmqDevLog() {
    FlstLOG.clear();
    TmqLogErrores* errores = FmqLogErrores;
    FmqLogErrores = nullptr;
    delete errores;
}

void TmqDevLog::ConfigurarMenuDebug(TMainMenu* pMainMenu) {
    if (!pMainMenu) return;
    auto* opciones = new TMenuItem(this);
    opciones->SetCaption("Opciones");
    pMainMenu->Items()->Add(opciones);

    // The check mark is ours to flip; it starts off whatever the mode is.
    auto* debug = new TMenuItem(this);
    debug->SetCaption("Debug");
    debug->SetAutoCheck(false);
    debug->SetChecked(false);
    debug->OnClick = [this](TComponent* Sender) { MnuDebugClick(Sender); };
    opciones->Add(debug);

    auto* archivo = new TMenuItem(this);
    archivo->SetCaption("Log File");
    archivo->OnClick = [this](TComponent* Sender) { MnuLogFileClick(Sender); };
    opciones->Add(archivo);
}

void TmqDevLog::MnuDebugClick(TComponent* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    item->SetChecked(!item->Checked());
    FDebugMode = item->Checked();
}

void TmqDevLog::MnuLogFileClick(TComponent* Sender) {
    if (!dynamic_cast<TMenuItem*>(Sender)) return;
    if (!FArchivo.empty() && FileExists(FArchivo)) {
        AbrirArchivo(FArchivo, false);
        return;
    }
    const std::string ruta = RutaEnCarpetaProducto("/Wrk/", true) + Trim(FCodPrograma) + ".log";
    if (FileExists(ruta)) {
        AbrirArchivo(ruta, false);
        return;
    }
    throw Exception(cErrorArchivoLog);
}

TmqDevLog& TmqDevLog::CheckDebugRequest() {
    if (Trim(FArchivo).empty()) return *this;
    const std::string marca = ChangeFileExt(FArchivo, ".bgr");
    if (FileExists(marca)) {
        DeleteFile(marca);
        FDebugMode = true;
    }
    return *this;
}

TmqDevLog& TmqDevLog::setRutaArchivo(const std::string& pStCodProg) {
    FCodPrograma = pStCodProg;
    FArchivo = RutaEnCarpetaProducto("/Wrk/", true) + Trim(pStCodProg) + ".log";
    return *this;
}

TmqDevLog& TmqDevLog::ClearLog() { return Clear(true); }

TmqDevLog& TmqDevLog::Clear(bool pBoclearErrors) {
    FlstLOG.clear();
    if (pBoclearErrors) ClearErrors();
    return *this;
}

TmqDevLog& TmqDevLog::ClearErrors() {
    TClientDataSet* cds = FmqLogErrores->FcdsErrores;
    if (!cds || !cds->Active()) FmqLogErrores->CrearCdsErrores();
    else cds->EmptyDataSet();
    return *this;
}

TmqDevLog& TmqDevLog::GuardarLog(const std::string& pStCodProg) {
    if (!FDebugMode || FlstLOG.empty()) return *this;
    if (!pStCodProg.empty()) {
        // Archivo changes only once the file is written.
        FArchivo =
            GuardarTextoArchivo(GetLog(), "/Wrk/" + Trim(pStCodProg) + ".log", false, true, true);
    } else if (!FArchivo.empty()) {
        GuardarTextoArchivo(GetLog(), FArchivo, false, true, false);
    }
    return *this;
}

TmqDevLog& TmqDevLog::SetLog(const std::string& pTexto) { return Add(pTexto); }

TmqDevLog& TmqDevLog::Add(const std::string& pTexto) {
    if (!FDebugMode) return *this;
    if (FlstLOG.empty()) {
        std::string cabecera;
        if (FEntorno == TTipoEntorno::teCliente) cabecera = "[CLI] ";
        else if (FEntorno == TTipoEntorno::teServidor) cabecera = "[SRV] ";
        FlstLOG.push_back(cabecera + MarcaTiempo(Now(), true, true, true));
    }
    const std::string hora = MarcaTiempo(Now(), true, false, true);
    std::string linea;
    switch (FEntorno) {
        case TTipoEntorno::teCliente: linea = "[CLI " + hora + "] "; break;
        case TTipoEntorno::teServidor: linea = "[SRV " + hora + "] "; break;
        default: linea = "[" + hora + "]"; break;
    }
    linea += getCarcaterProfundidad();
    linea += pTexto;
    FlstLOG.push_back(std::move(linea));
    return *this;
}

TmqDevLog& TmqDevLog::Add(const std::string& pTexto, const Variant& pValor) {
    // Outside debug mode nothing is recorded, so nothing needs converting.
    if (!FDebugMode) return *this;
    std::string valor;
    try {
        valor = pValor.VType() == varDouble ? FmtValor(pValor.AsDouble()) : VarToStr(pValor);
    } catch (const Exception&) {
        valor = VarToStr(pValor);
    }
    return Add(pTexto + " = " + valor);
}

TmqDevLog& TmqDevLog::AddBreak(int32_t pCuantos) {
    if (!FDebugMode) return *this;
    for (int32_t i = 0; i < pCuantos; ++i) FlstLOG.emplace_back();
    return *this;
}

TmqDevLog& TmqDevLog::AddBreak(const std::string& pSeparador, int32_t pVeces, bool pTop) {
    if (!FDebugMode) return *this;
    if (pSeparador.empty()) {
        FlstLOG.emplace_back();
        return *this;
    }
    std::string prefijo;
    int64_t veces = pVeces;
    if (pVeces == 0) {
        if (FlstLOG.empty()) {
            veces = 1;
        } else {
            const std::string& ultima = FlstLOG.back();
            if (!ultima.empty() && ultima[0] == '[') {
                // The separator runs under the text of the last entry.
                const int64_t sangria = cAnchoPrefijo + 2 * static_cast<int64_t>(FProfundidad);
                veces = Length(ultima) - sangria;
                prefijo.assign(static_cast<std::size_t>(sangria), ' ');
            } else {
                veces = Length(ultima);
            }
        }
    }
    const std::string linea =
        prefijo + Repetir(pSeparador, static_cast<int>(std::max<int64_t>(veces, 0)));
    if (pVeces == 0 && pTop && !FlstLOG.empty()) FlstLOG.insert(FlstLOG.end() - 1, linea);
    FlstLOG.push_back(linea);
    return *this;
}

void TmqDevLog::Reemplazar(const std::string& pTexto) { FlstLOG = SplitLines(pTexto); }

TmqDevLog& TmqDevLog::AttachLog(const std::string& pTexto) {
    if (!FDebugMode || pTexto.empty()) return *this;
    // The log's text ends with CR LF; the lone CR gives one empty line.
    if (FlstLOG.empty()) Reemplazar(getCarcaterProfundidad() + pTexto);
    else Reemplazar(GetLog() + "\r" + getCarcaterProfundidad() + pTexto);
    return AddBreak("", 0, false);
}

TmqDevLog& TmqDevLog::AddNear(const std::string& pTexto) {
    if (!FlstLOG.empty()) {
        FlstLOG.back() += pTexto;
        return *this;
    }
    return Add(getCarcaterProfundidad() + pTexto);
}

TmqDevLog& TmqDevLog::AddNear(const std::string& pTexto, const Variant& pValor) {
    return AddNear(pTexto + " = " + VarToStr(pValor));
}

TmqDevLog& TmqDevLog::SetProfundidad(int32_t pValor) {
    FProfundidad = pValor < 0 ? 0 : pValor;
    return *this;
}

TmqDevLog& TmqDevLog::SubirProfundidad(int32_t pValor) {
    return SetProfundidad(Acotar(static_cast<int64_t>(FProfundidad) + pValor));
}

TmqDevLog& TmqDevLog::BajarProfundidad(int32_t pValor) {
    return SetProfundidad(Acotar(static_cast<int64_t>(FProfundidad) - pValor));
}

std::string TmqDevLog::getCarcaterProfundidad() const {
    return RellenarIzquierda("", Acotar(2 * static_cast<int64_t>(FProfundidad)),
                             FCaracterProfundidad);
}

TmqDevLog& TmqDevLog::AddLvl(const std::string& pTexto, int32_t pNivel) {
    return FNivel >= pNivel ? Add(pTexto) : *this;
}

TmqDevLog& TmqDevLog::AddLvl(const std::string& pTexto, int32_t pNivel, const Variant& pValor) {
    return FNivel >= pNivel ? Add(pTexto, pValor) : *this;
}

TmqDevLog& TmqDevLog::AddNearLvl(const std::string& pTexto, int32_t pNivel) {
    return FNivel >= pNivel ? AddNear(pTexto) : *this;
}

TmqDevLog& TmqDevLog::AddNearLvl(const std::string& pTexto, int32_t pNivel, const Variant& pValor) {
    return FNivel >= pNivel ? AddNear(pTexto, pValor) : *this;
}

std::string TmqDevLog::GetLog() const {
    std::size_t total = 0;
    for (const std::string& l : FlstLOG) total += l.size() + 2;
    std::string texto;
    texto.reserve(total);
    for (const std::string& l : FlstLOG) {
        texto += l;
        texto += "\r\n";
    }
    return texto;
}

TmqDevLog& TmqDevLog::PrintParams(TParams* pParams) {
    if (!pParams) return *this;
    Add("TParams:");
    for (int i = 0; i < pParams->Count(); ++i) {
        const TParam& p = (*pParams)[i];
        Add(getCarcaterProfundidad() + p.Name() + " " + p.AsString());
    }
    return *this;
}

TmqDevLog& TmqDevLog::PrintOleVariant(const Variant& pParams, const std::string& pTitulo) {
    Add(pTitulo);
    try {
        if (VarEsVacio(pParams)) return *this;
        if (!VarArrayTieneElementos(pParams)) {
            Add(getCarcaterProfundidad() + "0 = " + VarToStr(pParams));
            return *this;
        }
        const int cantidad = CantidadVarArray(pParams);
        for (int i = 0; i < cantidad; ++i)
            Add(getCarcaterProfundidad() + std::to_string(i) + " = " + VarToStr(pParams[i]));
    } catch (const std::exception&) {
        // A listing for the developer: what could not be shown is left out.
    }
    return *this;
}

TmqDevLog& TmqDevLog::ShowLog() {
    if (FDebugMode && FileExists(FArchivo))
        ShellExecute(HandleAplicacion(), "", FArchivo, "", "", cSwShowMaximized);
    return *this;
}

TmqDevLog& TmqDevLog::ShowErrors(const std::string& pNombreArchivo, const std::string& pTipo) {
    FmqLogErrores->ShowErrors(pNombreArchivo, pTipo);
    return *this;
}

TmqDevLog& TmqDevLog::AddError(const std::string& pMensaje, const std::string& pClave,
                               const std::string& pParametros, const std::string& pModulo) {
    FmqLogErrores->AddError(pMensaje, pClave, pParametros, pModulo);
    return *this;
}

TmqDevLog& TmqDevLog::AddWarning(const std::string& pMensaje, const std::string& pClave,
                                 const std::string& pParametros, const std::string& pModulo) {
    FmqLogErrores->AddWarning(pMensaje, pClave, pParametros, pModulo);
    return *this;
}

TmqDevLog& TmqDevLog::AppendErrors(const std::string& pXML) {
    FmqLogErrores->AppendErrors(pXML);
    return *this;
}

bool TmqDevLog::HayErrorOAviso() const { return FmqLogErrores->HayErrorOAviso(); }
bool TmqDevLog::HayErrores() const { return FmqLogErrores->HayErrores(); }
bool TmqDevLog::HayWarnings() const { return FmqLogErrores->HayWarnings(); }
std::string TmqDevLog::GetXMLErrors() const { return FmqLogErrores->GetXMLErrors(); }

std::string TmqDevLog::FmtValor(double pValor) { return FormatFloat("#,##0.##", pValor); }

// --------------------------------------------------------------- TmqLogErrores

TmqLogErrores::TmqLogErrores(TComponent* aOwner, TmqDevLog* pMqDevLog)
    : TComponent(aOwner), FmqDevLog(pMqDevLog) {
    CrearCdsErrores();
}

TmqLogErrores::~TmqLogErrores() {
    TClientDataSet* cds = FcdsErrores;
    FcdsErrores = nullptr;
    delete cds;
}

void TmqLogErrores::CrearCdsErrores() {
    if (FcdsErrores) {
        TClientDataSet* viejo = FcdsErrores;
        FcdsErrores = nullptr;
        delete viejo;
    }
    auto* cds = new TClientDataSet(this);
    FcdsErrores = cds;
    TFieldDefs& defs = cds->FieldDefs();
    defs.Clear();
    defs.Add("Fecha", ftDateTime);
    defs.Add("Tipo", ftString, 25);
    defs.Add("Clave", ftString, 250);
    defs.Add("Mensaje", ftString, 4000);
    defs.Add("Parametros", ftString, 4000);
    defs.Add("Entorno", ftString, 5);
    defs.Add("Modulo", ftString, 4000);
    cds->CreateDataSet();
}

TmqLogErrores& TmqLogErrores::AddError(const std::string& pMensaje, const std::string& pClave,
                                       const std::string& pParametros, const std::string& pModulo) {
    AddMensaje("ERROR", pMensaje, pClave, pParametros, pModulo);
    return *this;
}

TmqLogErrores& TmqLogErrores::AddWarning(const std::string& pMensaje, const std::string& pClave,
                                         const std::string& pParametros,
                                         const std::string& pModulo) {
    AddMensaje("WARNING", pMensaje, pClave, pParametros, pModulo);
    return *this;
}

void TmqLogErrores::AddMensaje(const std::string& pTipo, const std::string& pMensaje,
                               const std::string& pClave, const std::string& pParametros,
                               const std::string& pModulo) {
    try {
        TClientDataSet& cds = *FcdsErrores;
        cds.Append();
        cds.FieldByName("Fecha")->SetAsDateTime(Now());
        cds.FieldByName("Tipo")->SetAsString(UpperCase(Trim(pTipo)));
        cds.FieldByName("Clave")->SetAsString(pClave);
        cds.FieldByName("Parametros")->SetAsString(pParametros);
        cds.FieldByName("Mensaje")->SetAsString(pMensaje);
        cds.FieldByName("Modulo")->SetAsString(pModulo);
        TField* entorno = cds.FieldByName("Entorno");
        if (!FmqDevLog) {
            entorno->Clear();
        } else {
            switch (FmqDevLog->Entorno()) {
                case TTipoEntorno::teCliente: entorno->SetAsString("CLI"); break;
                case TTipoEntorno::teServidor: entorno->SetAsString("SRV"); break;
                default: entorno->SetAsString(""); break;
            }
        }
        cds.Post();
        if (FmqDevLog) FmqDevLog->Add(LineaError(false));
    } catch (const std::exception&) {
        // A half-made entry is dropped so that the next one can be added.
        try {
            if (FcdsErrores && (FcdsErrores->State() == dsInsert || FcdsErrores->State() == dsEdit))
                FcdsErrores->Cancel();
        } catch (const std::exception&) {}
        if (FmqDevLog) {
            std::string linea = pTipo + ": ";
            if (!pClave.empty()) linea += "(" + pClave + ") ";
            linea += pMensaje;
            if (!pParametros.empty()) linea += " PARAMS = " + pParametros;
            FmqDevLog->Add(linea);
        }
    }
}

std::string TmqLogErrores::LineaError(bool pConFecha) const {
    if (!FcdsErrores || !FcdsErrores->Active() || FcdsErrores->IsEmpty()) return std::string();
    auto texto = [this](const char* pCampo) {
        const TField* f = FcdsErrores->FindField(pCampo);
        return f ? f->AsString() : std::string();
    };
    std::string linea;
    if (pConFecha) {
        linea += "[" + texto("Fecha") + "] ";
        const std::string entorno = texto("Entorno");
        if (!entorno.empty()) linea += "[" + entorno + "] ";
    }
    linea += texto("Tipo") + ": ";
    const std::string modulo = texto("Modulo");
    if (!modulo.empty()) linea += "[" + modulo + "] ";
    const std::string clave = texto("Clave");
    if (!clave.empty()) linea += "(" + clave + ") ";
    linea += texto("Mensaje");
    const std::string parametros = texto("Parametros");
    if (!parametros.empty()) linea += " PARAMS = " + parametros;
    return linea;
}

TmqLogErrores& TmqLogErrores::AppendErrors(const std::string& pXML) {
    if (pXML.empty()) return *this;
    const bool esNulo = SameText(pXML, "NULL");
    if (!FcdsErrores || !FcdsErrores->Active() || FcdsErrores->IsEmpty()) {
        if (esNulo) {
            if (!FcdsErrores || !FcdsErrores->Active()) CrearCdsErrores();
            return *this;
        }
        // The packet takes the place of the empty list, fields and all.
        try {
            FcdsErrores->Close();
            FcdsErrores->SetXMLData(pXML);
            if (!FcdsErrores->Active()) FcdsErrores->Open();
        } catch (const std::exception&) {}
        if (!FcdsErrores->Active()) CrearCdsErrores();
        return *this;
    }
    if (esNulo) return *this;
    try {
        std::unique_ptr<TClientDataSet> entrada(new TClientDataSet(this));
        entrada->SetXMLData(pXML);
        CopiarRegistros(*FcdsErrores, *entrada);
    } catch (const std::exception&) {
        // An unreadable packet adds nothing.
    }
    return *this;
}

bool TmqLogErrores::HayErrorOAviso() const {
    return FcdsErrores && FcdsErrores->Active() && !FcdsErrores->IsEmpty();
}

bool TmqLogErrores::HayTipo(const std::string& pTipo) const {
    if (!HayErrorOAviso()) return false;
    TClientDataSet& cds = *FcdsErrores;
    bool hay = false;
    try {
        cds.SetFiltered(false);
        cds.SetFilter("TIPO = " + QuotedStr(pTipo));
        cds.SetFiltered(true);
        hay = !cds.IsEmpty();
    } catch (...) {
        cds.SetFiltered(false);
        throw;
    }
    cds.SetFiltered(false);
    return hay;
}

bool TmqLogErrores::HayErrores() const { return HayTipo("ERROR"); }
bool TmqLogErrores::HayWarnings() const { return HayTipo("WARNING"); }

std::string TmqLogErrores::GetXMLErrors() const {
    if (!HayErrorOAviso()) return std::string();
    return FcdsErrores->XMLData();
}

TmqLogErrores& TmqLogErrores::ShowErrors(const std::string& pNombreArchivo,
                                         const std::string& pTipo) {
    if (!HayErrorOAviso()) return *this;
    TClientDataSet& cds = *FcdsErrores;
    std::string archivo;
    try {
        if (!pTipo.empty()) {
            cds.SetFiltered(false);
            cds.SetFilter("TIPO = " + QuotedStr(UpperCase(Trim(pTipo))));
            cds.SetFiltered(true);
        }
        if (!cds.IsEmpty()) {
            if (!pNombreArchivo.empty()) archivo = pNombreArchivo;
            else if (FmqDevLog && !FmqDevLog->Archivo().empty())
                archivo = ChangeFileExt(FmqDevLog->Archivo(), ".ERR");
            else
                archivo = RutaEnCarpetaProducto(
                    "/Tmp/ERRORS_" + MarcaTiempo(Now(), false, true, true) + ".ERR", true);

            const std::string carpeta = ExtractFilePath(archivo);
            if (!carpeta.empty() && !DirectoryExists(carpeta)) ForceDirectories(carpeta);
            std::string texto;
            cds.First();
            while (!cds.Eof()) {
                texto += LineaError(true);
                texto += "\r\n";
                cds.Next();
            }
            WriteFileBytes(archivo, Utf8ToAnsi(texto));
        }
    } catch (...) {
        cds.SetFiltered(false);
        throw;
    }
    cds.SetFiltered(false);
    if (!archivo.empty()) AbrirArchivo(archivo, true);
    return *this;
}
