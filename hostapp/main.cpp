// The stand-in host: plays the suite's host application for the plug-in. It
// registers the stand-in application server, fills the session, loads the
// plug-in library, embeds its main window in a frame of its own (headless),
// drives it from the command line, answers its dialogs, prints what its
// message boxes showed and unloads it.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "data/DB.h"
#include "host/QuillonOPR.h"
#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "remote/DCOMConnection.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "rtl/WideStrings.h"
#include "preview/VistaPrevia.h"
#include "report/Report.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"
#include "Opciones.h"
#include "Ventana.h"
#include "rtl/Settings.h"

#ifndef QUILLON_PLUGIN_PATH
#define QUILLON_PLUGIN_PATH "libxtolvex.so"
#endif

namespace {

[[noreturn]] void ErrorOpcion(const std::string& Texto) {
    std::fprintf(stderr, "%s\n", Texto.c_str());
    std::exit(2);
}

opciones::TOpciones LeerOpciones(int argc, char** argv) {
    opciones::TOpciones o;
    o.Plugin = QUILLON_PLUGIN_PATH;
    o.Empresa = servidor::EmpresaDemoFormatoB;
    o = opciones::Leer(argc, argv, o);
    if (o.Clave.empty()) {
        const std::string c = SettingText("QUILLON_CLAVE");
        o.Clave = !c.empty() ? c : servidor::ClaveDemo();
    }
    return o;
}

// A voucher date of the demo data: the last day of January 2026 minus the
// company's place among the demo companies.
std::string FechaDemo(int32_t Empresa) {
    const int32_t empresas[] = {servidor::EmpresaDemoFormatoA, servidor::EmpresaDemoFormatoB,
                                servidor::EmpresaDemoFormatoB2, servidor::EmpresaDemoFormatoB3,
                                servidor::EmpresaDemoSinFormato};
    for (int i = 0; i < static_cast<int>(std::size(empresas)); ++i)
        if (empresas[i] == Empresa)
            return FormatDateTime("dd/mm/yyyy", EncodeDate(2026, 1, 31) - i);
    return {};
}

// The company's row as the host keeps it, read from the application server.
THostEmpresa LeerEmpresa(int32_t Codigo) {
    THostEmpresa e;
    e.Codigo = static_cast<int16_t>(Codigo);
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName(servidor::ServidorProgID);
    YClientDataSet q(nullptr);
    q.SetProviderName("DtsGnEmpre");
    q.SetRemoteServer(&cnx);
    q.Params().CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput).SetAsSmallInt(e.Codigo);
    q.Open();
    if (!q.IsEmpty()) {
        e.Nombre = q.FieldByName("NOM_EMPR")->AsString();
        e.Nit = q.FieldByName("NIT_EMPR")->AsString();
        if (TField* p = q.FindField("PAI_EMPR")) e.Pais = p->AsString();
        // The logo that reports print in their headers: the column's bytes.
        if (TField* l = q.FindField("BMP_REPO")) e.Logo = l->AsString();
    }
    return e;
}

template <typename T>
T* Control(TWinControl* Ventana, const char* Nombre) {
    T* c = dynamic_cast<T*>(Ventana->FindComponent(Nombre));
    if (!c)
        throw Exception(std::string("La ventana del programa no tiene el control ") + Nombre + ".");
    return c;
}

int ContarLineas(const std::string& Archivo) {
    const std::string bytes = ReadFileBytes(Archivo);
    int n = 0;
    for (char c : bytes) n += c == '\n';
    if (!bytes.empty() && bytes.back() != '\n') ++n;
    return n;
}

std::string SinRetornos(std::string s) {
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

// The entries that the report's data bands printed, in order: the client
// error list, then the session's server rows. A row split across two pages
// is one entry.
std::vector<std::string> EntradasReporte(const TfrxReport& Reporte) {
    struct TEntrada {
        const TfrxView* Origen;
        int Linea;
        std::string Texto;
    };
    std::vector<TEntrada> entradas;
    for (const TfrxPreparedPage& pagina : Reporte.PreparedPages())
        for (const TfrxPreparedObject& o : pagina.Objects) {
            if (o.BandKind != TfrxBandKind::bkMasterData ||
                o.Kind != TfrxPreparedObject::TKind::okText)
                continue;
            auto it = std::find_if(entradas.begin(), entradas.end(), [&](const TEntrada& e) {
                return e.Origen == o.Source && e.Linea == o.Line;
            });
            if (it == entradas.end()) entradas.push_back({o.Source, o.Line, o.PlainText()});
            else it->Texto += o.PlainText();
        }
    std::vector<std::string> textos;
    for (TEntrada& e : entradas) textos.push_back(std::move(e.Texto));
    return textos;
}

// What the "Errores" button shows: the window's error report, prepared as
// the button prepares it, with its entries and its PDF. No window and no
// viewer open: the command line prints it instead.
struct TReporteErrores {
    bool Preparado = false;
    std::vector<std::string> Entradas;
    std::string Pdf;
    std::string Falla;
};

TReporteErrores PrepararReporteErrores(TWinControl* Ventana) {
    TReporteErrores r;
    TControl* boton = Control<TControl>(Ventana, "BitBtnErrores");
    if (!boton->Enabled()) return r;
    const TfrxPreviewHandler vista = SetPreviewHandler([&](TfrxReport& Reporte) {
        r.Entradas = EntradasReporte(Reporte);
        r.Preparado = true;
        return false;
    });
    const TShellHandler shell = SetShellHandler([&](const TShellCall& c) {
        r.Pdf = c.File;
        return intptr_t(42);
    });
    try {
        boton->Click();
    } catch (const std::exception& e) {
        r.Falla = e.what();
    }
    SetShellHandler(shell);
    SetPreviewHandler(vista);
    return r;
}

void ImprimirReporteErrores(const TReporteErrores& r) {
    if (!r.Falla.empty())
        std::printf("No se pudo preparar el reporte de errores: %s\n", r.Falla.c_str());
    if (!r.Preparado) return;
    std::printf("Reporte de errores (%d %s):\n", static_cast<int>(r.Entradas.size()),
                r.Entradas.size() == 1 ? "entrada" : "entradas");
    for (const std::string& e : r.Entradas) std::printf("  %s\n", SinRetornos(e).c_str());
    if (!r.Pdf.empty()) std::printf("PDF del reporte de errores: %s\n", r.Pdf.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const opciones::TOpciones o = LeerOpciones(argc, argv);
    // With a display the host shows its window.
    const ventana::TModo modo = ventana::ElegirModo(o.SinVentana, o.Visual);

    // The suite's users work with the Colombian regional settings.
    SetFormatSettings(TFormatSettings::SpanishColombia());
    Application().SetMainThread();
    // The report preview comes with its library: it shows a window while a
    // display is on, and otherwise leaves the report to the shell.
    if (!VistaPreviaRegistrada())
        std::fprintf(stderr, "La vista previa de reportes no está disponible.\n");
    Application().SetTitle("Quillon");
    if (modo.ConVentana) ventana::Iniciar(argc, argv);
    servidor::RegistrarServidor();

    std::string fecha = o.Fecha.empty() ? FechaDemo(o.Empresa) : o.Fecha;
    if (fecha.empty()) ErrorOpcion("La empresa no es de la demostración: indique --fecha.");

    // The save dialog gets the chosen name, or the proposed one in the
    // product's folder; message boxes are answered with OK.
    const std::string carpetaProducto =
        IncludeTrailingPathDelimiter(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, true)) +
        "Brontec/Quillon/Tmp/";
    std::string elegido;
    // A file of that name from an earlier run is not this run's.
    std::filesystem::file_time_type anterior{};
    bool habia = false;
    Dialogs().SetHandler([&](const TDialogRecord& d, TDialogAnswer& r) {
        // In the window a person answers.
        if (modo.ConVentana) return false;
        if (d.Kind == dkSaveDialog) {
            elegido = o.Salida.empty() ? carpetaProducto + d.Value : o.Salida;
            ForceDirectories(ExtractFileDir(elegido));
            std::error_code ec;
            anterior = std::filesystem::last_write_time(elegido + ".txt", ec);
            habia = !ec;
            r = TDialogAnswer::Confirm(elegido);
            return true;
        }
        if (d.Kind == dkMessageBox || d.Kind == dkMessageDlg || d.Kind == dkShowMessage) {
            r = TDialogAnswer::Button(d.Kind == dkMessageBox ? IDOK : mrOk);
            return true;
        }
        return false;
    });

    int codigo = 0;
    TReporteErrores reporte;
    void* lib = nullptr;
    HWND marco = 0;
    TXOpUnLoadDll descargar = nullptr;
    try {
        THostSession& s = HostSession();
        s.CodiUsua = o.Usuario;
        s.CodiEmpr = IntToStr(o.Empresa);
        s.SessionID = o.Sesion;
        s.PassUsua = o.Clave;
        s.TipoUsuario = "A";
        s.DirIP = "127.0.0.1";
        s.Empresas = {LeerEmpresa(o.Empresa)};

        lib = dlopen(o.Plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) throw Exception(std::string("No se pudo cargar el programa: ") + dlerror());
        auto cargar = reinterpret_cast<TXOpLoadDllW>(dlsym(lib, "XOpLoadDllW"));
        descargar = reinterpret_cast<TXOpUnLoadDll>(dlsym(lib, "XOpUnLoadDll"));
        auto tamano = reinterpret_cast<TCambiarTamanoW>(dlsym(lib, "CambiarTamanoW"));
        if (!cargar || !descargar || !tamano)
            throw Exception("El programa no ofrece sus entradas de carga.");

        const std::u16string protocolo = u"DCOM", alias = u"QUILLON", servidor = u"localhost",
                             usuario = Utf8ToUtf16(o.Usuario), clave = Utf8ToUtf16(o.Clave),
                             empresa = Utf8ToUtf16(IntToStr(o.Empresa)),
                             version = u"7.1;" + Utf8ToUtf16(FormatDateTime("yyyy-mm-dd", Date()));
        const HWND h =
            cargar(0, protocolo.c_str(), alias.c_str(), servidor.c_str(), usuario.c_str(),
                   clave.c_str(), empresa.c_str(), nullptr, version.c_str());

        // The host's frame holds the window by its handle.
        marco = CreateForeignWindow("TFrmPrincipalQuillon", "Quillon");
        SetParent(h, marco);
        // In the host's window the resize entry follows the window instead.
        if (!modo.ConVentana) {
            UnicodeStr ancho = UnicodeStrFromUtf8("1024"), alto = UnicodeStrFromUtf8("700");
            tamano(ancho, alto);
            UnicodeStrRelease(ancho);
            UnicodeStrRelease(alto);
        }

        TWinControl* ventana = FindControl(h);
        if (!ventana) throw Exception("El programa no devolvió una ventana.");
        if (modo.ConVentana) {
            codigo = ventana::Ejecutar(modo, h, marco, tamano, {fecha, o.Orden, o.Salida});
            elegido = ventana::ArchivoElegido();
        } else try {
                Control<TEdit>(ventana, "EdtFecComp")->TypeText(fecha);
                Control<TControl>(ventana, "XYDBQbe1")->Click();
                if (!o.Orden.empty()) {
                    TRadioGroup* g = Control<TRadioGroup>(ventana, "RadioGroup1");
                    g->ClickItem(g->Items().IndexOf(o.Orden));
                }
                if (o.Ano)
                    Control<TRadioGroup>(ventana, "RadioGroup2")->ClickItem(o.Ano == 2 ? 0 : 1);
                if (o.Mes) Control<TRadioGroup>(ventana, "RadioGroup3")->ClickItem(o.Mes - 1);
                if (o.Dia) Control<TRadioGroup>(ventana, "RadioGroup4")->ClickItem(o.Dia - 1);
                if (o.HaySeparador) {
                    TEdit* e = Control<TEdit>(ventana, "EdiSepar");
                    e->SetText("");
                    e->TypeText(o.Separador);
                }
                // Accept returns once the run has ended and its completion ran.
                Control<TControl>(ventana, "BitBtnAcepta")->Click();
                reporte = PrepararReporteErrores(ventana);
            } catch (...) {
                Application().HandleException(ventana);
                codigo = 1;
            }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        codigo = 1;
    }

    for (const TDialogRecord& d : Dialogs().Shown()) {
        if (d.Kind == dkSaveDialog) continue;
        std::printf("[%s] %s\n", d.Caption.c_str(), SinRetornos(d.Text).c_str());
        if (d.Icon == diError) codigo = 1;
    }
    if (!elegido.empty()) {
        const std::string archivo = elegido + ".txt";
        std::error_code ec;
        const auto ahora = std::filesystem::last_write_time(archivo, ec);
        if (!ec && (!habia || ahora != anterior))
            std::printf("Archivo plano: %s\nLíneas: %d\n", archivo.c_str(), ContarLineas(archivo));
        else std::printf("No se grabó el archivo plano.\n");
    }
    ImprimirReporteErrores(reporte);

    try {
        if (descargar) descargar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        codigo = 1;
    }
    if (marco) DestroyForeignWindow(marco);
    Dialogs().SetHandler(nullptr);
    if (modo.ConVentana) ventana::Terminar();
    // The library stays loaded to the end: the host's objects may still
    // refer to its code until the process ends.
    return codigo;
}
