#include "preview/VistaPrevia.h"

#include "report/ReportDrawing.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kMmPorPulgada = 25.4;
constexpr double kPuntosPorPulgada = 72.0;
// Printing draws each page as one picture; past this the picture's memory
// grows with no gain on paper.
constexpr double kDpiMaximoImpresion = 600;
const double kPasosZoom[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Past 400 % one page's picture takes more memory than it shows.
constexpr double kZoomMinimo = 0.1, kZoomMaximo = 4.0;
// Room the scroll area's frame and a scroll bar take from the view.
constexpr int kHolgura = 24;

int Pixeles(double Mm, double Dpi) {
    return std::max(1, static_cast<int>(std::ceil(Mm / kMmPorPulgada * Dpi - 1e-6)));
}

QString Texto(const std::string& Utf8) {
    return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

// The screen's real resolution, so that 100 % is the paper's size; a screen
// that reports none (or nonsense) counts as 96 dpi.
double ResolucionPantalla(const QWidget* W) {
    const QScreen* s = W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->physicalDotsPerInchY() : 0;
    return dpi >= 30 && dpi <= 1200 ? dpi : 96.0;
}

}  // namespace

QImage DibujarPaginaReporte(const TfrxReport& Report, int Index, double Dpi) {
    if (Index < 0 || Index >= Report.PreparedPageCount())
        throw EReportError("Page index out of bounds (" + std::to_string(Index) + ")");
    const TfrxPreparedPage& pagina = Report.PreparedPages()[static_cast<size_t>(Index)];
    QImage imagen(Pixeles(pagina.Width, Dpi), Pixeles(pagina.Height, Dpi),
                  QImage::Format_ARGB32_Premultiplied);
    if (imagen.isNull())
        throw EReportError("The page is too large to draw at " + std::to_string(Dpi) + " dpi");
    imagen.fill(Qt::white);
    // Cairo draws straight into the image's pixels: both use premultiplied
    // ARGB in native byte order.
    cairo_surface_t* superficie = cairo_image_surface_create_for_data(
        imagen.bits(), CAIRO_FORMAT_ARGB32, imagen.width(), imagen.height(),
        static_cast<int>(imagen.bytesPerLine()));
    cairo_t* cr = cairo_create(superficie);
    cairo_scale(cr, Dpi / kPuntosPorPulgada, Dpi / kPuntosPorPulgada);
    try {
        DrawPreparedPage(Report, Index, cr);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(superficie);
        throw;
    }
    cairo_destroy(cr);
    cairo_surface_flush(superficie);
    cairo_surface_destroy(superficie);
    return imagen;
}

void ImprimirReporte(const TfrxReport& Report, QPrinter& Printer) {
    if (Report.PreparedPageCount() == 0) throw EReportError("The report has no prepared pages");
    auto tamano = [&](int i) {
        const TfrxPreparedPage& p = Report.PreparedPages()[static_cast<size_t>(i)];
        return QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter);
    };
    // The report places its own margins: the paper's corner is the origin.
    Printer.setFullPage(true);
    Printer.setPageOrientation(QPageLayout::Portrait);
    Printer.setPageSize(tamano(0));
    QPainter pintor;
    if (!pintor.begin(&Printer)) throw EReportError("The printer cannot be started");
    const double dpi = std::min<double>(Printer.resolution(), kDpiMaximoImpresion);
    for (int i = 0; i < Report.PreparedPageCount(); ++i) {
        if (i > 0) {
            Printer.setPageSize(tamano(i));
            Printer.newPage();
        }
        const TfrxPreparedPage& p = Report.PreparedPages()[static_cast<size_t>(i)];
        const double escala = Printer.resolution() / kMmPorPulgada;
        pintor.drawImage(QRectF(0, 0, p.Width * escala, p.Height * escala),
                         DibujarPaginaReporte(Report, i, dpi));
    }
    pintor.end();
}

bool MostrarVistaPrevia(TfrxReport& Report) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (Report.PreparedPageCount() == 0) return false;
    TfrmVistaPrevia ventana(Report);
    ventana.exec();
    return true;
}

namespace {
const bool gRegistrada = [] {
    SetPreviewHandler(MostrarVistaPrevia);
    return true;
}();
}  // namespace

bool VistaPreviaRegistrada() { return gRegistrada; }

// ---------------------------------------------------------------------------

TfrmVistaPrevia::TfrmVistaPrevia(TfrxReport& Report, QWidget* Parent)
    : QDialog(Parent), FReport(Report) {
    setObjectName("frmVistaPrevia");
    setWindowTitle(Texto(Report.Name().empty() ? std::string("Vista previa") : Report.Name()));
    setModal(true);
    setSizeGripEnabled(true);
    FDpi = ResolucionPantalla(this);
    FZoom = Report.PreviewOptions.Zoom > 0
                ? std::clamp(Report.PreviewOptions.Zoom, kZoomMinimo, kZoomMaximo)
                : 1.0;

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    CrearBotones();
    FScroll = new QScrollArea(this);
    FScroll->setObjectName("scrPaginas");
    FScroll->setAlignment(Qt::AlignCenter);
    FScroll->setBackgroundRole(QPalette::Dark);
    FLienzo = new QLabel(FScroll);
    FLienzo->setObjectName("lblPagina");
    FLienzo->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(FLienzo);
    columna->addWidget(FScroll, 1);
    FEstado = new QLabel(this);
    FEstado->setObjectName("lblEstado");
    FEstado->setContentsMargins(6, 2, 6, 2);
    columna->addWidget(FEstado);

    // Wide enough for the paper at 100 % and the whole bar, as far as the
    // screen allows.
    QSize deseado(800, 900);
    if (PageCount() > 0) {
        const TfrxPreparedPage& p = FReport.PreparedPages().front();
        deseado =
            QSize(Pixeles(p.Width, FDpi) + 2 * kHolgura, Pixeles(p.Height, FDpi) + 6 * kHolgura);
    }
    if (const auto* barra = findChild<QToolBar*>("tlbVistaPrevia"))
        deseado.setWidth(std::max(deseado.width(), barra->sizeHint().width() + kHolgura));
    if (const QScreen* s = screen())
        deseado = deseado.boundedTo(s->availableGeometry().size() * 0.9);
    resize(deseado);
    Mostrar();
}

TfrmVistaPrevia::~TfrmVistaPrevia() = default;

void TfrmVistaPrevia::CrearBotones() {
    const unsigned botones = FReport.PreviewOptions.Buttons;
    auto* barra = new QToolBar(this);
    barra->setObjectName("tlbVistaPrevia");
    layout()->addWidget(barra);
    // Navigation shows the style's arrows (its texts as tips), so that the
    // bar fits beside a page at its real size.
    auto accion = [&](const char* nombre, const QString& texto, QKeySequence tecla, auto&& hacer,
                      QStyle::StandardPixmap icono = QStyle::SP_CustomBase) {
        QAction* a = barra->addAction(texto);
        a->setObjectName(nombre);
        a->setToolTip(texto);
        if (icono != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(icono));
        if (!tecla.isEmpty()) a->setShortcut(tecla);
        connect(a, &QAction::triggered, this, hacer);
        FAcciones.push_back(a);
        return a;
    };
    if (botones & pbPrint)
        accion("actImprimir", "Imprimir", QKeySequence::Print, [this] { ImprimirClick(); });
    // Saving, exporting and quick export all write the report's PDF.
    if (botones & (pbSave | pbExport | pbExportQuick))
        accion(
            "actGuardar", "Guardar como PDF", QKeySequence::Save, [this] { GuardarClick(); },
            QStyle::SP_DialogSaveButton);
    if (botones & pbNavigator) {
        barra->addSeparator();
        accion(
            "actPrimera", "Primera página", QKeySequence(Qt::CTRL | Qt::Key_Home),
            [this] { FirstPage(); }, QStyle::SP_MediaSkipBackward);
        accion(
            "actAnterior", "Página anterior", QKeySequence(Qt::Key_PageUp), [this] { PriorPage(); },
            QStyle::SP_MediaSeekBackward);
        FNumero = new QSpinBox(barra);
        FNumero->setObjectName("spnPagina");
        FNumero->setRange(1, std::max(1, PageCount()));
        connect(FNumero, &QSpinBox::valueChanged, this, [this](int v) {
            if (v - 1 != FPagina) GoToPage(v - 1);
        });
        barra->addWidget(FNumero);
        FTotal = new QLabel(QString(" de %1 ").arg(PageCount()), barra);
        FTotal->setObjectName("lblTotalPaginas");
        barra->addWidget(FTotal);
        accion(
            "actSiguiente", "Página siguiente", QKeySequence(Qt::Key_PageDown),
            [this] { NextPage(); }, QStyle::SP_MediaSeekForward);
        accion(
            "actUltima", "Última página", QKeySequence(Qt::CTRL | Qt::Key_End),
            [this] { LastPage(); }, QStyle::SP_MediaSkipForward);
    }
    if (botones & pbZoom) {
        barra->addSeparator();
        accion("actAlejar", "Alejar", QKeySequence::ZoomOut, [this] { ZoomOut(); });
        FZoomTexto = new QLabel(barra);
        FZoomTexto->setObjectName("lblZoom");
        FZoomTexto->setMinimumWidth(48);
        FZoomTexto->setAlignment(Qt::AlignCenter);
        barra->addWidget(FZoomTexto);
        accion("actAcercar", "Acercar", QKeySequence::ZoomIn, [this] { ZoomIn(); });
        accion("actAncho", "Ancho de página", QKeySequence(), [this] { FitWidth(); });
        accion("actPaginaEntera", "Página entera", QKeySequence(), [this] { WholePage(); });
    }
    if (botones & pbFind) {
        barra->addSeparator();
        FTextoBuscar = new QLineEdit(barra);
        FTextoBuscar->setObjectName("edtBuscar");
        FTextoBuscar->setPlaceholderText("Buscar texto");
        FTextoBuscar->setMaximumWidth(160);
        connect(FTextoBuscar, &QLineEdit::returnPressed, this, [this] { BuscarClick(); });
        barra->addWidget(FTextoBuscar);
        accion("actBuscar", "Buscar", QKeySequence::Find, [this] { BuscarClick(); });
    }
    barra->addSeparator();
    accion("actCerrar", "Cerrar", QKeySequence(), [this] { accept(); });
}

QAction* TfrmVistaPrevia::Action(const char* ObjectName) const {
    for (QAction* a : FAcciones)
        if (a->objectName() == QLatin1String(ObjectName)) return a;
    return nullptr;
}

void TfrmVistaPrevia::GoToPage(int Index) {
    if (PageCount() == 0) return;
    const int destino = std::clamp(Index, 0, PageCount() - 1);
    if (destino == FPagina && !FImagenPagina.isNull()) return;
    FPagina = destino;
    Mostrar();
    FScroll->verticalScrollBar()->setValue(0);
}

void TfrmVistaPrevia::SetZoom(double Value) {
    FAjuste = TAjuste::Ninguno;
    FZoom = std::clamp(Value, kZoomMinimo, kZoomMaximo);
    Mostrar();
}

void TfrmVistaPrevia::ZoomIn() {
    for (double paso : kPasosZoom)
        if (paso > FZoom + 1e-9) return SetZoom(paso);
    SetZoom(FZoom * 1.5);
}

void TfrmVistaPrevia::ZoomOut() {
    for (auto it = std::rbegin(kPasosZoom); it != std::rend(kPasosZoom); ++it)
        if (*it < FZoom - 1e-9) return SetZoom(*it);
    SetZoom(FZoom / 1.5);
}

void TfrmVistaPrevia::FitWidth() {
    FAjuste = TAjuste::Ancho;
    AjustarZoom();
    Mostrar();
}

void TfrmVistaPrevia::WholePage() {
    FAjuste = TAjuste::Pagina;
    AjustarZoom();
    Mostrar();
}

// The zoom at which the page fills the view's width, or fits in it whole.
void TfrmVistaPrevia::AjustarZoom() {
    if (FAjuste == TAjuste::Ninguno || PageCount() == 0) return;
    const TfrxPreparedPage& p = FReport.PreparedPages()[static_cast<size_t>(FPagina)];
    const QSize vista = FScroll->maximumViewportSize() - QSize(kHolgura, kHolgura);
    const double ancho = p.Width / kMmPorPulgada * FDpi, alto = p.Height / kMmPorPulgada * FDpi;
    double z = std::max(1, vista.width()) / ancho;
    if (FAjuste == TAjuste::Pagina) z = std::min(z, std::max(1, vista.height()) / alto);
    FZoom = std::clamp(z, kZoomMinimo, kZoomMaximo);
}

void TfrmVistaPrevia::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    if (FAjuste != TAjuste::Ninguno) {
        AjustarZoom();
        Mostrar();
    }
}

void TfrmVistaPrevia::Mostrar() {
    if (FNumero) {
        const QSignalBlocker sinAviso(FNumero);
        FNumero->setValue(FPagina + 1);
    }
    if (FZoomTexto) FZoomTexto->setText(QString("%1 %").arg(std::lround(FZoom * 100)));
    if (PageCount() == 0) {
        FImagenPagina = QImage();
        FLienzo->setText("El reporte no tiene páginas.");
        return;
    }
    const double ratio = devicePixelRatioF();
    const double dpi = FDpi * FZoom * ratio;
    QImage imagen;
    // Nothing may leave an event handler of Qt's: the failure shows instead.
    try {
        imagen = DibujarPaginaReporte(FReport, FPagina, dpi);
    } catch (const std::exception& e) {
        FImagenPagina = QImage();
        FLienzo->setText(Texto(e.what()));
        return;
    }
    if (FHitPagina == FPagina && FHitObjeto >= 0) {
        const TfrxPreparedObject& o = FReport.PreparedPages()[static_cast<size_t>(FPagina)]
                                          .Objects[static_cast<size_t>(FHitObjeto)];
        const double px = dpi / kMmPorPulgada;
        QPainter pintor(&imagen);
        pintor.setPen(QPen(QColor(200, 120, 0), std::max(1.0, ratio)));
        pintor.setBrush(QColor(255, 220, 0, 90));
        pintor.drawRect(QRectF(o.Left * px, o.Top * px, o.Width * px, o.Height * px));
    }
    FImagenPagina = imagen;
    QPixmap mapa = QPixmap::fromImage(imagen);
    mapa.setDevicePixelRatio(ratio);
    FLienzo->setPixmap(mapa);
    FLienzo->resize(mapa.deviceIndependentSize().toSize());
}

bool TfrmVistaPrevia::Find(const QString& Text) {
    if (Text.isEmpty() || PageCount() == 0) return false;
    const auto& paginas = FReport.PreparedPages();
    // Boxes counted across pages, so that the search can go round once.
    std::vector<std::pair<int, int>> cajas;
    int desde = 0;
    for (int p = 0; p < static_cast<int>(paginas.size()); ++p)
        for (int o = 0; o < static_cast<int>(paginas[static_cast<size_t>(p)].Objects.size()); ++o) {
            if (p == FHitPagina && o == FHitObjeto) desde = static_cast<int>(cajas.size()) + 1;
            cajas.emplace_back(p, o);
        }
    for (size_t k = 0; k < cajas.size(); ++k) {
        const auto [p, o] = cajas[(static_cast<size_t>(desde) + k) % cajas.size()];
        const TfrxPreparedObject& caja =
            paginas[static_cast<size_t>(p)].Objects[static_cast<size_t>(o)];
        if (caja.Kind != TfrxPreparedObject::TKind::okText) continue;
        if (!Texto(caja.PlainText()).contains(Text, Qt::CaseInsensitive)) continue;
        FHitPagina = p;
        FHitObjeto = o;
        FPagina = p;
        Mostrar();
        // The marked box into view.
        const double px = FDpi * FZoom / kMmPorPulgada;
        FScroll->ensureVisible(static_cast<int>((caja.Left + caja.Width / 2) * px),
                               static_cast<int>((caja.Top + caja.Height / 2) * px), 50,
                               static_cast<int>(caja.Height * px / 2) + 50);
        return true;
    }
    return false;
}

void TfrmVistaPrevia::BuscarClick() {
    if (!FTextoBuscar) return;
    const QString buscado = FTextoBuscar->text();
    if (buscado.isEmpty()) return;
    if (Find(buscado)) FEstado->setText(QString("Página %1").arg(FHitPagina + 1));
    else FEstado->setText(QString("No se encontró \"%1\".").arg(buscado));
}

bool TfrmVistaPrevia::SaveAs(const QString& FileName) {
    QString nombre = FileName;
    if (QFileInfo(nombre).suffix().compare("pdf", Qt::CaseInsensitive) != 0) nombre += ".pdf";
    try {
        FReport.SaveToPDF(nombre.toStdString());
        FEstado->setText("Guardado: " + nombre);
        return true;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), Texto(e.what()));
        return false;
    }
}

void TfrmVistaPrevia::GuardarClick() {
    const QString propuesto =
        Texto(FReport.Name().empty() ? std::string("Reporte") : FReport.Name()) + ".pdf";
    const QString nombre =
        QFileDialog::getSaveFileName(this, "Guardar como PDF", propuesto, "Archivo PDF (*.pdf)");
    if (!nombre.isEmpty()) SaveAs(nombre);
}

void TfrmVistaPrevia::ImprimirClick() {
    QPrinter impresora(QPrinter::HighResolution);
    // Without the dialog the report goes to the default printer; with no
    // default printer the dialog lets the user pick one.
    const bool dialogo = FReport.PrintOptions.ShowDialog || QPrinterInfo::defaultPrinter().isNull();
    if (dialogo) {
        QPrintDialog elegir(&impresora, this);
        elegir.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (elegir.exec() != QDialog::Accepted) return;
    }
    try {
        ImprimirReporte(FReport, impresora);
        FEstado->setText("Enviado a la impresora.");
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), Texto(e.what()));
    }
}
