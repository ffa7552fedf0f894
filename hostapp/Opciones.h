#pragma once
// The host program's command line. One table of options gives both the
// parsing and the usage text, so the two cannot drift apart.
#include <cstdint>
#include <string>

namespace opciones {

struct TOpciones {
    std::string Plugin;
    std::string Usuario = "ADMIN";
    int32_t Empresa = 0;
    int32_t Sesion = 1001;
    std::string Fecha;  // dd/mm/yyyy; empty: a voucher date of the demo company
    std::string Orden;  // AMD, ADM, DMA, DAM, MDA, MAD; empty: what the window preselects
    int Ano = 0;        // 2 or 4
    int Mes = 0;        // 1 to 4
    int Dia = 0;        // 1 or 2
    bool HaySeparador = false;
    std::string Separador;
    std::string Salida;  // the name typed into the save dialog; ".txt" is appended by the plug-in
    std::string Clave;
    bool SinVentana = false;  // --sin-ventana: the command line even with a display
    std::string Visual;       // --visual CARPETA: the scripted run, screenshots into that folder
};

// Reads argv over the defaults given. --ayuda prints the usage text and ends
// the program; an unknown option, a missing value (another option in its
// place is never taken as the value) or a bad value ends it with code 2 and
// its message on stderr.
TOpciones Leer(int argc, char** argv, TOpciones Valores);

// The usage text, from the same table.
void Uso();

}  // namespace opciones
