#include "Opciones.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "rtl/Format.h"
#include "rtl/Text.h"

namespace opciones {

namespace {

[[noreturn]] void ErrorOpcion(const std::string& Texto) {
    std::fprintf(stderr, "%s\n", Texto.c_str());
    std::exit(2);
}

int Entero(std::string_view Opcion, const std::string& Valor, int Minimo, int Maximo) {
    int32_t v = 0;
    if (!TryStrToInt(Valor, v) || v < Minimo || v > Maximo)
        ErrorOpcion("Valor no válido para " + std::string(Opcion) + ": " + Valor);
    return v;
}

using TTomar = void (*)(TOpciones&, std::string_view Opcion, const std::string& Valor);

struct TOpcion {
    const char* Encabezado;  // a line of the usage text before the option, or null
    std::string_view Nombre;
    const char* Valor;  // the value's name in the usage text; null: the option takes none
    const char* Ayuda;
    TTomar Tomar;  // null: --ayuda
};

constexpr TOpcion kOpciones[] = {
    {nullptr, "--fecha", "DD/MM/AAAA",
     "fecha del comprobante (por omisión, una de la empresa de demostración)",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Fecha = v; }},
    {nullptr, "--empresa", "CÓDIGO", "empresa de la sesión (por omisión, 220)",
     [](TOpciones& o, std::string_view n, const std::string& v) {
         o.Empresa = Entero(n, v, -32768, 32767);
     }},
    {nullptr, "--orden", "AMD|ADM|DMA|DAM|MDA|MAD", "orden de las partes de la fecha",
     [](TOpciones& o, std::string_view, const std::string& v) {
         constexpr std::string_view codigos[] = {"AMD", "ADM", "DMA", "DAM", "MDA", "MAD"};
         o.Orden = UpperCase(v);
         if (std::find(std::begin(codigos), std::end(codigos), o.Orden) == std::end(codigos))
             ErrorOpcion("Valor no válido para --orden: " + v);
     }},
    {nullptr, "--ano", "2|4", "cifras del año",
     [](TOpciones& o, std::string_view n, const std::string& v) {
         o.Ano = Entero(n, v, 2, 4);
         if (o.Ano == 3) ErrorOpcion("Valor no válido para --ano: " + v);
     }},
    {nullptr, "--mes", "1|2|3|4",
     "mes con relleno, sin relleno, abreviado o con el nombre completo",
     [](TOpciones& o, std::string_view n, const std::string& v) { o.Mes = Entero(n, v, 1, 4); }},
    {nullptr, "--dia", "1|2", "día con relleno o sin relleno",
     [](TOpciones& o, std::string_view n, const std::string& v) { o.Dia = Entero(n, v, 1, 2); }},
    {nullptr, "--separador", "TEXTO", "separador de la fecha (un carácter; vacío: \"/\")",
     [](TOpciones& o, std::string_view, const std::string& v) {
         o.HaySeparador = true;
         o.Separador = v;
     }},
    {nullptr, "--salida", "RUTA", "archivo plano (se le agrega \".txt\")",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Salida = v; }},
    {nullptr, "--usuario", "CÓDIGO", "usuario de la sesión (por omisión, ADMIN)",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Usuario = v; }},
    {nullptr, "--sesion", "NÚMERO", "número de la sesión",
     [](TOpciones& o, std::string_view n, const std::string& v) {
         o.Sesion = Entero(n, v, 1, 2147483647);
     }},
    {nullptr, "--clave", "CLAVE", "clave del usuario (mejor: la variable QUILLON_CLAVE)",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Clave = v; }},
    {nullptr, "--plugin", "RUTA", "la librería del programa",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Plugin = v; }},
    {nullptr, "--ayuda", nullptr, "muestra este texto", nullptr},
    {"Con pantalla (DISPLAY o WAYLAND_DISPLAY) el programa se abre en la ventana del anfitrión.",
     "--sin-ventana", nullptr, "corre desde la línea de comandos aunque haya pantalla",
     [](TOpciones& o, std::string_view, const std::string&) { o.SinVentana = true; }},
    {nullptr, "--visual", "CARPETA",
     "corrida guiada con clics y teclas reales; capturas PNG en CARPETA",
     [](TOpciones& o, std::string_view, const std::string& v) { o.Visual = v; }},
};

const TOpcion* Buscar(std::string_view Nombre) {
    if (Nombre == "--help" || Nombre == "-h") Nombre = "--ayuda";
    for (const TOpcion& o : kOpciones)
        if (o.Nombre == Nombre) return &o;
    return nullptr;
}

}  // namespace

TOpciones Leer(int argc, char** argv, TOpciones Valores) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view nombre = argv[i];
        const TOpcion* o = Buscar(nombre);
        if (!o)
            ErrorOpcion("Opción desconocida: " + std::string(nombre) +
                        " (--ayuda lista las opciones).");
        if (!o->Tomar) {
            Uso();
            std::exit(0);
        }
        std::string valor;
        if (o->Valor) {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))
                ErrorOpcion("Falta el valor de la opción " + std::string(nombre) +
                            " (--ayuda lista las opciones).");
            valor = argv[++i];
        }
        o->Tomar(Valores, o->Nombre, valor);
    }
    return Valores;
}

void Uso() {
    std::puts("Uso: quillon-host-app [opciones]");
    for (const TOpcion& o : kOpciones) {
        if (o.Encabezado) std::puts(o.Encabezado);
        std::string izquierda = "  " + std::string(o.Nombre);
        if (o.Valor) izquierda += std::string(" ") + o.Valor;
        // The help starts at column 25, at least three blanks after the option.
        const int ancho = Length(izquierda);
        izquierda += std::string(ancho + 3 <= 25 ? 25 - ancho : 3, ' ');
        std::printf("%s%s\n", izquierda.c_str(), o.Ayuda);
    }
    std::puts(
        "El programa corre con una sola hebra de trabajo: la ventana no ofrece el número de "
        "hebras.\n"
        "Cuando el proceso termina con errores, se listan las entradas del reporte de errores y\n"
        "la ruta de su PDF.");
}

}  // namespace opciones
