// The report preview window over the general library's real error report:
// the pages it shows are the report's own drawing, the PDF's pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "general/gnlibre_comun.h"
#include "preview/VistaPrevia.h"
#include "rtl/Files.h"

namespace {

// One QApplication for the program, made on first use (a test may need a
// process without one) and freed at the end.
QApplication* gApp = nullptr;

class TEntornoQt : public ::testing::Environment {
public:
    void TearDown() override {
        delete gApp;
        gApp = nullptr;
    }
};
const auto* const gEntorno = ::testing::AddGlobalTestEnvironment(new TEntornoQt);

void AsegurarQt() {
    if (gApp) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char nombre[] = "test_preview";
    static char* argv[] = {nombre, nullptr};
    gApp = new QApplication(argc, argv);
}

// The output of a command, and whether it ended well.
std::string Ejecutar(const std::string& Comando, bool* Bien = nullptr) {
    std::string salida;
    FILE* f = popen(Comando.c_str(), "r");
    if (!f) return salida;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) salida.append(buf, n);
    const int rc = pclose(f);
    if (Bien) *Bien = rc == 0;
    return salida;
}

int PaginasPdf(const std::string& Archivo) {
    const std::string info = Ejecutar("pdfinfo '" + Archivo + "' 2>/dev/null");
    const size_t p = info.find("Pages:");
    return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + 6);
}

// Grey levels smoothed over a square of (2 R + 1) pixels.
std::vector<double> Suavizar(const QImage& I, int W, int H, int R) {
    std::vector<double> gris(static_cast<size_t>(W) * H), tmp(gris.size()), out(gris.size());
    for (int y = 0; y < H; ++y) {
        const QRgb* f = reinterpret_cast<const QRgb*>(I.constScanLine(y));
        for (int x = 0; x < W; ++x) gris[static_cast<size_t>(y) * W + x] = qGray(f[x]);
    }
    auto pasada = [&](const std::vector<double>& de, std::vector<double>& a, bool horizontal) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double suma = 0;
                int n = 0;
                for (int k = -R; k <= R; ++k) {
                    const int xx = horizontal ? x + k : x, yy = horizontal ? y : y + k;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H) continue;
                    suma += de[static_cast<size_t>(yy) * W + xx];
                    ++n;
                }
                a[static_cast<size_t>(y) * W + x] = suma / n;
            }
    };
    pasada(gris, tmp, true);
    pasada(tmp, out, false);
    return out;
}

// The mean grey difference (0 to 255) over the common area, and the largest
// one once both are smoothed over about half a millimetre: antialiasing and
// hinting move edges by part of a pixel, a misplaced or missing text moves a
// whole stroke.
struct TDiferencia {
    double Media = 0, Pico = 0;
};
TDiferencia Comparar(const QImage& A, const QImage& B, double Dpi) {
    const QImage a = A.convertToFormat(QImage::Format_RGB32),
                 b = B.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    const int r = std::max(1, static_cast<int>(std::lround(Dpi / 48)));
    const std::vector<double> sa = Suavizar(a, w, h, r), sb = Suavizar(b, w, h, r);
    TDiferencia d;
    double total = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* fa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* fb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) total += std::abs(qGray(fa[x]) - qGray(fb[x]));
    }
    for (size_t i = 0; i < sa.size(); ++i) d.Pico = std::max(d.Pico, std::abs(sa[i] - sb[i]));
    d.Media = total / (static_cast<double>(w) * h);
    return d;
}

// Pixels of the find mark's colour (a yellow wash over white or grey).
int PixelesMarcados(const QImage& I) {
    int n = 0;
    const QImage img = I.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* f = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += qRed(f[x]) > 200 && qGreen(f[x]) > 200 && qBlue(f[x]) < 180;
    }
    return n;
}

// The general library's error report of a session, printed as the module
// prints it: client entries, then the session's server rows.
class VistaPrevia : public gnlibre::ReporteTest {
protected:
    // Prints the report of session 777 with that many client entries
    // ("<b>i</b>  Entrada i") and server rows ("Fila i"), with no window
    // showing; returns its PDF.
    std::string Imprimir(int Clientes, int Filas) {
        Cnx->AppServer();  // the server's database exists from here on
        for (int i = 1; i <= Filas; ++i) FilaServidor(777, "Fila " + std::to_string(i));
        Dtm->InicLog();
        for (int i = 1; i <= Clientes; ++i)
            Dtm->GrabarLogCli(Variant(i), "Entrada " + std::to_string(i));
        const TfrxPreviewHandler antes = SetPreviewHandler(nullptr);
        Dtm->GenerarRptError(777, Empresa.get(), false);
        SetPreviewHandler(antes);
        if (Abiertos.empty()) return {};
        return Abiertos.back();
    }
    TfrxReport& Reporte() { return *Dtm->RptErrores; }
};

// 38 rows fill a letter page under the header: 39 rows make two pages.
TEST_F(VistaPrevia, ShowsEveryPageAndNavigationMovesThroughThem) {
    AsegurarQt();
    Imprimir(39, 38);
    ASSERT_EQ(Reporte().PreparedPageCount(), 3);
    TfrmVistaPrevia w(Reporte());
    EXPECT_EQ(w.objectName(), "frmVistaPrevia");
    EXPECT_EQ(w.windowTitle(), "RptErrores");
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(w.PageCount(), 3);
    EXPECT_EQ(w.PageIndex(), 0);
    auto* numero = w.findChild<QSpinBox*>("spnPagina");
    ASSERT_NE(numero, nullptr);
    EXPECT_EQ(numero->maximum(), 3);
    EXPECT_EQ(w.findChild<QLabel*>("lblTotalPaginas")->text().trimmed(), "de 3");

    struct Paso {
        const char* accion;  // a button, or nullptr: the page number typed
        int tecleado, pagina;
    };
    const Paso pasos[] = {{"actSiguiente", 0, 1}, {"actSiguiente", 0, 2}, {"actSiguiente", 0, 2},
                          {"actAnterior", 0, 1},  {"actPrimera", 0, 0},   {"actAnterior", 0, 0},
                          {"actUltima", 0, 2},    {nullptr, 2, 1},        {nullptr, 1, 0}};
    std::vector<QImage> vistas(3);
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.accion ? p.accion : "page number");
        if (p.accion) {
            QAction* a = w.Action(p.accion);
            ASSERT_NE(a, nullptr);
            a->trigger();
        } else {
            numero->setValue(p.tecleado);
        }
        EXPECT_EQ(w.PageIndex(), p.pagina);
        EXPECT_EQ(numero->value(), p.pagina + 1);
        vistas[static_cast<size_t>(p.pagina)] = w.PageImage();
    }
    // Each page shows its own drawing, not the first one's again.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vistas[static_cast<size_t>(i)],
                  DibujarPaginaReporte(Reporte(), i, w.ScreenDpi()));
    }
    EXPECT_NE(vistas[0], vistas[1]);
    EXPECT_NE(vistas[1], vistas[2]);
}

TEST_F(VistaPrevia, FindGoesToThePageOfTheTextAndMarksIt) {
    AsegurarQt();
    Imprimir(45, 2);
    ASSERT_EQ(Reporte().PreparedPageCount(), 2);
    TfrmVistaPrevia w(Reporte());
    const int marcasAntes = PixelesMarcados(w.PageImage());

    // "Entrada 44" is printed on page 2 only; letter case does not matter.
    ASSERT_TRUE(w.Find("entrada 44"));
    EXPECT_EQ(w.PageIndex(), 1);
    EXPECT_EQ(w.HitPage(), 1);
    const TfrxPreparedObject& caja =
        Reporte().PreparedPages()[1].Objects[static_cast<size_t>(w.HitObject())];
    EXPECT_EQ(caja.PlainText(), "44  Entrada 44");
    EXPECT_GT(PixelesMarcados(w.PageImage()), marcasAntes + 1000);

    // The next search starts after the hit and goes round to the start.
    struct Caso {
        const char* texto;
        bool hallado;
        int pagina;
        const char* caja;
    };
    const Caso casos[] = {{"Fila 2", true, 1, "Fila 2"},
                          {"Entrada 1", true, 0, "1  Entrada 1"},
                          {"Entrada 1", true, 0, "10  Entrada 10"},
                          {"Reporte Errores", true, 1, "Reporte Errores"},
                          {"Reporte Errores", true, 0, "Reporte Errores"},
                          {"no está", false, 0, "Reporte Errores"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(w.Find(QString::fromUtf8(c.texto)), c.hallado);
        EXPECT_EQ(w.PageIndex(), c.pagina);
        EXPECT_EQ(Reporte()
                      .PreparedPages()[static_cast<size_t>(w.HitPage())]
                      .Objects[static_cast<size_t>(w.HitObject())]
                      .PlainText(),
                  c.caja);
    }
}

// The page on the screen and the PDF's page are one drawing: rendered at the
// same resolution they differ only by antialiasing.
TEST_F(VistaPrevia, PageImageMatchesThePdfRenderedAtTheSameResolution) {
    AsegurarQt();
    const std::string pdf = Imprimir(3, 2);
    ASSERT_FALSE(pdf.empty());
    for (int dpi : {72, 96, 150}) {
        SCOPED_TRACE(dpi);
        const std::string prefijo = Home.Path() + "/ppm" + std::to_string(dpi);
        bool bien = false;
        Ejecutar("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf +
                     "' '" + prefijo + "'",
                 &bien);
        ASSERT_TRUE(bien);
        QImage deLaPdf(QString::fromStdString(prefijo + ".png"));
        ASSERT_FALSE(deLaPdf.isNull());
        const QImage propia = DibujarPaginaReporte(Reporte(), 0, dpi);
        EXPECT_LE(std::abs(propia.width() - deLaPdf.width()), 1);
        EXPECT_LE(std::abs(propia.height() - deLaPdf.height()), 1);
        const TDiferencia d = Comparar(propia, deLaPdf, dpi);
        EXPECT_LT(d.Media, 1.5);
        EXPECT_LT(d.Pico, 90);
        // A page drawn one millimetre off is no match: the check sees it.
        QImage corrida(propia.size(), propia.format());
        corrida.fill(Qt::white);
        {
            QPainter p(&corrida);
            p.drawImage(QPointF(0, dpi / 25.4), propia);
        }
        EXPECT_GT(Comparar(corrida, deLaPdf, dpi).Pico, 90) << d.Pico;
    }
}

TEST_F(VistaPrevia, ZoomScalesThePageFromItsRealSize) {
    AsegurarQt();
    Imprimir(2, 0);
    TfrmVistaPrevia w(Reporte());
    w.resize(700, 600);
    w.show();  // the view gets its size from the shown window's layout
    QApplication::processEvents();
    // Letter paper at 100 %: 8.5 by 11 inches of the screen.
    const double dpi = w.ScreenDpi();
    const int ancho100 = static_cast<int>(std::ceil(215.9 / 25.4 * dpi - 1e-6));
    EXPECT_EQ(w.Zoom(), 1.0);
    EXPECT_EQ(w.PageImage().width(), ancho100);

    struct Paso {
        const char* accion;
        double zoom;
    };
    // Steps up to 400 %, the ceiling, and down past 25 % by thirds.
    for (const Paso& p : {Paso{"actAcercar", 1.25},
                          {"actAcercar", 1.5},
                          {"actAlejar", 1.25},
                          {"actAlejar", 1.0},
                          {"actAlejar", 0.75},
                          {"actAcercar", 1.0},
                          {"actAcercar", 1.25},
                          {"actAcercar", 1.5},
                          {"actAcercar", 2.0},
                          {"actAcercar", 3.0},
                          {"actAcercar", 4.0},
                          {"actAcercar", 4.0},
                          {"actAlejar", 3.0}}) {
        SCOPED_TRACE(p.accion);
        w.Action(p.accion)->trigger();
        EXPECT_DOUBLE_EQ(w.Zoom(), p.zoom);
        EXPECT_NEAR(w.PageImage().width(), ancho100 * p.zoom, 1.5);
        EXPECT_EQ(w.findChild<QLabel*>("lblZoom")->text(),
                  QString("%1 %").arg(std::lround(p.zoom * 100)));
    }
    w.SetZoom(0.25);
    w.Action("actAlejar")->trigger();
    EXPECT_NEAR(w.Zoom(), 0.25 / 1.5, 1e-9);
    EXPECT_NEAR(w.PageImage().width(), ancho100 * 0.25 / 1.5, 1.5);
    const QSize vista = w.findChild<QScrollArea*>("scrPaginas")->maximumViewportSize();
    w.Action("actAncho")->trigger();
    EXPECT_LE(w.PageImage().width(), vista.width());
    EXPECT_GT(w.PageImage().width(), vista.width() - 40);
    w.Action("actPaginaEntera")->trigger();
    EXPECT_LE(w.PageImage().height(), vista.height());
    EXPECT_GT(w.PageImage().height(), vista.height() - 40);
    EXPECT_LT(w.PageImage().width(), vista.width());
    // A fitted zoom follows the window's size.
    const int antes = w.PageImage().height();
    w.resize(700, 900);
    EXPECT_GT(w.PageImage().height(), antes);
}

TEST_F(VistaPrevia, SaveAsWritesTheReportsPdfAndReportsAFailure) {
    AsegurarQt();
    Imprimir(45, 2);
    TfrmVistaPrevia w(Reporte());
    struct Caso {
        const char* nombre;
        const char* archivo;
    };
    for (const Caso& c : {Caso{"/copia", "/copia.pdf"},
                          {"/otra.PDF", "/otra.PDF"},
                          {"/tercera.txt", "/tercera.txt.pdf"}}) {
        SCOPED_TRACE(c.nombre);
        EXPECT_TRUE(w.SaveAs(QString::fromStdString(Home.Path() + c.nombre)));
        EXPECT_EQ(PaginasPdf(Home.Path() + c.archivo), 2);
    }
    // A folder that cannot exist: the message box tells why, nothing is written.
    WriteFileBytes(Home.Path() + "/archivo", "x");
    QString mostrado;
    QTimer::singleShot(0, [&] {
        if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            mostrado = caja->text();
            caja->accept();
        }
    });
    EXPECT_FALSE(w.SaveAs(QString::fromStdString(Home.Path() + "/archivo/r.pdf")));
    EXPECT_TRUE(mostrado.startsWith("Cannot create file")) << mostrado.toStdString();
}

TEST_F(VistaPrevia, PrintingPaintsEveryPageOnItsPaper) {
    AsegurarQt();
    Imprimir(45, 2);
    const std::string salida = Home.Path() + "/impreso.pdf";
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(QString::fromStdString(salida));
    ImprimirReporte(Reporte(), impresora);
    EXPECT_EQ(PaginasPdf(salida), 2);
    const std::string info = Ejecutar("pdfinfo '" + salida + "'");
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    // The printed page carries the report's drawing.
    bool bien = false;
    Ejecutar(
        "pdftoppm -png -r 72 -f 2 -l 2 -singlefile '" + salida + "' '" + Home.Path() + "/impreso'",
        &bien);
    ASSERT_TRUE(bien);
    const TDiferencia d =
        Comparar(DibujarPaginaReporte(Reporte(), 1, 72),
                 QImage(QString::fromStdString(Home.Path() + "/impreso.png")), 72);
    EXPECT_LT(d.Pico, 90);
}

TEST_F(VistaPrevia, ButtonsFollowThePreviewOptions) {
    AsegurarQt();
    Imprimir(1, 0);
    struct Caso {
        const char* nombre;
        unsigned botones;
        std::vector<const char*> hay, falta;
    };
    const Caso casos[] = {
        {"the error report's",
         Reporte().PreviewOptions.Buttons,
         {"actImprimir", "actGuardar", "actSiguiente", "actAcercar", "actBuscar", "actCerrar"},
         {}},
        {"navigation alone",
         pbNavigator,
         {"actPrimera", "actUltima", "actCerrar"},
         {"actImprimir", "actGuardar", "actAcercar", "actBuscar"}},
        {"export only", pbExport, {"actGuardar"}, {"actImprimir", "actSiguiente"}},
        {"print and zoom",
         pbPrint | pbZoom,
         {"actImprimir", "actAncho", "actPaginaEntera"},
         {"actGuardar", "actBuscar"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Reporte().PreviewOptions.Buttons = c.botones;
        TfrmVistaPrevia w(Reporte());
        for (const char* a : c.hay) EXPECT_NE(w.Action(a), nullptr) << a;
        for (const char* a : c.falta) EXPECT_EQ(w.Action(a), nullptr) << a;
    }
}

// The Errors button's path: the module shows its report, the window is
// modal and open until closed, and the shell gets nothing.
TEST_F(VistaPrevia, TheModulesReportOpensTheWindowWhenTheDisplayIsOn) {
    AsegurarQt();
    ASSERT_TRUE(VistaPreviaRegistrada());
    Cnx->AppServer();
    FilaServidor(777, "Fila del servidor");
    Dtm->InicLog();
    Dtm->GrabarLogQ2Cli("Falla del cliente");
    struct TVisto {
        bool abierta = false, modal = false;
        int paginas = 0;
        double zoom = 0;
        QString titulo;
    } visto;
    QTimer::singleShot(0, [&] {
        for (QWidget* v : QApplication::topLevelWidgets()) {
            auto* f = dynamic_cast<TfrmVistaPrevia*>(v);
            if (!f || !f->isVisible() || f->objectName() != "frmVistaPrevia") continue;
            visto = {true, f->isModal(), f->PageCount(), f->Zoom(), f->windowTitle()};
            if (const char* carpeta = std::getenv("QUILLON_CAPTURAS"))
                f->grab().save(QString::fromUtf8(carpeta) + "/vista_previa.png");
            f->Action("actCerrar")->trigger();
        }
    });
    Dtm->GenerarRptError(777, Empresa.get(), false);
    EXPECT_TRUE(visto.abierta);
    EXPECT_TRUE(visto.modal);
    EXPECT_EQ(visto.paginas, 1);
    EXPECT_EQ(visto.zoom, 1.0);
    EXPECT_EQ(visto.titulo, "RptErrores");
    EXPECT_TRUE(Abiertos.empty());
    // The PDF is still written beside the window.
    int pdfs = 0;
    for (const auto& f :
         std::filesystem::directory_iterator(Home.DataHome() + "/Brontec/Quillon/Tmp"))
        pdfs += f.path().extension() == ".pdf" && PaginasPdf(f.path().string()) == 1;
    EXPECT_EQ(pdfs, 1);
}

// Without a QApplication nothing can show: the handler declines and the
// module's report goes to the shell as before. A process of its own, since
// the other tests make the QApplication.
TEST_F(VistaPrevia, WithoutTheDisplayTheReportGoesToTheShell) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (QCoreApplication::instance()) std::_Exit(3);
            Cnx->AppServer();
            Dtm->InicLog();
            Dtm->GrabarLogQ2Cli("Falla del cliente");
            Dtm->GenerarRptError(777, Empresa.get(), false);
            std::_Exit(VistaPreviaRegistrada() && Abiertos.size() == 1 &&
                               PaginasPdf(Abiertos[0]) == 1
                           ? 0
                           : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
