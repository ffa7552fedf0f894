// The mirrors of panels, radio groups and scrolling areas.
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/StockMirrors.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

void RegisterExtMirrors() {
    RegisterMirror<TPanel, TWinControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new TPanelWidget(Container);
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* p = static_cast<TPanel*>(C);
                auto* w = static_cast<TPanelWidget*>(M.Widget.data());
                w->setFrameShape(p->BevelOuter() == bvNone && p->BevelInner() == bvNone
                                     ? QFrame::NoFrame
                                     : QFrame::Panel);
                w->setFrameShadow(p->BevelInner() == bvLowered || p->BevelOuter() == bvLowered
                                      ? QFrame::Sunken
                                      : QFrame::Raised);
                w->setLineWidth(p->BevelInner() != bvNone && p->BevelOuter() != bvNone ? 2 : 1);
                w->Caption = Q(StripHotkey(p->Caption()));
                w->Align = ToQAlignment(p->Alignment());
                w->setAutoFillBackground(true);
                QPalette pal = w->palette();
                pal.setColor(QPalette::Window, ToQColor(p->Color()));
                w->setPalette(pal);
                w->update();
            },
    });
    RegisterMirror<TRadioGroup, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
            auto* rg = static_cast<TRadioGroup*>(C);
            auto* w = new TRadioGroupWidget(Container);
            w->OnItemClicked = [rg](int index) { Act(rg, [rg, index] { rg->ClickItem(index); }); };
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* rg = static_cast<TRadioGroup*>(C);
                auto* w = static_cast<TRadioGroupWidget*>(M.Widget.data());
                w->setTitle(Q(rg->Caption()));
                w->Columns = rg->Columns();
                std::vector<std::string> items;
                for (int i = 0; i < rg->Items().Count(); ++i) items.push_back(rg->Items()[i]);
                w->SetItems(items);
                w->LayOut();
                w->Select(rg->ItemIndex());
            },
    });
    RegisterMirror<TScrollBox, TWinControl>({
        .Create = [](TControl*, QWidget* Container, TMirror& M) -> QWidget* {
            auto* w = new TScrollBoxWidget(Container);
            M.Container = w->Sheet;
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* w = static_cast<TScrollBoxWidget*>(M.Widget.data());
                QPalette pal = w->Sheet->palette();
                pal.setColor(QPalette::Window, ToQColor(C->Color()));
                w->Sheet->setPalette(pal);
            },
        .AfterChildren =
            [](TControl* C, TMirror& M) {
                // The sheet reaches as far as the controls on it.
                auto* w = static_cast<TScrollBoxWidget*>(M.Widget.data());
                const QRect reach = w->Sheet->childrenRect();
                const QSize extent =
                    reach.isNull() ? QSize()
                                   : QSize(reach.x() + reach.width(), reach.y() + reach.height());
                w->SetExtent(extent, static_cast<TScrollBox*>(C)->AutoScroll());
            },
    });
}

}  // namespace quillonqt
