// The plug-in's main window on the display: the widgets agree with the tree
// after a person's clicks and keys, and the person's actions run the
// window's own handlers.
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "display/DisplayFixture.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqProcesoClient.h"
#include "framework/ufrmTmqProgreso.h"
#include "plugin/plugin_fixture.h"
#include "rtl/Files.h"

namespace {

using namespace pruebasdisplay;
using pruebasplugin::PluginTest;

class VentanaPrincipalTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        FDisplay = std::make_unique<DisplayScope>();
        ASSERT_NE(Cargar(), 0);
        FrmTolvex->Show();
        EsperarSincronia();
        Ventana = quillonqt::WidgetOf(FrmTolvex);
        ASSERT_NE(Ventana, nullptr);
    }
    void TearDown() override {
        PluginTest::TearDown();
        FDisplay.reset();
    }

    template <typename T>
    T* Widget(const TComponent* C) {
        return qobject_cast<T*>(quillonqt::WidgetOf(C));
    }

    // The demo company's first voucher date, typed and queried by a person.
    void ConsultarComoPersona(const std::string& Fecha = "30/01/2026") {
        Escribir(Widget<QLineEdit>(FrmTolvex->EdtFecComp), Fecha);
        Clic(Widget<QPushButton>(FrmTolvex->XYDBQbe1));
        EsperarSincronia();
    }

    std::unique_ptr<DisplayScope> FDisplay;
    QWidget* Ventana = nullptr;
};

TEST_F(VentanaPrincipalTest, TheWindowShowsTheTreeAsCreated) {
    EXPECT_EQ(Ventana->windowTitle().toStdString(), FrmTolvex->Caption());
    QWidget* cliente = Ventana->findChild<QWidget*>("client");
    ASSERT_NE(cliente, nullptr);
    EXPECT_EQ(cliente->size(), QSize(803, 597));
    RevisarEspejo(FrmTolvex);

    auto* paginas = Widget<QTabWidget>(FrmTolvex->PgeProceso);
    ASSERT_NE(paginas, nullptr);
    EXPECT_EQ(paginas->currentWidget(), quillonqt::WidgetOf(FrmTolvex->TbsRegistros));
    EXPECT_TRUE(paginas->isTabVisible(0));
    EXPECT_FALSE(paginas->isTabVisible(1)) << "the progress tab is hidden until a run starts";
    EXPECT_EQ(paginas->tabText(0).toStdString(), "Empleados a Procesar");
    // The layout: the date layout top left, the voucher date to its right,
    // the pages below across the width, nothing past the work area.
    const QRect fecha = quillonqt::WidgetOf(FrmTolvex->GroupBox1)->geometry();
    const QRect comprobante = quillonqt::WidgetOf(FrmTolvex->Panel1)->geometry();
    const QRect pag = paginas->geometry();
    EXPECT_LT(fecha.right(), comprobante.left());
    EXPECT_LT(fecha.bottom(), pag.top());
    EXPECT_GT(pag.width(), 780);
    EXPECT_LE(pag.bottom(), quillonqt::WidgetOf(FrmTolvex->PnlTrabajo)->height());
}

TEST_F(VentanaPrincipalTest, TheGridIsTitledWithTheFieldsLabelsBeforeAnyQuery) {
    ASSERT_FALSE(DtmTolvex->QryTolvex->Active());
    auto* grid = Widget<QTableView>(FrmTolvex->DBGrid1);
    ASSERT_NE(grid, nullptr);
    const QStringList titulos = {"Nombre Tipo Comprobante", "Fecha Comprobante",
                                 "Cuenta Contable",         "Identificación Tercero",
                                 "Código Dependencia",      "Naturaleza Movimiento",
                                 "Valor Movimiento"};
    ASSERT_EQ(grid->model()->columnCount(), titulos.size());
    const QFontMetrics fm(grid->horizontalHeader()->font());
    for (int c = 0; c < titulos.size(); ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), titulos[c]);
        // Wide enough for the title from the start, not only after a query.
        EXPECT_GT(grid->columnWidth(c), fm.horizontalAdvance(titulos[c])) << c;
    }
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(VentanaPrincipalTest, TypingTheDateAndQueryingFillsTheGridThroughTheServer) {
    ConsultarComoPersona();
    EXPECT_EQ(FrmTolvex->EdtFecComp->Text(), "30/01/2026");
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 1, 30));
    TDataSet* q = DtmTolvex->QryTolvex;
    ASSERT_TRUE(q->Active());
    ASSERT_GT(q->RecordCount(), 3);

    auto* grid = Widget<QTableView>(FrmTolvex->DBGrid1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), q->RecordCount());
    ASSERT_EQ(grid->model()->columnCount(), FrmTolvex->DBGrid1->Columns().Count());
    for (int c = 0; c < FrmTolvex->DBGrid1->Columns().Count(); ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString(),
                  FrmTolvex->DBGrid1->Columns()[c]->TitleCaption());
    // A row the cursor is not on reads that record, not the current one.
    q->SetRecNo(3);
    TField* cuenta = q->FieldByName("COD_CUEN");
    const std::string tercera = cuenta->AsString();
    q->First();
    EsperarSincronia();
    EXPECT_EQ(grid->model()->index(2, 2).data().toString().toStdString(), tercera);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, TheGridFollowsTheCurrentRecordBothWays) {
    ConsultarComoPersona();
    TDataSet* q = DtmTolvex->QryTolvex;
    auto* grid = Widget<QTableView>(FrmTolvex->DBGrid1);
    ASSERT_NE(grid, nullptr);
    // A person clicks the fourth row: the dataset moves there.
    const QRect fila = grid->visualRect(grid->model()->index(3, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, fila.center());
    EsperarSincronia();
    EXPECT_EQ(q->RecNo(), 4);
    EXPECT_EQ(FrmTolvex->DBGrid1->Row(), 4);
    // A key moves it on.
    QTest::keyClick(grid, Qt::Key_Down);
    EsperarSincronia();
    EXPECT_EQ(q->RecNo(), 5);
    // The program moves the dataset: the grid's current row follows.
    q->Last();
    EsperarSincronia();
    EXPECT_EQ(grid->currentIndex().row(), q->RecordCount() - 1);
}

struct TCasoFormato {
    const char* Grupo;
    const char* Item;
    int32_t* Variable;
    int32_t Esperado;
};

TEST_F(VentanaPrincipalTest, ClickingALayoutItemSetsItsVariable) {
    const TCasoFormato casos[] = {
        {"RadioGroup1", "MAD", &gInFormat, 6},
        {"RadioGroup1", "AMD", &gInFormat, 1},
        {"RadioGroup2", "2 Cifras", &gInForAno, 2},
        {"RadioGroup3", "Nombre Completo", &gInForMes, 4},
        {"RadioGroup3", "Nombre Abreviado (3)", &gInForMes, 3},
        {"RadioGroup4", "Número sin Relleno", &gInForDia, 2},
    };
    for (const TCasoFormato& c : casos) {
        SCOPED_TRACE(std::string(c.Grupo) + " " + c.Item);
        auto* g = dynamic_cast<TRadioGroup*>(FrmTolvex->FindComponent(c.Grupo));
        ASSERT_NE(g, nullptr);
        ClicOpcion(g, c.Item);
        EsperarSincronia();
        EXPECT_EQ(*c.Variable, c.Esperado);
        EXPECT_EQ(g->Items()[g->ItemIndex()], c.Item);
        EXPECT_TRUE(Opcion(g, c.Item)->isChecked());
    }
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, ARealClickRunsTheButtonsHandlerOnceAndNoneWhenDisabled) {
    int actualizar = 0, errores = 0;
    FrmTolvex->BitBtnActualizar->OnClick = [&](TComponent*) { ++actualizar; };
    FrmTolvex->BitBtnErrores->OnClick = [&](TComponent*) { ++errores; };
    FrmTolvex->EnabledTabProgreso(true);
    EsperarSincronia();
    Clic(Widget<QPushButton>(FrmTolvex->BitBtnActualizar));
    EsperarSincronia();
    EXPECT_EQ(actualizar, 1);
    // "Errores" is disabled until a run ends with errors: a click does nothing.
    ASSERT_FALSE(Widget<QPushButton>(FrmTolvex->BitBtnErrores)->isEnabled());
    Clic(Widget<QPushButton>(FrmTolvex->BitBtnErrores));
    EsperarSincronia();
    EXPECT_EQ(errores, 0);
    // The keyboard, once enabled: the space bar on the focused button.
    FrmTolvex->BitBtnErrores->SetEnabled(true);
    EsperarSincronia();
    QWidget* b = quillonqt::WidgetOf(FrmTolvex->BitBtnErrores);
    Ventana->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Ventana));
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space);
    EsperarSincronia();
    EXPECT_EQ(errores, 1);
}

TEST_F(VentanaPrincipalTest, TheProgressPageFollowsTheTree) {
    auto* paginas = Widget<QTabWidget>(FrmTolvex->PgeProceso);
    FrmTolvex->EnabledTabProgreso(true);
    EsperarSincronia();
    EXPECT_TRUE(paginas->isTabVisible(1));
    EXPECT_EQ(paginas->currentWidget(), quillonqt::WidgetOf(FrmTolvex->TbsProgreso));
    EXPECT_FALSE(Widget<QPushButton>(FrmTolvex->XYDBQbe1)->isEnabled());
    FrmTolvex->GgePorProc->SetMaxValue(200);
    FrmTolvex->GgePorProc->SetProgress(50);
    FrmTolvex->GgePorProc->SetForeColor(RGB(255, 255, 0));
    FrmTolvex->LblItemActual->SetCaption("50 de 200");
    EsperarSincronia();
    auto* gauge =
        dynamic_cast<quillonqt::TGaugeWidget*>(quillonqt::WidgetOf(FrmTolvex->GgePorProc));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->Progress, 50);
    EXPECT_EQ(gauge->Max, 200);
    EXPECT_EQ(gauge->Fore, QColor(255, 255, 0));
    RevisarEspejo(FrmTolvex);
    // A person clicks the entry tab: the tree's active page follows.
    QTest::mouseClick(paginas->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      paginas->tabBar()->tabRect(0).center());
    EsperarSincronia();
    EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsRegistros);
    FrmTolvex->EnabledTabProgreso(false);
    EsperarSincronia();
    EXPECT_FALSE(paginas->isTabVisible(1));
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, AcceptRunsThroughTheRealSaveDialogAndCompletionBox) {
    ConsultarComoPersona();
    const std::string salida = MapDrivePath(cCarpetaArchivoPlano) + "/plano-persona";
    TPersona persona;
    std::string filtro, carpeta;
    persona.Luego([&] {
        auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
        if (!d) return false;
        filtro = d->nameFilters().join(";;").toStdString();
        carpeta = d->directory().absolutePath().toStdString();
        auto* nombre = d->findChild<QLineEdit*>("fileNameEdit");
        // A name of one's own in the folder that the dialog opens in.
        Escribir(nombre, "plano-persona");
        GuardarDialogo(d);
        return true;
    });
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    std::string titulo;
    persona.Luego([&] {
        QMessageBox* box = CajaVisible();
        if (!box) return false;
        icono = box->icon();
        titulo = box->windowTitle().toStdString();
        Clic(box->button(QMessageBox::Ok));
        return true;
    });
    Activar(Ventana);
    Clic(Widget<QPushButton>(FrmTolvex->BitBtnAcepta));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    // The focus is back on the entry page, on the list, not on a button
    // that the space bar would click.
    EXPECT_EQ(Ventana->focusWidget(), quillonqt::WidgetOf(FrmTolvex->DBGrid1));
    EXPECT_EQ(filtro, "Archivo Texto (*.txt)");
    EXPECT_EQ(carpeta, MapDrivePath(cCarpetaArchivoPlano));
    EXPECT_EQ(titulo, "PLANO CONTABLE CALDER");
    EXPECT_EQ(icono, QMessageBox::Information);
    EXPECT_TRUE(FileExists(salida + ".txt"));
    // The entry page is back and the widgets say so.
    EXPECT_EQ(Widget<QTabWidget>(FrmTolvex->PgeProceso)->currentWidget(),
              quillonqt::WidgetOf(FrmTolvex->TbsRegistros));
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, CancellingTheSaveDialogStartsNothing) {
    ConsultarComoPersona();
    TPersona persona;
    persona.Luego([&] {
        auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
        if (!d) return false;
        QTest::keyClick(d, Qt::Key_Escape);
        return true;
    });
    Clic(Widget<QPushButton>(FrmTolvex->BitBtnAcepta));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsRegistros);
    for (const TDialogRecord& d : Dialogs().Shown()) EXPECT_NE(d.Kind, dkMessageBox) << d.Text;
}

TEST_F(VentanaPrincipalTest, AQueryWithoutEntriesShowsTheErrorInARealBox) {
    TPersona persona;
    std::string texto;
    persona.Luego([&] {
        QMessageBox* box = CajaVisible();
        if (!box) return false;
        texto = box->text().toStdString();
        Clic(box->button(QMessageBox::Ok));
        return true;
    });
    // No query yet: Accept refuses, and the host's application shows it.
    Clic(Widget<QPushButton>(FrmTolvex->BitBtnAcepta));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(texto, "No ha seleccionado registros para Procesar.");
}

TEST_F(VentanaPrincipalTest, TheDebugMenuIsAMenuBarWhoseItemsRunTheirHandlers) {
    FrmTolvex->gMqProceso->ConfigurarMenuDebug(FrmTolvex->MainMenu1, true);
    EsperarSincronia();
    auto* barra = Ventana->findChild<QMenuBar*>();
    ASSERT_NE(barra, nullptr);
    ASSERT_EQ(barra->actions().size(), 1);
    QAction* opciones = barra->actions().front();
    EXPECT_EQ(opciones->text(), "Opciones");
    ASSERT_NE(opciones->menu(), nullptr);
    QStringList textos;
    for (QAction* a : opciones->menu()->actions()) textos << a->text();
    EXPECT_EQ(textos, QStringList({"Debug", "Log File", "Num.Threads"}));
    // The client area keeps its size below the menu bar.
    EXPECT_EQ(Ventana->findChild<QWidget*>("client")->size(), QSize(803, 597));

    opciones->menu()->actions()[0]->trigger();
    EsperarSincronia();
    EXPECT_TRUE(FrmTolvex->gMqProceso->DebugMode());
    barra = Ventana->findChild<QMenuBar*>();
    EXPECT_TRUE(barra->actions().front()->menu()->actions()[0]->isChecked());

    // The thread count: the real input box, typed into.
    TPersona persona;
    std::string titulo;
    persona.Luego([&] {
        QWidget* caja = Superior("InputBox");
        if (!caja) return false;
        titulo = caja->windowTitle().toStdString();
        auto* e = caja->findChild<QLineEdit*>();
        Escribir(e, "3");
        QTest::keyClick(e, Qt::Key_Return);
        return true;
    });
    barra->actions().front()->menu()->actions()[2]->trigger();
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(titulo, "Threads");
    EXPECT_EQ(FrmTolvex->gMqProceso->NumeroHilos(), 3);
}

TEST_F(VentanaPrincipalTest, TheDatePickerAsksWithARealInputBox) {
    TPersona persona;
    persona.Luego([&] {
        QWidget* caja = Superior("InputBox");
        if (!caja) return false;
        auto* e = caja->findChild<QLineEdit*>();
        Escribir(e, "15/02/2026");
        QTest::keyClick(e, Qt::Key_Return);
        return true;
    });
    Clic(Widget<QPushButton>(FrmTolvex->XyFecComp));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(FrmTolvex->EdtFecComp->Text(), "15/02/2026");
    EXPECT_EQ(Widget<QLineEdit>(FrmTolvex->EdtFecComp)->text(), "15/02/2026");
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 2, 15));

    // Escape in the picker: the date edit stays as it was and nothing is said.
    Escribir(Widget<QLineEdit>(FrmTolvex->EdtFecComp), "16/02/2026");
    Dialogs().Reset();
    persona.Luego([&] {
        QWidget* caja = Superior("InputBox");
        if (!caja) return false;
        QTest::keyClick(caja->findChild<QLineEdit*>(), Qt::Key_Escape);
        return true;
    });
    Clic(Widget<QPushButton>(FrmTolvex->XyFecComp));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(FrmTolvex->EdtFecComp->Text(), "16/02/2026");
    EXPECT_EQ(Widget<QLineEdit>(FrmTolvex->EdtFecComp)->text(), "16/02/2026");
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 2, 15));
    EXPECT_EQ(CajaVisible(), nullptr);
    for (const TDialogRecord& d : Dialogs().Shown()) EXPECT_EQ(d.Kind, dkInputQuery) << d.Text;
}

TEST_F(VentanaPrincipalTest, TheResizeEntriesReachTheWidget) {
    CambiarTamano(900, 640);
    EsperarSincronia();
    EXPECT_EQ(Ventana->findChild<QWidget*>("client")->size(), QSize(900, 640));
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, TheDateFormatGeneratorIsAModalWindowWhoseControlsBuildThePattern) {
    TPersona persona;
    bool centrada = false;
    QSize cliente;
    QString titulo, ejemploAntes, ejemploDespues;
    bool separadorHabilitado = false;
    persona.Luego([&] {
        QWidget* w = Superior("FrmFmtFecha");
        if (!w) return false;
        titulo = w->windowTitle();
        cliente = w->findChild<QWidget*>("client")->size();
        const QPoint centro = QApplication::primaryScreen()->availableGeometry().center();
        centrada = (w->geometry().center() - centro).manhattanLength() <= 2;
        RevisarEspejo(FrmFmtFecha);
        auto* ejemplo = w->findChild<QLineEdit*>("EdtEjemplo");
        ejemploAntes = ejemplo->text();
        // The day is no longer printed: the example loses it at once.
        Clic(w->findChild<QCheckBox*>("ChkBoxDia"));
        EsperarSincronia();
        ejemploDespues = ejemplo->text();
        // "Otro" as the first separator opens its edit.
        ClicOpcion(FrmFmtFecha->RadGrpPrimerSeparador, "Otro");
        EsperarSincronia();
        separadorHabilitado = w->findChild<QLineEdit*>("EdtPrimerSeparador")->isEnabled();
        RevisarEspejo(FrmFmtFecha);
        Clic(w->findChild<QPushButton*>("BitBtnCancel"));
        return true;
    });
    EXPECT_EQ(FrmFmtFecha->ShowModal(), mrCancel);
    EXPECT_TRUE(persona.Terminado());
    EXPECT_EQ(titulo.toStdString(), "Generador de Formatos de Fecha");
    EXPECT_EQ(cliente, QSize(448, 320));
    EXPECT_TRUE(centrada);
    EXPECT_EQ(ejemploAntes.toStdString(), FormatDateTime("d/m/yy", Date()));
    EXPECT_EQ(ejemploDespues.toStdString(), FormatDateTime("m/yy", Date()));
    EXPECT_FALSE(gFormatoFecha->ImprimirDia);
    EXPECT_TRUE(separadorHabilitado);
    EsperarSincronia();
    EXPECT_FALSE(quillonqt::WidgetOf(FrmFmtFecha)->isVisible());
}

TEST_F(VentanaPrincipalTest, TheFrameworksProgressWindowDocksIntoAPageAndItsButtonsWork) {
    TfrmTmqProgreso* progreso = nullptr;
    for (int i = 0; i < FrmTolvex->gMqProceso->ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TfrmTmqProgreso*>(FrmTolvex->gMqProceso->Components(i)))
            progreso = p;
    ASSERT_NE(progreso, nullptr);
    FrmTolvex->EnabledTabProgreso(true);
    // Docked and client-aligned in the parent, as the process client shows it.
    FrmTolvex->TbsProgreso->SetDockSite(true);
    progreso->ManualDock(FrmTolvex->TbsProgreso);
    progreso->SetAlign(alClient);
    progreso->Show();
    EsperarSincronia();
    QWidget* w = quillonqt::WidgetOf(progreso);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), quillonqt::WidgetOf(FrmTolvex->TbsProgreso));
    EXPECT_FALSE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    RevisarEspejo(progreso);
    // Its "Cancelar" asks the server to cancel the session's run.
    FrmTolvex->gMqProceso->SetDebugMode(true);
    Clic(w->findChild<QPushButton*>("BitBtn1"));
    EsperarSincronia();
    EXPECT_NE(FrmTolvex->gMqProceso->mqLog().GetLog().find("Solicita Cancelación"),
              std::string::npos);
    progreso->Hide();
    progreso->ManualDock(nullptr);
}

TEST_F(VentanaPrincipalTest, DisabledControlsDrawTheirCaptionsGreyed) {
    // "Errores" is disabled at idle; "Aceptar" beside it is not. The caption
    // lies right of the glyph.
    QWidget* errores = quillonqt::WidgetOf(FrmTolvex->BitBtnErrores);
    QWidget* aceptar = quillonqt::WidgetOf(FrmTolvex->BitBtnAcepta);
    const int habilitado = MasOscuro(aceptar, 0.45, 0.9);
    const int deshabilitado = MasOscuro(errores, 0.45, 0.9);
    EXPECT_LT(habilitado, 90);
    EXPECT_GT(deshabilitado, habilitado + 60);
    FrmTolvex->BitBtnErrores->SetEnabled(true);
    EsperarSincronia();
    EXPECT_LT(MasOscuro(errores, 0.45, 0.9), 90);

    // During a run the query button, Accept and the company selector grey.
    QWidget* empresa = quillonqt::WidgetOf(FrmTolvex->cmbEmpresa);
    QWidget* consultar = quillonqt::WidgetOf(FrmTolvex->XYDBQbe1);
    const int empresaAntes = MasOscuro(empresa, 0.02, 0.5);
    EXPECT_LT(empresaAntes, 90);
    FrmTolvex->EnabledTabProgreso(true);
    EsperarSincronia();
    EXPECT_GT(MasOscuro(empresa, 0.02, 0.5), empresaAntes + 60);
    EXPECT_GT(MasOscuro(consultar, 0.45, 0.9), habilitado + 60);
    EXPECT_GT(MasOscuro(aceptar, 0.45, 0.9), habilitado + 60);
    FrmTolvex->EnabledTabProgreso(false);
    EsperarSincronia();
    EXPECT_LT(MasOscuro(empresa, 0.02, 0.5), 90);
}

TEST_F(VentanaPrincipalTest, EnterClicksTheFocusedButton) {
    Activar(Ventana);
    Escribir(Widget<QLineEdit>(FrmTolvex->EdtFecComp), "30/01/2026");
    ASSERT_TRUE(TabularHasta(Ventana, quillonqt::WidgetOf(FrmTolvex->XYDBQbe1)));
    Tecla(Ventana, Qt::Key_Return);
    EsperarSincronia();
    ASSERT_TRUE(DtmTolvex->QryTolvex->Active());
    EXPECT_GT(DtmTolvex->QryTolvex->RecordCount(), 3);
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 1, 30));

    // Enter on "Aceptar" starts the run: the save dialog comes, Escape ends it.
    TPersona persona;
    bool dialogo = false;
    persona.Luego([&] {
        QWidget* d = Superior("SaveDialog");
        if (!d) return false;
        dialogo = true;
        QTest::keyClick(d, Qt::Key_Escape);
        return true;
    });
    ASSERT_TRUE(TabularHasta(Ventana, quillonqt::WidgetOf(FrmTolvex->BitBtnAcepta)));
    Tecla(Ventana, Qt::Key_Enter, Qt::KeypadModifier);
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_TRUE(dialogo);
}

TEST_F(VentanaPrincipalTest, EachLayoutGroupIsOneTabStopAndTheArrowsChooseItsItem) {
    Activar(Ventana);
    const std::vector<QWidget*> paradas = ParadasDeTab(Ventana);
    std::vector<QRadioButton*> opciones;
    for (QWidget* w : paradas)
        if (auto* r = qobject_cast<QRadioButton*>(w)) opciones.push_back(r);
    // One stop per group, on its selected item.
    ASSERT_EQ(opciones.size(), 4u);
    for (TRadioGroup* g : {FrmTolvex->RadioGroup1, FrmTolvex->RadioGroup2, FrmTolvex->RadioGroup3,
                           FrmTolvex->RadioGroup4}) {
        QRadioButton* elegido = Opcion(g, g->Items()[g->ItemIndex()]);
        EXPECT_EQ(std::count(opciones.begin(), opciones.end(), elegido), 1) << g->Name();
    }

    // From "DMA" the arrows go along the items in their order, wrapping, and click each.
    struct TPaso {
        Qt::Key Tecla;
        const char* Item;
        int32_t Formato;
    };
    const TPaso pasos[] = {{Qt::Key_Right, "DAM", 4}, {Qt::Key_Down, "MDA", 5},
                           {Qt::Key_Down, "MAD", 6},  {Qt::Key_Right, "AMD", 1},
                           {Qt::Key_Up, "MAD", 6},    {Qt::Key_Left, "MDA", 5}};
    ASSERT_TRUE(TabularHasta(Ventana, Opcion(FrmTolvex->RadioGroup1, "DMA")));
    for (const TPaso& p : pasos) {
        SCOPED_TRACE(p.Item);
        Tecla(Ventana, p.Tecla);
        EsperarSincronia();
        EXPECT_EQ(FrmTolvex->RadioGroup1->Items()[FrmTolvex->RadioGroup1->ItemIndex()], p.Item);
        EXPECT_EQ(gInFormat, p.Formato);
        EXPECT_EQ(QApplication::focusWidget(), Opcion(FrmTolvex->RadioGroup1, p.Item));
        EXPECT_TRUE(Opcion(FrmTolvex->RadioGroup1, p.Item)->isChecked());
    }
    // The group's stop follows its choice.
    ASSERT_TRUE(TabularHasta(Ventana, quillonqt::WidgetOf(FrmTolvex->EdiSepar)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Opcion(FrmTolvex->RadioGroup1, "MDA"));
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, ASmallWindowScrollsItsWorkArea) {
    auto* area = qobject_cast<QScrollArea*>(quillonqt::WidgetOf(FrmTolvex->PnlTrabajo));
    ASSERT_NE(area, nullptr);
    // At the layout's size everything is in view.
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    const auto enVista = [&](QWidget* w) {
        const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(r);
    };

    // 400 by 300: the voucher date lies outside; tabbing to it brings it in.
    CambiarTamano(400, 300);
    EsperarSincronia();
    QWidget* fecha = quillonqt::WidgetOf(FrmTolvex->EdtFecComp);
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(enVista(fecha));
    Activar(Ventana);
    ASSERT_TRUE(TabularHasta(Ventana, fecha));
    EXPECT_TRUE(enVista(fecha));
    QTest::keyClicks(fecha, "x");
    EsperarSincronia();
    EXPECT_EQ(FrmTolvex->EdtFecComp->Text().back(), 'x');
    // The button panel lies below the work area, as wide as the window:
    // "Errores" past its right edge is still reached from the keyboard.
    int errores = 0;
    FrmTolvex->BitBtnErrores->OnClick = [&](TComponent*) { ++errores; };
    FrmTolvex->BitBtnErrores->SetEnabled(true);
    EsperarSincronia();
    ASSERT_TRUE(TabularHasta(Ventana, quillonqt::WidgetOf(FrmTolvex->BitBtnErrores)));
    Tecla(Ventana, Qt::Key_Space);
    EsperarSincronia();
    EXPECT_EQ(errores, 1);
    FrmTolvex->BitBtnErrores->SetEnabled(false);

    // 640 by 480 after a query: the work area scrolled to its end shows the
    // grid's scroll bars, and the grid's own bar brings the amount column in.
    CambiarTamano(640, 480);
    ConsultarComoPersona();
    auto* grid = Widget<QTableView>(FrmTolvex->DBGrid1);
    QScrollBar* abajo = area->verticalScrollBar();
    QScrollBar* derecha = area->horizontalScrollBar();
    for (QScrollBar* b : {abajo, derecha}) {
        ASSERT_TRUE(b->isVisible());
        // A click in the bar's trough past the slider pages on.
        const QPoint fin = b->orientation() == Qt::Vertical
                               ? QPoint(b->width() / 2, b->height() - 20)
                               : QPoint(b->width() - 20, b->height() / 2);
        for (int i = 0; i < 20 && b->value() < b->maximum(); ++i) {
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, fin);
            QTest::qWait(10);
        }
        EXPECT_EQ(b->value(), b->maximum());
    }
    // The grid's own bar, to its right arrow, is in view.
    QScrollBar* columnas = grid->horizontalScrollBar();
    ASSERT_TRUE(columnas->isVisible());
    const QPoint flecha =
        columnas->mapTo(area->viewport(), QPoint(columnas->width() - 1, columnas->height() - 1));
    EXPECT_TRUE(area->viewport()->rect().contains(flecha));
    for (int i = 0; i < 20 && columnas->value() < columnas->maximum(); ++i)
        QTest::mouseClick(columnas, Qt::LeftButton, Qt::NoModifier,
                          QPoint(columnas->width() - 6, columnas->height() / 2));
    EXPECT_EQ(columnas->value(), columnas->maximum());
    QHeaderView* titulos = grid->horizontalHeader();
    const int monto = grid->model()->columnCount() - 1;
    const QRect seccion(titulos->sectionViewportPosition(monto), 0, titulos->sectionSize(monto),
                        titulos->height());
    const QRect enArea(titulos->viewport()->mapTo(area->viewport(), seccion.topLeft()),
                       seccion.size());
    EXPECT_TRUE(area->viewport()->rect().contains(enArea))
        << enArea.x() << "," << enArea.y() << " " << enArea.width() << " in "
        << area->viewport()->width() << " grid at "
        << grid->mapTo(area->viewport(), QPoint(0, 0)).x() << " w " << grid->width() << " pos "
        << titulos->sectionViewportPosition(monto) << " hv " << columnas->value() << "/"
        << columnas->maximum() << " area " << area->horizontalScrollBar()->value() << "/"
        << area->horizontalScrollBar()->maximum();
    RevisarEspejo(FrmTolvex);
}

TEST_F(VentanaPrincipalTest, AltAndALetterActsAsThePlatformsFormsDo) {
    int cancelar = 0;
    FrmTolvex->BitBtnCancela->OnClick = [&](TComponent*) { ++cancelar; };
    Activar(Ventana);
    QWidget* fecha = quillonqt::WidgetOf(FrmTolvex->EdtFecComp);
    Escribir(fecha, "30/01/2026");
    // "&Consultar" and "&Cancelar" share C: the first in the form's order is
    // clicked, every time, and the focus stays where it is.
    for (int vez = 0; vez < 2; ++vez) {
        DtmTolvex->QryTolvex->Close();
        Tecla(Ventana, Qt::Key_C, Qt::AltModifier);
        EsperarSincronia();
        EXPECT_TRUE(DtmTolvex->QryTolvex->Active()) << vez;
        EXPECT_EQ(QApplication::focusWidget(), fecha);
    }
    EXPECT_EQ(cancelar, 0);
    EXPECT_EQ(FrmTolvex->EdtFecComp->Text(), "30/01/2026");
    // A letter no usable control marks does nothing: "&Errores" is disabled.
    int errores = 0;
    FrmTolvex->BitBtnErrores->OnClick = [&](TComponent*) { ++errores; };
    Tecla(Ventana, Qt::Key_E, Qt::AltModifier);
    FrmTolvex->BitBtnErrores->SetEnabled(true);
    EsperarSincronia();
    EXPECT_EQ(errores, 0);
    Tecla(Ventana, Qt::Key_E, Qt::AltModifier);
    EsperarSincronia();
    EXPECT_EQ(errores, 1);
}

TEST_F(VentanaPrincipalTest, AVeryLongDateTextGivesABoxThatStaysOnTheScreen) {
    // A long text pasted into the date edit, then the query.
    const QString largo = QString("9").repeated(20000);
    QApplication::clipboard()->setText(largo);
    QWidget* fecha = quillonqt::WidgetOf(FrmTolvex->EdtFecComp);
    Escribir(fecha, "");
    QTest::keyClick(fecha, Qt::Key_V, Qt::ControlModifier);
    EsperarSincronia();
    ASSERT_EQ(FrmTolvex->EdtFecComp->Text().size(), 20000u);
    TPersona persona;
    TCajaVista vista;
    vista.Responder(persona);
    Clic(quillonqt::WidgetOf(FrmTolvex->XYDBQbe1));
    EsperarSincronia();
    EXPECT_TRUE(persona.Terminado());
    EXPECT_TRUE(vista.Pantalla.contains(vista.Caja));
    EXPECT_TRUE(vista.Pantalla.contains(vista.Boton));
    // Cut in the middle: the start and the end, which says what is wrong.
    QString texto = vista.Texto;
    texto.remove(QChar(0x200B));  // where the box may break the long word
    EXPECT_TRUE(texto.startsWith("'9999"));
    EXPECT_TRUE(texto.endsWith("9999' is not a valid date.")) << texto.right(40).toStdString();
    EXPECT_LT(texto.size(), largo.size());
}

struct TCasoIntro {
    const char* Foco;  // the control the person tabs to
    TModalResult Resultado;
    bool Guardado;
};

TEST_F(VentanaPrincipalTest, EnterInTheGeneratorClicksTheFocusedButtonElseOK) {
    const TCasoIntro casos[] = {
        {"BitBtnCancel", mrCancel, false},
        {"BitBtnOk", mrOk, true},
        {"ChkBoxMes", mrOk, true},  // not a button: the default button, OK
        {"EdtPrimerSeparador", mrOk, true},
    };
    for (const TCasoIntro& c : casos) {
        SCOPED_TRACE(c.Foco);
        DeleteFile(ArchivoTextos());
        TPersona persona;
        bool llegado = false;
        size_t paradas = 0;
        persona.Luego([&] {
            QWidget* w = Superior("FrmFmtFecha");
            if (!w) return false;
            Activar(w);
            // The "Otro" separator opens its edit, so that it can take the focus.
            ClicOpcion(FrmFmtFecha->RadGrpPrimerSeparador, "Otro");
            EsperarSincronia();
            size_t opciones = 0;
            for (QWidget* p : ParadasDeTab(w))
                opciones += qobject_cast<QRadioButton*>(p) != nullptr;
            paradas = opciones;
            llegado = TabularHasta(w, w->findChild<QWidget*>(c.Foco));
            Tecla(w, Qt::Key_Return);
            return true;
        });
        EXPECT_EQ(FrmFmtFecha->ShowModal(), c.Resultado);
        EXPECT_TRUE(persona.Terminado());
        EXPECT_TRUE(llegado);
        EXPECT_EQ(paradas, 6u) << "one stop for each of the six radio groups";
        EXPECT_EQ(FileExists(ArchivoTextos()), c.Guardado);
        EsperarSincronia();
    }
}

}  // namespace
