#pragma once
// The scripted visual run: a person's steps as clicks and key presses on the
// real widgets, with a screenshot of each window on the way. It lives in a
// library of its own beside the host program, loaded only for --visual: it
// drives the widgets with the toolkit's test events, which the host program
// itself has no use for.
#include <string>

#include "Ventana.h"

class QWidget;

namespace ventana {

class TCorridaVisual {
public:
    virtual ~TCorridaVisual() = default;
    virtual bool Terminado() const = 0;
    virtual bool Fallo() const = 0;
};

// The library's entry: starts the run on the host's window (Ventana, the
// frame that holds the plug-in's window, inside Principal), saving the
// screenshots into Carpeta. The caller frees the run.
using TIniciarCorridaVisual = TCorridaVisual* (*)(QWidget* Ventana, QWidget* Principal,
                                                  const std::string& Carpeta, const TGuion& Guion);
inline constexpr const char* kIniciarCorridaVisual = "QuillonIniciarCorridaVisual";

}  // namespace ventana
