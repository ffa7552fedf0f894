// The mirrors of page controls and their pages.
#include <QTabBar>
#include <QTabWidget>

#include "ui/ComCtrls.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/QtDisplay.h"
#include "ui/qt/StockMirrors.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

namespace {

void ApplyPages(TPageControl* Pc, QTabWidget* W) {
    // As the platform's page control does: the focus on the page that goes
    // moves to the first control of the page that comes; so does a focus
    // left on the form by a control that was disabled. Hiding the tab shown
    // makes the toolkit show another: seen before the tabs change.
    QWidget* before = W->currentWidget();
    QWidget* focus = W->window()->focusWidget();
    const bool onForm = dynamic_cast<TFormWidget*>(focus) && focus->isAncestorOf(W);
    const bool move = focus && (onForm || (before && before->isAncestorOf(focus)));
    // The tabs in the pages' order; a hidden tab stays in the control.
    for (int i = 0; i < Pc->PageCount(); ++i) {
        TTabSheet* page = Pc->Pages(i);
        bool created = false;
        TMirror& m = EnsureMirror(page, nullptr, &created);
        MirrorFor(page)->Apply(page, m);
        if (W->indexOf(m.Widget) != i) {
            if (W->indexOf(m.Widget) >= 0) W->removeTab(W->indexOf(m.Widget));
            W->insertTab(i, m.Widget, Q(page->Caption()));
        }
        W->setTabText(i, Q(page->Caption()));
        W->setTabVisible(i, page->TabVisible());
        // Its children show as they are; the page's own visibility is the tab's.
        PlaceChildren(page, m.Widget, created);
    }
    QWidget* active = Pc->ActivePage() ? WidgetOf(Pc->ActivePage()) : nullptr;
    if (active && W->currentWidget() != active) W->setCurrentWidget(active);
    if (move && active && before != active) FocusFirstLater(active);
}

}  // namespace

void RegisterComMirrors() {
    RegisterMirror<TPageControl, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
            auto* pc = static_cast<TPageControl*>(C);
            auto* w = new QTabWidget(Container);
            QObject::connect(w->tabBar(), &QTabBar::tabBarClicked, w, [pc, w](int index) {
                if (index < 0) return;
                QWidget* page = w->widget(index);
                Act(pc, [pc, page] {
                    for (int i = 0; i < pc->PageCount(); ++i)
                        if (WidgetOf(pc->Pages(i)) == page) pc->SetActivePage(pc->Pages(i));
                });
            });
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                ApplyPages(static_cast<TPageControl*>(C),
                           static_cast<QTabWidget*>(M.Widget.data()));
            },
        .PlacesChildren = true,
    });
    RegisterMirror<TTabSheet, TWinControl>({
        .Create = [](TControl*, QWidget*, TMirror&) -> QWidget* {
            auto* w = new QWidget(nullptr);
            w->setAutoFillBackground(true);
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                M.Widget->setEnabled(C->Enabled());
                M.Widget->setFont(ToQFont(C->Font()));
            },
        .Common = false,
        .PlacesChildren = true,
    });
}

}  // namespace quillonqt
