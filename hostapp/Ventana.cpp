#include "Ventana.h"

#include <dlfcn.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuionVisual.h"
#include "rtl/Files.h"
#include "rtl/Settings.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "host/qt/HostMirrors.h"
#include "ui/qt/QtDisplay.h"

namespace ventana {

namespace {

std::unique_ptr<QApplication> gApp;

// The host's frame: its client area holds the plug-in's window, which the
// resize entry keeps at the frame's size.
class TMarco : public QWidget {
public:
    TMarco(TCambiarTamanoW Tamano) : FTamano(Tamano) { setObjectName("marcoQuillon"); }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        if (!FTamano) return;
        UnicodeStr ancho = UnicodeStrFromUtf8(std::to_string(Event->size().width()));
        UnicodeStr alto = UnicodeStrFromUtf8(std::to_string(Event->size().height()));
        try {
            FTamano(ancho, alto);
        } catch (...) {
            Application().HandleException(nullptr);
        }
        UnicodeStrRelease(ancho);
        UnicodeStrRelease(alto);
    }

private:
    TCambiarTamanoW FTamano;
};

class TPrincipal : public QMainWindow {
public:
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent* Event) override {
        QMainWindow::closeEvent(Event);
        if (OnClosed) OnClosed();
    }
};

#ifndef QUILLON_VISUAL_PATH
#define QUILLON_VISUAL_PATH "libquillon-visual.so"
#endif

// The scripted run from its library; null, with the reason on stderr, when
// the library cannot be loaded.
TCorridaVisual* IniciarCorridaVisual(QWidget* Ventana, QWidget* Principal,
                                     const std::string& Carpeta, const TGuion& Guion) {
    void* lib = dlopen(QUILLON_VISUAL_PATH, RTLD_NOW | RTLD_LOCAL);
    auto iniciar =
        lib ? reinterpret_cast<TIniciarCorridaVisual>(dlsym(lib, kIniciarCorridaVisual)) : nullptr;
    if (!iniciar) {
        std::fprintf(stderr, "No se pudo cargar la corrida visual: %s\n", dlerror());
        return nullptr;
    }
    // The library stays loaded: the run's widgets hold its code to the end.
    return iniciar(Ventana, Principal, Carpeta, Guion);
}

}  // namespace

namespace {

// The toolkit ends the program when its display does not answer: a local X
// display (":N") is asked first. Other displays are left to the toolkit.
bool PantallaResponde() {
    const std::string x = SettingText("DISPLAY");
    if (SettingPresent("WAYLAND_DISPLAY") || SettingPresent("QT_QPA_PLATFORM") || x.empty() ||
        x[0] != ':')
        return true;
    const int numero = std::atoi(x.c_str() + 1);
    const std::string ruta = "/tmp/.X11-unix/X" + std::to_string(numero);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return true;
    sockaddr_un dir{};
    dir.sun_family = AF_UNIX;
    std::strncpy(dir.sun_path, ruta.c_str(), sizeof(dir.sun_path) - 1);
    bool responde = ::connect(s, reinterpret_cast<const sockaddr*>(&dir), sizeof(dir)) == 0;
    if (!responde) {
        // X servers also listen on the abstract name of the same path.
        sockaddr_un abstracto{};
        abstracto.sun_family = AF_UNIX;
        std::memcpy(abstracto.sun_path + 1, ruta.data(),
                    std::min(ruta.size(), sizeof(abstracto.sun_path) - 2));
        const socklen_t largo =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + ruta.size());
        responde = ::connect(s, reinterpret_cast<const sockaddr*>(&abstracto), largo) == 0;
    }
    ::close(s);
    return responde;
}

}  // namespace

TModo ElegirModo(bool SinVentana, const std::string& Visual) {
    TModo m;
    m.SinVentana = SinVentana;
    m.Visual = Visual;
    m.ConVentana = !m.SinVentana && DisplayPresent();
    if (m.ConVentana && !PantallaResponde()) {
        std::fprintf(stderr,
                     "La pantalla %s no responde: el programa corre desde la línea de comandos.\n",
                     SettingText("DISPLAY").c_str());
        m.ConVentana = false;
    }
    if (!m.Visual.empty() && !m.ConVentana) {
        std::fprintf(stderr, "La corrida visual necesita una pantalla (DISPLAY).\n");
        std::exit(2);
    }
    return m;
}

void Iniciar(int& argc, char** argv) {
    if (gApp) return;
    gApp = std::make_unique<QApplication>(argc, argv);
    quillonhostqt::RegisterHostMirrors();
    quillonqt::StartDisplay();
}

int Ejecutar(const TModo& Modo, HWND Ventana, HWND Marco, TCambiarTamanoW Tamano,
             const TGuion& Guion) {
    TWinControl* forma = FindControl(Ventana);
    if (!forma) return 1;
    TPrincipal principal;
    principal.setWindowTitle(QString::fromStdString(Application().Title()));
    auto* marco = new TMarco(Tamano);
    principal.setCentralWidget(marco);
    quillonqt::RegisterHostFrame(Marco, marco);
    // The program's window at the size its layout gives, then as the person sizes it.
    principal.resize(forma->Width(), forma->Height());
    bool cerrada = false;
    principal.OnClosed = [&] { cerrada = true; };
    forma->Show();
    principal.show();
    quillonqt::SyncNow();

    std::unique_ptr<TCorridaVisual> guion;
    if (!Modo.Visual.empty()) {
        guion.reset(IniciarCorridaVisual(marco, &principal, Modo.Visual, Guion));
        if (!guion) {
            forma->Hide();
            quillonqt::UnregisterHostFrame(Marco);
            return 1;
        }
    }
    // The tree's loop, on Qt's: until the window closes or the script ends.
    Application().RunUntil([&] { return cerrada || (guion && guion->Terminado()); });
    const int codigo = guion && guion->Fallo() ? 1 : 0;
    // The failed script leaves its mark beside the screenshots: the run's own
    // exit code also tells of the program's error boxes.
    if (codigo) {
        QFile marca(QString::fromStdString(Modo.Visual) + "/FALLO");
        if (marca.open(QIODevice::WriteOnly)) marca.write("La corrida visual no se completó.\n");
    }
    forma->Hide();
    quillonqt::UnregisterHostFrame(Marco);
    quillonqt::SyncNow();
    return codigo;
}

std::string ArchivoElegido() {
    std::string nombre;
    for (const TDialogRecord& d : Dialogs().Shown())
        if (d.Kind == dkSaveDialog && d.Result != 0) nombre = d.ResultText;
    return nombre;
}

void Terminar() {
    quillonqt::StopDisplay();
    gApp.reset();
}

}  // namespace ventana
