#include "GuionVisual.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rtl/Export.h"
#include "ui/Forms.h"
#include "ui/qt/QtDisplay.h"

namespace ventana {

namespace {

// ---------------------------------------------------------------------------
// The scripted visual run: a person's steps as real mouse clicks and key
// presses on the widgets, with a screenshot of each window on the way.

class TGuionVisual : public TCorridaVisual {
public:
    TGuionVisual(QWidget* Ventana, QWidget* Principal, const std::string& Carpeta,
                 const TGuion& Guion)
        : FVentana(Ventana),
          FPrincipal(Principal),
          FCarpeta(QString::fromStdString(Carpeta)),
          FGuion(Guion) {
        QDir().mkpath(FCarpeta);
        Pasos();
        FReloj.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(15);
    }
    bool Terminado() const override { return FPaso >= FPasos.size(); }
    bool Fallo() const override { return FFallo; }

private:
    struct TPaso {
        const char* Nombre;
        std::function<bool()> Hecho;  // true when the step is done
        int Espera = 20000;           // the most milliseconds it may take
        bool Opcional = false;        // may be skipped when it does not come
    };

    template <typename T>
    T* Hijo(const char* Nombre) const {
        return FVentana->findChild<T*>(Nombre);
    }

    // A shown top-level window of that name, once the display has mapped it:
    // clicks and keys sent before then are lost.
    static QWidget* Superior(const char* NombreObjeto) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == NombreObjeto)
                return QTest::qWaitForWindowExposed(w, 2000) ? w : nullptr;
        return nullptr;
    }

    // A screenshot of the widget, refused when it came out blank or its
    // window does not carry the title it should.
    bool Foto(QWidget* W, const char* Archivo, const char* Titulo) {
        if (!W) return false;
        const QString titulo = W->window()->windowTitle();
        if (titulo != QString::fromUtf8(Titulo)) {
            std::fprintf(stderr, "La ventana de %s se titula \"%s\", no \"%s\".\n", Archivo,
                         titulo.toUtf8().constData(), Titulo);
            FFallo = true;
            return false;
        }
        QCoreApplication::processEvents();
        const QImage img = W->grab().toImage();
        QSet<QRgb> colores;
        for (int y = 0; y < img.height() && colores.size() < 16; y += 3)
            for (int x = 0; x < img.width() && colores.size() < 16; x += 3)
                colores.insert(img.pixel(x, y));
        const QString ruta = FCarpeta + "/" + Archivo;
        if (colores.size() < 3 || !img.save(ruta)) {
            std::fprintf(stderr, "Captura vacía o no grabada: %s\n", ruta.toUtf8().constData());
            FFallo = true;
            return false;
        }
        std::printf("Captura: %s (%s)\n", ruta.toUtf8().constData(),
                    W->window()->windowTitle().toUtf8().constData());
        return true;
    }

    // Blocking clicks (a handler that runs a nested loop) go through a timer
    // of their own, so that the script goes on meanwhile.
    static void ClicLuego(QWidget* W) {
        QPointer<QWidget> p = W;
        QTimer::singleShot(0, [p] {
            if (p) QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->rect().center());
        });
    }

    static QRadioButton* Opcion(QWidget* Grupo, const QString& Texto) {
        if (!Grupo) return nullptr;
        for (QRadioButton* b : Grupo->findChildren<QRadioButton*>())
            if (b->text() == Texto) return b;
        return nullptr;
    }

    QString PaginaActual() const {
        auto* tabs = Hijo<QTabWidget>("PgeProceso");
        return tabs && tabs->currentWidget() ? tabs->currentWidget()->objectName() : QString();
    }

    void Pasos() {
        const QString fecha = QString::fromStdString(FGuion.Fecha);
        const QString orden = QString::fromStdString(FGuion.Orden.empty() ? "AMD" : FGuion.Orden);
        const QString salida = QString::fromStdString(FGuion.Salida);
        FPasos = {
            {"ventana visible",
             [this] { return FVentana->isVisible() && Hijo<QLineEdit>("EdtFecComp"); }},
            {"captura de la ventana antes de consultar",
             [this] {
                 // The grid titled with the fields' labels, "Errores" greyed.
                 return Foto(FPrincipal, "00-ventana-inicial.png", "Quillon");
             }},
            {"escribir la fecha",
             [this, fecha] {
                 QLineEdit* e = Hijo<QLineEdit>("EdtFecComp");
                 QTest::mouseClick(e, Qt::LeftButton);
                 QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClick(e, Qt::Key_Backspace);
                 QTest::keyClicks(e, fecha);
                 return true;
             }},
            {"consultar",
             [this] {
                 QTest::mouseClick(Hijo<QPushButton>("XYDBQbe1"), Qt::LeftButton);
                 return true;
             }},
            {"registros listados",
             [this] {
                 auto* g = Hijo<QTableView>("DBGrid1");
                 return g && g->model() && g->model()->rowCount() > 0;
             }},
            {"formato de fecha",
             [this, orden] {
                 QRadioButton* b = Opcion(Hijo<QWidget>("RadioGroup1"), orden);
                 if (!b) return false;
                 QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
                 return b->isChecked();
             }},
            {"captura de la página de registros",
             [this] { return Foto(FPrincipal, "01-ventana-registros.png", "Quillon"); }},
            {"ventana pequeña",
             [this] {
                 FTamano = FPrincipal->size();
                 FPrincipal->resize(560, 420);
                 return true;
             }},
            {"área de trabajo desplazada",
             [this] {
                 // The work area's bars, clicked past their sliders to the end.
                 auto* area = Hijo<QScrollArea>("PnlTrabajo");
                 if (!area || FPrincipal->size() != QSize(560, 420)) return false;
                 QScrollBar* abajo = area->verticalScrollBar();
                 QScrollBar* derecha = area->horizontalScrollBar();
                 if (!abajo->isVisible() || !derecha->isVisible()) return false;
                 for (int i = 0; i < 30 && abajo->value() < abajo->maximum(); ++i)
                     QTest::mouseClick(abajo, Qt::LeftButton, Qt::NoModifier,
                                       QPoint(abajo->width() / 2, abajo->height() - 20));
                 for (int i = 0; i < 30 && derecha->value() < derecha->maximum(); ++i)
                     QTest::mouseClick(derecha, Qt::LeftButton, Qt::NoModifier,
                                       QPoint(derecha->width() - 20, derecha->height() / 2));
                 if (abajo->value() != abajo->maximum() || derecha->value() != derecha->maximum())
                     return false;
                 return Foto(FPrincipal, "01b-area-de-trabajo-desplazada.png", "Quillon");
             }},
            {"tamaño de antes",
             [this] {
                 FPrincipal->resize(FTamano);
                 return true;
             }},
            {"aceptar",
             [this] {
                 ClicLuego(Hijo<QPushButton>("BitBtnAcepta"));
                 return true;
             }},
            {"diálogo de grabar",
             [this, salida] {
                 auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
                 if (!d) return false;
                 auto* nombre = d->findChild<QLineEdit*>("fileNameEdit");
                 if (!nombre) return false;
                 Foto(d, "02-dialogo-grabar.png", d->windowTitle().toUtf8().constData());
                 // The name's completion list opens late, as the folders are read,
                 // and would take the click that follows: the script types whole paths.
                 nombre->setCompleter(nullptr);
                 QTest::mouseClick(nombre, Qt::LeftButton);
                 QTest::keyClick(nombre, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(nombre, salida);
                 return true;
             }},
            {"grabar",
             [this] {
                 // The dialog weighs the typed name as it reads its folders: its
                 // button is clicked until the dialog takes the name and closes.
                 auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
                 if (!d) return true;
                 auto* botones = d->findChild<QDialogButtonBox*>("buttonBox");
                 QPushButton* grabar = botones ? botones->button(QDialogButtonBox::Save) : nullptr;
                 if (grabar && grabar->isEnabled()) QTest::mouseClick(grabar, Qt::LeftButton);
                 return false;
             }},
            {"captura de la página de progreso",
             [this] {
                 if (PaginaActual() != "TbsProgreso") return false;
                 return Foto(FPrincipal, "03-ventana-progreso.png", "Quillon");
             },
             20000, true},
            {"mensaje de terminación",
             [this] {
                 auto* box = qobject_cast<QMessageBox*>(Superior("MessageBox"));
                 if (!box) return false;
                 Foto(box, "04-mensaje.png", "PLANO CONTABLE CALDER");
                 std::printf("Mensaje: %s\n",
                             box->text().replace('\n', " / ").toUtf8().constData());
                 QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                 return true;
             },
             120000},
            {"de vuelta en los registros",
             [this] {
                 return PaginaActual() == "TbsRegistros" && !QApplication::activeModalWidget();
             }},
            {"generador de formatos",
             [this] {
                 // No control of the main window opens it: the host shows it as
                 // the program's own button would.
                 TCustomForm* f = Forma("TFrmFmtFecha");
                 if (!f) return false;
                 QTimer::singleShot(0, [f] {
                     try {
                         f->ShowModal();
                     } catch (...) {
                         Application().HandleException(f);
                     }
                 });
                 return true;
             }},
            {"captura del generador",
             [this] {
                 QWidget* w = Superior("FrmFmtFecha");
                 if (!w) return false;
                 Foto(w, "05-generador.png", "Generador de Formatos de Fecha");
                 auto* cancelar = w->findChild<QPushButton*>("BitBtnCancel");
                 if (cancelar) QTest::mouseClick(cancelar, Qt::LeftButton);
                 return cancelar != nullptr;
             }},
            {"ventana de progreso",
             [this] {
                 if (QApplication::activeModalWidget()) return false;
                 TCustomForm* f = Forma("TfrmTmqProgreso");
                 if (!f) return true;
                 f->Show();
                 quillonqt::SyncNow();
                 QWidget* w = quillonqt::WidgetOf(f);
                 if (w) Foto(w, "06-ventana-progreso-proceso.png", "Progreso");
                 f->Hide();
                 quillonqt::SyncNow();
                 return true;
             }},
            {"errores",
             [this] {
                 auto* b = Hijo<QPushButton>("BitBtnErrores");
                 if (!b || !b->isEnabled()) {
                     std::printf("El proceso terminó sin errores: no hay reporte de errores.\n");
                     FPaso = FPasos.size() - 1;
                     return true;
                 }
                 ClicLuego(b);
                 return true;
             }},
            {"vista previa del reporte",
             [this] {
                 QWidget* w = Superior("frmVistaPrevia");
                 if (!w) return false;
                 QTest::qWait(300);
                 Foto(w, "07-vista-previa.png", w->windowTitle().toUtf8().constData());
                 w->close();
                 return true;
             },
             15000, true},
            {"fin", [] { return !QApplication::activeModalWidget(); }},
        };
    }

    static TCustomForm* BuscarForma(TComponent* C, const char* Clase) {
        for (int i = 0; i < C->ComponentCount(); ++i) {
            TComponent* k = C->Components(i);
            if (k->ClassName() == Clase) return dynamic_cast<TCustomForm*>(k);
            if (TCustomForm* f = BuscarForma(k, Clase)) return f;
        }
        return nullptr;
    }
    static TCustomForm* Forma(const char* Clase) { return BuscarForma(&Application(), Clase); }

    void Tick() {
        if (FEnTick || Terminado()) return;
        FEnTick = true;
        TPaso& p = FPasos[FPaso];
        bool hecho = false;
        try {
            hecho = p.Hecho();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Paso \"%s\": %s\n", p.Nombre, e.what());
        }
        if (hecho) {
            std::printf("Paso: %s\n", p.Nombre);
            ++FPaso;
            FReloj.restart();
        } else if (FReloj.elapsed() > p.Espera) {
            if (!p.Opcional) {
                std::fprintf(stderr, "El paso \"%s\" no se cumplió a tiempo.\n", p.Nombre);
                FFallo = true;
                FPaso = FPasos.size();
                // The screen as the step found it, to see why.
                if (QScreen* pantalla = QGuiApplication::primaryScreen())
                    pantalla->grabWindow(0).save(FCarpeta + "/FALLO.png");
                // A window left open would hold its nested loop, and the run with it.
                QTimer::singleShot(0, [] {
                    while (QWidget* m = QApplication::activeModalWidget()) {
                        if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
                        else m->close();
                        if (QApplication::activeModalWidget() == m) break;
                    }
                });
            } else {
                std::printf("Paso omitido: %s\n", p.Nombre);
                ++FPaso;
                FReloj.restart();
            }
        }
        std::fflush(stdout);
        FEnTick = false;
    }

    QWidget* FVentana;
    QWidget* FPrincipal;
    QSize FTamano;
    QString FCarpeta;
    TGuion FGuion;
    std::vector<TPaso> FPasos;
    size_t FPaso = 0;
    QTimer FTimer;
    QElapsedTimer FReloj;
    bool FFallo = false;
    bool FEnTick = false;
};

}  // namespace

}  // namespace ventana

extern "C" QUILLON_EXPORT ventana::TCorridaVisual* QuillonIniciarCorridaVisual(
    QWidget* Ventana, QWidget* Principal, const std::string& Carpeta,
    const ventana::TGuion& Guion) {
    return new ventana::TGuionVisual(Ventana, Principal, Carpeta, Guion);
}
