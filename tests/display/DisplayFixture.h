#pragma once
// What the display tests share: the display started over the tree, a person
// who answers the real dialogs the code under test shows, and a check that
// every widget agrees with its control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QImage>

#include <algorithm>
#include <deque>
#include <vector>
#include <functional>
#include <string>

#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "host/qt/HostMirrors.h"
#include "ui/qt/QtDisplay.h"
#include "ui/qt/Widgets.h"

namespace pruebasdisplay {

// Someone at the screen: each step runs on Qt's event loop, again and again,
// until it answers true; then the next one. Dialogs that the code under
// test shows modally are answered this way, with real clicks and keys.
class TPersona {
public:
    TPersona() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(5);
    }
    void Luego(std::function<bool()> Paso) { FPasos.push_back(std::move(Paso)); }
    bool Terminado() const { return FPasos.empty(); }

private:
    void Tick() {
        if (FEnTick || FPasos.empty()) return;
        FEnTick = true;
        if (FPasos.front()()) FPasos.pop_front();
        FEnTick = false;
    }
    QTimer FTimer;
    std::deque<std::function<bool()>> FPasos;
    bool FEnTick = false;
};

// The save dialog's own button, clicked.
inline void GuardarDialogo(QWidget* Dialogo) {
    // The completion list that typing a path opens goes first.
    if (QWidget* lista = QApplication::activePopupWidget()) lista->close();
    auto* caja = Dialogo->findChild<QDialogButtonBox*>();
    ASSERT_NE(caja, nullptr);
    QPushButton* b = caja->button(QDialogButtonBox::Save);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

// The visible top-level widget of that object name.
inline QWidget* Superior(const char* Nombre) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == Nombre) return w;
    return nullptr;
}

inline QMessageBox* CajaVisible() { return qobject_cast<QMessageBox*>(Superior("MessageBox")); }

inline void Clic(QWidget* W) {
    ASSERT_NE(W, nullptr);
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, W->rect().center());
}

// What a person saw of a message box: the screen's room, the box, its OK
// button and its text. Responder gives the person the step that notes them
// and clicks OK.
struct TCajaVista {
    QRect Pantalla, Caja, Boton;
    QString Texto;

    void Responder(TPersona& Persona) {
        Persona.Luego([this] {
            QMessageBox* box = CajaVisible();
            if (!box) return false;
            Pantalla = box->screen()->availableGeometry();
            Caja = box->frameGeometry();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            Boton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            Texto = box->text();
            Clic(ok);
            return true;
        });
    }
};

// The radio button of a group's item, by its text.
inline QRadioButton* Opcion(const TControl* Grupo, const std::string& Texto) {
    QWidget* g = quillonqt::WidgetOf(Grupo);
    if (!g) return nullptr;
    for (QRadioButton* b : g->findChildren<QRadioButton*>())
        if (b->text() == QString::fromStdString(Texto)) return b;
    return nullptr;
}

inline void ClicOpcion(const TControl* Grupo, const std::string& Texto) {
    QRadioButton* b = Opcion(Grupo, Texto);
    ASSERT_NE(b, nullptr) << Texto;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

// The window active, as a person who works it has it: keys go to its focus.
inline void Activar(QWidget* W) {
    QApplication::setActiveWindow(W->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(W->window()));
}

// Replaces the text of a line edit as a person does: select all, type.
inline void Escribir(QWidget* W, const std::string& Texto) {
    ASSERT_NE(W, nullptr);
    // Typing goes to the focused edit of the active window, as at a screen.
    // The offscreen platform activates no window by itself.
    Activar(W);
    QTest::mouseClick(W, Qt::LeftButton);
    W->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(W, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(W, Qt::Key_Backspace);
    QTest::keyClicks(W, QString::fromStdString(Texto));
}

// A key pressed where the focus is (on the window when nothing has it).
inline void Tecla(QWidget* Ventana, Qt::Key Key,
                  Qt::KeyboardModifiers Modificadores = Qt::NoModifier) {
    QWidget* foco = QApplication::focusWidget();
    QTest::keyClick(foco ? foco : Ventana->window(), Key, Modificadores);
}

// Tab pressed until the focus is on Destino; false when it never gets there.
inline bool TabularHasta(QWidget* Ventana, QWidget* Destino, int Maximo = 80) {
    for (int i = 0; i < Maximo && QApplication::focusWidget() != Destino; ++i)
        Tecla(Ventana, Qt::Key_Tab);
    return QApplication::focusWidget() == Destino;
}

// The widgets that Tab stops on, once round the window from the focus.
inline std::vector<QWidget*> ParadasDeTab(QWidget* Ventana) {
    Tecla(Ventana, Qt::Key_Tab);
    QWidget* primera = QApplication::focusWidget();
    std::vector<QWidget*> paradas;
    for (int i = 0; i < 200 && primera; ++i) {
        paradas.push_back(QApplication::focusWidget());
        Tecla(Ventana, Qt::Key_Tab);
        if (QApplication::focusWidget() == primera) break;
    }
    return paradas;
}

// The darkest grey in a part of a widget as drawn (the part given in
// fractions of its width and height): how dark its caption is.
inline int MasOscuro(QWidget* W, double X0, double X1, double Y0 = 0.25, double Y1 = 0.75) {
    const QImage img = W->grab().toImage();
    int oscuro = 255;
    for (int y = int(img.height() * Y0); y < int(img.height() * Y1); ++y)
        for (int x = int(img.width() * X0); x < int(img.width() * X1); ++x)
            oscuro = std::min(oscuro, qGray(img.pixel(x, y)));
    return oscuro;
}

// Every control under Parent has a widget that shows what the control
// holds: shown exactly when the control is showing, enabled as the control,
// at its place and size, with its text.
inline void EsperarSincronia() {
    QCoreApplication::processEvents();
    quillonqt::SyncNow();
}

inline void RevisarEspejo(TWinControl* Parent) {
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        SCOPED_TRACE(c->Name());
        QWidget* w = quillonqt::WidgetOf(c);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName().toStdString(), c->Name());
        EXPECT_EQ(w->isVisible(), c->Showing());
        EXPECT_EQ(w->isEnabledTo(w->parentWidget()), c->Enabled());
        auto* label = dynamic_cast<TLabel*>(c);
        const bool pagina = dynamic_cast<TTabSheet*>(c) != nullptr;
        if (!pagina && !(label && label->AutoSize())) {
            EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height()));
        }
        const QString texto = QString::fromStdString(c->Caption());
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), texto);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text().toStdString(), StripHotkey(c->Caption()));
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), texto);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), texto);
        }
        if (auto* rg = dynamic_cast<TRadioGroup*>(c)) {
            auto botones = w->findChildren<QRadioButton*>();
            ASSERT_EQ(botones.size(), rg->Items().Count());
            for (int k = 0; k < rg->Items().Count(); ++k) {
                EXPECT_EQ(botones[k]->text().toStdString(), rg->Items()[k]);
                EXPECT_EQ(botones[k]->isChecked(), k == rg->ItemIndex());
            }
        }
        if (auto* wc = dynamic_cast<TWinControl*>(c)) {
            RevisarEspejo(wc);
        }
    }
}

// The display on for one test; the tree's dialogs unanswered by a script go
// to real dialogs.
class DisplayScope {
public:
    DisplayScope() {
        quillonhostqt::RegisterHostMirrors();
        quillonqt::StartDisplay();
    }
    ~DisplayScope() {
        quillonqt::StopDisplay();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace pruebasdisplay
