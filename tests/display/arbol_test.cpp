// The display over plain trees: real dialogs with the captions, icons and
// buttons given; modal forms in a nested loop; docked forms; the message
// loop's posted work and timers on Qt's event loop.
#include <QFileDialog>
#include <QInputDialog>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <atomic>
#include <thread>

#include "display/DisplayFixture.h"
#include "support/TempHome.h"
#include "data/DBClient.h"
#include "ui/Buttons.h"
#include "ui/DBGrids.h"
#include "ui/ExtCtrls.h"
#include "ui/Gauges.h"
#include "rtl/Files.h"
#include "ui/qt/Mirror.h"

namespace {

using namespace pruebasdisplay;

class ArbolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().SetMainThread();
        Dialogs().Reset();
        Application().OnException = nullptr;
    }
    void TearDown() override { Dialogs().Reset(); }
    testsupport::TempHome FHome;
    DisplayScope FDisplay;
};

struct TCasoCaja {
    unsigned Flags;
    QMessageBox::Icon Icono;
    QList<QMessageBox::StandardButton> Botones;
    QMessageBox::StandardButton Pulsar;
    int Resultado;
    QMessageBox::StandardButton PorOmision;
};

TEST_F(ArbolTest, MessageBoxesShowTheirCaptionIconAndButtonsAndAnswerTheButtonClicked) {
    const TCasoCaja casos[] = {
        {MB_OK, QMessageBox::NoIcon, {QMessageBox::Ok}, QMessageBox::Ok, IDOK, QMessageBox::Ok},
        {MB_OK | MB_ICONSTOP,
         QMessageBox::Critical,
         {QMessageBox::Ok},
         QMessageBox::Ok,
         IDOK,
         QMessageBox::Ok},
        {MB_OK | MB_ICONINFORMATION,
         QMessageBox::Information,
         {QMessageBox::Ok},
         QMessageBox::Ok,
         IDOK,
         QMessageBox::Ok},
        {MB_YESNO | MB_ICONQUESTION,
         QMessageBox::Question,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::No,
         IDNO,
         QMessageBox::Yes},
        {MB_YESNO | MB_DEFBUTTON2,
         QMessageBox::NoIcon,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::Yes,
         IDYES,
         QMessageBox::No},
        {MB_OKCANCEL | MB_ICONWARNING,
         QMessageBox::Warning,
         {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::Cancel,
         IDCANCEL,
         QMessageBox::Ok},
    };
    for (const TCasoCaja& c : casos) {
        SCOPED_TRACE(c.Flags);
        TPersona persona;
        QMessageBox::Icon icono{};
        QString titulo, texto;
        QList<QMessageBox::StandardButton> botones;
        QMessageBox::StandardButton omision{};
        persona.Luego([&] {
            QMessageBox* box = CajaVisible();
            if (!box) return false;
            icono = box->icon();
            titulo = box->windowTitle();
            texto = box->text();
            for (QAbstractButton* b : box->buttons()) botones << box->standardButton(b);
            omision = box->standardButton(box->defaultButton());
            Clic(box->button(c.Pulsar));
            return true;
        });
        const int r = MessageBox(0, "Primera línea\rSegunda", "Título", c.Flags);
        EXPECT_EQ(r, c.Resultado);
        EXPECT_EQ(icono, c.Icono);
        EXPECT_EQ(titulo.toStdString(), "Título");
        EXPECT_EQ(texto.toStdString(), "Primera línea\nSegunda");
        std::sort(botones.begin(), botones.end());
        auto esperados = c.Botones;
        std::sort(esperados.begin(), esperados.end());
        EXPECT_EQ(botones, esperados);
        EXPECT_EQ(omision, c.PorOmision);
        EXPECT_EQ(Dialogs().Last().Result, c.Resultado);
    }
}

TEST_F(ArbolTest, AMessageTooLongForTheScreenIsCutInItsMiddleAndTheBoxStaysOnIt) {
    std::string lineas;
    for (int i = 1; i <= 400; ++i) lineas += "Línea " + std::to_string(i) + "\r";
    lineas += "Fin del mensaje.";
    const std::string corto = "Una línea\rY otra";
    struct TCaso {
        const std::string* Texto;
        bool Cortado;
    };
    for (const TCaso& c : {TCaso{&lineas, true}, TCaso{&corto, false}}) {
        TPersona persona;
        TCajaVista vista;
        vista.Responder(persona);
        EXPECT_EQ(MessageBox(0, *c.Texto, "Aviso", MB_OK), IDOK);
        EXPECT_TRUE(persona.Terminado());
        EXPECT_TRUE(vista.Pantalla.contains(vista.Caja));
        EXPECT_TRUE(vista.Pantalla.contains(vista.Boton));
        EXPECT_TRUE(vista.Texto.startsWith(c.Cortado ? "Línea 1\n" : "Una línea\n"));
        EXPECT_TRUE(vista.Texto.endsWith(c.Cortado ? "Fin del mensaje." : "Y otra"));
        EXPECT_EQ(vista.Texto.contains("…"), c.Cortado);
        // What the program was told stays whole: only the box shows less.
        EXPECT_EQ(Dialogs().Last().Text, *c.Texto);
    }
}

TEST_F(ArbolTest, AScriptedAnswerStillAnswersWithoutAWindow) {
    Dialogs().Push(TDialogAnswer::Button(IDNO));
    EXPECT_EQ(MessageBox(0, "x", "y", MB_YESNO), IDNO);
    EXPECT_EQ(CajaVisible(), nullptr);
}

TEST_F(ArbolTest, TheSaveDialogOpensInItsFolderWithItsFilterAndName) {
    TSaveDialog dlg(nullptr);
    const std::string carpeta = FHome.Path() + "/salidas";
    dlg.SetFilter("Archivo Texto (*.txt)|*.txt|Todos|*.*");
    dlg.SetInitialDir(carpeta);
    dlg.SetFileName("propuesto");
    struct TVisto {
        QStringList Filtros;
        QString Carpeta, Nombre;
    } visto;
    TPersona persona;
    persona.Luego([&] {
        auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
        if (!d) return false;
        visto.Filtros = d->nameFilters();
        visto.Carpeta = d->directory().absolutePath();
        auto* e = d->findChild<QLineEdit*>("fileNameEdit");
        visto.Nombre = e->text();
        Escribir(e, "elegido");
        GuardarDialogo(d);
        return true;
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(visto.Filtros, QStringList({"Archivo Texto (*.txt)", "Todos (*.*)"}));
    EXPECT_EQ(visto.Carpeta.toStdString(), carpeta);
    EXPECT_EQ(visto.Nombre, "propuesto");
    EXPECT_EQ(dlg.FileName(), carpeta + "/elegido");

    persona.Luego([&] {
        auto* d = qobject_cast<QFileDialog*>(Superior("SaveDialog"));
        if (!d) return false;
        QTest::keyClick(d, Qt::Key_Escape);
        return true;
    });
    EXPECT_FALSE(dlg.Execute());
}

TEST_F(ArbolTest, TheInputBoxReturnsWhatIsTypedOrTheDefaultOnCancel) {
    TPersona persona;
    persona.Luego([&] {
        QWidget* caja = Superior("InputBox");
        if (!caja) return false;
        auto* d = qobject_cast<QInputDialog*>(caja);
        EXPECT_EQ(d->labelText(), "Num.Threads");
        EXPECT_EQ(d->textValue(), "1");
        Escribir(caja->findChild<QLineEdit*>(), "4");
        QTest::keyClick(caja->findChild<QLineEdit*>(), Qt::Key_Return);
        return true;
    });
    EXPECT_EQ(InputBox("Threads", "Num.Threads", "1"), "4");
    persona.Luego([&] {
        QWidget* caja = Superior("InputBox");
        if (!caja) return false;
        QTest::keyClick(caja->findChild<QLineEdit*>(), Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(InputBox("Threads", "Num.Threads", "1"), "1");
}

// A small dialog form: an OK and a Cancel button, a check box.
class TDialogo : public TForm {
public:
    explicit TDialogo(TComponent* Owner) : TForm(Owner) {
        SetName("Dialogo");
        SetCaption("Un diálogo");
        SetClientWidth(300);
        SetClientHeight(120);
        SetPosition(poScreenCenter);
        Casilla = new TCheckBox(this);
        Casilla->SetName("Casilla");
        Casilla->SetParent(this);
        Casilla->SetCaption("Marcar");
        Casilla->SetBounds(10, 10, 100, 17);
        Casilla->OnClick = [this](TComponent*) { ++Clics; };
        Ok = new TBitBtn(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetKind(bkOK);
        Ok->SetBounds(120, 80, 75, 25);
        Cancelar = new TBitBtn(this);
        Cancelar->SetName("Cancelar");
        Cancelar->SetParent(this);
        Cancelar->SetKind(bkCancel);
        Cancelar->SetBounds(210, 80, 75, 25);
    }
    TCheckBox* Casilla;
    TBitBtn* Ok;
    TBitBtn* Cancelar;
    int Clics = 0;
};

struct TCasoModal {
    const char* Nombre;
    std::function<void(QWidget*)> Accion;
    TModalResult Resultado;
};

TEST_F(ArbolTest, AModalFormRunsUntilItsButtonsKeysOrCloseBoxEndIt) {
    const TCasoModal casos[] = {
        {"OK", [](QWidget* w) { Clic(w->findChild<QPushButton*>("Ok")); }, mrOk},
        {"Cancelar", [](QWidget* w) { Clic(w->findChild<QPushButton*>("Cancelar")); }, mrCancel},
        {"Intro", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, mrOk},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, mrCancel},
        {"cerrar", [](QWidget* w) { w->close(); }, mrCancel},
    };
    for (const TCasoModal& c : casos) {
        SCOPED_TRACE(c.Nombre);
        std::unique_ptr<TDialogo> f(NewForm<TDialogo>(nullptr));
        TPersona persona;
        bool centrada = false, casilla = false;
        QSize cliente;
        persona.Luego([&] {
            QWidget* w = Superior("Dialogo");
            if (!w) return false;
            const QPoint centro = QApplication::primaryScreen()->availableGeometry().center();
            centrada = (w->geometry().center() - centro).manhattanLength() <= 2;
            cliente = w->findChild<QWidget*>("client")->size();
            Clic(w->findChild<QCheckBox*>("Casilla"));
            EsperarSincronia();
            casilla = f->Casilla->Checked();
            c.Accion(w);
            return true;
        });
        EXPECT_EQ(f->ShowModal(), c.Resultado);
        EXPECT_TRUE(centrada);
        EXPECT_EQ(cliente, QSize(300, 120));
        EXPECT_TRUE(casilla);
        EXPECT_EQ(f->Clics, 1);
        EsperarSincronia();
        QWidget* w = quillonqt::WidgetOf(f.get());
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(ArbolTest, AFormDockedIntoAPanelBecomesItsChildWidget) {
    std::unique_ptr<TForm> marco(NewForm<TForm>(nullptr));
    marco->SetName("Marco");
    marco->SetBounds(0, 0, 700, 300);
    auto* panel = new TPanel(marco.get());
    panel->SetName("Panel");
    panel->SetParent(marco.get());
    panel->SetBounds(10, 10, 660, 200);
    std::unique_ptr<TForm> hija(NewForm<TForm>(nullptr));
    hija->SetName("Hija");
    hija->SetBounds(0, 0, 641, 155);
    auto* g = new TGauge(hija.get());
    g->SetName("Barra");
    g->SetParent(hija.get());
    g->SetBounds(17, 67, 586, 14);
    marco->Show();
    hija->ManualDock(panel);
    hija->SetAlign(alClient);
    hija->Show();
    EsperarSincronia();
    QWidget* wPanel = quillonqt::WidgetOf(panel);
    QWidget* wHija = quillonqt::WidgetOf(hija.get());
    ASSERT_NE(wHija, nullptr);
    EXPECT_EQ(wHija->parentWidget(), wPanel);
    EXPECT_FALSE(wHija->isWindow());
    EXPECT_EQ(wHija->geometry(), QRect(0, 0, 660, 200));
    EXPECT_TRUE(quillonqt::WidgetOf(g)->isVisible());
    RevisarEspejo(marco.get());
    // Out of the panel and hidden: the widget is not shown there any more.
    hija->Hide();
    hija->ManualDock(nullptr);
    EsperarSincronia();
    EXPECT_FALSE(wHija->isVisible());
}

TEST_F(ArbolTest, PostedWorkAndTimersRunOnQtsEventLoop) {
    std::atomic<int> hecho{0};
    std::thread::id dondeCorrio;
    std::thread obrero([&] {
        // A worker never touches a widget: it posts to the user-interface thread.
        Application().PostWork([&] {
            dondeCorrio = std::this_thread::get_id();
            hecho = 1;
        });
    });
    obrero.join();
    TTimer timer(nullptr);
    timer.SetInterval(20);
    int disparos = 0;
    timer.OnTimer = [&](TComponent*) { ++disparos; };
    timer.SetEnabled(true);
    // Only Qt's own loop runs here, never the tree's ProcessMessages.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hecho.load() == 1 && disparos >= 2; }, 5000));
    EXPECT_EQ(hecho.load(), 1);
    EXPECT_EQ(dondeCorrio, std::this_thread::get_id());
    EXPECT_GE(disparos, 2);
    timer.SetEnabled(false);
}

TEST_F(ArbolTest, ChangesMadeFromCodeReachTheWidgetsAndFreedControlsTakeTheirWidgets) {
    std::unique_ptr<TForm> f(NewForm<TForm>(nullptr));
    f->SetName("F");
    f->SetBounds(0, 0, 400, 200);
    auto* e = new TEdit(f.get());
    e->SetName("E");
    e->SetParent(f.get());
    e->SetBounds(8, 8, 100, 21);
    e->SetMaxLength(3);
    auto* l = new TLabel(f.get());
    l->SetName("L");
    l->SetParent(f.get());
    l->SetBounds(8, 40, 100, 13);
    f->Show();
    EsperarSincronia();
    auto* we = qobject_cast<QLineEdit*>(quillonqt::WidgetOf(e));
    ASSERT_NE(we, nullptr);
    // Typing is cut to the edit's length, in the tree and on screen.
    Escribir(we, "abcdef");
    EsperarSincronia();
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_EQ(we->text(), "abc");
    e->SetText("xy");
    e->SetEnabled(false);
    l->SetCaption("&Nuevo");
    l->SetVisible(false);
    EsperarSincronia();
    EXPECT_EQ(we->text(), "xy");
    RevisarEspejo(f.get());
    QPointer<QWidget> wl = quillonqt::WidgetOf(l);
    delete l;
    EXPECT_EQ(quillonqt::WidgetOf(l), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wl.isNull());
    RevisarEspejo(f.get());
}

TEST_F(ArbolTest, AChangeAppliesTheMirrorOfTheControlThatChangedOnly) {
    std::unique_ptr<TForm> f(NewForm<TForm>(nullptr));
    f->SetName("F");
    f->SetBounds(0, 0, 400, 200);
    auto* g = NewControl<TGauge>(f.get(), "G", f.get(), "", 8, 8, 200, 20);
    auto* l = NewControl<TLabel>(f.get(), "L", f.get(), "Texto", 8, 40, 100, 13);
    f->Show();
    EsperarSincronia();
    auto* wl = qobject_cast<QLabel*>(quillonqt::WidgetOf(l));
    ASSERT_NE(wl, nullptr);
    // A widget of the form left out of step on purpose: a step of the gauge
    // must not bring it back, a change of its own label must.
    wl->setText("a mano");
    wl->setGeometry(100, 100, 10, 10);
    g->SetProgress(40);
    EsperarSincronia();
    auto* wg = dynamic_cast<quillonqt::TGaugeWidget*>(quillonqt::WidgetOf(g));
    ASSERT_NE(wg, nullptr);
    EXPECT_EQ(wg->Progress, 40);
    EXPECT_EQ(wl->text().toStdString(), "a mano");
    l->SetCaption("Otro");
    EsperarSincronia();
    EXPECT_EQ(wl->text().toStdString(), "Otro");
    // Bounds are given again when they change in the tree.
    l->SetBounds(8, 60, 100, 13);
    EsperarSincronia();
    EXPECT_EQ(wl->pos(), QPoint(8, 60));
    RevisarEspejo(f.get());
}

// A class of its own for the registry's test, and one below it that has none.
class TBotonPropio : public TBitBtn {
public:
    using TBitBtn::TBitBtn;
};
class TBotonSinEspejo : public TBotonPropio {
public:
    using TBotonPropio::TBotonPropio;
};

TEST_F(ArbolTest, AControlTakesTheMirrorOfItsMostDerivedRegisteredClass) {
    quillonqt::RegisterMirror<TBotonPropio, TBitBtn>({
        .Create = [](TControl*, QWidget* Container, quillonqt::TMirror&) -> QWidget* {
            auto* w = new QPushButton(Container);
            w->setProperty("propio", true);
            return w;
        },
        .Apply = [](TControl* C, quillonqt::TMirror& M) { quillonqt::ApplyAs<TBitBtn>(C, M); },
    });
    std::unique_ptr<TForm> f(NewForm<TForm>(nullptr));
    f->SetName("F");
    f->SetBounds(0, 0, 300, 100);
    auto* propio = NewControl<TBotonSinEspejo>(f.get(), "Propio", f.get(), "&Propio", 8, 8, 80, 25);
    auto* comun = NewControl<TBitBtn>(f.get(), "Comun", f.get(), "Comun", 100, 8, 80, 25);
    f->Show();
    EsperarSincronia();
    // The class without a mirror of its own takes its nearest registered base's;
    // the base's Apply still runs through it.
    auto* wp = qobject_cast<QPushButton*>(quillonqt::WidgetOf(propio));
    ASSERT_NE(wp, nullptr);
    EXPECT_TRUE(wp->property("propio").toBool());
    EXPECT_EQ(wp->text().toStdString(), "&Propio");
    EXPECT_FALSE(quillonqt::WidgetOf(comun)->property("propio").isValid());
    f.reset();
}

TEST_F(ArbolTest, AGridOfAHundredThousandRowsReadsOnlyWhatItShowsAndFollowsTheKeys) {
    constexpr int kFilas = 100000;
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("NRO", ftInteger);
    ds.FieldDefs().Add("NOMBRE", ftString, 20);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 1; i <= kFilas; ++i) {
        ds.Append();
        ds.Fields()[0]->SetAsInteger(i);
        ds.Fields()[1]->SetAsString("fila " + std::to_string(i));
        ds.Post();
    }
    ds.First();
    ds.EnableControls();
    TDataSource fuente(nullptr);
    fuente.SetDataSet(&ds);
    std::unique_ptr<TForm> f(NewForm<TForm>(nullptr));
    f->SetName("F");
    f->SetBounds(0, 0, 400, 300);
    auto* g = new TDBGrid(f.get());
    g->SetName("Rejilla");
    g->SetParent(f.get());
    g->SetBounds(0, 0, 400, 300);
    g->Columns().Add()->SetFieldName("NRO");
    g->Columns().Add()->SetFieldName("NOMBRE");
    g->SetDataSource(&fuente);
    f->Show();
    EsperarSincronia();
    auto* w = qobject_cast<QTableView*>(quillonqt::WidgetOf(g));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->model()->rowCount(), kFilas);
    EXPECT_EQ(w->model()->index(kFilas - 1, 1).data().toString(), "fila 100000");
    // The end key takes the person to the last record, and the dataset with it.
    QApplication::setActiveWindow(w->window());
    w->setFocus();
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
    EsperarSincronia();
    EXPECT_EQ(ds.RecNo(), kFilas);
    EXPECT_EQ(g->Row(), kFilas);
    EXPECT_EQ(w->verticalScrollBar()->value(), w->verticalScrollBar()->maximum());
    // The program goes back to the first: the view follows.
    ds.First();
    EsperarSincronia();
    EXPECT_EQ(w->currentIndex().row(), 0);
    EXPECT_EQ(w->verticalScrollBar()->value(), 0);
    f.reset();
}

TEST(DisplayStartTest, FormsShownBeforeTheDisplayStartsGetTheirWindows) {
    Application().SetMainThread();
    TForm* f = nullptr;
    Application().CreateForm(f);
    f->SetName("Antes");
    f->SetCaption("Antes de la pantalla");
    f->SetBounds(0, 0, 200, 100);
    f->Show();
    {
        DisplayScope pantalla;
        EsperarSincronia();
        QWidget* w = quillonqt::WidgetOf(f);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle().toStdString(), "Antes de la pantalla");
        delete f;
        EXPECT_EQ(quillonqt::WidgetOf(f), nullptr);
    }
}

}  // namespace
