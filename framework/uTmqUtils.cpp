#include "framework/uTmqUtils.h"

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "ui/Controls.h"
#include "ui/Forms.h"

namespace {

std::mutex gMtxHooks;
TBuscarVentanaSuperior gFnBuscarVentana;
THandleAplicacion gFnHandleAplicacion;

bool HayVentanaSuperior(const std::string& pClase, const std::string& pTitulo) {
    TBuscarVentanaSuperior buscar;
    {
        std::lock_guard<std::mutex> lock(gMtxHooks);
        buscar = gFnBuscarVentana;
    }
    if (buscar) return buscar(pClase, pTitulo);
    // The desktop's own top-level windows, from the window registry.
    return (pTitulo.empty() ? FindWindow(pClase) : FindWindow(pClase, pTitulo)) != 0;
}

// The folder part runs up to and including the last "/". A ":" is an ordinary
// character in a file name here: there are no drives to delimit.
std::size_t FinCarpeta(const std::string& pRuta) {
    const std::size_t p = pRuta.rfind(PathDelim);
    return p == std::string::npos ? 0 : p + 1;
}

std::string ParteCarpeta(const std::string& pRuta) { return pRuta.substr(0, FinCarpeta(pRuta)); }

constexpr std::string_view cBomUTF8 = "\xEF\xBB\xBF";

// The old lines of a file that is appended to: UTF-8 with the UTF-8 option,
// otherwise UTF-8 when the file carries the byte-order mark and the ANSI code
// page when it does not.
std::vector<std::string> LeerLineas(const std::string& pArchivo, bool pUTF8) {
    std::string bytes = ReadFileBytes(pArchivo);
    const bool conBom = bytes.compare(0, cBomUTF8.size(), cBomUTF8) == 0;
    if (conBom) bytes.erase(0, cBomUTF8.size());
    if (!pUTF8 && !conBom) bytes = AnsiToUtf8(bytes);
    return SplitLines(bytes);
}

}  // namespace

TBuscarVentanaSuperior SetBuscarVentanaSuperior(TBuscarVentanaSuperior pBuscar) {
    std::lock_guard<std::mutex> lock(gMtxHooks);
    return std::exchange(gFnBuscarVentana, std::move(pBuscar));
}

THandleAplicacion SetHandleAplicacion(THandleAplicacion pHandle) {
    std::lock_guard<std::mutex> lock(gMtxHooks);
    return std::exchange(gFnHandleAplicacion, std::move(pHandle));
}

intptr_t HandleAplicacion() {
    THandleAplicacion handle;
    {
        std::lock_guard<std::mutex> lock(gMtxHooks);
        handle = gFnHandleAplicacion;
    }
    return handle ? handle() : Application().Handle();
}

bool EjecutandoDesdeIDE() {
    if (DebuggerPresent()) return true;
    return HayVentanaSuperior("TAppBuilder", "") &&
           HayVentanaSuperior("TPropertyInspector", "Object Inspector");
}

std::string RellenarIzquierda(const std::string& pTexto, int pLongitud, char32_t pCaracter) {
    if (pLongitud <= 0) return std::string();
    const int largo = Length(pTexto);
    if (largo >= pLongitud) return Copy(pTexto, largo - pLongitud + 1, pLongitud);
    return StringOfChar(pCaracter, pLongitud - largo) + pTexto;
}

void AbrirArchivo(const std::string& pArchivo, bool pConNotepad) {
    if (!FileExists(pArchivo)) return;
    try {
        if (pConNotepad)
            ShellExecute(HandleAplicacion(), "", "notepad.exe", pArchivo, "", SW_SHOWNORMAL);
        else ShellExecute(HandleAplicacion(), "", pArchivo, "", "", SW_SHOWNORMAL);
    } catch (const std::exception&) {
        // Opening is a convenience; a failing shell shows nothing.
    }
}

std::string NormalizarRuta(const std::string& pRuta) {
    const std::size_t fin = FinCarpeta(pRuta);
    std::string carpeta = Trim(std::string_view(pRuta).substr(0, fin));
    const std::string nombre = pRuta.substr(fin);
    const bool esRed = carpeta.compare(0, 2, "//") == 0;
    // One pass from the left: three delimiters in a row become two.
    carpeta = StringReplace(carpeta, "//", "/", rfReplaceAll);
    if (esRed) carpeta.insert(carpeta.begin(), PathDelim);
    if (carpeta.empty() || carpeta.back() != PathDelim) carpeta += PathDelim;
    return carpeta + nombre;
}

std::string CarpetaEspecial(int pCarpeta, bool pCrear) {
    return GetSpecialFolderPath(pCarpeta, pCrear);
}

std::string RutaEnCarpetaEspecial(int pCarpeta, const std::string& pRutaRelativa, bool pCrear) {
    std::string ruta = CarpetaEspecial(pCarpeta, false);
    if (!pRutaRelativa.empty()) {
        if (ruta.empty() || ruta.back() != PathDelim) ruta += PathDelim;
        ruta += pRutaRelativa;
    }
    ruta = NormalizarRuta(ruta);
    if (pCrear) {
        try {
            const std::string carpeta = ParteCarpeta(ruta);
            if (!carpeta.empty() && !DirectoryExists(carpeta)) ForceDirectories(carpeta);
        } catch (const std::exception&) {
            // The caller gets its path; writing there reports any real problem.
        }
    }
    return ruta;
}

std::string RutaEnAppDataLocal(const std::string& pRutaRelativa, bool pCrear) {
    return RutaEnCarpetaEspecial(CSIDL_LOCAL_APPDATA, pRutaRelativa, pCrear);
}

std::string RutaEnCarpetaProducto(const std::string& pRutaRelativa, bool pCrear) {
    return RutaEnAppDataLocal("/Brontec/Quillon/" + pRutaRelativa, pCrear);
}

std::string GuardarTextoArchivo(const std::string& pTexto, const std::string& pArchivo,
                                bool pAgregar, bool pUTF8, bool pEnCarpetaProducto) {
    std::string ruta = pArchivo;
    if (pEnCarpetaProducto) ruta = RutaEnCarpetaProducto("", true) + PathDelim + pArchivo;
    else if (FinCarpeta(pArchivo) == 0) ruta = RutaEnCarpetaProducto("/Tmp/", true) + pArchivo;
    // The file is written where the returned path says, so that the caller
    // finds it again even when the name had blanks around its folder part.
    ruta = NormalizarRuta(ruta);

    const std::string carpeta = ParteCarpeta(ruta);
    if (!carpeta.empty() && !DirectoryExists(carpeta)) ForceDirectories(carpeta);

    std::string texto;
    if (pAgregar && FileExists(ruta)) {
        const std::vector<std::string> viejas = LeerLineas(ruta, pUTF8);
        for (const std::string& linea : viejas) {
            texto += linea;
            texto += "\r\n";
        }
        if (!viejas.empty()) texto += '\r';
    }
    texto += pTexto;

    std::string contenido;
    contenido.reserve(texto.size() + 16);
    for (const std::string& linea : SplitLines(texto)) {
        contenido += linea;
        contenido += "\r\n";
    }
    if (pUTF8) contenido.insert(0, cBomUTF8);
    else contenido = Utf8ToAnsi(contenido);
    WriteFileBytes(ruta, contenido);
    return ruta;
}

std::string TruncarTexto(const std::string& pTexto, int pLongitud) {
    if (Length(pTexto) <= pLongitud) return pTexto;
    // Below three characters there is room for the full stops only.
    const int largo = pLongitud < 0 ? 0 : pLongitud;
    const int conservar = largo > 3 ? largo - 3 : 0;
    return Copy(pTexto, 1, conservar) +
           std::string(static_cast<std::size_t>(largo - conservar), '.');
}

int ContarElementos(const Variant& pValor) {
    if (!pValor.IsArray()) return 0;
    return pValor.ArrayHighBound() + 1;
}

Variant CrearVarArray(int pLimiteSuperior) { return Variant::CreateArray(0, pLimiteSuperior); }
