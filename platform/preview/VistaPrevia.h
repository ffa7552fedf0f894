#pragma once
// The report preview of the display: a modal window that shows the prepared
// pages of a report as the report layer draws them (the same drawing that
// makes its PDF), with page navigation, zoom, find, save as PDF and print.
// Loading this library installs it as the report layer's preview handler.
#include <QDialog>
#include <QImage>
#include <QString>

#include <vector>

#include "report/Report.h"

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;

// One prepared page drawn by the report layer at the resolution (dots per
// inch): white paper, the paper's full size.
QImage DibujarPaginaReporte(const TfrxReport& Report, int Index, double Dpi);

// Paints every prepared page onto the printer, each drawn at the printer's
// resolution (at most 600 dpi, to bound the memory of one page) and sized to
// its paper. Raises EReportError when the printer cannot be started.
void ImprimirReporte(const TfrxReport& Report, QPrinter& Printer);

// The handler installed in the report layer: shows the window and waits
// until it is closed; false, showing nothing, when no QApplication exists.
bool MostrarVistaPrevia(TfrxReport& Report);
// The handler is installed (by this library's loading).
bool VistaPreviaRegistrada();

class TfrmVistaPrevia : public QDialog {
public:
    // The report must outlive the window and keep its prepared pages.
    explicit TfrmVistaPrevia(TfrxReport& Report, QWidget* Parent = nullptr);
    ~TfrmVistaPrevia() override;

    int PageCount() const { return FReport.PreparedPageCount(); }
    // The page shown, from 0.
    int PageIndex() const { return FPagina; }
    void GoToPage(int Index);  // clamped to the pages there are
    void FirstPage() { GoToPage(0); }
    void PriorPage() { GoToPage(FPagina - 1); }
    void NextPage() { GoToPage(FPagina + 1); }
    void LastPage() { GoToPage(PageCount() - 1); }

    // 1.0 shows the paper at its real size on the screen.
    double Zoom() const { return FZoom; }
    void SetZoom(double Value);
    void ZoomIn();
    void ZoomOut();
    void FitWidth();
    void WholePage();
    // The screen's resolution that 100 % stands for.
    double ScreenDpi() const { return FDpi; }

    // Looks for the text (without regard to letter case) in the text boxes
    // of the prepared pages, from the box after the last hit onwards and
    // round to the start; goes to the page of the hit and marks its box.
    bool Find(const QString& Text);
    // The hit's page (from 0) and box on that page; -1 without a hit.
    int HitPage() const { return FHitPagina; }
    int HitObject() const { return FHitObjeto; }

    // The page as shown, the hit marked.
    QImage PageImage() const { return FImagenPagina; }

    // Writes the report's PDF to the file; ".pdf" is added when the name has
    // no extension of that kind. Failures show in a message box; false then.
    bool SaveAs(const QString& FileName);

    // The window's buttons, by the report's preview options.
    QAction* Action(const char* ObjectName) const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    enum class TAjuste { Ninguno, Ancho, Pagina };
    void CrearBotones();
    void Mostrar();
    void AjustarZoom();
    void GuardarClick();
    void ImprimirClick();
    void BuscarClick();

    TfrxReport& FReport;
    double FDpi = 96;
    double FZoom = 1.0;
    TAjuste FAjuste = TAjuste::Ninguno;
    int FPagina = 0;
    int FHitPagina = -1, FHitObjeto = -1;
    QImage FImagenPagina;
    QScrollArea* FScroll = nullptr;
    QLabel* FLienzo = nullptr;
    QSpinBox* FNumero = nullptr;
    QLabel* FTotal = nullptr;
    QLabel* FZoomTexto = nullptr;
    QLineEdit* FTextoBuscar = nullptr;
    QLabel* FEstado = nullptr;
    std::vector<QAction*> FAcciones;
};
