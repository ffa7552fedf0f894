#pragma once
// The host's window: with a display present, the plug-in's main window runs
// embedded in a window of the host, and a person works it with mouse and
// keyboard; or a scripted visual run drives it through real widget events
// and saves screenshots.
#include <cstdint>
#include <string>

#include "rtl/WideStrings.h"
#include "ui/Controls.h"

namespace ventana {

struct TModo {
    bool SinVentana = false;  // --sin-ventana: the command line even with a display
    std::string Visual;       // --visual CARPETA: the scripted run, screenshots into that folder
    bool ConVentana = false;  // a display is present and not --sin-ventana
};

// Whether the host runs with its window: a display that answers and no
// --sin-ventana. The visual run needs one.
TModo ElegirModo(bool SinVentana, const std::string& Visual);

// The toolkit and the display of the control tree, before the plug-in loads.
void Iniciar(int& argc, char** argv);

using TCambiarTamanoW = void (*)(UnicodeStr, UnicodeStr);

// What the scripted run types and chooses.
struct TGuion {
    std::string Fecha;
    std::string Orden;   // the date layout to click; empty: "AMD"
    std::string Salida;  // the flat file's name typed into the save dialog
};

// Shows the host's window holding the plug-in's window (handle Ventana,
// held by the host frame Marco) and runs until the person closes it, or
// until the scripted run ends. The resize entry follows the window's size.
// Returns the exit code: 0, or 1 when the scripted run failed.
int Ejecutar(const TModo& Modo, HWND Ventana, HWND Marco, TCambiarTamanoW Tamano,
             const TGuion& Guion);

// The name (without ".txt") confirmed in the last save dialog, or empty.
std::string ArchivoElegido();

// Closes the toolkit after the plug-in has been unloaded.
void Terminar();

}  // namespace ventana
